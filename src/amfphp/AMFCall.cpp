#include "amfphp/AMFCall.h"

#include "platform/remoting/RemotingTransport.h"

using platform::Value;
using platform::remoting::RemotingConnection;
using platform::remoting::RemotingTransport;

AMFCall::AMFCall(const QString &gateway, QObject *parent) : QObject(parent), m_gateway(gateway)
{
    m_connection = RemotingTransport::get()->create(this);
    connect(m_connection, &RemotingConnection::netStatus, this,
            [this](const Value &info) {
                QPointer<AMFCall> self(this);
                onStatus(info.field(QStringLiteral("code")).toText());
                if (self)
                    afterEvent();
            });
    connect(m_connection, &RemotingConnection::securityError, this, [this](const QString &text) {
        QPointer<AMFCall> self(this);
        onSecurityError(text);
        if (self)
            afterEvent();
    });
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
        if (self)
            self->afterEvent();
    };
    responder.fault = [self](const Value &v) {
        if (self)
            self->onFault(v);
        if (self)
            self->afterEvent();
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

AMFCallRef AMFCall::share(AMFCall *client)
{
    // The deleter runs when the last holder lets go; the client may already be gone with its
    // parent by then.
    return AMFCallRef(client, [guard = QPointer<AMFCall>(client)](AMFCall *) {
        if (guard)
            guard->freeWhenIdle();
    });
}

void AMFCall::freeWhenIdle()
{
    m_freeWhenIdle = true;
    afterEvent();
}

void AMFCall::afterEvent()
{
    // Deferred: the event may still be on its way through the listeners' stack.
    if (m_freeWhenIdle && pendingCalls() == 0)
        deleteLater();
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
