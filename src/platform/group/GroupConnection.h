#pragma once
// Connection to the peer group service: an MQTT broker.
//
//   auto *nc = new GroupConnection(this);
//   connect(nc, &GroupConnection::netStatus, this, [](const Value &info) { info["code"]; });
//   nc->connect("mqtt://127.0.0.1:1883/service-key");
//   ... "NetConnection.Connect.Success": nc->nearID() is the connection's peer id
//   auto *group = new NetGroup(nc, spec);
//
// Addresses: mqtt://host[:port]/key. The port defaults to 1883; the key (the path without its
// slashes) is the service credential of the connection itself, which gives no access to any
// group. Each joined group has a session of its own on the broker, authenticated with the
// group's posting password (see NetGroup).
//
// Status records (netStatus) are Values with `code`, `level` ("status" or "error") and
// `description`:
//   "NetConnection.Connect.Success"   the broker accepted the connection
//   "NetConnection.Connect.Failed"    no connection came about: bad address, nothing listening,
//                                     the broker went away or did not answer in time
//   "NetConnection.Connect.Rejected"  the broker refused the service credential
//   "NetConnection.Connect.Closed"    an open connection ended: close(), or the broker went
//                                     away (also when the session of one of its groups was
//                                     lost); reported once, and the connection's groups end
//                                     with it. There is no automatic reconnect.
//   "NetGroup.Connect.Success", ".Rejected", ".Failed": the join outcomes of the connection's
//                                     groups, with `group` (the group spec without its
//                                     passwords); the group reports them too.
// Every status is reported from the event loop, never from inside a call of this class.

#include "platform/core/Timers.h"
#include "platform/core/Value.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace platform::group {

class NetGroup;
namespace detail { class MqttSession; struct SessionOptions; }

struct GroupAddress
{
    QString host;
    quint16 port = 1883;
    QString key;
    bool valid = false;
    static GroupAddress parse(const QString &url);
};

class GroupConnection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
public:
    explicit GroupConnection(QObject *parent = nullptr);
    ~GroupConnection() override;

    // Opens the connection; an earlier one of this object is dropped first without a status.
    void connect(const QString &url);
    // Closes the connection and its groups; "NetConnection.Connect.Closed" follows when it
    // was open or opening.
    void close();

    bool connected() const;
    QString uri() const { return m_uri; }
    // The connection's own peer id (64 hex digits), known from "NetConnection.Connect.Success".
    QString nearID() const { return m_connected ? m_nearID : QString(); }
    // Records are always AMF3.
    quint32 objectEncoding() const { return 3; }

    // Keep-alive of the broker sessions in seconds (at least 5); it also bounds a connect, up
    // to the broker's answer, on the timers below.
    void setKeepAlive(int seconds) { m_keepAlive = seconds; }
    int keepAlive() const { return m_keepAlive; }
    // Timers for that bound; default the registry's, else the real clock.
    void setTimers(platform::Timers *timers) { m_timers = timers; }

signals:
    void netStatus(const platform::Value &info);
    void connectedChanged(bool connected);

private:
    friend class NetGroup;
    enum class State { Idle, Connecting, Open };

    void drop();
    void setConnected(bool on);
    void report(const QString &code, const QString &level, const QString &description,
                const platform::Value &extra = {});
    void reportLater(const QString &code, const QString &level, const QString &description);
    // Called by groups.
    void attach(NetGroup *group);
    void detach(NetGroup *group);
    void groupLost(const QString &why);
    QString nextGroupClientId();
    // Options of a session on this connection's broker, with its keep-alive and timers.
    detail::SessionOptions sessionOptions(const QString &clientId, const QByteArray &username,
                                          const QByteArray &password) const;

    State m_state = State::Idle;
    bool m_connected = false;
    QString m_uri;
    GroupAddress m_address;
    QString m_nearID;
    int m_keepAlive = 15;
    QPointer<platform::Timers> m_timers;
    quint64 m_groupCounter = 0;
    quint64 m_generation = 0;
    detail::MqttSession *m_session = nullptr;
    QList<QPointer<NetGroup>> m_groups;
};

} // namespace platform::group
