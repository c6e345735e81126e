// The translator "pellaro.translator": [text, from language id, to language id]. It answers
// the text marked with the target language's code, "[de] text", so that a test can tell a
// translation from the original; the text itself when both languages are the same. An
// unknown target language, or a text that is no text, is a fault.

#include "Service.h"
#include "gateway.h"

#include <QJsonObject>

namespace service {
namespace {

using platform::Value;

QString languageCode(Service &s, const Value &id)
{
    const QJsonObject languages = s.sampleData().value(QStringLiteral("languages")).toObject();
    for (auto it = languages.begin(); it != languages.end(); ++it)
        if (Value(it.value().toObject().value(QStringLiteral("id")).toInt()).looseEquals(id))
            return it.key();
    return QString();
}

Value translate(const Value &args, Service &s)
{
    s.count(QStringLiteral("translator"));
    s.remember(QStringLiteral("pellaro.translator"), args);
    const Value text = args.at(0);
    if (!text.isText())
        throw GatewayFault{QStringLiteral("Translator.BadText"), QStringLiteral("nothing to translate")};
    const QString to = languageCode(s, args.at(2));
    if (to.isEmpty())
        throw GatewayFault{QStringLiteral("Translator.UnknownLanguage"), QStringLiteral("no such language")};
    if (args.at(1).looseEquals(args.at(2)))
        return text;
    return Value(QStringLiteral("[%1] %2").arg(to, text.textValue()));
}

Module translator("translator", 30, [](Service &) {
    Gateway::registerMethod(QStringLiteral("pellaro.translator"), translate);
});

} // namespace
} // namespace service
