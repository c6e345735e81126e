#pragma once
// A peer group on a GroupConnection: members post records that reach every other member.
//
//   auto *group = new NetGroup(nc, spec.groupspecWithAuthorizations());
//   connect(group, &NetGroup::netStatus, ...);    // "NetGroup.Connect.Success", then posts
//   group->post(Value::record({{"text", "hi"}}));
//
// The group is one topic on the broker, named from the group's name and options. Joining
// opens a broker session that logs in to the group's account with the group spec's
// posting password; only that password lets a member read and post. Records travel as AMF3;
// a member does not receive its own posts; each post reaches every other member once.
//
// Status records (netStatus), each with `code` and `level`:
//   "NetGroup.Connect.Success"   the broker accepted the membership (`group`: the
//                                group spec without passwords)
//   "NetGroup.Connect.Rejected"  the broker refused the password, or the group's topic
//   "NetGroup.Connect.Failed"    bad group spec, connection not open, broker unreachable
//   "NetGroup.Posting.Notify"    another member's post: `message` (the record) and
//                                `messageID`
// A post that does not decode as one AMF3 record, or is larger than kMaxRecordBytes, is
// dropped without a status. Losing the broker is reported once, on the connection.

#include "platform/core/Value.h"
#include "platform/group/GroupSpecifier.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace platform::group {

class GroupConnection;
namespace detail { class MqttSession; }

class NetGroup : public QObject
{
    Q_OBJECT
public:
    // Starts joining at once; the outcome comes as a status.
    NetGroup(GroupConnection *connection, const QString &groupspec, QObject *parent = nullptr);
    ~NetGroup() override;

    // Posts a record to the other members. Returns its message id, or "" when nothing was
    // posted (not joined yet or any more, record too large).
    QString post(const platform::Value &message);
    // Leaves the group; no status follows.
    void close();

    bool joined() const { return m_state == State::Joined; }
    const GroupSpec &spec() const { return m_spec; }

signals:
    void netStatus(const platform::Value &info);

private:
    friend class GroupConnection;
    enum class State { Joining, Joined, Ended };

    void start();
    void finish(const QString &code, const QString &level, const QString &description);
    void connectionEnded();   // the connection went: end silently
    void handleMessage(const QByteArray &payload);

    QPointer<GroupConnection> m_connection;
    GroupSpec m_spec;
    QByteArray m_topic;
    State m_state = State::Joining;
    detail::MqttSession *m_session = nullptr;
};

} // namespace platform::group
