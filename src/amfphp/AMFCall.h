#pragma once
// The event-style remoting client: one connection to the gateway, opened at creation and
// used for any number of calls. Each call sends its arguments as one list. Every reply goes
// to the listeners attached when it arrives, with no mark of the call it answers:
//   callEvent  ("Call"):  a result; or a status code text of the connection such as
//                         "NetConnection.Call.Failed"; or the text of a security error
//   errorEvent ("Error"): a fault of the gateway, its fault value
// Close() cancels what is pending (it reports nothing) and ends the client.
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

    void Call(const QString &method, const QList<platform::Value> &args = {});
    template<class... A>
    void Call(const QString &method, const platform::Value &first, const A &...rest)
    {
        Call(method, QList<platform::Value>{first, platform::Value(rest)...});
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
    // How each kind of reply becomes an event; the translator reports differently.
    virtual void onResult(const platform::Value &result);
    virtual void onFault(const platform::Value &fault);
    virtual void onStatus(const QString &code);
    virtual void onSecurityError(const QString &text);

private:
    void freeWhenIdle();
    void afterEvent();

    QString m_gateway;
    bool m_freeWhenIdle = false;
    QPointer<platform::remoting::RemotingConnection> m_connection;
};
