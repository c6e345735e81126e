#include "amfphp/AMFCall.h"

#include "platform/remoting/RemotingTransport.h"

using platform::Value;
using platform::remoting::RemotingConnection;
using platform::remoting::RemotingTransport;

AMFCall::AMFCall(const QString &gateway, QObject *parent) : QObject(parent), m_gateway(gateway)
{
    m_connection = RemotingTransport::get()->create(this);
    connect(m_connection, &RemotingConnection::netStatus, this,
            [this](const Value &info) { onStatus(info.field(QStringLiteral("code")).toText()); });
    connect(m_connection, &RemotingConnection::securityError, this, [this](const QString &text) { onSecurityError(text); });
    m_connection->connect(gateway);
}

AMFCall::~AMFCall()
{
    Close();
}

void AMFCall::Call(const QString &method, const QList<Value> &args)
{
    if (!m_connection)
        return;
    QPointer<AMFCall> self(this);
    platform::remoting::Responder responder;
    responder.result = [self](const Value &v) {
        if (self)
            self->onResult(v);
    };
    responder.fault = [self](const Value &v) {
        if (self)
            self->onFault(v);
    };
    // The one parameter: the list of all the call's arguments.
    m_connection->call(method, responder, {Value::array(args)});
}

void AMFCall::Close()
{
    RemotingConnection *c = m_connection.data();
    if (!c)
        return;
    m_connection = nullptr;
    c->disconnect(this);
    c->close();
    c->deleteLater(); // Close may run inside one of the connection's own callbacks
}

void AMFCall::onResult(const Value &result)
{
    emit callEvent(AMFEvent(AMFEvent::CALL, result));
}

void AMFCall::onFault(const Value &fault)
{
    emit errorEvent(AMFEvent(AMFEvent::ERROR, fault));
}

void AMFCall::onStatus(const QString &code)
{
    emit callEvent(AMFEvent(AMFEvent::CALL, code));
}

void AMFCall::onSecurityError(const QString &text)
{
    emit callEvent(AMFEvent(AMFEvent::CALL, text));
}
