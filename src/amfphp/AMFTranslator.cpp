/*
 * Reshapes the base client's endings: a result that is present is stored in a record and emitted,
 * everything else goes out as an error, with faults left to the base class.
 */
#include "amfphp/AMFTranslator.h"

using platform::Value;

AMFTranslator::AMFTranslator(const QString &gateway, QObject *parent) : AMFCall(gateway, parent) {}

void AMFTranslator::onResult(int callId, const Value &result)
{
    if (result.isMissing()) {
        emit errorEvent(event(AMFEvent::ERROR, callId));
        return;
    }
    // A fresh record is swapped in before the emit, so a listener may already set msgObject for
    // its next request.
    const std::shared_ptr<Value> record = std::exchange(msgObject, std::make_shared<Value>(Value::object()));
    record->set(QStringLiteral("translation"), result.toText());
    emit callEvent(event(AMFEvent::CALL, callId, *record));
}

void AMFTranslator::onStatus(int callId, const QString &code)
{
    emit errorEvent(event(AMFEvent::ERROR, callId, code));
}

void AMFTranslator::onSecurityError(int callId, const QString &text)
{
    emit errorEvent(event(AMFEvent::ERROR, callId, text));
}
