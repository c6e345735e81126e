/*
 * Runs the connection's own broker session and turns its signals into status records, while groups
 * register here and are ended with it. connect() parses the address and opens the session, whose
 * signals then move the state from Connecting to Open or back to Idle. Each teardown goes through
 * drop(), which reports no status itself, so its callers report one afterwards where it is due.
 * The generation counter raised there cancels statuses still queued for the earlier connection.
 */
#include "platform/group/GroupConnection.h"

#include "platform/group/GroupRecords.h"
#include "platform/group/MqttSession_p.h"
#include "platform/group/NetGroup.h"

#include <QMetaObject>
#include <QRandomGenerator>
#include <QUrl>

namespace platform::group {

namespace {
const QByteArray kServiceUser = QByteArrayLiteral("rendezvous");

QString newPeerId()
{
    // Eight 32-bit words are 32 bytes, hence 64 hex digits.
    quint32 words[8];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof words).toHex());
}
} // namespace

GroupAddress GroupAddress::parse(const QString &url)
{
    GroupAddress a;
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.scheme().compare(QLatin1String("mqtt"), Qt::CaseInsensitive) != 0
        || u.host().isEmpty() || !u.userInfo().isEmpty() || u.hasQuery() || u.hasFragment())
        return a;
    // A URL without a port gives 1883; an explicit port 0 is refused below.
    const int port = u.port(1883);
    if (port <= 0 || port > 65535)
        return a;
    // Slashes around the key are dropped, so "/abc/" gives "abc". One left inside refuses the
    // address, and as the path is decoded first, "a%2Fb" is refused too. An empty key is valid.
    QString key = u.path(QUrl::FullyDecoded);
    while (key.startsWith(QLatin1Char('/')))
        key.remove(0, 1);
    while (key.endsWith(QLatin1Char('/')))
        key.chop(1);
    if (key.contains(QLatin1Char('/')))
        return a;
    a.host = u.host();
    a.port = quint16(port);
    a.key = key;
    a.valid = true;
    return a;
}

GroupConnection::GroupConnection(QObject *parent) : QObject(parent) {}

GroupConnection::~GroupConnection()
{
    drop();
}

bool GroupConnection::connected() const { return m_connected; }

void GroupConnection::setConnected(bool on)
{
    if (m_connected == on)
        return;
    m_connected = on;
    emit connectedChanged(on);
}

void GroupConnection::drop()
{
    // Statuses queued by reportLater() before this point no longer match and are discarded.
    ++m_generation;
    // The list is emptied before the groups are told, so a detach() arriving during the loop
    // cannot change the list being walked.
    const auto groups = std::exchange(m_groups, {});
    for (const QPointer<NetGroup> &g : groups) {
        if (g)
            g->connectionEnded();
    }
    if (m_session) {
        // Disconnecting comes first so that nothing close() emits gets back here. Deletion is
        // deferred because drop() also runs inside handlers of this session's own signals.
        QObject::disconnect(m_session, nullptr, this, nullptr);
        m_session->close();
        m_session->deleteLater();
        m_session = nullptr;
    }
    m_state = State::Idle;
    setConnected(false);
}

void GroupConnection::report(const QString &code, const QString &level, const QString &description,
                             const Value &extra)
{
    Value info = Value::record({{QStringLiteral("code"), code},
                                {QStringLiteral("level"), level},
                                {QStringLiteral("description"), description}});
    // An extra field named like a standard one replaces it.
    for (const Value::Field &f : extra.fields())
        info.set(f.first, f.second);
    emit netStatus(info);
}

void GroupConnection::reportLater(const QString &code, const QString &level, const QString &description)
{
    // The status is delivered only if no drop() happens before the event loop gets to it: close()
    // followed at once by connect() never reports the Closed.
    const quint64 gen = m_generation;
    QMetaObject::invokeMethod(this, [this, gen, code, level, description] {
        if (gen == m_generation)
            report(code, level, description);
    }, Qt::QueuedConnection);
}

void GroupConnection::connect(const QString &url)
{
    drop();
    m_uri = url;
    m_address = GroupAddress::parse(url);
    m_nearID = newPeerId();
    m_groupCounter = 0;
    if (!m_address.valid) {
        reportLater(QStringLiteral("NetConnection.Connect.Failed"), QStringLiteral("error"),
                    QStringLiteral("Not a group service address."));
        return;
    }
    m_state = State::Connecting;
    m_session = new detail::MqttSession(this);
    auto *s = m_session;
    // A listener may delete the connection from any signal: nothing is touched after that.
    QObject::connect(s, &detail::MqttSession::opened, this, [this] {
        m_state = State::Open;
        // connectedChanged is emitted before the status, and its listener may delete this object,
        // so the guard is checked in between.
        QPointer<GroupConnection> alive(this);
        setConnected(true);
        if (alive)
            report(QStringLiteral("NetConnection.Connect.Success"), QStringLiteral("status"),
                   QStringLiteral("Connection succeeded."));
    });
    QObject::connect(s, &detail::MqttSession::refused, this, [this](int, const QString &why) {
        QPointer<GroupConnection> alive(this);
        // Dropping first leaves the state Idle when the status goes out, so a listener can call
        // connect() again from its handler.
        drop();
        if (alive)
            report(QStringLiteral("NetConnection.Connect.Rejected"), QStringLiteral("error"), why);
    });
    QObject::connect(s, &detail::MqttSession::failed, this, [this](const QString &why) {
        QPointer<GroupConnection> alive(this);
        drop();
        if (alive)
            report(QStringLiteral("NetConnection.Connect.Failed"), QStringLiteral("error"), why);
    });
    QObject::connect(s, &detail::MqttSession::lost, this, [this](const QString &why) { groupLost(why); });

    // Without a key the session is opened with neither user name nor password.
    if (m_address.key.isEmpty())
        s->open(sessionOptions(m_nearID, {}, {}));
    else
        s->open(sessionOptions(m_nearID, kServiceUser, m_address.key.toUtf8()));
}

detail::SessionOptions GroupConnection::sessionOptions(const QString &clientId, const QByteArray &username,
                                                       const QByteArray &password) const
{
    detail::SessionOptions o;
    o.host = m_address.host.toUtf8();
    o.port = m_address.port;
    o.clientId = clientId.toLatin1();
    o.username = username;
    o.password = password;
    o.keepAliveSeconds = m_keepAlive;
    o.timers = m_timers;
    o.maxPayload = kMaxRecordBytes;
    o.maxPacket = kMaxRecordPacketBytes;
    return o;
}

void GroupConnection::close()
{
    if (m_state == State::Idle)
        return;
    // The drop has to precede reportLater(), which would otherwise capture the old generation and
    // have its status discarded.
    drop();
    reportLater(QStringLiteral("NetConnection.Connect.Closed"), QStringLiteral("status"),
                QStringLiteral("Connection closed."));
}

void GroupConnection::groupLost(const QString &why)
{
    // Of several losses for one connection, only the first finds the state Open; drop() makes it
    // Idle, so Closed is reported once.
    if (m_state != State::Open)
        return;
    QPointer<GroupConnection> alive(this);
    drop();
    if (alive)
        report(QStringLiteral("NetConnection.Connect.Closed"), QStringLiteral("status"), why);
}

void GroupConnection::attach(NetGroup *group)
{
    m_groups.append(group);
}

void GroupConnection::detach(NetGroup *group)
{
    // Entries whose group has already been destroyed are cleared out along the way.
    m_groups.removeIf([group](const QPointer<NetGroup> &g) { return !g || g == group; });
}

QString GroupConnection::nextGroupClientId()
{
    // The first group gets the peer id followed by "-1". connect() restarts the counter but also
    // draws a new peer id, so the ids still differ from earlier ones.
    return m_nearID + QLatin1Char('-') + QString::number(++m_groupCounter);
}

} // namespace platform::group
