/*
 * Wraps a client of its own, created as its child, and relays that client's first answer.
 */
#include "amfphp/getStates.h"

getStates::getStates(const QString &gateway, QObject *parent) : QObject(parent), m_amf(new AMFCall(gateway, this))
{
    m_listening = connect(m_amf, &AMFCall::callEvent, this, [this](const AMFEvent &e) {
        disconnect(m_listening); // answers once
        // A new event is built, so its callId stays 0.
        emit callEvent(AMFEvent(AMFEvent::CALL, e.data));
    });
}

void getStates::Get(const QString &countryId)
{
    m_amf->Call(QStringLiteral("morvessa.getStates"), platform::Value(countryId));
}
