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
#include <signal.h>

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
    int keepAlive = 0;   // seconds; 0 the connection's default

    void connectTo(const QString &url)
    {
        nc = std::make_unique<platform::group::GroupConnection>();
        if (keepAlive > 0)
            nc->setKeepAlive(keepAlive);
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

// Writes the project's one broker configuration (scripts/mosquitto-config) into dir for port.
inline bool writeBrokerConfig(const QString &dir, quint16 port)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(VEMORA_SOURCE_DIR "/scripts/mosquitto-config"), {dir, QString::number(port)});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A mosquitto of the test's own, configured as the shared one; a test may stop it or make it
// stop answering.
class PrivateBroker
{
public:
    ~PrivateBroker() { stop(); }
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        m_port = freePort();
        const QString dir = m_dir.filePath(QStringLiteral("mosquitto"));
        if (!writeBrokerConfig(dir, m_port))
            return false;
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start(QStringLiteral("mosquitto"), {QStringLiteral("-c"), dir + QStringLiteral("/mosquitto.conf")});
        if (!m_process.waitForStarted(5000))
            return false;
        return QTest::qWaitFor([this] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_port);
            return s.waitForConnected(100);
        }, 10000);
    }
    // The broker process stops (SIGSTOP): connections stay open, nothing answers.
    void freeze() { signal(SIGSTOP); }
    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        signal(SIGCONT);
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    quint16 port() const { return m_port; }

private:
    void signal(int sig)
    {
        if (m_process.processId() > 0)
            ::kill(pid_t(m_process.processId()), sig);
    }
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// The shared broker's port; a skip when the test runs alone, a failure under scripts/test.
#define GROUPTEST_BROKER_PORT(var)                                                               \
    TESTSUPPORT_REQUIRE_SERVER("VEMORA_MQTT_PORT");                                              \
    const quint16 var = quint16(qEnvironmentVariableIntValue("VEMORA_MQTT_PORT"))

} // namespace grouptest
