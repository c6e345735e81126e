// Measures, on a mosquitto of its own on loopback (the project's broker configuration):
//  - the delay from NetGroup::post on one client to "NetGroup.Posting.Notify" on another
//    (median and 95th percentile over sequential posts);
//  - the fan-out time from one post until each of M members has been notified;
// and the same two figures, in the same run, for a plain libmosquitto client doing what ours
// does on the wire: one MQTT 5 connection per member, QoS 1 subscriptions without the
// member's own posts, QoS 1 posts of the same AMF3 record, sequential rounds on the same
// clock. Its arrival time is taken in the library's message callback, on the library's
// network thread; ours when the notification reaches the event loop's thread.

#include "platform/core/Value.h"
#include "platform/group/GroupConnection.h"
#include "platform/group/GroupSpecifier.h"
#include "platform/group/NetGroup.h"

#include "platform/group/GroupRecords.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

using platform::Value;
using namespace platform::group;

namespace {

// Must match the name of an entry in the sample data's test_groups: the password lookup, the group
// id and the specifier all start from it.
const QString kGroup = QStringLiteral("bench-group");

// The sample data's credentials, which the broker configuration is written from.
QJsonObject sampleGroup()
{
    QFile f(QStringLiteral(VEMORA_SOURCE_DIR "/service/sample-data.json"));
    // A missing file, like unreadable JSON below, gives an empty object. The posting password is
    // then empty and Broker::start refuses to run.
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("group")).toObject();
}

QString serviceKey() { return sampleGroup().value(QStringLiteral("service_key")).toString(); }

// Empty when no test group bears the name. Each call reads the file again, which is fine here
// because the calls are made outside the timed parts.
QString postingPassword()
{
    for (const auto &g : sampleGroup().value(QStringLiteral("test_groups")).toArray()) {
        if (g.toObject().value(QStringLiteral("name")).toString() == kGroup)
            return g.toObject().value(QStringLiteral("posting_password")).toString();
    }
    return {};
}

// Notifications reach the NetGroup clients through the events processed here, so waiting any other
// way on this thread would stall them. The condition is tested before the clock, so one that
// already holds succeeds at once.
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

// With samples at 0 the other two fields mean nothing; print checks for that first.
struct Figures
{
    double median = 0, p95 = 0;
    int samples = 0;
};

// Sorts its own copy and picks the sample nearest to q * (n - 1), halves rounded up, without
// interpolating. For 100 samples the median is v[50] (49.5 + 0.5) and the 95th percentile v[94]
// (94.05 + 0.5, cut to 94).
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

// A run that stopped early still prints its figures, so the sample count is what shows that rounds
// are missing.
void print(const char *what, const Figures &f)
{
    if (f.samples == 0) {
        std::printf("  %-44s no figures (did the broker answer?)\n", what);
        return;
    }
    std::printf("  %-44s median %8.3f ms   p95 %8.3f ms   (%d samples)\n", what, f.median, f.p95, f.samples);
}

// Port 0 lets the system choose. The listener closes on return, which leaves the number free for
// the broker to bind.
quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Owns the temporary directory and the mosquitto process that runs from it. The destructor stops
// the process before the members go, so the configuration is still on disk while the broker runs.
class Broker
{
public:
    bool start()
    {
        // Without a posting password neither transport could post, so this is settled before
        // anything is started.
        if (!m_dir.isValid() || postingPassword().isEmpty())
            return false;
        m_port = freePort();
        const QString dir = m_dir.filePath(QStringLiteral("mosquitto"));
        // The script writes the configuration for this port into the directory; execute blocks
        // until it is done, and any result but 0 is a failure.
        if (QProcess::execute(QStringLiteral(VEMORA_SOURCE_DIR "/scripts/mosquitto-config"),
                              {dir, QString::number(m_port)}) != 0)
            return false;
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.start("mosquitto", {"-c", dir + "/mosquitto.conf"});
        if (!m_process.waitForStarted(5000))
            return false;
        // A started process is not yet a listening one. Connecting is retried for up to 10
        // seconds, each try waiting at most 100 ms, so the first client finds the port open.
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
            // Five seconds to end on its own, then a kill; the wait after it collects the process
            // before QProcess is destroyed.
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    quint16 port() const { return m_port; }
    // The service key is the path of the URL that GroupConnection connects to.
    QString url() const { return QStringLiteral("mqtt://127.0.0.1:%1/%2").arg(m_port).arg(serviceKey()); }
    QString user() const { return GroupSpec::groupIdFor(kGroup, 0x1f); }
    // The plain clients log in as user() and use this topic, which ends in the same group id.
    QString topic() const { return QStringLiteral("vemora/group/") + user(); }

private:
    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

// Each NetGroup is given a specifier built from these same settings, so all clients of a run land
// in one group.
QString spec()
{
    GroupSpecifier s(kGroup);
    s.setMulticastEnabled(true);
    s.setObjectReplicationEnabled(true);
    s.setPostingEnabled(true);
    s.setRoutingEnabled(true);
    s.setServerChannelEnabled(true);
    s.setPostingPassword(postingPassword());
    s.setPublishPassword(QStringLiteral("bench-publish"));
    return s.groupspecWithAuthorizations();
}

Value record(int n)
{
    return Value::record({{"type", Value("msg")}, {"fromId", Value("1042")}, {"nick", Value("Bench")},
                          {"msg", Value(QStringLiteral("line %1 of the benchmark").arg(n))},
                          {"seq", Value(n)}, {"color", Value(0x336699)}});
}

// group holds a plain pointer to nc and is declared after it, so it is destroyed first. received
// counts up over the client's whole life and is not reset between rounds.
struct Client
{
    std::unique_ptr<GroupConnection> nc;
    std::unique_ptr<NetGroup> group;
    int received = 0;
    bool joined = false;
    std::function<void()> onPost;
};

// Works in two passes: all connections must be up before the first group is made, and all groups
// joined before it returns. A post made earlier could miss a member that has not joined yet. Each
// pass has 20 seconds.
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
        // The client lives on the heap, so this pointer stays good even if the vector moves its
        // elements.
        Client *raw = c.get();
        QObject::connect(raw->group.get(), &NetGroup::netStatus, raw->group.get(), [raw](const Value &info) {
            const QString code = info.field("code").toText();
            if (code == QLatin1String("NetGroup.Connect.Success"))
                raw->joined = true;
            else if (code == QLatin1String("NetGroup.Posting.Notify")) {
                // The count goes up before the hook runs, and both happen on the event loop's
                // thread, so no lock is needed.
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
    // Set after joining, and it reads the clock at the moment of notification, so the time spent
    // getting back out of waitFor is left out.
    c[1]->onPost = [&] { ms.push_back(double(t.nsecsElapsed()) / 1e6); };
    for (int i = 0; i < rounds; ++i) {
        // The next post waits for this one's arrival, so posts never queue behind each other. A
        // post that takes over 5 seconds ends the run with the samples so far.
        const int before = c[1]->received;
        t.start();
        c[0]->group->post(record(i));
        if (!waitFor([&] { return c[1]->received > before; }, 5000))
            break;
    }
    return figures(ms);
}

// Our transport: one post, until every member has it (the time of the last notification).
Figures groupFanOut(const QString &url, int members, int rounds)
{
    // One client more than members, because client 0 only posts: 50 members make 51 connections.
    std::vector<std::unique_ptr<Client>> c;
    for (int i = 0; i <= members; ++i)
        c.push_back(std::make_unique<Client>());
    if (!joinAll(c, url))
        return {};
    std::vector<double> ms;
    QElapsedTimer t;
    // Each arrival overwrites it, so once all members have the post it holds the time of the
    // latest one.
    double last = 0;
    for (size_t i = 1; i < c.size(); ++i)
        c[i]->onPost = [&] { last = double(t.nsecsElapsed()) / 1e6; };
    for (int r = 0; r < rounds; ++r) {
        // The counters run on across rounds, so the target does too: 1 in round 0, 2 in round 1.
        const int want = r + 1;
        t.start();
        c[0]->group->post(record(r));
        // Starts at the second client; the poster is not waited for.
        if (!waitFor([&] { return std::all_of(c.begin() + 1, c.end(), [want](auto &m) { return m->received >= want; }); }, 10000))
            break;
        ms.push_back(last);
    }
    return figures(ms);
}

// The plain peer: members+1 libmosquitto clients on the library's own network threads;
// client 0 posts, every other client counts arrivals and keeps the time of the last one.
class PlainPeer
{
public:
    using Clock = std::chrono::steady_clock;

    // The disconnect has to come first: without force, mosquitto_loop_stop waits for the network
    // thread to end, and it ends once disconnected. With the threads gone, no callback can touch
    // the members or the mutex while they are destroyed.
    ~PlainPeer()
    {
        for (mosquitto *m : m_clients) {
            mosquitto_disconnect(m);
            mosquitto_loop_stop(m, false);
            mosquitto_destroy(m);
        }
    }

    bool start(const Broker &b, int clients)
    {
        const QByteArray user = b.user().toUtf8(), password = postingPassword().toUtf8();
        // The network threads read the topic without the lock, so it is set before the first
        // connection and not changed afterwards.
        m_topic = b.topic().toUtf8();
        // The library keeps pointers to these elements as callback data; resizing later would
        // leave them dangling.
        m_members.resize(size_t(clients));
        for (int i = 0; i < clients; ++i) {
            m_members[size_t(i)].peer = this;
            m_members[size_t(i)].index = i;
            const QByteArray id = QByteArray("plain-peer-") + QByteArray::number(i);
            mosquitto *m = mosquitto_new(id.constData(), true, &m_members[size_t(i)]);
            if (!m)
                return false;
            // Stored right away, so the destructor also releases a client whose connection fails
            // below.
            m_clients.push_back(m);
            // Has to be set before connecting. The no-local subscription option exists only in
            // MQTT 5.
            mosquitto_int_option(m, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
            // Keeps small packets from being held back to be merged with later ones, which would
            // distort the delay.
            mosquitto_int_option(m, MOSQ_OPT_TCP_NODELAY, 1);
            mosquitto_username_pw_set(m, user.constData(), password.constData());
            mosquitto_connect_v5_callback_set(m, &PlainPeer::onConnect);
            mosquitto_subscribe_v5_callback_set(m, &PlainPeer::onSubscribe);
            mosquitto_message_v5_callback_set(m, &PlainPeer::onMessage);
            // The connection is completed by the network thread, so without loop_start no callback
            // would ever run.
            if (mosquitto_connect(m, "127.0.0.1", b.port(), 15) != MOSQ_ERR_SUCCESS
                || mosquitto_loop_start(m) != MOSQ_ERR_SUCCESS)
                return false;
        }
        // Waits until the subscriptions of all clients, the poster's included, are acknowledged,
        // so the first post can't go out ahead of a receiver.
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(20), [&] { return m_subscribed == clients; });
    }

    // Posts one record from client 0; the time until `members` (1..) have it, or -1.
    double round(int n)
    {
        // The clock starts before the record is encoded, so encoding is part of the measured time.
        const Clock::time_point t0 = Clock::now();
        const QByteArray payload = encodeRecord(record(n));
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Raised before publishing, as the number of posts each receiver should have by the
            // end of this round. The lock is let go before the publish because the callbacks need
            // it.
            ++m_round;
        }
        if (mosquitto_publish_v5(m_clients[0], nullptr, m_topic.constData(), int(payload.size()),
                                 payload.constData(), 1, false, nullptr) != MOSQ_ERR_SUCCESS)
            return -1;
        std::unique_lock<std::mutex> lock(m_mutex);
        // The same cumulative rule as in groupFanOut: in the third round each receiver must have
        // counted three. Client 0 is left out.
        const bool all = m_cv.wait_for(lock, std::chrono::seconds(10), [&] {
            return std::all_of(m_members.begin() + 1, m_members.end(),
                               [&](const Member &m) { return m.received >= m_round; });
        });
        if (!all)
            return -1;
        // Uses the arrival times noted by the callbacks rather than the time now, so the wake-up
        // of this thread does not count.
        Clock::time_point last = t0;
        for (size_t i = 1; i < m_members.size(); ++i)
            last = std::max(last, m_members[i].lastArrival);
        return std::chrono::duration<double, std::milli>(last - t0).count();
    }

private:
    // One per client, handed to the library as callback data. received and lastArrival are written
    // on network threads and read by round, both under the peer's mutex.
    struct Member
    {
        PlainPeer *peer = nullptr;
        int index = 0;
        int received = 0;
        Clock::time_point lastArrival;
    };

    // Subscribes once the broker has accepted the connection. A refused client never subscribes,
    // so start runs into its timeout. No-local keeps client 0 from receiving its own posts.
    static void onConnect(mosquitto *m, void *obj, int rc, int, const mosquitto_property *)
    {
        auto *member = static_cast<Member *>(obj);
        if (rc == 0)
            mosquitto_subscribe_v5(m, nullptr, member->peer->m_topic.constData(), 1,
                                   MQTT_SUB_OPT_NO_LOCAL | MQTT_SUB_OPT_SEND_RETAIN_NEVER, nullptr);
    }
    static void onSubscribe(mosquitto *, void *obj, int, int, const int *, const mosquitto_property *)
    {
        PlainPeer *peer = static_cast<Member *>(obj)->peer;
        std::lock_guard<std::mutex> lock(peer->m_mutex);
        ++peer->m_subscribed;
        peer->m_cv.notify_all();
    }
    static void onMessage(mosquitto *, void *obj, const mosquitto_message *, const mosquitto_property *)
    {
        // Taken before the lock, so waiting for other receivers' callbacks does not lengthen this
        // member's time.
        const Clock::time_point now = Clock::now();
        auto *member = static_cast<Member *>(obj);
        PlainPeer *peer = member->peer;
        std::lock_guard<std::mutex> lock(peer->m_mutex);
        ++member->received;
        member->lastArrival = now;
        peer->m_cv.notify_all();
    }

    QByteArray m_topic;
    std::vector<mosquitto *> m_clients;
    std::vector<Member> m_members;   // sized once, before any callback
    std::mutex m_mutex;
    std::condition_variable m_cv;
    int m_subscribed = 0;            // guarded by m_mutex
    int m_round = 0;                 // guarded by m_mutex
};

// The plain peer with `members` receivers of client 0's posts.
Figures plainRun(const Broker &b, int members, int rounds)
{
    PlainPeer peer;
    // One extra client for the poster. On a failed start the empty figures make print say that
    // there are none.
    if (!peer.start(b, members + 1))
        return {};
    std::vector<double> ms;
    for (int r = 0; r < rounds; ++r) {
        const double t = peer.round(r);
        // A failed or timed-out round ends the run; the times before it are still used.
        if (t < 0)
            break;
        ms.push_back(t);
    }
    return figures(ms);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Must come before any other libmosquitto call.
    mosquitto_lib_init();
    int rounds = 500, members = 50, fanRounds = 100;
    const QStringList args = app.arguments();
    // A flag in the last position has no value and is ignored. Text that isn't a number reads as 0
    // and is raised to 1, so there is at least one round and one member.
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--rounds")
            rounds = qMax(1, args[i + 1].toInt());
        else if (args[i] == "--members")
            members = qMax(1, args[i + 1].toInt());
        else if (args[i] == "--fan-rounds")
            fanRounds = qMax(1, args[i + 1].toInt());
    }
    // Declared after the application object and so stopped before it goes.
    Broker broker;
    if (!broker.start()) {
        std::fprintf(stderr, "bench_group: could not start mosquitto\n");
        return 1;
    }
    std::printf("group transport on mosquitto (loopback, QoS 1), one AMF3 chat record per post\n");
    std::printf("post-to-notification delay, two clients:\n");
    // Each run makes its own clients and drops them before the next begins, so the two transports
    // don't load the broker at the same time.
    print("NetGroup post -> Posting.Notify", groupDelay(broker.url(), rounds));
    print("plain libmosquitto client, same posts", plainRun(broker, 1, rounds));
    std::printf("fan-out: one post until all %d members have it:\n", members);
    print("NetGroup post -> every member notified", groupFanOut(broker.url(), members, fanRounds));
    print("plain libmosquitto clients, same posts", plainRun(broker, members, fanRounds));
    return 0;
}
