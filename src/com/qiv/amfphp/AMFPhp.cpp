/*
 * Runs a single remoting call and funnels its possible endings into end(), which stores the
 * outcome, closes the connection and then runs the callback. The state moves from Idle to Waiting
 * to Closed and never back, so each client serves one call at most.
 */
#include "com/qiv/amfphp/AMFPhp.h"

#include "platform/remoting/RemotingTransport.h"

using platform::Value;
using platform::remoting::RemotingConnection;
using platform::remoting::RemotingTransport;

AMFPhp::AMFPhp(QObject *parent) : QObject(parent) {}

AMFPhp::~AMFPhp()
{
    close();
}

void AMFPhp::call(Callback callback, const QString &gateway, const QString &method, const QList<Value> &args)
{
    if (m_state != State::Idle)
        return; // one call per client
    m_state = State::Waiting;
    m_callback = std::move(callback);
    m_connection = RemotingTransport::get()->create(this);
    connect(m_connection, &RemotingConnection::netStatus, this, [this](const Value &info) {
        if (info.field(QStringLiteral("code")).toText() == QLatin1String("NetConnection.Call.Failed"))
            end(Value(), info);
    });
    connect(m_connection, &RemotingConnection::securityError, this,
            [this](const QString &text) { end(Value(), Value(text)); });
    m_connection->connect(gateway);

    QPointer<AMFPhp> self(this);
    platform::remoting::Responder responder;
    responder.result = [self](const Value &v) {
        // m_fault still has its default value here, as only end() writes it and end() acts once.
        if (self)
            self->end(v, self->m_fault);
    };
    responder.fault = [self](const Value &v) {
        if (self)
            self->end(self->m_success, v);
    };
    m_connection->call(method, responder, {Value::array(args)});
}

void AMFPhp::end(const Value &success, const Value &fault)
{
    // The first ending wins: a fault arriving after a failed status finds the state Closed and is
    // dropped.
    if (m_state != State::Waiting)
        return;
    m_success = success;
    m_fault = fault;
    // The callback runs once: the client is closed before it, so whatever the callback does
    // (closing or deleting this client, starting another call) nothing reaches it again.
    Callback callback = std::move(m_callback);
    m_callback = nullptr;
    close();
    if (callback)
        callback(success, fault);
}

void AMFPhp::close()
{
    m_callback = nullptr;
    // An Idle client is closed as well, so a call() made after close() does nothing.
    if (m_state == State::Waiting || m_state == State::Idle)
        m_state = State::Closed;
    RemotingConnection *c = m_connection.data();
    m_connection = nullptr;
    if (c) {
        // Disconnected first, so that nothing the closing connection reports comes back here;
        // deletion is deferred because this may run inside one of its signals.
        c->disconnect(this);
        c->close();
        c->deleteLater();
    }
}
