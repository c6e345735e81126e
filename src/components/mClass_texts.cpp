// Loading a language's texts into the catalogue and relabelling its pick lists.

#include "components/mClass.h"

namespace components {

void mClass::getTextsAppTexts(unsigned first, unsigned view)
{
    Q_UNUSED(first);
    textGetValView = view;
    // The answered client leaves the slot and is freed (callAMFPhp).
    callAMFPhp(QStringLiteral("pellaro.getChatTexts"), {platform::Value(myLanguage), platform::Value(myLanguage)},
               [this](const platform::Value &success, const platform::Value &fault) { onGetTexts(success, fault); });
}

void mClass::onGetTexts(const platform::Value &success, const platform::Value &fault)
{
    Q_UNUSED(fault);
    if (success.toBool())
        textsLoaded(success);
}

void mClass::textsLoaded(const platform::Value &serverTexts)
{
    textClass *t = Texts();
    if (serverTexts.isObject() || serverTexts.isArray())
        t->applyTexts(serverTexts);
    if (textGetValView == 0)
        t->relabelLists();
}

} // namespace components
