#pragma once
// Shared by the group tests: the sample group credentials, members joined through the real
// broker, and a broker of the test's own that a test may stop.

#include "platform/core/Value.h"
#include "platform/group/GroupConnection.h"
#include "platform/group/GroupSpecifier.h"
#include "platform/group/NetGroup.h"
#include "TestMain.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace grouptest {

using platform::Value;

inline QJsonObject sampleGroup()
{
    QFile f(QStringLiteral(VEMORA_SAMPLE_DATA));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("group")).toObject();
}

inline QString serviceKey() { return sampleGroup().value(QStringLiteral("service_key")).toString(); }

// The posting password of a test group of the sample data.
inline QString testGroupPassword(const QString &name)
{
    const QJsonArray groups = sampleGroup().value(QStringLiteral("test_groups")).toArray();
    for (const auto &g : groups) {
        const QJsonObject o = g.toObject();
        if (o.value(QStringLiteral("name")).toString() == name)
            return o.value(QStringLiteral("posting_password")).toString();
    }
    return {};
}

inline QString serviceUrl(quint16 port)
{
    return QStringLiteral("mqtt://127.0.0.1:%1/%2").arg(port).arg(serviceKey());
}

// The chat's options: all five enabled.
inline QString specFor(const QString &name, const QString &postingPassword, const QString &publishPassword = {})
{
    platform::group::GroupSpecifier s(name);
    s.setMulticastEnabled(true);
    s.setObjectReplicationEnabled(true);
    s.setPostingEnabled(true);
    s.setRoutingEnabled(true);
    s.setServerChannelEnabled(true);
    s.setPostingPassword(postingPassword);
    s.setPublishPassword(publishPassword);
    return s.groupspecWithAuthorizations();
}

inline QString code(const Value &info) { return info.field(QStringLiteral("code")).toText(); }

inline QStringList codes(const QList<Value> &infos)
{
    QStringList out;
    for (const Value &v : infos)
        out << code(v);
    return out;
}

// The records of the "NetGroup.Posting.Notify" statuses.
inline QList<Value> posts(const QList<Value> &infos)
{
    QList<Value> out;
    for (const Value &v : infos) {
        if (code(v) == QLatin1String("NetGroup.Posting.Notify"))
            out << v.field(QStringLiteral("message"));
    }
    return out;
}

// One client: its own connection and, once joined, its group.
struct Member
{
    std::unique_ptr<platform::group::GroupConnection> nc;
    std::unique_ptr<platform::group::NetGroup> group;
    QList<Value> connectionStatus;
    QList<Value> groupStatus;

    void connectTo(const QString &url)
    {
        nc = std::make_unique<platform::group::GroupConnection>();
        QObject::connect(nc.get(), &platform::group::GroupConnection::netStatus, nc.get(),
                         [this](const Value &info) { connectionStatus << info; });
        nc->connect(url);
    }
    void join(const QString &spec)
    {
        group = std::make_unique<platform::group::NetGroup>(nc.get(), spec);
        QObject::connect(group.get(), &platform::group::NetGroup::netStatus, group.get(),
                         [this](const Value &info) { groupStatus << info; });
    }
    bool hasConnectionCode(const QString &c) const { return codes(connectionStatus).contains(c); }
    bool hasGroupCode(const QString &c) const { return codes(groupStatus).contains(c); }
    QList<Value> received() const { return posts(groupStatus); }
};

// Connects and joins; true once the broker accepted the membership.
inline bool joinMember(Member &m, const QString &url, const QString &spec)
{
    m.connectTo(url);
    if (!QTest::qWaitFor([&] { return !m.connectionStatus.isEmpty(); }, 10000))
        return false;
    if (!m.hasConnectionCode(QStringLiteral("NetConnection.Connect.Success")))
        return false;
    m.join(spec);
    (void)QTest::qWaitFor([&] { return !m.groupStatus.isEmpty(); }, 10000);
    if (m.hasGroupCode(QStringLiteral("NetGroup.Connect.Success")))
        return true;
    for (const Value &v : m.groupStatus)
        qInfo("join: %s", qPrintable(v.debugString()));
    return false;
}

inline quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// A mosquitto of the test's own, with the shared broker's accounts and access list.
class PrivateBroker
{
public:
    ~PrivateBroker() { stop(); }
    bool start()
    {
        const QByteArray passwd = qgetenv("VEMORA_MQTT_PASSWD");
        const QByteArray acl = qgetenv("VEMORA_MQTT_ACL");
        if (passwd.isEmpty() || acl.isEmpty() || !m_dir.isValid())
            return false;
        m_port = freePort();
        QFile conf(m_dir.filePath(QStringLiteral("mosquitto.conf")));
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        conf.write(QStringLiteral("per_listener_settings false\nlistener %1 127.0.0.1\n"
                                  "allow_anonymous false\npassword_file %2\nacl_file %3\n"
                                  "persistence false\nlog_dest stdout\n")
                       .arg(m_port)
                       .arg(QString::fromLocal8Bit(passwd), QString::fromLocal8Bit(acl))
                       .toUtf8());
        conf.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), conf.fileName()});
        if (!m_process.waitForStarted(5000))
            return false;
        return QTest::qWaitFor([this] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_port);
            return s.waitForConnected(100);
        }, 10000);
    }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    quint16 port() const { return m_port; }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// The shared broker's port; a skip when the test runs alone, a failure under scripts/test.
#define GROUPTEST_BROKER_PORT(var)                                                               \
    TESTSUPPORT_REQUIRE_SERVER("VEMORA_MQTT_PORT");                                              \
    const quint16 var = quint16(qEnvironmentVariableIntValue("VEMORA_MQTT_PORT"))

} // namespace grouptest
