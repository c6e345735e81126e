#pragma once
// The event-style remoting client: one connection to the gateway, opened at creation and
// used for any number of calls. Each call sends its arguments as one list. Every reply goes
// to the listeners attached when it arrives, with no mark of the call it answers:
//   callEvent  ("Call"):  a result; or a status code text of the connection such as
//                         "NetConnection.Call.Failed"; or the text of a security error
//   errorEvent ("Error"): a fault of the gateway, its fault value
// Close() cancels what is pending (it reports nothing) and ends the client.

#include "amfphp/AMFEvent.h"
#include "platform/core/Value.h"
#include "platform/remoting/RemotingConnection.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>


class AMFCall : public QObject
{
    Q_OBJECT
public:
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
    QString m_gateway;
    QPointer<platform::remoting::RemotingConnection> m_connection;
};
