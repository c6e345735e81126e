// Measures, on a mosquitto of its own on loopback:
//  - the delay from NetGroup::post on one client to "NetGroup.Posting.Notify" on another
//    (median and 95th percentile over sequential posts);
//  - the fan-out time from one post until each of M members has been notified;
// and the same two figures for mosquitto_pub -l / mosquitto_sub in the same run.

#include "platform/core/Value.h"
#include "platform/group/GroupConnection.h"
#include "platform/group/GroupSpecifier.h"
#include "platform/group/NetGroup.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

using platform::Value;
using namespace platform::group;

namespace {

const QString kGroup = QStringLiteral("bench-group");
const QString kPassword = QStringLiteral("bench-posting-secret");
const QString kKey = QStringLiteral("bench-service-key");

bool waitFor(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return true;
}

struct Figures
{
    double median = 0, p95 = 0;
    int samples = 0;
};

Figures figures(std::vector<double> v)
{
    Figures f;
    f.samples = int(v.size());
    if (v.empty())
        return f;
    std::sort(v.begin(), v.end());
    auto at = [&v](double q) { return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))]; };
    f.median = at(0.5);
    f.p95 = at(0.95);
    return f;
}

void print(const char *what, const Figures &f)
{
    if (f.samples == 0) {
        std::printf("  %-44s no figures (is the tool installed, did the broker answer?)\n", what);
        return;
    }
    std::printf("  %-44s median %8.3f ms   p95 %8.3f ms   (%d samples)\n", what, f.median, f.p95, f.samples);
}

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

class Broker
{
public:
    bool start()
    {
        if (!m_dir.isValid())
            return false;
        // mosquitto started as root drops to its own user: let it read these throwaway files.
        QFile::setPermissions(m_dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                                | QFile::ExeGroup | QFile::ExeOther);
        const QString passwd = m_dir.filePath("passwd"), acl = m_dir.filePath("acl");
        const QString id = GroupSpec::groupIdFor(kGroup, 0x1f);
        {
            QFile f(passwd);
            if (!f.open(QIODevice::WriteOnly))
                return false;
            f.write(QStringLiteral("rendezvous:%1\n%2:%3\n").arg(kKey, id, kPassword).toUtf8());
        }
        if (QProcess::execute("mosquitto_passwd", {"-U", passwd}) != 0)
            return false;
        {
            QFile f(acl);
            if (!f.open(QIODevice::WriteOnly))
                return false;
            f.write(QStringLiteral("user rendezvous\n\nuser %1\ntopic readwrite vemora/group/%1\n").arg(id).toUtf8());
        }
        for (const QString &p : {passwd, acl})
            QFile::setPermissions(p, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        m_port = freePort();
        QFile conf(m_dir.filePath("mosquitto.conf"));
        if (!conf.open(QIODevice::WriteOnly))
            return false;
        conf.write(QStringLiteral("per_listener_settings false\nlistener %1 127.0.0.1\nallow_anonymous false\n"
                                  "password_file %2\nacl_file %3\npersistence false\nlog_type error\n")
                       .arg(m_port).arg(passwd, acl).toUtf8());
        conf.close();
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start("mosquitto", {"-c", conf.fileName()});
        if (!m_process.waitForStarted(5000))
            return false;
        return waitFor([this] {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, m_port);
            return s.waitForConnected(100);
        }, 10000);
    }
    ~Broker()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    quint16 port() const { return m_port; }
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1/%2").arg(m_port).arg(kKey); }
    QString user() const { return GroupSpec::groupIdFor(kGroup, 0x1f); }
    QString topic() const { return QStringLiteral("vemora/group/") + user(); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

QString spec()
{
    GroupSpecifier s(kGroup);
    s.setMulticastEnabled(true);
    s.setObjectReplicationEnabled(true);
    s.setPostingEnabled(true);
    s.setRoutingEnabled(true);
    s.setServerChannelEnabled(true);
    s.setPostingPassword(kPassword);
    s.setPublishPassword(QStringLiteral("bench-publish"));
    return s.groupspecWithAuthorizations();
}

Value record(int n)
{
    return Value::record({{"type", Value("msg")}, {"fromId", Value("1042")}, {"nick", Value("Bench")},
                          {"msg", Value(QStringLiteral("line %1 of the benchmark").arg(n))},
                          {"seq", Value(n)}, {"color", Value(0x336699)}});
}

struct Client
{
    std::unique_ptr<GroupConnection> nc;
    std::unique_ptr<NetGroup> group;
    int received = 0;
    bool joined = false;
    std::function<void()> onPost;
};

bool joinAll(std::vector<std::unique_ptr<Client>> &clients, const QString &url)
{
    for (auto &c : clients) {
        c->nc = std::make_unique<GroupConnection>();
        c->nc->connect(url);
    }
    if (!waitFor([&] { return std::all_of(clients.begin(), clients.end(), [](auto &c) { return c->nc->connected(); }); }, 20000))
        return false;
    for (auto &c : clients) {
        c->group = std::make_unique<NetGroup>(c->nc.get(), spec());
        Client *raw = c.get();
        QObject::connect(raw->group.get(), &NetGroup::netStatus, raw->group.get(), [raw](const Value &info) {
            const QString code = info.field("code").toText();
            if (code == QLatin1String("NetGroup.Connect.Success"))
                raw->joined = true;
            else if (code == QLatin1String("NetGroup.Posting.Notify")) {
                ++raw->received;
                if (raw->onPost)
                    raw->onPost();
            }
        });
    }
    return waitFor([&] { return std::all_of(clients.begin(), clients.end(), [](auto &c) { return c->joined; }); }, 20000);
}

// Our transport: sequential posts from client 0 to client 1.
Figures groupDelay(const QString &url, int rounds)
{
    std::vector<std::unique_ptr<Client>> c;
    c.push_back(std::make_unique<Client>());
    c.push_back(std::make_unique<Client>());
    if (!joinAll(c, url))
        return {};
    std::vector<double> ms;
    QElapsedTimer t;
    c[1]->onPost = [&] { ms.push_back(double(t.nsecsElapsed()) / 1e6); };
    for (int i = 0; i < rounds; ++i) {
        const int before = c[1]->received;
        t.start();
        c[0]->group->post(record(i));
        if (!waitFor([&] { return c[1]->received > before; }, 5000))
            break;
    }
    return figures(ms);
}

// Our transport: one post, until every member has it.
Figures groupFanOut(const QString &url, int members, int rounds)
{
    std::vector<std::unique_ptr<Client>> c;
    for (int i = 0; i <= members; ++i)
        c.push_back(std::make_unique<Client>());
    if (!joinAll(c, url))
        return {};
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        const int want = r + 1;
        QElapsedTimer t;
        t.start();
        c[0]->group->post(record(r));
        if (!waitFor([&] { return std::all_of(c.begin() + 1, c.end(), [want](auto &m) { return m->received >= want; }); }, 10000))
            break;
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    return figures(ms);
}

double preciseUnixNow()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

QStringList toolArgs(const Broker &b)
{
    return {"-h", "127.0.0.1", "-p", QString::number(b.port()), "-u", b.user(), "-P", kPassword,
            "-t", b.topic(), "-q", "1", "-V", "mqttv5"};
}

// mosquitto's tools: one mosquitto_pub -l publishing lines "send-time", one or more
// mosquitto_sub printing "receive-time send-time".
Figures toolsRun(const Broker &b, int subscribers, int rounds)
{
    std::vector<std::unique_ptr<QProcess>> subs;
    std::vector<QList<QByteArray>> lines(subscribers);
    for (int i = 0; i < subscribers; ++i) {
        auto p = std::make_unique<QProcess>();
        QProcess *raw = p.get();
        QObject::connect(raw, &QProcess::readyReadStandardOutput, raw, [raw, &lines, i] {
            while (raw->canReadLine())
                lines[i] << raw->readLine().trimmed();
        });
        p->start("mosquitto_sub", toolArgs(b) + QStringList{"-F", "%U %p"});
        subs.push_back(std::move(p));
    }
    for (auto &p : subs)
        p->waitForStarted(5000);
    QProcess pub;
    pub.start("mosquitto_pub", toolArgs(b) + QStringList{"-l"});
    pub.waitForStarted(5000);
    // Until every subscriber hears a warm-up line, the subscriptions may not be in place.
    bool ready = false;
    for (int tries = 0; tries < 100 && !ready; ++tries) {
        pub.write("warmup\n");
        ready = waitFor([&] { return std::all_of(lines.begin(), lines.end(), [](auto &l) { return !l.isEmpty(); }); }, 100);
    }
    if (!ready)
        return {};
    for (auto &l : lines)
        l.clear();
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        const double sent = preciseUnixNow();
        pub.write(QByteArray::number(sent, 'f', 9) + '\n');
        const int want = r + 1;
        if (!waitFor([&] { return std::all_of(lines.begin(), lines.end(), [want](auto &l) { return l.size() >= want; }); }, 10000))
            break;
        double worst = 0;
        for (auto &l : lines) {
            const QList<QByteArray> parts = l[r].split(' ');
            if (parts.size() == 2)
                worst = std::max(worst, (parts[0].toDouble() - parts[1].toDouble()) * 1e3);
        }
        ms.push_back(worst);
    }
    pub.closeWriteChannel();
    pub.waitForFinished(3000);
    for (auto &p : subs) {
        p->terminate();
        p->waitForFinished(3000);
    }
    return figures(ms);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int rounds = 500, members = 50, fanRounds = 100;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--rounds")
            rounds = qMax(1, args[i + 1].toInt());
        else if (args[i] == "--members")
            members = qMax(1, args[i + 1].toInt());
        else if (args[i] == "--fan-rounds")
            fanRounds = qMax(1, args[i + 1].toInt());
    }
    Broker broker;
    if (!broker.start()) {
        std::fprintf(stderr, "bench_group: could not start mosquitto\n");
        return 1;
    }
    std::printf("group transport on mosquitto (loopback, QoS 1), one AMF3 chat record per post\n");
    std::printf("post-to-notification delay, two clients:\n");
    print("NetGroup post -> Posting.Notify", groupDelay(broker.url(), rounds));
    print("mosquitto_pub -l -> mosquitto_sub", toolsRun(broker, 1, rounds));
    std::printf("fan-out: one post until all %d members have it:\n", members);
    print("NetGroup post -> every member notified", groupFanOut(broker.url(), members, fanRounds));
    print("mosquitto_pub -l -> every mosquitto_sub", toolsRun(broker, members, fanRounds));
    return 0;
}
