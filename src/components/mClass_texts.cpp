// Loading a language's texts into the catalogue and relabelling its pick lists.

#include "components/mClass.h"

#include "com/qiv/amfphp/AMFPhp.h"

namespace components {

void mClass::getTextsAppTexts(unsigned first, unsigned view)
{
    Q_UNUSED(first);
    textGetValView = view;
    nullAMFPhp();
    auto *client = new AMFPhp(this);
    amfPhp = client;
    client->call([this](const platform::Value &success, const platform::Value &fault) { onGetTexts(success, fault); },
                 conn_url, QStringLiteral("pellaro.getChatTexts"), platform::Value(myLanguage),
                 platform::Value(myLanguage));
}

void mClass::onGetTexts(const platform::Value &success, const platform::Value &fault)
{
    Q_UNUSED(fault);
    if (success.toBool())
        textsLoaded(success);
    // The finished client leaves the slot.
    if (amfPhp)
        amfPhp->deleteLater();
    amfPhp = nullptr;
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
