#pragma once
// The one-shot callback-style remoting client: call() opens a connection of its own and
// sends the arguments as one list; the first of these ends the call and runs the callback
// once with (success, fault):
//   a result                      -> (result, none)
//   a fault of the gateway        -> (none, the fault value)
//   "NetConnection.Call.Failed"   -> (none, the status record; its `code` holds the text)
//   a security error              -> (none, the error text)
// Other statuses are ignored. The client closes itself after the callback; close() before
// the answer cancels the call and the callback never runs.

#include "platform/core/Value.h"
#include "platform/remoting/RemotingConnection.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>


class AMFPhp : public QObject
{
    Q_OBJECT
public:
    using Callback = std::function<void(const platform::Value &success, const platform::Value &fault)>;

    explicit AMFPhp(QObject *parent = nullptr);
    ~AMFPhp() override;

    void call(Callback callback, const QString &gateway, const QString &method, const QList<platform::Value> &args = {});
    template<class... A>
    void call(Callback callback, const QString &gateway, const QString &method, const platform::Value &first,
              const A &...rest)
    {
        call(std::move(callback), gateway, method, QList<platform::Value>{first, platform::Value(rest)...});
    }
    void close();

    platform::Value success() const { return m_success; }
    platform::Value fault() const { return m_fault; }
    bool isPending() const { return m_state == State::Waiting; }

private:
    enum class State { Idle, Waiting, Closed };
    void end(const platform::Value &success, const platform::Value &fault);

    State m_state = State::Idle;
    Callback m_callback;
    QPointer<platform::remoting::RemotingConnection> m_connection;
    platform::Value m_success;
    platform::Value m_fault;
};
