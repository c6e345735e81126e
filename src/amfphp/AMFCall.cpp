#include "amfphp/AMFCall.h"

#include "platform/remoting/RemotingTransport.h"

using platform::Value;
using platform::remoting::RemotingConnection;
using platform::remoting::RemotingTransport;

AMFCall::AMFCall(const QString &gateway, QObject *parent) : QObject(parent), m_gateway(gateway)
{
    m_connection = RemotingTransport::get()->create(this);
    connect(m_connection, &RemotingConnection::netStatus, this, [this](const Value &info) {
        deliver([&] { onStatus(0, info.field(QStringLiteral("code")).toText()); });
    });
    connect(m_connection, &RemotingConnection::securityError, this,
            [this](const QString &text) { deliver([&] { onSecurityError(0, text); }); });
    m_connection->connect(gateway);
}

AMFCall::~AMFCall()
{
    Close();
}

template<class F>
void AMFCall::deliver(F &&report)
{
    // A listener may close or delete the client.
    QPointer<AMFCall> self(this);
    report();
    if (self)
        afterEvent();
}

int AMFCall::Call(const QString &method, const QList<Value> &args)
{
    if (!m_connection)
        return 0;
    const int id = m_nextCallId++;
    QPointer<AMFCall> self(this);
    platform::remoting::Responder responder;
    responder.result = [self, id](const Value &v) {
        if (self)
            self->deliver([&] { self->onResult(id, v); });
    };
    responder.fault = [self, id](const Value &v) {
        if (self)
            self->deliver([&] { self->onFault(id, v); });
    };
    responder.failed = [self, id](const Value &status) {
        if (self)
            self->deliver([&] { self->onStatus(id, status.field(QStringLiteral("code")).toText()); });
    };
    responder.security = [self, id](const QString &text) {
        if (self)
            self->deliver([&] { self->onSecurityError(id, text); });
    };
    // The one parameter: the list of all the call's arguments.
    m_connection->call(method, responder, {Value::array(args)});
    return id;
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

AMFEvent AMFCall::event(const QString &type, int callId, const Value &data)
{
    AMFEvent e(type, data);
    e.callId = callId;
    return e;
}

void AMFCall::onResult(int callId, const Value &result)
{
    emit callEvent(event(AMFEvent::CALL, callId, result));
}

void AMFCall::onFault(int callId, const Value &fault)
{
    emit errorEvent(event(AMFEvent::ERROR, callId, fault));
}

void AMFCall::onStatus(int callId, const QString &code)
{
    emit callEvent(event(AMFEvent::CALL, callId, code));
}

void AMFCall::onSecurityError(int callId, const QString &text)
{
    emit callEvent(event(AMFEvent::CALL, callId, text));
}

void AMFReply::expect(AMFCall *client, int callId, Handler handler)
{
    drop();
    if (!client || callId == 0)
        return;
    m_callId = callId;
    m_handler = std::move(handler);
    m_call = QObject::connect(client, &AMFCall::callEvent, client, [this](const AMFEvent &e) { take(e); });
    m_error = QObject::connect(client, &AMFCall::errorEvent, client, [this](const AMFEvent &e) { take(e); });
}

void AMFReply::drop()
{
    QObject::disconnect(m_call);
    QObject::disconnect(m_error);
    m_callId = 0;
    m_handler = nullptr;
}

void AMFReply::take(const AMFEvent &event)
{
    if (event.callId != m_callId)
        return;
    // Cleared before the handler runs: it may expect the next reply or delete the owner.
    Handler handler = std::move(m_handler);
    drop();
    if (handler)
        handler(event);
}
