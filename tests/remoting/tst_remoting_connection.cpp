// RemotingConnection over real HTTP against the stand-in's gateway and its raw server.

#include "../amf/AmfBytes.h"
#include "RemotingFixture.h"

#include "platform/amf/Packet.h"
#include "platform/core/Timers.h"
#include "platform/remoting/RemotingConnection.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using platform::Value;
using platform::remoting::RemotingConnection;
using platform::remoting::Responder;

namespace {

// What one connection reported, in order.
struct Log
{
    // Both lists grow together, one entry per report, so values.at(i) belongs to events.at(i).
    QStringList events;
    QList<Value> values;
    // The callbacks hold this Log's address, so it must stay in place while a call can still
    // answer. The tag tells several calls on one connection apart.
    Responder responder(const QString &tag = QString())
    {
        return {[this, tag](const Value &v) { events << "result" + tag; values << v; },
                [this, tag](const Value &v) { events << "fault" + tag; values << v; }};
    }
    // Failures of the connection arrive here as signals, while answers from the gateway go to the
    // responder. Logging both into one list lets a test show that a call ended in exactly one way.
    void watch(RemotingConnection *c)
    {
        QObject::connect(c, &RemotingConnection::netStatus, c, [this](const Value &info) {
            events << "status " + info.field("code").toText();
            values << info;
        });
        QObject::connect(c, &RemotingConnection::securityError, c, [this](const QString &t) {
            events << "security";
            values << Value(t);
        });
    }
};

// Hex digits pass through a URL query without escaping, so arbitrary reply bytes can be handed to
// the raw server.
QString hexQuery(const QByteArray &b)
{
    return QString::fromLatin1(b.toHex());
}

} // namespace

class TestRemotingConnection : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void result();
    void fault_data();
    void fault();
    void failures_data();
    void failures();
    void statusesComeFromTheEventLoop();
    void timeout();
    void closeAbortsPendingCalls();
    void overlappingCalls();
    void deleteInsideCallback();
    void closedConnectionTakesNoCalls();
    void oversizedReply_data();
    void oversizedReply();
    void aCallReachesTheGatewayOnce();

private:
    // The connection gets the fixture's network manager and the current virtual timers. It must be
    // gone before cleanup() deletes the timers, which holds for the local pointers in the tests.
    std::unique_ptr<RemotingConnection> make(const QString &url);
    bool waitFor(Log &log, int count);
    // One server for the whole run. Its counters keep growing, so tests take a baseline first and
    // compare differences.
    remotingtest::Fixture m_fx;
    platform::VirtualTimers *m_timers = nullptr;
};

void TestRemotingConnection::initTestCase()
{
    QString error;
    QVERIFY2(m_fx.start(&error), qPrintable(error));
}

// Runs before each test and each data row, so virtual time and pending timers start afresh.
void TestRemotingConnection::init()
{
    m_timers = new platform::VirtualTimers(this);
}

void TestRemotingConnection::cleanup()
{
    delete m_timers;
    m_timers = nullptr;
}

std::unique_ptr<RemotingConnection> TestRemotingConnection::make(const QString &url)
{
    auto c = std::make_unique<RemotingConnection>(&m_fx.nam, m_timers);
    c->connect(url);
    return c;
}

// The 10 seconds are real time, while the connection's own time-out runs on virtual timers that
// move when a test advances them. A slow machine therefore cannot set off that time-out here. More
// events than asked for also end the wait, so callers compare the full list afterwards.
bool TestRemotingConnection::waitFor(Log &log, int count)
{
    // Replies come from a real server: wait for them, with a bound.
    return QTest::qWaitFor([&] { return log.events.size() >= count; }, 10000);
}

void TestRemotingConnection::result()
{
    auto c = make(m_fx.gateway());
    Log log;
    log.watch(c.get());
    // The nickname mixes a two-byte UTF-8 character with one outside the basic plane, a surrogate
    // pair in QString, so the echo also checks the text conversion both ways.
    const Value args = Value::array({"bob", 42, Value::record({{"nick", QString::fromUtf8("Zo\u00eb \U0001F600")}})});
    // The braces make a list of one parameter, the whole argument array, which is the form the
    // gateway accepts.
    c->call("test.echo", log.responder(), {args});
    QVERIFY(waitFor(log, 1));
    QCOMPARE(log.events, QStringList{"result"});
    QCOMPARE(log.values.first(), args);
    QCOMPARE(c->pendingCalls(), 0);
}

// "params" holds the parameter list itself: Value::array({Value::array()}) is one parameter, an
// empty argument list. The last row passes two and is refused for that.
void TestRemotingConnection::fault_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<Value>("params");
    QTest::addColumn<QString>("code");

    QTest::newRow("method answers a fault") << "test.fault" << Value::array({Value::array({"no such member"})}) << "Test.Fault";
    QTest::newRow("method fails") << "test.throw" << Value::array({Value::array()}) << "Gateway.Server.Error";
    QTest::newRow("unknown method") << "nobody.nothing" << Value::array({Value::array()}) << "Gateway.Method.Unknown";
    QTest::newRow("not the one-parameter form") << "test.echo" << Value::array({"a", "b"}) << "Gateway.Call.BadArguments";
}

void TestRemotingConnection::fault()
{
    QFETCH(QString, method);
    QFETCH(Value, params);
    QFETCH(QString, code);
    auto c = make(m_fx.gateway());
    Log log;
    log.watch(c.get());
    c->call(method, log.responder(), params.dense());
    QVERIFY(waitFor(log, 1));
    // A fault is a proper answer: it reaches the responder's fault callback, and no status is
    // reported beside it.
    QCOMPARE(log.events, QStringList{"fault"});
    QCOMPARE(log.values.first().field("code").toText(), code);
    QVERIFY(log.values.first().field("description").isText());
}

void TestRemotingConnection::failures_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("why");

    using platform::amf::encodePacket;
    // A well-formed answer addressed to call 7. A new connection's first call expects /1, so this
    // reply decodes but matches nothing.
    platform::amf::Packet otherAnswer;
    otherAnswer.messages.append({"/7/onResult", "null", Value("ok"), platform::amf::PacketMessage::Form::Amf3});
    const QByteArray answer = encodePacket(otherAnswer);

    QTest::newRow("HTTP 500") << m_fx.raw("/status?code=500") << "";
    QTest::newRow("HTTP 404 of the gateway host") << m_fx.standIn.url("/amfphp/nothing.php") << "";
    QTest::newRow("refused connection") << remotingtest::Fixture::refused() << "";
    QTest::newRow("not a remoting reply") << m_fx.raw("/raw?hex=" + hexQuery("<html>oops</html>")) << "undecodable";
    QTest::newRow("empty reply") << m_fx.raw("/raw?hex=") << "undecodable";
    // Dropping 2 bytes removes exactly the 'ok', leaving a text that announces 2 characters and
    // has none.
    QTest::newRow("truncated packet") << m_fx.raw("/raw?hex=" + hexQuery(answer.left(answer.size() - 2))) << "undecodable";
    // The server announces 500 bytes and sends the much shorter answer, so the transfer ends early
    // although the bytes received form a whole packet.
    QTest::newRow("connection closed mid-reply") << m_fx.raw("/raw?announce=500&hex=" + hexQuery(answer)) << "";
    QTest::newRow("answer for another call") << m_fx.raw("/raw?hex=" + hexQuery(answer)) << "no answer for /1";
    // ff ff ff ff is the largest AMF3 integer; without its inline bit it announces 268435455
    // characters where one follows. The length must be checked against the data before it is used.
    QTest::newRow("absurd string in the reply")
        << m_fx.raw("/raw?hex=" + hexQuery(amftest::bytes("00 03 00 00 00 01 00 0b '/1/onResult' 00 04 'null' 00 00 00 00 11 06 ff ff ff ff 'x'")))
        << "truncated";
    QTest::newRow("not an http address") << QStringLiteral("ftp://127.0.0.1/gateway") << "not an http";
    QTest::newRow("no address") << QString() << "not an http";
}

// Whatever went wrong, the outcome is one netStatus with level "error"; neither responder callback
// runs.
void TestRemotingConnection::failures()
{
    QFETCH(QString, url);
    QFETCH(QString, why);
    auto c = make(url);
    Log log;
    log.watch(c.get());
    c->call("test.echo", log.responder(), {Value::array()});
    QVERIFY(waitFor(log, 1));
    QCOMPARE(log.events, QStringList{"status NetConnection.Call.Failed"});
    const Value info = log.values.first();
    QCOMPARE(info.field("level"), Value("error"));
    QVERIFY2(info.field("description").toText().contains(why), qPrintable(info.field("description").toText()));
    QCOMPARE(c->pendingCalls(), 0);
    QCOMPARE(m_timers->pendingCount(), 0); // the time-out went with the call
    QVERIFY(m_fx.settled());
    QCOMPARE(log.events.size(), 1); // nothing else follows
}

// The address can be refused without any network traffic, yet the log must still be empty when
// call() returns. A caller can thus finish its own work before a handler runs.
void TestRemotingConnection::statusesComeFromTheEventLoop()
{
    auto c = make(QStringLiteral("mailto:x@example.test"));
    Log log;
    log.watch(c.get());
    c->call("test.echo", log.responder(), {Value::array()});
    QVERIFY(log.events.isEmpty());
    QVERIFY(waitFor(log, 1));
    QCOMPARE(log.events, QStringList{"status NetConnection.Call.Failed"});
}

void TestRemotingConnection::timeout()
{
    const int abandoned = m_fx.stat("abandoned");
    const int requests = m_fx.stat("requests");
    auto c = make(m_fx.raw("/hold"));
    c->setTimeout(30000);
    Log log;
    log.watch(c.get());
    c->call("test.echo", log.responder(), {Value::array()});
    // Waits until the request has reached the server. Advancing earlier could abort it before it
    // was sent, and the server would then have no connection to count as abandoned.
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.stat("requests"), requests + 1, 10000);
    // One millisecond short of the limit nothing may happen; the next one makes 30000. The status
    // is compared without waiting, because it is reported from within advance().
    m_timers->advance(29999);
    QVERIFY(log.events.isEmpty());
    m_timers->advance(1);
    QCOMPARE(log.events, QStringList{"status NetConnection.Call.Failed"});
    QVERIFY(log.values.first().field("description").toText().contains("30000 ms"));
    // The request was aborted: the server sees its connection go.
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.stat("abandoned"), abandoned + 1, 10000);
}

void TestRemotingConnection::closeAbortsPendingCalls()
{
    const int abandoned = m_fx.stat("abandoned");
    const int requests = m_fx.stat("requests");
    auto c = make(m_fx.raw("/hold"));
    Log log;
    log.watch(c.get());
    c->call("test.echo", log.responder("1"), {Value::array()});
    c->call("test.echo", log.responder("2"), {Value::array()});
    // Both requests must be at the server before close(), or the count of abandoned connections
    // could not rise by 2.
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.stat("requests"), requests + 2, 10000);
    c->close();
    QCOMPARE(c->pendingCalls(), 0);
    QCOMPARE(m_timers->pendingCount(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.stat("abandoned"), abandoned + 2, 10000);
    // Moves well past the time-out to show that no timer of the closed calls is left. Closing is
    // silent: no result, fault or status.
    m_timers->advance(60000);
    QVERIFY(log.events.isEmpty());
}

void TestRemotingConnection::overlappingCalls()
{
    // Both calls are out at once; the slower one, sent first, is answered last.
    auto c = make(m_fx.raw("/slow"));
    Log log;
    log.watch(c.get());
    c->call("test.slow", log.responder("A"), {Value::array({400, "A"})});
    c->call("test.slow", log.responder("B"), {Value::array({0, "B"})});
    QCOMPARE(c->pendingCalls(), 2);
    QVERIFY(waitFor(log, 2));
    // Answers are matched to calls by their response name and not by order of arrival; otherwise
    // B's value would land in A's responder.
    QCOMPARE(log.events, (QStringList{"resultB", "resultA"}));
    QCOMPARE(log.values.at(0).at(1), Value("B"));
    QCOMPARE(log.values.at(1).at(1), Value("A"));
}

void TestRemotingConnection::deleteInsideCallback()
{
    // A responder may delete its connection, with another call still pending on it.
    const int abandoned = m_fx.stat("abandoned");
    auto *c = new RemotingConnection(&m_fx.nam, m_timers);
    c->connect(m_fx.raw("/slow"));
    QPointer<RemotingConnection> guard(c);
    int calls = 0;
    Responder r;
    // Counts before deleting, because the running callback may itself be stored in the connection
    // it deletes; nothing captured is touched afterwards.
    r.result = [&calls, c](const Value &) {
        ++calls;
        delete c;
    };
    // A fault deletes the connection too, so the wait on the guard below ends with either kind of
    // answer.
    r.fault = r.result;
    c->call("test.slow", r, {Value::array({0})});
    // 300 against 0 keeps this call open while the first one's callback deletes the connection.
    c->call("test.slow", r, {Value::array({300})});
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), 10000);
    QVERIFY(m_fx.settled());
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.stat("abandoned"), abandoned + 1, 10000); // the second call was dropped
    // The second responder must not run after the deletion, or it would delete the connection
    // again.
    QCOMPARE(calls, 1);
    QCOMPARE(m_timers->pendingCount(), 0);

    // The same for a status handler.
    auto *d = new RemotingConnection(&m_fx.nam, m_timers);
    d->connect(remotingtest::Fixture::refused());
    QPointer<RemotingConnection> dguard(d);
    // The handler deletes the sender during its own signal. Two calls are made so that one is
    // still outstanding when that happens; after emitting, the connection must not touch its own
    // members.
    connect(d, &RemotingConnection::netStatus, d, [d] { delete d; });
    d->call("test.echo", {}, {Value::array()});
    d->call("test.echo", {}, {Value::array()});
    QTRY_VERIFY_WITH_TIMEOUT(dguard.isNull(), 10000);
}

// A call on a closed connection is dropped without a report: it is not counted as pending, and
// neither the responder nor a status handler hears of it.
void TestRemotingConnection::closedConnectionTakesNoCalls()
{
    auto c = make(m_fx.gateway());
    c->close();
    QVERIFY(!c->connected());
    Log log;
    log.watch(c.get());
    c->call("test.echo", log.responder(), {Value::array()});
    QCOMPARE(c->pendingCalls(), 0);
    QVERIFY(m_fx.settled());
    QVERIFY(log.events.isEmpty());
}

void TestRemotingConnection::oversizedReply_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("why");
    // 300 bytes, or 600 hex digits, against the limit of 100 set in the test.
    const QString big = QString::fromLatin1(QByteArray(300, 'x').toHex());
    // With a length in the HTTP header the reply can be refused before its body is read. The next
    // row announces none, so the limit has to be applied to the bytes as they come in.
    QTest::newRow("announced too long") << "/raw?hex=" + big << "300 bytes announced";
    QTest::newRow("longer than announced") << "/raw?announce=none&hex=" + big << "larger than 100";
}

void TestRemotingConnection::oversizedReply()
{
    // A server cannot make the client hold more than the bound.
    QFETCH(QString, query);
    QFETCH(QString, why);
    auto c = make(m_fx.raw(query));
    c->setMaxReplyBytes(100);
    Log log;
    log.watch(c.get());
    c->call("test.echo", log.responder(), {Value::array()});
    QVERIFY(waitFor(log, 1));
    QCOMPARE(log.events, QStringList{"status NetConnection.Call.Failed"});
    QVERIFY2(log.values.first().field("description").toText().contains(why),
             qPrintable(log.values.first().field("description").toText()));
}

// QNetworkAccessManager may repeat a request whose reused connection broke. A gateway call can
// have effects, such as the charge here, so a repeat could carry them out twice.
void TestRemotingConnection::aCallReachesTheGatewayOnce()
{
    // The connection resets after the gateway read the whole call: the call fails, and the
    // network layer does not send it again.
    const int requests = m_fx.stat("requests");
    auto c = make(m_fx.raw("/reset"));
    Log log;
    log.watch(c.get());
    c->call("test.echo", log.responder(), {Value::array({"charge", 100})});
    QVERIFY(waitFor(log, 1));
    QCOMPARE(log.events, QStringList{"status NetConnection.Call.Failed"});
    QVERIFY(m_fx.settled());
    // Counted after settled() and not right after the status, since a repeated request could reach
    // the server later than the failure is reported.
    QCOMPARE(m_fx.stat("requests"), requests + 1);
    QCOMPARE(log.events.size(), 1);
    const QString description = log.values.first().field("description").toText();
    QVERIFY2(description.contains(QLatin1String("not sent twice")), qPrintable(description));
}

// Gives the tests a QCoreApplication without a GUI; its event loop is what delivers network
// replies while a test waits.
QTEST_GUILESS_MAIN(TestRemotingConnection)
#include "tst_remoting_connection.moc"
