#pragma once
// The event-style remoting client: one connection to the gateway, opened at creation and
// used for any number of calls. Each call sends its arguments as one list and returns the
// call's id; the call's one ending goes to the listeners attached when it arrives, marked
// with that id (AMFEvent::callId):
//   callEvent  ("Call"):  a result; or "NetConnection.Call.Failed"; or the text of a
//                         security error
//   errorEvent ("Error"): a fault of the gateway, its fault value
// A status of the connection that belongs to no call comes as "Call" with callId 0.
// Close() cancels what is pending (it reports nothing) and ends the client.
//
// A screen takes its own call's reply through an AMFReply (below) rather than listening to
// every event of a client it shares.
//
// A client that is handed around (a shared slot, the records of the screens it is given to)
// is held through AMFCall::share(): when its last holder lets go, the client is freed once the
// calls it still has pending have delivered their events (at once when there are none).

#include "amfphp/AMFEvent.h"
#include "platform/core/Value.h"
#include "platform/remoting/RemotingConnection.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>


class AMFCall;
using AMFCallRef = std::shared_ptr<AMFCall>;

class AMFCall : public QObject
{
    Q_OBJECT
public:
    // Shared holding of a client made on the heap; see above.
    static AMFCallRef share(AMFCall *client);

    explicit AMFCall(const QString &gateway, QObject *parent = nullptr);
    ~AMFCall() override;

    // The call's id, above 0; 0 on a closed client (nothing is sent).
    int Call(const QString &method, const QList<platform::Value> &args = {});
    template<class... A>
    int Call(const QString &method, const platform::Value &first, const A &...rest)
    {
        return Call(method, QList<platform::Value>{first, platform::Value(rest)...});
    }
    void Close();
    bool isClosed() const { return !m_connection; }
    // Calls sent and not yet answered (0 once closed).
    int pendingCalls() const { return m_connection ? m_connection->pendingCalls() : 0; }
    QString gateway() const { return m_gateway; }

signals:
    void callEvent(const AMFEvent &event);
    void errorEvent(const AMFEvent &event);

protected:
    // How each kind of ending becomes an event; the translator reports differently. callId
    // is the call's id, 0 for a status of the connection itself.
    virtual void onResult(int callId, const platform::Value &result);
    virtual void onFault(int callId, const platform::Value &fault);
    virtual void onStatus(int callId, const QString &code);
    virtual void onSecurityError(int callId, const QString &text);
    static AMFEvent event(const QString &type, int callId, const platform::Value &data = {});

private:
    void freeWhenIdle();
    void afterEvent();
    template<class F>
    void deliver(F &&report);

    QString m_gateway;
    bool m_freeWhenIdle = false;
    int m_nextCallId = 1;
    QPointer<platform::remoting::RemotingConnection> m_connection;
};

// The reply of one request at a time, for a screen or a list that shares a client: expect()
// takes the first event ("Call" or "Error") of the given call and hands it to the handler
// once. A newer expect() replaces the one before, whose reply is then dropped, as is every
// event of other calls. Dropped with its owner (a member of the screen), it takes nothing.
class AMFReply
{
public:
    using Handler = std::function<void(const AMFEvent &event)>;

    AMFReply() = default;
    ~AMFReply() { drop(); }
    AMFReply(const AMFReply &) = delete;
    AMFReply &operator=(const AMFReply &) = delete;

    // Sends nothing: callId is what client->Call returned. A call id of 0 (a closed client)
    // expects nothing.
    void expect(AMFCall *client, int callId, Handler handler);
    // Forgets the expected reply.
    void drop();
    bool pending() const { return m_callId != 0; }
    int callId() const { return m_callId; }

private:
    void take(const AMFEvent &event);

    int m_callId = 0;
    Handler m_handler;
    QMetaObject::Connection m_call, m_error;
};
