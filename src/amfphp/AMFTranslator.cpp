#include "amfphp/AMFTranslator.h"

using platform::Value;

AMFTranslator::AMFTranslator(const QString &gateway, QObject *parent) : AMFCall(gateway, parent) {}

void AMFTranslator::onResult(const Value &result)
{
    if (result.isMissing()) {
        emit errorEvent(AMFEvent(AMFEvent::ERROR));
        return;
    }
    Value record = std::exchange(msgObject, Value::object());
    record.set(QStringLiteral("translation"), result.toText());
    emit callEvent(AMFEvent(AMFEvent::CALL, record));
}

void AMFTranslator::onStatus(const QString &code)
{
    emit errorEvent(AMFEvent(AMFEvent::ERROR, code));
}

void AMFTranslator::onSecurityError(const QString &text)
{
    emit errorEvent(AMFEvent(AMFEvent::ERROR, text));
}
