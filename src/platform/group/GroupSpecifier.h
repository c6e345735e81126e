#pragma once
// Peer group specs: a group name, five options and two passwords, written as one
// group spec string that is the same on every client for the same inputs.
//
//   GroupSpecifier s("lobby");
//   s.setMulticastEnabled(true); ...
//   s.setPostingPassword("p");
//   QString spec = s.groupspecWithAuthorizations();   // what NetGroup joins with
//
// The string is "G:" and lowercase hex of a sequence of entries (tag byte, 16-bit big-endian
// length, value): the options bit set, the UTF-8 name, and for each password that is set a
// SHA-256 digest of it bound to the group name. The form with authorizations adds the
// passwords themselves, which a member needs to prove its membership to the group service.
// Two group specs differ when the name, an option or a password differs.
//
// The group's identity on the service (GroupSpec::groupId) depends on the name and the
// options only, so members that disagree on a password meet in the same group and the
// service decides who may read and post.

#include <QByteArray>
#include <QString>

namespace platform::group {

class GroupSpecifier
{
public:
    enum Option : quint8 {
        Multicast = 0x01,
        ObjectReplication = 0x02,
        Posting = 0x04,
        Routing = 0x08,
        ServerChannel = 0x10,
    };

    explicit GroupSpecifier(const QString &name = {});

    QString name() const { return m_name; }

    bool multicastEnabled() const { return m_options & Multicast; }
    void setMulticastEnabled(bool on) { setOption(Multicast, on); }
    bool objectReplicationEnabled() const { return m_options & ObjectReplication; }
    void setObjectReplicationEnabled(bool on) { setOption(ObjectReplication, on); }
    bool postingEnabled() const { return m_options & Posting; }
    void setPostingEnabled(bool on) { setOption(Posting, on); }
    bool routingEnabled() const { return m_options & Routing; }
    void setRoutingEnabled(bool on) { setOption(Routing, on); }
    bool serverChannelEnabled() const { return m_options & ServerChannel; }
    void setServerChannelEnabled(bool on) { setOption(ServerChannel, on); }
    quint8 options() const { return m_options; }

    // An empty password is no password.
    void setPostingPassword(const QString &password) { m_postingPassword = password; }
    void setPublishPassword(const QString &password) { m_publishPassword = password; }

    QString groupspecWithAuthorizations() const;
    QString groupspecWithoutAuthorizations() const;
    QString toString() const { return groupspecWithoutAuthorizations(); }

private:
    void setOption(Option o, bool on) { m_options = on ? quint8(m_options | o) : quint8(m_options & ~o); }
    QString build(bool withAuthorizations) const;

    QString m_name;
    quint8 m_options = 0;
    QString m_postingPassword;
    QString m_publishPassword;
};

// A group spec string read back.
struct GroupSpec
{
    bool valid = false;
    QString error;                 // why it is not valid
    QString name;
    quint8 options = 0;
    bool hasPostingPassword = false;
    bool hasPublishPassword = false;
    bool withAuthorizations = false;
    QString postingPassword;       // only in the form with authorizations
    QString publishPassword;
    QByteArray postingDigest;      // 32 bytes when the password is set
    QByteArray publishDigest;

    // 32 hex digits from the name and the options: the group's topic and its account on
    // the group service.
    QString groupId() const;
    QString topic() const;         // "vemora/group/" + groupId()
    // The same group spec without the passwords.
    QString withoutAuthorizations() const;

    static GroupSpec parse(const QString &spec);
    static QString groupIdFor(const QString &name, quint8 options);
};

} // namespace platform::group
