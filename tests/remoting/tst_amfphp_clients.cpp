// AMFCall, AMFPhp, AMFTranslator and getStates against the stand-in's gateway over HTTP.

#include "../amf/AmfBytes.h"
#include "RemotingFixture.h"

#include "amfphp/AMFCall.h"
#include "amfphp/AMFTranslator.h"
#include "amfphp/getStates.h"
#include "com/qiv/amfphp/AMFPhp.h"
#include "platform/amf/Packet.h"
#include "platform/core/Services.h"
#include "platform/core/Settings.h"
#include "platform/core/Timers.h"
#include "platform/remoting/RemotingTransport.h"

#include <QMap>
#include <QPointer>
#include <QTest>
#include <memory>

using platform::Services;
using platform::Value;

namespace {

// Every event of one client, in order: "Call" or "Error" with its data.
struct Events
{
    // The slots made by listen() write here through a captured pointer to this object, so an
    // Events must stay in place, neither copied nor moved, while its client can still emit.
    QList<AMFEvent> list;
    // Connects with the client as context, so the connections go when the client is deleted. The
    // errorEvent branch is compiled only for AMFCall and classes derived from it, which lets other
    // clients use the same recorder without having that signal.
    template<class C>
    void listen(C *client)
    {
        QObject::connect(client, &C::callEvent, client, [this](const AMFEvent &e) { list << e; });
        if constexpr (std::is_base_of_v<AMFCall, C>)
            QObject::connect(client, &C::errorEvent, client, [this](const AMFEvent &e) { list << e; });
    }
    // Runs the event loop for up to ten real seconds and returns false if fewer than n events
    // came. More than n also passes, so a test that needs an exact number follows it with
    // settled() and a check of the size.
    bool waitFor(int n) { return QTest::qWaitFor([&] { return list.size() >= n; }, 10000); }
};

// What one AMFPhp call handed to its callback. The count catches a callback that runs twice;
// success and fault stay undefined until it runs.
struct Answer
{
    int count = 0;
    Value success, fault;
};

// Two hex digits for each byte, so that any binary reply survives as a URL query: "garbage"
// becomes 67617262616765.
QString hexQuery(const QByteArray &b)
{
    return QString::fromLatin1(b.toHex());
}

// A well-formed packet with a single message, addressed to the status handler of the first call
// instead of its result handler. It decodes without trouble, so it tests how a client treats a
// fault, not how it treats a broken reply.
QByteArray faultPacket()
{
    platform::amf::Packet p;
    p.messages.append({"/1/onStatus", "null", Value::record({{"code", "X"}}), platform::amf::PacketMessage::Form::Amf3});
    return platform::amf::encodePacket(p);
}

// The code that stands for refused connections, HTTP errors, undecodable replies and timeouts
// alike. AMFCall reports it as the text of a "Call" event, AMFTranslator as the text of an
// "Error", and AMFPhp as the code field of its fault.
const QString kFailed = QStringLiteral("NetConnection.Call.Failed");

// The real transport, remembering the connections it made, so that a test can raise on
// them the statuses and security errors that a loopback server cannot bring about.
class RecordingTransport : public platform::remoting::RemotingTransport
{
public:
    using RemotingTransport::RemotingTransport;
    // The base class builds the connection as usual; only a reference is kept, in order of
    // creation, so made.last() belongs to the client that was set up most recently.
    platform::remoting::RemotingConnection *create(QObject *parent) override
    {
        auto *c = RemotingTransport::create(parent);
        made << c;
        return c;
    }
    // Guarded pointers, because a client may delete its connection while the list still names it;
    // such an entry then reads as null.
    QList<QPointer<platform::remoting::RemotingConnection>> made;
};

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the test of the same name, and init() and cleanup() run around each row, so rows
// share nothing but m_fx and the counters of its server.
class TestAmfphpClients : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void amfCallSendsOneParameter_data();
    void amfCallSendsOneParameter();
    void amfCallEvents_data();
    void amfCallEvents();
    void amfCallTwoPendingCallsOneListener();
    void amfCallCloseCancels();
    void amfCallClosedOrDeletedInItsHandler_data();
    void amfCallClosedOrDeletedInItsHandler();
    void amfCallTimeoutFromTheSetting();
    void amfCallEndingsCarryTheirCall_data();
    void amfCallEndingsCarryTheirCall();
    void amfReplyTakesItsOwnCall();
    void amfReplyReplacedIsDropped_data();
    void amfReplyReplacedIsDropped();
    void amfReplyOnAClosedClient();

    void amfPhpEndings_data();
    void amfPhpEndings();
    void amfPhpCloseBeforeTheReply();
    void amfPhpClosedDeletedOrReplacedInItsCallback_data();
    void amfPhpClosedDeletedOrReplacedInItsCallback();
    void amfPhpWithoutCallbackClosesItself();

    void otherStatusesAndSecurityErrors();

    void translator_data();
    void translator();

    void states();
    void statesAnswerOnce();
    void statesPassNoFault();
    void statesTransportFailure();

private:
    remotingtest::Fixture m_fx;
    // Valid from init() to cleanup(). Timeouts of the clients run on this clock and move only when
    // a test calls advance(), while replies from the server arrive in real time.
    platform::VirtualTimers *m_timers = nullptr;
};

void TestAmfphpClients::initTestCase()
{
    // A failure here makes Qt Test skip all the tests. It also runs before the _data slots, which
    // build their URLs from the raw server's port and so need a started fixture.
    QString error;
    QVERIFY2(m_fx.start(&error), qPrintable(error));
    // The clients get the same manager that settled() watches; with another one, settled() would
    // return while their requests were still open.
    Services::provide<QNetworkAccessManager>(&m_fx.nam, false);
}

void TestAmfphpClients::init()
{
    // Fresh virtual time and a fresh transport on it for every test.
    m_timers = new platform::VirtualTimers;
    Services::provide<platform::Timers>(m_timers);
    Services::withdraw<platform::remoting::RemotingTransport>();
    // cleanup() leaves the settings alone, so this is what keeps the 5000 ms timeout of one test
    // from reaching the next.
    Services::withdraw<platform::Settings>();
}

void TestAmfphpClients::cleanup()
{
    // The transport goes before the timers because it works with them: the recording one, for
    // example, is constructed with m_timers.
    Services::withdraw<platform::remoting::RemotingTransport>();
    Services::withdraw<platform::Timers>();
    m_timers = nullptr;
}

void TestAmfphpClients::cleanupTestCase()
{
    Services::clear();
}

void TestAmfphpClients::amfCallSendsOneParameter_data()
{
    QTest::addColumn<QList<Value>>("args");
    QTest::newRow("no arguments: one empty list") << QList<Value>{};
    QTest::newRow("two arguments: one list of two") << QList<Value>{"de", "de"};
    QTest::newRow("record and number") << QList<Value>{Value::record({{"id", "7"}, {"email", "a@b.test"}}), 12};
}

void TestAmfphpClients::amfCallSendsOneParameter()
{
    // The gateway faults unless the body is one parameter holding the argument list.
    QFETCH(QList<Value>, args);
    AMFCall amf(m_fx.gateway());
    Events ev;
    ev.listen(&amf);
    // The list is the argument list itself, not one argument that happens to be a list. Were it
    // wrapped once more, the echo for "de", "de" would be a list within a list and the comparison
    // below would fail.
    amf.Call("test.echo", args);
    QVERIFY(ev.waitFor(1));
    QCOMPARE(ev.list.first().type, AMFEvent::CALL);
    QCOMPARE(ev.list.first().data, Value::array(args));
}

void TestAmfphpClients::amfCallEvents_data()
{
    // The table shows how AMFCall divides its endings: a fault sent by the gateway is an "Error",
    // while a transport failure is a "Call" whose data is the failure code. A listener to "Call"
    // therefore has to look at the data to tell a result from a failure.
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("type");
    QTest::addColumn<Value>("data");

    QTest::newRow("text result") << m_fx.gateway() << "test.reply" << AMFEvent::CALL << Value("ok");
    // The description is "ok" because test.fault puts the argument of the call there, and the test
    // passes "ok" for every row.
    QTest::newRow("fault") << m_fx.gateway() << "test.fault" << AMFEvent::ERROR
                           << Value::record({{"level", "error"}, {"code", "Test.Fault"}, {"description", "ok"}, {"details", ""}});
    // The undefined value means that the test compares only the code of the fault, not the whole
    // record.
    QTest::newRow("unknown method") << m_fx.gateway() << "nobody.nothing" << AMFEvent::ERROR << Value();
    QTest::newRow("gateway unreachable") << remotingtest::Fixture::refused() << "test.reply" << AMFEvent::CALL << Value(kFailed);
    QTest::newRow("HTTP error") << m_fx.raw("/status?code=503") << "test.reply" << AMFEvent::CALL << Value(kFailed);
    QTest::newRow("undecodable reply") << m_fx.raw("/raw?hex=" + hexQuery("garbage")) << "test.reply" << AMFEvent::CALL
                                       << Value(kFailed);
}

void TestAmfphpClients::amfCallEvents()
{
    QFETCH(QString, url);
    QFETCH(QString, method);
    QFETCH(QString, type);
    QFETCH(Value, data);
    AMFCall amf(url);
    Events ev;
    ev.listen(&amf);
    amf.Call(method, Value("ok"));
    QVERIFY(ev.waitFor(1));
    QCOMPARE(ev.list.first().type, type);
    QVERIFY(!ev.list.first().bubbles);
    if (!data.isUndefined())
        QCOMPARE(ev.list.first().data, data);
    else
        QCOMPARE(ev.list.first().data.field("code"), Value("Gateway.Method.Unknown"));
    // Waiting for the first event alone would miss a second one for the same call, so the size is
    // checked once nothing more can arrive.
    QVERIFY(m_fx.settled());
    QCOMPARE(ev.list.size(), 1);
    // A failed call leaves the client usable.
    QVERIFY(!amf.isClosed());
}

void TestAmfphpClients::amfCallTwoPendingCallsOneListener()
{
    AMFCall amf(m_fx.raw("/slow"));
    Events ev;
    ev.listen(&amf);
    amf.Call("test.slow", 400, "first");
    amf.Call("test.slow", 0, "second");
    QVERIFY(ev.waitFor(2));
    // Events follow the arrival of the answers, not the order of the calls: the second call asks
    // for a delay of 0 and overtakes the first, which asks for 400.
    QCOMPARE(ev.list.at(0).data, Value::array({0, "second"}));
    QCOMPARE(ev.list.at(1).data, Value::array({400, "first"}));
}

void TestAmfphpClients::amfCallCloseCancels()
{
    // The counters run on for the whole test program, so tests compare them with a value read at
    // the start instead of with fixed numbers.
    const int requests = m_fx.stat("requests");
    const int abandoned = m_fx.stat("abandoned");
    AMFCall amf(m_fx.raw("/hold"));
    Events ev;
    ev.listen(&amf);
    amf.Call("test.echo");
    // Close() must come only after the server has read the request. Cancelled earlier, the request
    // might never reach the server and could not be counted as abandoned.
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.stat("requests"), requests + 1, 10000);
    amf.Close();
    QVERIFY(amf.isClosed());
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.stat("abandoned"), abandoned + 1, 10000);
    // Two virtual minutes give a timeout left armed by Close() the chance to fire; its event would
    // show up in the final check of the list.
    m_timers->advance(120000);
    // A closed client takes no further calls.
    amf.Call("test.echo");
    amf.Close();
    QVERIFY(m_fx.settled()); // a request to /hold would never end
    // Still one request more than at the start, so the Call after Close() sent nothing.
    QCOMPARE(m_fx.stat("requests"), requests + 1);
    QVERIFY(ev.list.isEmpty());
}

void TestAmfphpClients::amfCallClosedOrDeletedInItsHandler_data()
{
    QTest::addColumn<bool>("deleteIt");
    QTest::newRow("Close in the handler") << false;
    QTest::newRow("delete in the handler") << true;
}

void TestAmfphpClients::amfCallClosedOrDeletedInItsHandler()
{
    QFETCH(bool, deleteIt);
    // On the heap because the handler may delete it. The guard then tells the two rows apart: null
    // after the delete, still set after Close().
    auto *amf = new AMFCall(m_fx.raw("/slow"));
    QPointer<AMFCall> guard(amf);
    int events = 0;
    connect(amf, &AMFCall::callEvent, amf, [&, amf](const AMFEvent &) {
        ++events;
        if (deleteIt)
            delete amf;
        else
            amf->Close();
    });
    amf->Call("test.slow", 0);
    amf->Call("test.slow", 300); // still pending when the first answer ends the client
    QVERIFY(QTest::qWaitFor([&] { return events > 0; }, 10000));
    QVERIFY(m_fx.settled()); // the second call was dropped with the client
    QCOMPARE(events, 1);
    QCOMPARE(guard.isNull(), deleteIt);
    // Frees the client that was only closed; in the other row the guard is null and the delete
    // does nothing.
    delete guard.data();
}

void TestAmfphpClients::amfCallTimeoutFromTheSetting()
{
    auto *settings = new platform::Settings;
    settings->set("remoting_timeout_ms", "5000");
    Services::provide<platform::Settings>(settings);
    const int requests = m_fx.stat("requests");
    AMFCall amf(m_fx.raw("/hold"));
    Events ev;
    ev.listen(&amf);
    const int id = amf.Call("test.echo");
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.stat("requests"), requests + 1, 10000);
    // Checks both sides of the limit: nothing after 4999 ms, the failure at exactly 5000. The
    // event is expected during advance() itself, so no event loop runs before the list is checked.
    m_timers->advance(4999);
    QVERIFY(ev.list.isEmpty());
    m_timers->advance(1);
    QCOMPARE(ev.list.size(), 1);
    QCOMPARE(ev.list.first().data, Value(kFailed));
    QCOMPARE(ev.list.first().callId, id);
}

void TestAmfphpClients::amfCallEndingsCarryTheirCall_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("type");
    // True only where the server sends the arguments back. The other rows check just the type of
    // the events and their call ids, since two failures cannot be told apart by their data or
    // relied on to come in a certain order.
    QTest::addColumn<bool>("echoed");

    QTest::newRow("results") << m_fx.raw("/slow") << "test.slow" << AMFEvent::CALL << true;
    QTest::newRow("faults") << m_fx.gateway() << "test.fault" << AMFEvent::ERROR << false;
    QTest::newRow("HTTP errors") << m_fx.raw("/status?code=503") << "test.slow" << AMFEvent::CALL << false;
    QTest::newRow("refused") << remotingtest::Fixture::refused() << "test.slow" << AMFEvent::CALL << false;
    // No request can succeed on this scheme, yet both calls must end with an event that carries
    // their id.
    QTest::newRow("not an http gateway") << "ftp://127.0.0.1/gateway" << "test.slow" << AMFEvent::CALL << false;
}

void TestAmfphpClients::amfCallEndingsCarryTheirCall()
{
    // Two calls on one client, the first answered last where the server takes its time.
    QFETCH(QString, url);
    QFETCH(QString, method);
    QFETCH(QString, type);
    QFETCH(bool, echoed);
    AMFCall amf(url);
    Events ev;
    ev.listen(&amf);
    const int first = amf.Call(method, 300, "first");
    const int second = amf.Call(method, 0, "second");
    // Ids of real calls are positive, because 0 is what Call returns on a closed client.
    QVERIFY(first > 0);
    QVERIFY(second > 0 && second != first);
    QVERIFY(ev.waitFor(2));
    QVERIFY(m_fx.settled());
    QCOMPARE(ev.list.size(), 2);
    QMap<int, Value> byCall;
    for (const AMFEvent &e : ev.list) {
        QCOMPARE(e.type, type);
        byCall.insert(e.callId, e.data);
    }
    // QMap returns its keys sorted, so this asks for three things: each call has ended, no id was
    // used for both events, and the second id is the greater one.
    QCOMPARE(byCall.keys(), (QList<int>{first, second}));
    if (echoed) {
        QCOMPARE(ev.list.first().callId, second);
        QCOMPARE(byCall.value(first), Value::array({300, "first"}));
        QCOMPARE(byCall.value(second), Value::array({0, "second"}));
    }
}

void TestAmfphpClients::amfReplyTakesItsOwnCall()
{
    // A slow reply and a fast one on one client, each expected by its own taker; a listener
    // of the client itself still hears both.
    AMFCall amf(m_fx.raw("/slow"));
    Events all;
    all.listen(&amf);
    AMFReply slowTaker, fastTaker;
    QList<Value> slowTaken, fastTaken;
    // Call runs while the arguments are evaluated, so the taker learns the id only once the
    // request is under way. From then on it picks the one event with that id out of all that the
    // client emits.
    slowTaker.expect(&amf, amf.Call("test.slow", 400, "slow"), [&](const AMFEvent &e) { slowTaken << e.data; });
    fastTaker.expect(&amf, amf.Call("test.slow", 0, "fast"), [&](const AMFEvent &e) { fastTaken << e.data; });
    QVERIFY(slowTaker.pending() && fastTaker.pending());
    // The fast answer comes about 400 ms ahead of the slow one. It must end only its own taker,
    // which is why slowTaken is checked before the second wait.
    QVERIFY(QTest::qWaitFor([&] { return !fastTaker.pending(); }, 10000));
    QVERIFY(slowTaken.isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return !slowTaker.pending(); }, 10000));
    QVERIFY(m_fx.settled());
    QCOMPARE(slowTaken, (QList<Value>{Value::array({400, "slow"})}));
    QCOMPARE(fastTaken, (QList<Value>{Value::array({0, "fast"})}));
    QCOMPARE(all.list.size(), 2);
}

void TestAmfphpClients::amfReplyReplacedIsDropped_data()
{
    QTest::addColumn<int>("olderDelay");
    QTest::addColumn<int>("newerDelay");
    // Both orders matter. With 0 and 400 the outdated answer comes while the newer one is still
    // awaited and must not end the wait; with 400 and 0 it comes when the taker has already
    // finished and must not be added.
    QTest::newRow("the replaced reply comes first") << 0 << 400;
    QTest::newRow("the replaced reply comes last") << 400 << 0;
}

void TestAmfphpClients::amfReplyReplacedIsDropped()
{
    // A list asks again before its first request was answered: only the newer reply counts.
    QFETCH(int, olderDelay);
    QFETCH(int, newerDelay);
    AMFCall amf(m_fx.raw("/slow"));
    AMFReply list;
    QList<Value> taken;
    auto handler = [&](const AMFEvent &e) { taken << e.data; };
    list.expect(&amf, amf.Call("test.slow", olderDelay, "older"), handler);
    const int newer = amf.Call("test.slow", newerDelay, "newer");
    // A second expect() on the same AMFReply replaces the first. The older request is not
    // cancelled and its answer still arrives, but its id no longer matches.
    list.expect(&amf, newer, handler);
    QCOMPARE(list.callId(), newer);
    QVERIFY(QTest::qWaitFor([&] { return !taken.isEmpty(); }, 10000));
    QVERIFY(m_fx.settled()); // both replies have arrived
    QCOMPARE(taken, (QList<Value>{Value::array({newerDelay, "newer"})}));
    QVERIFY(!list.pending());
}

void TestAmfphpClients::amfReplyOnAClosedClient()
{
    AMFCall amf(m_fx.gateway());
    amf.Close();
    const int id = amf.Call("test.reply", "x");
    QCOMPARE(id, 0);
    AMFReply reply;
    // An id of 0 can never be answered, so expect() must not start waiting for it; otherwise
    // pending() would stay true for good.
    reply.expect(&amf, id, [](const AMFEvent &) { QFAIL("a closed client answers nothing"); });
    QVERIFY(!reply.pending());
}

void TestAmfphpClients::amfPhpEndings_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("method");
    QTest::addColumn<Value>("success");
    // An empty code stands for a call that succeeds and must leave the fault undefined.
    QTest::addColumn<QString>("faultCode");

    QTest::newRow("result") << m_fx.gateway() << "test.reply" << Value("ok") << "";
    QTest::newRow("fault") << m_fx.gateway() << "test.fault" << Value() << "Test.Fault";
    QTest::newRow("refused") << remotingtest::Fixture::refused() << "test.reply" << Value() << kFailed;
    QTest::newRow("HTTP error") << m_fx.raw("/status?code=500") << "test.reply" << Value() << kFailed;
    // This reply names a result target and then breaks off one byte later. It has to count as a
    // failed call, not as a success without a value.
    QTest::newRow("undecodable reply") << m_fx.raw("/raw?hex=" + hexQuery(amftest::bytes("00 03 00 00 00 01 00 0b '/1/onResult' 00")))
                                       << "test.reply" << Value() << kFailed;
}

void TestAmfphpClients::amfPhpEndings()
{
    QFETCH(QString, url);
    QFETCH(QString, method);
    QFETCH(Value, success);
    QFETCH(QString, faultCode);
    AMFPhp php;
    Answer a;
    php.call([&](const Value &s, const Value &f) { ++a.count, a.success = s, a.fault = f; }, url, method, Value("ok"));
    // The call returns before its callback runs, so a caller can finish its own setup first.
    QVERIFY(php.isPending());
    QVERIFY(QTest::qWaitFor([&] { return a.count > 0; }, 10000));
    QCOMPARE(a.success, success);
    if (faultCode.isEmpty())
        QVERIFY(a.fault.isUndefined());
    else
        QCOMPARE(a.fault.field("code").toText(), faultCode);
    // The outcome can still be read from the object after the callback has returned.
    QCOMPARE(php.success(), a.success);
    QCOMPARE(php.fault(), a.fault);
    QVERIFY(!php.isPending());
    QVERIFY(m_fx.settled());
    QCOMPARE(a.count, 1);
}

void TestAmfphpClients::amfPhpCloseBeforeTheReply()
{
    const int requests = m_fx.stat("requests");
    const int abandoned = m_fx.stat("abandoned");
    AMFPhp php;
    int count = 0;
    php.call([&](const Value &, const Value &) { ++count; }, m_fx.raw("/hold"), "test.echo");
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.stat("requests"), requests + 1, 10000);
    // Closing twice is allowed. After it the callback must not run, neither for the dropped
    // request nor for a timeout, and both success and fault stay undefined.
    php.close();
    php.close();
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.stat("abandoned"), abandoned + 1, 10000);
    m_timers->advance(120000);
    QCOMPARE(count, 0);
    QVERIFY(php.success().isUndefined());
    QVERIFY(php.fault().isUndefined());
}

void TestAmfphpClients::amfPhpClosedDeletedOrReplacedInItsCallback_data()
{
    QTest::addColumn<QString>("action");
    QTest::newRow("close") << "close";
    QTest::newRow("delete") << "delete";
    QTest::newRow("close, delete and start a new call") << "replace";
}

void TestAmfphpClients::amfPhpClosedDeletedOrReplacedInItsCallback()
{
    // What a screen does with the controller's one-shot slot from inside the callback.
    QFETCH(QString, action);
    // The callback captures this pointer by reference, so "replace" can put a new object into it
    // while the old one's callback is still running.
    QPointer<AMFPhp> slot = new AMFPhp;
    int first = 0;
    Answer second;
    slot->call(
        [&](const Value &, const Value &) {
            ++first;
            if (action == "close") {
                slot->close();
                return;
            }
            // The old object is kept in a local because slot turns null with the delete. The
            // callback goes on reading its captures after that, so AMFPhp has to keep the function
            // object alive until it returns, even when the AMFPhp itself is gone.
            AMFPhp *old = slot.data();
            old->close();
            delete old;
            if (action == "replace") {
                slot = new AMFPhp;
                slot->call([&](const Value &s, const Value &f) { ++second.count, second.success = s, second.fault = f; },
                           m_fx.gateway(), "test.reply", Value("again"));
            }
        },
        m_fx.gateway(), "test.reply", Value("ok"));
    QVERIFY(QTest::qWaitFor([&] { return first > 0; }, 10000));
    if (action == "replace") {
        QVERIFY(QTest::qWaitFor([&] { return second.count > 0; }, 10000));
        QCOMPARE(second.success, Value("again"));
    }
    QVERIFY(m_fx.settled());
    QCOMPARE(first, 1);
    QCOMPARE(second.count, action == "replace" ? 1 : 0);
    delete slot.data();
}

void TestAmfphpClients::amfPhpWithoutCallbackClosesItself()
{
    const int answered = m_fx.stat("answered");
    AMFPhp php;
    // The delay is in the query here because the only argument is the value to be returned.
    php.call(nullptr, m_fx.raw("/slow?ms=0"), "test.reply", Value("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.stat("answered"), answered + 1, 10000);
    // The counter shows that the server has written its answer, not that the client has read it,
    // hence the second wait. The result stays readable although the call closed itself.
    QTRY_VERIFY_WITH_TIMEOUT(!php.isPending(), 10000);
    QCOMPARE(php.success(), Value("ok"));
}

void TestAmfphpClients::otherStatusesAndSecurityErrors()
{
    using platform::remoting::RemotingConnection;
    // Provided before the first client is made, so that all connections in this test are recorded.
    auto *transport = new RecordingTransport(&m_fx.nam, m_timers);
    Services::provide<platform::remoting::RemotingTransport>(transport);
    const Value closed = RemotingConnection::statusRecord("NetConnection.Connect.Closed", "", "", "status");

    // AMFCall: any status is a "Call" with its code, a security error a "Call" with its text.
    AMFCall amf(m_fx.raw("/hold"));
    Events callEvents;
    callEvents.listen(&amf);
    // No call has been made yet: AMFCall has its connection as soon as it is constructed, as does
    // AMFTranslator below. Signals raised by hand reach the listener at once, so the checks need
    // no waiting.
    emit transport->made.last()->netStatus(closed);
    emit transport->made.last()->securityError("Security error: x");
    QCOMPARE(callEvents.list.size(), 2);
    QCOMPARE(callEvents.list.at(0).type, AMFEvent::CALL);
    QCOMPARE(callEvents.list.at(0).data, Value("NetConnection.Connect.Closed"));
    QCOMPARE(callEvents.list.at(1).type, AMFEvent::CALL);
    QCOMPARE(callEvents.list.at(1).data, Value("Security error: x"));

    // AMFTranslator: both are "Error".
    AMFTranslator tr(m_fx.raw("/hold"));
    Events trEvents;
    trEvents.listen(&tr);
    emit transport->made.last()->netStatus(closed);
    emit transport->made.last()->securityError("Security error: y");
    QCOMPARE(trEvents.list.size(), 2);
    QCOMPARE(trEvents.list.at(0).type, AMFEvent::ERROR);
    QCOMPARE(trEvents.list.at(0).data, Value("NetConnection.Connect.Closed"));
    QCOMPARE(trEvents.list.at(1).type, AMFEvent::ERROR);
    QCOMPARE(trEvents.list.at(1).data, Value("Security error: y"));

    // AMFPhp: another status does not end the call; "NetConnection.Call.Failed" does.
    AMFPhp php;
    QList<Answer> answers;
    php.call([&](const Value &s, const Value &f) { answers << Answer{1, s, f}; }, m_fx.raw("/hold"), "test.echo");
    // Taken after the call, when the newest connection is the one that php uses. The same
    // connection carries both statuses, the one that is ignored and the one that ends the call.
    QPointer<RemotingConnection> c = transport->made.last();
    emit c->netStatus(closed);
    QVERIFY(answers.isEmpty());
    QVERIFY(php.isPending());
    const Value failed = RemotingConnection::statusRecord(kFailed, "broken", "");
    emit c->netStatus(failed);
    QCOMPARE(answers.size(), 1);
    QVERIFY(answers.first().success.isUndefined());
    QCOMPARE(answers.first().fault, failed);
    QVERIFY(!php.isPending());

    // AMFPhp: a security error ends the call with its text.
    AMFPhp secure;
    secure.call([&](const Value &s, const Value &f) { answers << Answer{1, s, f}; }, m_fx.raw("/hold"), "test.echo");
    emit transport->made.last()->securityError("Security error: z");
    QCOMPARE(answers.size(), 2);
    QVERIFY(answers.last().success.isUndefined());
    // The fault is plain text here, whereas after a failed status it is the whole status record;
    // code that reads its fields must allow for both.
    QCOMPARE(answers.last().fault, Value("Security error: z"));
}

void TestAmfphpClients::translator_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("method");
    QTest::addColumn<Value>("reply");
    QTest::addColumn<QString>("type");
    QTest::addColumn<Value>("data");

    const Value line = Value::record({{"msg", "hello"}, {"lang", 38}});
    // Builds the expected data: the record that the test hands over, with the translation added to
    // it.
    auto translated = [&](const Value &t) {
        Value r = line;
        r.set("translation", t);
        return r;
    };
    QTest::newRow("a translation") << m_fx.gateway() << "test.reply" << Value("hallo") << AMFEvent::CALL
                                   << translated("hallo");
    // Only a null result counts as missing. An empty text is a valid translation, and a number
    // such as 12 is stored as the text "12".
    QTest::newRow("the empty text is a result") << m_fx.gateway() << "test.reply" << Value("") << AMFEvent::CALL
                                                << translated("");
    QTest::newRow("a number as text") << m_fx.gateway() << "test.reply" << Value(12) << AMFEvent::CALL << translated("12");
    QTest::newRow("no result") << m_fx.gateway() << "test.reply" << Value(nullptr) << AMFEvent::ERROR << Value();
    QTest::newRow("fault") << m_fx.gateway() << "test.fault" << Value("x") << AMFEvent::ERROR
                           << Value::record({{"level", "error"}, {"code", "Test.Fault"}, {"description", "x"}, {"details", ""}});
    QTest::newRow("transport failure") << remotingtest::Fixture::refused() << "test.reply" << Value("x") << AMFEvent::ERROR
                                       << Value(kFailed);
}

void TestAmfphpClients::translator()
{
    QFETCH(QString, url);
    QFETCH(QString, method);
    QFETCH(Value, reply);
    QFETCH(QString, type);
    QFETCH(Value, data);
    AMFTranslator tr(url);
    QCOMPARE(*tr.msgObject, Value::object());
    // The caller keeps the record it hands over: the translation reaches that record.
    const auto held = std::make_shared<Value>(Value::record({{"msg", "hello"}, {"lang", 38}}));
    // The pointer is shared, so the test can look at the record after the translator has let go of
    // it.
    tr.msgObject = held;
    Events ev;
    ev.listen(&tr);
    // test.reply returns its first argument, so the reply column decides what the translator
    // receives; the two numbers are only passed along.
    tr.Call(method, reply, 38, 12);
    QVERIFY(ev.waitFor(1));
    QCOMPARE(ev.list.first().type, type);
    QCOMPARE(ev.list.first().data, data);
    if (type == AMFEvent::CALL) {
        QCOMPARE(*held, data);
        QCOMPARE(ev.list.first().data.identity(), held->identity()); // the same record, not a copy
        QCOMPARE(*tr.msgObject, Value::object());                    // handed on, not kept
    } else {
        // After an error the caller's record has to be as it was, without an empty or partial
        // translation.
        QVERIFY(!held->has("translation"));
    }
}

void TestAmfphpClients::states()
{
    getStates lookup(m_fx.gateway());
    Events ev;
    ev.listen(&lookup);
    lookup.Get("81");
    QVERIFY(ev.waitFor(1));
    QCOMPARE(ev.list.first().type, AMFEvent::CALL);
    const Value rows = ev.list.first().data;
    QCOMPARE(rows.length(), 3);
    QCOMPARE(rows.at(0), Value::record({{"id", "1"}, {"name", "Bayern"}}));
    QCOMPARE(rows.at(2).field("name"), Value("Hamburg"));
}

void TestAmfphpClients::statesAnswerOnce()
{
    const int answered = m_fx.stat("answered");
    getStates lookup(m_fx.raw("/slow?ms=0"));
    Events ev;
    ev.listen(&lookup);
    lookup.Get("223");
    QVERIFY(ev.waitFor(1));
    QCOMPARE(ev.list.first().data.length(), 4);
    // The second request is sent and answered, as the counter shows, but one lookup object reports
    // only its first answer. A new list needs a new getStates.
    lookup.Get("223");
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.stat("answered"), answered + 2, 10000);
    QVERIFY(m_fx.settled()); // the second answer was read
    QCOMPARE(ev.list.size(), 1);
}

void TestAmfphpClients::statesPassNoFault()
{
    const int answered = m_fx.stat("answered");
    getStates lookup(m_fx.raw("/raw?hex=" + hexQuery(faultPacket())));
    Events ev;
    ev.listen(&lookup);
    lookup.Get("223");
    // That no event comes cannot be waited for. The test waits for the answer to be written, then
    // for the client to have read it, and only then finds the list empty.
    QTRY_COMPARE_WITH_TIMEOUT(m_fx.stat("answered"), answered + 1, 10000);
    QVERIFY(m_fx.settled()); // the answer was read
    QVERIFY(ev.list.isEmpty());
}

void TestAmfphpClients::statesTransportFailure()
{
    getStates lookup(remotingtest::Fixture::refused());
    Events ev;
    ev.listen(&lookup);
    lookup.Get("223");
    QVERIFY(ev.waitFor(1));
    // Unlike a fault from the gateway, a transport failure does reach the listener, as text where
    // rows are expected.
    QCOMPARE(ev.list.first().data, Value(kFailed));
}

// Supplies main() with the application object that the event loops and the network classes need.
QTEST_MAIN(TestAmfphpClients)
#include "tst_amfphp_clients.moc"
