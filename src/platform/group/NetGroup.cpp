/*
 * Joins a group by running a broker session of its own, and turns that session's signals into
 * status records for listeners. The constructor parses the group spec, attaches to the connection
 * and starts the session; once it opens, the topic is subscribed, and only a granted subscription
 * moves the state from Joining to Joined. Posting and receiving need Joined. Ended is final:
 * failures pass through finish(), which reports them, while close() and a lost session drop the
 * session without a status from this object.
 */
#include "platform/group/NetGroup.h"

#include "platform/group/GroupConnection.h"
#include "platform/group/GroupRecords.h"
#include "platform/group/MqttSession_p.h"

#include <QCryptographicHash>
#include <QMetaObject>

namespace platform::group {

namespace {
// Hashes the encoded bytes, so the id post() returns equals the one receivers compute from the
// payload they get. Posting two records with identical encodings gives the same id twice.
QString messageId(const QByteArray &payload)
{
    return QString::fromLatin1(QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex());
}
} // namespace

NetGroup::NetGroup(GroupConnection *connection, const QString &groupspec, QObject *parent)
    : QObject(parent), m_connection(connection), m_spec(GroupSpec::parse(groupspec))
{
    if (m_spec.valid)
        m_topic = m_spec.topic().toUtf8();
    if (connection)
        connection->attach(this);
    start();
}

NetGroup::~NetGroup()
{
    close();
}

void NetGroup::start()
{
    // The constructor is still running here, so nobody can have connected to netStatus yet; the
    // queued call lets the caller do that first. Closing the group before the call runs leaves the
    // state Ended, and nothing is reported.
    auto failLater = [this](const QString &why) {
        QMetaObject::invokeMethod(this, [this, why] {
            if (m_state == State::Joining)
                finish(QStringLiteral("NetGroup.Connect.Failed"), QStringLiteral("error"), why);
        }, Qt::QueuedConnection);
    };
    if (!m_spec.valid) {
        failLater(QStringLiteral("Bad group spec: ") + m_spec.error + QLatin1Char('.'));
        return;
    }
    if (!m_connection || !m_connection->connected()) {
        failLater(QStringLiteral("The connection is not open."));
        return;
    }
    m_session = new detail::MqttSession(this);
    auto *s = m_session;
    QObject::connect(s, &detail::MqttSession::opened, this, [this] {
        if (!m_session->subscribe(m_topic))
            finish(QStringLiteral("NetGroup.Connect.Failed"), QStringLiteral("error"),
                   QStringLiteral("Could not ask for the group."));
    });
    QObject::connect(s, &detail::MqttSession::subscribed, this, [this](bool granted) {
        if (m_state != State::Joining)
            return;
        if (!granted) {
            finish(QStringLiteral("NetGroup.Connect.Rejected"), QStringLiteral("error"),
                   QStringLiteral("The group service refused the group."));
            return;
        }
        // Set before any listener runs, so a slot reacting to the success status can already post.
        m_state = State::Joined;
        const QString group = m_spec.withoutAuthorizations();
        const Value info = Value::record({{QStringLiteral("code"), QStringLiteral("NetGroup.Connect.Success")},
                                          {QStringLiteral("level"), QStringLiteral("status")},
                                          {QStringLiteral("group"), group}});
        // Listeners may delete the group or its connection from their slots.
        QPointer<NetGroup> alive(this);
        if (m_connection)
            m_connection->report(QStringLiteral("NetGroup.Connect.Success"), QStringLiteral("status"),
                                 QStringLiteral("Joined the group."),
                                 Value::record({{QStringLiteral("group"), group}}));
        if (alive)
            emit netStatus(info);
    });
    QObject::connect(s, &detail::MqttSession::refused, this, [this](int, const QString &why) {
        finish(QStringLiteral("NetGroup.Connect.Rejected"), QStringLiteral("error"), why);
    });
    QObject::connect(s, &detail::MqttSession::failed, this, [this](const QString &why) {
        finish(QStringLiteral("NetGroup.Connect.Failed"), QStringLiteral("error"), why);
    });
    // Also taken when the session drops after opening but before the subscription is answered, so
    // a group that is still joining gets no failure status of its own.
    QObject::connect(s, &detail::MqttSession::lost, this, [this](const QString &why) {
        // The connection reports the loss once and ends its groups, this one included.
        QPointer<GroupConnection> c = m_connection;
        connectionEnded();
        if (c)
            c->groupLost(why);
    });
    QObject::connect(s, &detail::MqttSession::message, this, &NetGroup::handleMessage);

    // The user name is the group id, which leaves passwords out: members with different posting
    // passwords log in to the same account, and the broker refuses the wrong ones.
    s->open(m_connection->sessionOptions(m_connection->nextGroupClientId(), m_spec.groupId().toLatin1(),
                                         m_spec.postingPassword.toUtf8()));
}

void NetGroup::finish(const QString &code, const QString &level, const QString &description)
{
    // Only the first ending is reported; connectionEnded() below sets Ended, so a later call stops
    // here.
    if (m_state == State::Ended)
        return;
    connectionEnded();
    // A spec that did not parse has no group to name, so the record then goes out without that
    // field.
    const Value extra = m_spec.valid
        ? Value::record({{QStringLiteral("group"), m_spec.withoutAuthorizations()}})
        : Value::object();
    Value info = Value::record({{QStringLiteral("code"), code},
                                {QStringLiteral("level"), level},
                                {QStringLiteral("description"), description}});
    for (const Value::Field &f : extra.fields())
        info.set(f.first, f.second);
    // Listeners of the connection's report may delete this group, so its own signal is sent only
    // if it survived.
    QPointer<NetGroup> alive(this);
    if (m_connection) {
        GroupConnection *c = m_connection;
        c->detach(this);
        c->report(code, level, description, extra);
    }
    if (alive)
        emit netStatus(info);
}

void NetGroup::connectionEnded()
{
    m_state = State::Ended;
    if (m_session) {
        // Disconnecting first keeps late session signals from reaching an ended group. The session
        // is often the sender of the signal being handled, hence deleteLater() instead of delete.
        // A repeated call finds a null pointer and does nothing more.
        QObject::disconnect(m_session, nullptr, this, nullptr);
        m_session->close();
        m_session->deleteLater();
        m_session = nullptr;
    }
}

QString NetGroup::post(const Value &message)
{
    if (m_state != State::Joined || !m_session)
        return {};
    const QByteArray payload = encodeRecord(message);
    // The limit applies to the encoded size, and a payload of exactly kMaxRecordBytes still goes
    // out.
    if (payload.isEmpty() || payload.size() > kMaxRecordBytes)
        return {};
    if (!m_session->publish(m_topic, payload))
        return {};
    // The id means the library accepted the message for sending, not that a member has received
    // it.
    return messageId(payload);
}

void NetGroup::close()
{
    connectionEnded();
    // The destructor comes through here too, so detach() runs again for a group that finish() or
    // an earlier close() already detached.
    if (m_connection)
        m_connection->detach(this);
}

void NetGroup::handleMessage(const QByteArray &payload)
{
    if (m_state != State::Joined)
        return;
    Value record;
    if (!decodeRecord(payload, record))
        return;
    // Emitted last, with no member used afterwards, because a listener may delete the group.
    emit netStatus(Value::record({{QStringLiteral("code"), QStringLiteral("NetGroup.Posting.Notify")},
                                  {QStringLiteral("level"), QStringLiteral("status")},
                                  {QStringLiteral("message"), record},
                                  {QStringLiteral("messageID"), messageId(payload)}}));
}

} // namespace platform::group
