// NetConnection and NetStream against the scripted byte-level server on loopback: handshake,
// commands, protocol and user control, header types and extended timestamps as they reach a
// stream, server calls, and bad input.

#include "RtmpFixture.h"
#include "ScriptedServer.h"

#include "platform/core/Timers.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace platform::rtmp;
using namespace rtmptest;
using platform::Value;

namespace {

// Upper bound in milliseconds for each wait; a wait ends as soon as its condition holds, so only a
// failing test takes this long.
constexpr int kWait = 5000;

// Descriptors this process holds open.
int openDescriptors()
{
    // The System filter is needed to list entries that are neither plain files nor directories,
    // such as sockets. Tests compare two counts and never rely on a single one.
    return int(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size());
}

// Drops the top byte: 300 becomes 00 01 2c. Timestamps and lengths in chunk headers have this
// form.
QByteArray be24(quint32 v)
{
    return QByteArray(1, char(v >> 16)) + char(v >> 8) + char(v);
}

// Low byte first, as the message stream id stands in a type 0 header: 1 becomes 01 00 00 00.
QByteArray le32(quint32 v)
{
    return QByteArray(1, char(v)) + char(v >> 8) + char(v >> 16) + char(v >> 24);
}

// A connected client on a scripted server.
struct Session
{
    // Declared in this order so that log can attach to nc, and so that log and then nc are
    // destroyed before the server they talk to.
    ScriptedServer server;
    NetConnection nc;
    StatusLog log{&nc};

    bool open(const QString &app = QStringLiteral("app"), const QList<Value> &args = {})
    {
        nc.connect(server.url(app), args);
        // Waiting spins the event loop that the server needs as well. The first status ends the
        // wait whether it is good or bad; connected() then tells them apart.
        return QTest::qWaitFor([this] { return !log.records.isEmpty(); }, kWait) && nc.connected();
    }
    // A stream created and answered by the server.
    std::unique_ptr<NetStream> stream()
    {
        // Constructing the stream is enough to have createStream sent. The id stays 0 until the
        // answer arrives, and a missing answer gives null after kWait.
        auto s = std::make_unique<NetStream>(&nc);
        if (!QTest::qWaitFor([&] { return s->streamId() != 0; }, kWait))
            return nullptr;
        return s;
    }
};

} // namespace

// Each test builds its own server and connection, so nothing carries over from one slot to the
// next.
class tst_rtmp_connection : public QObject
{
    Q_OBJECT
private slots:
    void handshakeAndConnectCommand_data();
    void handshakeAndConnectCommand();
    void connectResultIsReportedAsSent();
    void refusedConnect();
    void callsAreMatchedToTheirAnswers();
    void unansweredCallFailsWhenTheConnectionEnds();
    void serverCallsReachOnlyWhitelistedHandlers();
    void protocolControl();
    void acknowledgesEachWindow();
    void headerTypesAndExtendedTimestampsReachTheStream_data();
    void headerTypesAndExtendedTimestampsReachTheStream();
    void streamIdZeroGoesToThePlayingStream();
    void streamCommands();
    void createStreamRefused();
    void streamGoneBeforeItIsCreated();
    void sendBacklogDropsMediaUntilAKeyframe();
    void emptyMediaIsNeverSent_data();
    void emptyMediaIsNeverSent();
    void amf3Commands();
    void aggregateMessagesAreSplit();
    void addresses_data();
    void addresses();
    void badInput_data();
    void badInput();
    void connectionDeletedFromItsOwnCallbacks_data();
    void connectionDeletedFromItsOwnCallbacks();
    void connectTimesOut();
    void closeCutsOffAPeerThatTakesNothing();
    void closingSocketGoesWithItsConnection_data();
    void closingSocketGoesWithItsConnection();
    void refusedSocket();
};

// A trailing slash is dropped from both app and tcUrl, while an instance name stays part of app.
void tst_rtmp_connection::handshakeAndConnectCommand_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("app");
    QTest::addColumn<quint32>("encoding");
    QTest::newRow("app") << "app" << "app" << 0u;
    QTest::newRow("app with trailing slash") << "app/" << "app" << 0u;
    QTest::newRow("app and instance") << "app/room1" << "app/room1" << 0u;
    QTest::newRow("app and instance, trailing slash") << "app/room1/" << "app/room1" << 0u;
    QTest::newRow("AMF3 object encoding") << "app" << "app" << 3u;
}

void tst_rtmp_connection::handshakeAndConnectCommand()
{
    QFETCH(QString, path);
    QFETCH(QString, app);
    QFETCH(quint32, encoding);
    Session s;
    // Has to come before open(), since the encoding is announced inside the connect command.
    s.nc.setObjectEncoding(encoding);
    QVERIFY(s.open(path, {Value("pellaro"), Value(42)}));

    // C0 is version 3, C1 has time and four zero bytes, C2 echoes S1.
    QCOMPARE(s.server.c0c1.size(), 1 + 1536);
    QCOMPARE(int(s.server.c0c1.at(0)), 3);
    // Offset 5 skips the C0 byte and the four time bytes of C1.
    QCOMPARE(s.server.c0c1.mid(5, 4), QByteArray(4, '\0'));
    QCOMPARE(s.server.c2, s.server.s1);

    // r points into the server's list, so it is used up before the next wait, which may append
    // messages and move the list.
    const auto *r = s.server.find(QStringLiteral("connect"));
    QVERIFY(r);
    QCOMPARE(int(r->message.type), 20);
    QCOMPARE(r->message.streamId, 0u);
    QCOMPARE(r->command.transactionId, 1.0);
    const Value obj = r->command.object;
    QCOMPARE(obj["app"].textValue(), app);
    // For "app/" the server's url ends in a slash and one character is cut off; the other paths
    // are compared as they are.
    QCOMPARE(obj["tcUrl"].textValue(), s.server.url(path).chopped(path.endsWith('/') ? 1 : 0));
    QCOMPARE(obj["objectEncoding"].toNumber(), double(encoding));
    QCOMPARE(r->command.args.size(), 2);
    QCOMPARE(r->command.args[0].textValue(), QStringLiteral("pellaro"));
    QCOMPARE(r->command.args[1].toNumber(), 42.0);
    // Our chunk size follows the connect result, before anything else.
    QTRY_VERIFY_WITH_TIMEOUT(!s.server.messages(1).isEmpty(), kWait);
    // 0x1000 is 4096, the chunk size the client announces for its own sending.
    QCOMPARE(s.server.messages(1).first().body.toHex(), QByteArray("00001000"));
}

void tst_rtmp_connection::connectResultIsReportedAsSent()
{
    Session s;
    // The automatic answer is switched off so that onMessage can send one with an extra nested
    // record, which must reach the status handler whole.
    s.server.answerConnect = false;
    s.server.onMessage = [&](const ScriptedServer::Received &r) {
        if (r.isCommand && r.command.name == QLatin1String("connect")) {
            Value info = ScriptedServer::successRecord();
            info.set(QStringLiteral("data"), Value::record({{QStringLiteral("version"), QStringLiteral("3,5")}}));
            // Answers with transaction id 1, the one connect uses. The first value is null here,
            // where the automatic answer sends a record, and the client must accept both.
            s.server.sendCommand(0, QStringLiteral("_result"), 1, {Value::null(), info});
        }
    };
    QVERIFY(s.open());
    QCOMPARE(s.log.records.size(), 1);
    const Value info = s.log.records.first();
    QCOMPARE(info["code"].textValue(), QStringLiteral("NetConnection.Connect.Success"));
    QCOMPARE(info["description"].textValue(), QStringLiteral("Connection succeeded."));
    QCOMPARE(info["data"]["version"].textValue(), QStringLiteral("3,5"));
}

void tst_rtmp_connection::refusedConnect()
{
    Session s;
    s.server.answerConnect = false;
    // The reply goes out from inside the server's message callback, as soon as connect has been
    // decoded.
    s.server.onMessage = [&](const ScriptedServer::Received &r) {
        if (r.isCommand && r.command.name == QLatin1String("connect"))
            s.server.sendCommand(0, QStringLiteral("_error"), 1,
                                 {Value::null(), Value::record({{QStringLiteral("level"), QStringLiteral("error")},
                                                                {QStringLiteral("code"), QStringLiteral("NetConnection.Connect.Rejected")},
                                                                {QStringLiteral("description"), QStringLiteral("no")}})});
    };
    s.nc.connect(s.server.url());
    QTRY_COMPARE_WITH_TIMEOUT(s.log.codes().size(), 2, kWait);
    // Two statuses are expected: the server's own refusal with its description, then the closing
    // that the client adds.
    QCOMPARE(s.log.codes(), QStringList({QStringLiteral("NetConnection.Connect.Rejected"),
                                         QStringLiteral("NetConnection.Connect.Closed")}));
    QCOMPARE(s.log.records[0]["description"].textValue(), QStringLiteral("no"));
    QVERIFY(!s.nc.connected());
}

void tst_rtmp_connection::callsAreMatchedToTheirAnswers()
{
    Session s;
    QVERIFY(s.open());
    QStringList got;
    // Writes down which responder ran and how: "a=one" for a result, "b!code" for an error.
    auto responder = [&](const QString &tag) {
        return Responder{[&got, tag](const Value &v) { got.append(tag + "=" + v.toText()); },
                         [&got, tag](const Value &v) { got.append(tag + "!" + v["code"].textValue()); }};
    };
    s.nc.call(QStringLiteral("first"), responder("a"), 1, 2);
    s.nc.call(QStringLiteral("second"), responder("b"));
    s.nc.call(QStringLiteral("third"), responder("c"));
    s.nc.call(QStringLiteral("fireAndForget"), Responder{}, QStringLiteral("x"));
    // Five commands are connect and the four calls, so the lookups by name below all find theirs.
    QTRY_COMPARE_WITH_TIMEOUT(s.server.commands().size(), 5, kWait);
    const auto first = s.server.commands(QStringLiteral("first")).first();
    const auto second = s.server.commands(QStringLiteral("second")).first();
    const auto third = s.server.commands(QStringLiteral("third")).first();
    // The command object travels as null and is decoded apart from the arguments, which is why
    // args holds just 1 and 2.
    QVERIFY(first.object.isNull());
    QCOMPARE(first.args.size(), 2);
    QVERIFY(first.transactionId != second.transactionId && second.transactionId != third.transactionId);
    // A call with no responder goes out with transaction id 0, which asks for no answer.
    QCOMPARE(s.server.commands(QStringLiteral("fireAndForget")).first().transactionId, 0.0);

    // Answers out of order; an answer for no call is ignored.
    s.server.sendCommand(0, QStringLiteral("_result"), third.transactionId, {Value::null(), 3});
    s.server.sendCommand(0, QStringLiteral("_result"), 999, {Value::null(), 9});
    s.server.sendCommand(0, QStringLiteral("_error"), second.transactionId,
                         {Value::null(), Value::record({{QStringLiteral("code"), QStringLiteral("NetConnection.Call.Failed")}})});
    s.server.sendCommand(0, QStringLiteral("_result"), first.transactionId, {Value::null(), QStringLiteral("one")});
    // The same answer twice: the call has ended already.
    s.server.sendCommand(0, QStringLiteral("_result"), first.transactionId, {Value::null(), QStringLiteral("again")});
    QTRY_COMPARE_WITH_TIMEOUT(got.size(), 3, kWait);
    // The order is that of the answers, not of the calls; neither id 999 nor the second answer to
    // the first call leaves an entry.
    QCOMPARE(got, QStringList({"c=3", "b!NetConnection.Call.Failed", "a=one"}));
    QVERIFY(s.nc.connected());
}

void tst_rtmp_connection::unansweredCallFailsWhenTheConnectionEnds()
{
    Session s;
    QVERIFY(s.open());
    QStringList got;
    s.nc.call(QStringLiteral("slow"), Responder{[&](const Value &) { got.append("result"); },
                                                [&](const Value &v) { got.append(v["code"].textValue()); }});
    QTRY_VERIFY_WITH_TIMEOUT(!s.server.commands(QStringLiteral("slow")).isEmpty(), kWait);
    // The server hangs up with the call still open. The call must end through its error function,
    // as no result can come any more.
    s.server.closeClient();
    QTRY_COMPARE_WITH_TIMEOUT(got, QStringList{QStringLiteral("NetConnection.Call.Failed")}, kWait);
    QTRY_COMPARE_WITH_TIMEOUT(s.log.codes().last(), QStringLiteral("NetConnection.Connect.Closed"), kWait);

    // A call on a connection that is not open fails the same way, from the event loop.
    got.clear();
    s.nc.call(QStringLiteral("late"), Responder{{}, [&](const Value &v) { got.append(v["code"].textValue()); }});
    // Nothing may be reported before call() has returned, so a caller is not re-entered from its
    // own call.
    QVERIFY(got.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(got, QStringList{QStringLiteral("NetConnection.Call.Failed")}, kWait);
}

void tst_rtmp_connection::serverCallsReachOnlyWhitelistedHandlers()
{
    Session s;
    // The names given here are the ones the client object accepts; "evil" and "toString" are sent
    // to show that other names do not reach it.
    RecordingClient client({QStringLiteral("onBWDone"), QStringLiteral("onBWCheck")});
    client.answer = Value(17);
    s.nc.setClient(&client);
    QVERIFY(s.open());
    s.server.sendCommand(0, QStringLiteral("onBWDone"), 0, {Value::null(), 1234});
    s.server.sendCommand(0, QStringLiteral("evil"), 0, {Value::null(), 1});
    s.server.sendCommand(0, QStringLiteral("toString"), 4, {Value::null()});
    s.server.sendCommand(0, QStringLiteral("onBWCheck"), 5, {Value::null()});
    // Names are compared in order of arrival, so a stray call between the two would show as well.
    QTRY_COMPARE_WITH_TIMEOUT(client.names(), QStringList({QStringLiteral("onBWDone"), QStringLiteral("onBWCheck")}),
                              kWait);
    QCOMPARE(client.calls[0].args.size(), 1);
    QCOMPARE(client.calls[0].args[0].toNumber(), 1234.0);
    // The call that waits for an answer gets the handler's value; the others get nothing.
    QTRY_COMPARE_WITH_TIMEOUT(s.server.commands(QStringLiteral("_result")).size(), 1, kWait);
    const Command answer = s.server.commands(QStringLiteral("_result")).first();
    QCOMPARE(answer.transactionId, 5.0);
    // The answer has null for its command object, so the handler's value is the first argument.
    QCOMPARE(answer.args.value(0).toNumber(), 17.0);

    // A client that is gone receives nothing, and nothing breaks.
    {
        // Destroyed at the end of the block while still set as the connection's client; the server
        // call after it must find nobody.
        RecordingClient shortLived({QStringLiteral("onBWDone")});
        s.nc.setClient(&shortLived);
    }
    s.server.sendCommand(0, QStringLiteral("onBWDone"), 0, {Value::null()});
    s.server.sendStatus(0, QStringLiteral("Marker"));
    // The marker was sent after the call on the same connection, so once it shows up, the call has
    // been dealt with.
    QTRY_VERIFY_WITH_TIMEOUT(s.log.has(QStringLiteral("Marker")), kWait);
    QVERIFY(s.nc.connected());
    QCOMPARE(client.calls.size(), 2);
}

void tst_rtmp_connection::protocolControl()
{
    Session s;
    QVERIFY(s.open());
    // Server chunk size 50: a long status comes in many chunks.
    s.server.setChunkSize(50);
    // At a chunk size of 50 this text alone fills 60 chunks, so the client must follow the
    // announced size over many continuation headers.
    const QString longText(3000, QLatin1Char('d'));
    s.server.sendCommand(0, QStringLiteral("onStatus"), 0,
                         {Value::null(), Value::record({{QStringLiteral("code"), QStringLiteral("Long")},
                                                        {QStringLiteral("description"), longText}})});
    // Ping is answered with the same timestamp.
    s.server.sendControl(4, ScriptedServer::be16(6) + ScriptedServer::be32(0xdeadbeef));
    // Peer bandwidth: answered with a window acknowledgement size of that value.
    s.server.sendControl(6, ScriptedServer::be32(654321) + QByteArray(1, char(2)));
    // Stream begin and other user control events are read and passed over.
    s.server.sendControl(4, ScriptedServer::be16(0) + ScriptedServer::be32(1));
    // An event number the client does not act on; it must be skipped without closing the
    // connection.
    s.server.sendControl(4, ScriptedServer::be16(31) + ScriptedServer::be32(1));
    QTRY_VERIFY_WITH_TIMEOUT(s.log.has(QStringLiteral("Long")), kWait);
    QCOMPARE(s.log.records.last()["description"].textValue(), longText);
    QTRY_VERIFY_WITH_TIMEOUT(!s.server.messages(4).isEmpty(), kWait);
    // Event 7 answers event 6 and carries the same four bytes back.
    QCOMPARE(s.server.messages(4).first().body.toHex(), QByteArray("0007deadbeef"));
    QTRY_VERIFY_WITH_TIMEOUT(!s.server.messages(5).isEmpty(), kWait);
    // 0x0009fbf1 is 654321, the bandwidth value the server has just sent.
    QCOMPARE(s.server.messages(5).first().body.toHex(), QByteArray("0009fbf1"));

    // Our chunk size is 4096: a long call reaches the server whole.
    s.nc.call(QStringLiteral("big"), Responder{}, QString(10000, QLatin1Char('e')));
    QTRY_VERIFY_WITH_TIMEOUT(!s.server.commands(QStringLiteral("big")).isEmpty(), kWait);
    // 10000 characters need at least three chunks of 4096, so this proves that both sides changed
    // size at the same point in the stream.
    QCOMPARE(s.server.commands(QStringLiteral("big")).first().args.value(0).textValue().size(), 10000);
    QVERIFY(s.nc.connected());
}

void tst_rtmp_connection::acknowledgesEachWindow()
{
    Session s;
    QVERIFY(s.open());
    // Asks for an acknowledgement after every 5000 bytes received.
    s.server.sendControl(5, ScriptedServer::be32(5000));
    for (int round = 1; round <= 2; ++round) {
        // Six bodies of 1000 bytes plus chunk headers exceed one window, so each round must bring
        // at least one more acknowledgement. No stream takes this media, but its bytes count all
        // the same.
        for (int i = 0; i < 6; ++i)
            s.server.send(Message{8, 0, quint32(i), 4, QByteArray(1000, 'a')});
        QTRY_VERIFY_WITH_TIMEOUT(s.server.messages(3).size() >= round, kWait);
    }
    const auto acks = s.server.messages(3);
    quint32 prev = 0;
    for (const Message &m : acks) {
        const quint32 n = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(m.body.constData()));
        // The body holds the running total of bytes received, not the amount since the last one,
        // so each value lies at least a window above the previous one.
        QVERIFY(n >= prev + 5000);
        QVERIFY(n <= s.nc.bytesIn());
        prev = n;
    }
}

void tst_rtmp_connection::headerTypesAndExtendedTimestampsReachTheStream_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QList<quint32>>("timestamps");
    QTest::addColumn<QList<int>>("sizes");

    // Chunk size 128 (the server does not change it); stream id 1; chunk stream 6.
    auto h0 = [](quint32 ts, quint32 len) {
        // The bytes are built by hand: chunk stream 6, type 9 for video, message stream 1. From
        // 0xffffff on, the timestamp moves behind the header.
        return QByteArray(1, char(0x06)) + be24(ts >= 0xffffff ? 0xffffff : ts) + be24(len) + char(9) + le32(1)
               + (ts >= 0xffffff ? ScriptedServer::be32(ts) : QByteArray());
    };
    // These two forms take only deltas below 0xffffff, because they add no extended field.
    auto h1 = [](quint32 d, quint32 len) { return QByteArray(1, char(0x46)) + be24(d) + be24(len) + char(9); };
    auto h2 = [](quint32 d) { return QByteArray(1, char(0x86)) + be24(d); };
    const QByteArray c3(1, char(0xc6));
    const QByteArray a(10, 'a'), b(20, 'b'), big(300, 'c');
    // Times run 100, 100 + 40, 140 + 40, and the type 3 header repeats the last delta for 220.
    // Length 20 is inherited from the type 1 header onward.
    QTest::newRow("types 0, 1, 2, 3")
        << h0(100, 10) + a + h1(40, 20) + b + h2(40) + b + c3 + b
        << QList<quint32>{100, 140, 180, 220} << QList<int>{10, 20, 20, 20};
    // Larger than 0xffffff, so it is sent in the extended field; the next two rows differ only in
    // whether continuation chunks repeat it.
    const quint32 ext = 0x12345678;
    QTest::newRow("extended timestamp repeated on continuation chunks")
        << h0(ext, 300) + big.left(128) + c3 + ScriptedServer::be32(ext) + big.mid(128, 128) + c3
               + ScriptedServer::be32(ext) + big.mid(256)
        << QList<quint32>{ext} << QList<int>{300};
    QTest::newRow("extended timestamp not repeated on continuation chunks")
        << h0(ext, 300) + big.left(128) + c3 + big.mid(128, 128) + c3 + big.mid(256)
        << QList<quint32>{ext} << QList<int>{300};
    // The hex is an abort message on chunk stream 2 naming chunk stream 6. The partial body goes,
    // but the header's time of 5 stays, so the type 1 delta of 5 gives 10.
    QTest::newRow("abort drops a partial message")
        << h0(5, 300) + big.left(128) + QByteArray::fromHex("02000000000004020000000000000006") + h1(5, 10) + a
        << QList<quint32>{10} << QList<int>{10};
}

void tst_rtmp_connection::headerTypesAndExtendedTimestampsReachTheStream()
{
    QFETCH(QByteArray, wire);
    QFETCH(QList<quint32>, timestamps);
    QFETCH(QList<int>, sizes);
    Session s;
    QVERIFY(s.open());
    auto ns = s.stream();
    QVERIFY(ns);
    // The prepared bytes name message stream 1, so the test depends on this being the first stream
    // created.
    QCOMPARE(ns->streamId(), 1u);
    MediaLog media(ns.get());
    ns->play(QStringLiteral("x"));
    // Sent past the server's writer. Until now that writer has used chunk stream 3 only, so the
    // raw chunks on 6 start fresh.
    s.server.sendRaw(wire);
    QTRY_COMPARE_WITH_TIMEOUT(media.video.size(), timestamps.size(), kWait);
    for (int i = 0; i < timestamps.size(); ++i) {
        QCOMPARE(media.video[i].ts, timestamps[i]);
        QCOMPARE(media.video[i].body.size(), sizes[i]);
    }
    QVERIFY(s.nc.connected());
}

void tst_rtmp_connection::streamIdZeroGoesToThePlayingStream()
{
    Session s;
    QVERIFY(s.open());
    auto a = s.stream();
    auto b = s.stream();
    QVERIFY(a && b);
    MediaLog ma(a.get()), mb(b.get());
    // Each stream gets its own client object, so data messages can be told apart just as media is
    // by the two logs.
    RecordingClient ca({QStringLiteral("recieveNotice")}), cb({QStringLiteral("recieveNotice")});
    a->setClient(&ca);
    b->setClient(&cb);

    // Nothing plays: stream id 0 media reaches nobody.
    s.server.send(Message{9, 0, 1, 6, "zero-1"});
    s.server.sendStatus(0, QStringLiteral("Marker1"));
    // The marker follows zero-1 on the wire, so its arrival shows that zero-1 was already handled
    // and dropped.
    QTRY_VERIFY_WITH_TIMEOUT(s.log.has(QStringLiteral("Marker1")), kWait);
    // The server never answers play here, so it is the client's own call to play() that makes this
    // the receiver for id 0.
    a->play(QStringLiteral("one"));
    s.server.send(Message{9, 0, 2, 6, "zero-2"});
    s.server.sendData(0, QStringLiteral("recieveNotice"), {1});
    // Carries b's own id and so goes to b, although a is the one playing.
    s.server.send(Message{9, b->streamId(), 3, 7, "own-b"});
    s.server.sendStatus(0, QStringLiteral("Marker2"));
    QTRY_VERIFY_WITH_TIMEOUT(s.log.has(QStringLiteral("Marker2")), kWait);
    // The stream that played last takes over.
    b->play(QStringLiteral("two"));
    s.server.send(Message{9, 0, 4, 6, "zero-4"});
    s.server.sendData(0, QStringLiteral("recieveNotice"), {0});
    s.server.send(Message{8, 0, 5, 4, "audio-5"});
    // The audio message was sent last, so when it is there all the earlier ones have been routed.
    QTRY_COMPARE_WITH_TIMEOUT(mb.audio.size(), 1, kWait);

    // Only zero-2 falls in the time when a was the last stream to play.
    QCOMPARE(ma.video.size(), 1);
    QCOMPARE(ma.video[0].body, QByteArray("zero-2"));
    QCOMPARE(mb.video.size(), 2);
    QCOMPARE(mb.video[0].body, QByteArray("own-b"));
    QCOMPARE(mb.video[1].body, QByteArray("zero-4"));
    QCOMPARE(ca.calls.size(), 1);
    QCOMPARE(cb.calls.size(), 1);
    QVERIFY(cb.calls[0].args.value(0).looseEquals(Value(0)));
}

void tst_rtmp_connection::streamCommands()
{
    Session s;
    // Any number but 1 will do; it shows that the client uses the id from the answer and does not
    // count by itself.
    s.server.nextStreamId = 7;
    QVERIFY(s.open());
    NetStream ns(&s.nc);
    StatusLog log(&ns);
    // Given before createStream is answered: they wait for it, in order.
    ns.publish(QStringLiteral("cam"));
    ns.send(QStringLiteral("recieveNotice"), 1);
    ns.sendVideo(QByteArray("frame"), 33);
    // The video was given last and is sent last, so publish and the data message have arrived by
    // now too.
    QTRY_VERIFY_WITH_TIMEOUT(!s.server.messages(9).isEmpty(), kWait);
    QCOMPARE(ns.streamId(), 7u);
    s.server.sendStatus(7, QStringLiteral("NetStream.Publish.Start"));
    QTRY_VERIFY_WITH_TIMEOUT(log.has(QStringLiteral("NetStream.Publish.Start")), kWait);
    QCOMPARE(log.records.first()["description"].textValue(), QStringLiteral("scripted"));

    const auto *create = s.server.find(QStringLiteral("createStream"));
    // Id 1 belongs to connect, so later commands start at 2 or above.
    QVERIFY(create && create->command.transactionId >= 2);
    const auto *publish = s.server.find(QStringLiteral("publish"));
    QVERIFY(publish);
    QCOMPARE(publish->message.streamId, 7u);
    // The caller gave only a name; "live" is filled in as the publishing type.
    QCOMPARE(publish->command.args, QList<Value>({Value("cam"), Value("live")}));
    const Message data = s.server.messages(18).value(0);
    QCOMPARE(data.streamId, 7u);
    QString name;
    QList<Value> args;
    // A data body is a name followed by its arguments, with no transaction id and no command
    // object.
    QVERIFY(ClientProtocol::decodeData(data.body, false, name, args, nullptr));
    QCOMPARE(name, QStringLiteral("recieveNotice"));
    QCOMPARE(args.size(), 1);
    QCOMPARE(args[0].toNumber(), 1.0);
    const Message video = s.server.messages(9).first();
    QCOMPARE(video.streamId, 7u);
    QCOMPARE(video.timestamp, 33u);
    QCOMPARE(video.body, QByteArray("frame"));

    ns.close();
    QTRY_VERIFY_WITH_TIMEOUT(s.server.find(QStringLiteral("deleteStream")), kWait);
    const auto *del = s.server.find(QStringLiteral("deleteStream"));
    // deleteStream goes over message stream 0 and names the stream in its argument, not in the
    // message header.
    QCOMPARE(del->message.streamId, 0u);
    QCOMPARE(del->command.args.value(0).toNumber(), 7.0);
    // Closed: nothing more is sent.
    ns.sendVideo(QByteArray("late"), 66);
    ns.send(QStringLiteral("recieveNotice"), 0);

    // Playing twice on one stream: the first play is closed before the second.
    auto player = s.stream();
    QVERIFY(player);
    player->play(QStringLiteral("a"));
    player->play(QStringLiteral("b"));
    QTRY_COMPARE_WITH_TIMEOUT(s.server.commands(QStringLiteral("play")).size(), 2, kWait);
    QStringList order;
    // Filtering by stream id leaves out connect, createStream and the first stream's commands, so
    // the list holds just what this player sent.
    for (const auto &r : s.server.received)
        if (r.isCommand && r.message.streamId == player->streamId())
            order.append(r.command.name + ":" + r.command.args.value(0).toText());
    // closeStream carries no arguments, and the missing first one prints as undefined.
    QCOMPARE(order, QStringList({"play:a", "closeStream:undefined", "play:b"}));
    const auto plays = s.server.commands(QStringLiteral("play"));
    // A second argument is sent even though play() was given only a name.
    QCOMPARE(plays[1].args.value(1).toNumber(), -2.0);
    // A buffer length is set for the played stream.
    bool bufferSet = false;
    // Compares the event number 3 and the stream id, six bytes together; the buffer length behind
    // them is left open.
    for (const Message &m : s.server.messages(4))
        bufferSet |= m.body.left(6) == ScriptedServer::be16(3) + ScriptedServer::be32(player->streamId());
    QVERIFY(bufferSet);
    // Still one video and one data message after all the later traffic, so what was given after
    // close() was not sent.
    QCOMPARE(s.server.messages(9).size(), 1);
    QCOMPARE(s.server.messages(18).size(), 1);
}

void tst_rtmp_connection::streamGoneBeforeItIsCreated()
{
    Session s;
    s.server.answerCreateStream = false;
    s.server.nextStreamId = 4;
    QVERIFY(s.open());
    {
        // Destroyed before any answer can arrive, with its publish still waiting for a stream id.
        NetStream gone(&s.nc);
        gone.publish(QStringLiteral("x"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(s.server.find(QStringLiteral("createStream")), kWait);
    // Answered by hand and only now, when the request has reached the server and the client object
    // is long gone.
    s.server.sendCommand(0, QStringLiteral("_result"), s.server.find(QStringLiteral("createStream"))->command.transactionId,
                         {Value::null(), 4});
    // The server's stream is deleted; nothing was published on it.
    QTRY_VERIFY_WITH_TIMEOUT(s.server.find(QStringLiteral("deleteStream")), kWait);
    QCOMPARE(s.server.find(QStringLiteral("deleteStream"))->command.args.value(0).toNumber(), 4.0);
    QVERIFY(!s.server.find(QStringLiteral("publish")));
    QVERIFY(s.nc.connected());
}

void tst_rtmp_connection::createStreamRefused()
{
    Session s;
    s.server.answerCreateStream = false;
    s.server.onMessage = [&](const ScriptedServer::Received &r) {
        // The error carries null in place of an info record, so the status checked below must come
        // from the client itself.
        if (r.isCommand && r.command.name == QLatin1String("createStream"))
            s.server.sendCommand(0, QStringLiteral("_error"), r.command.transactionId, {Value::null(), Value::null()});
    };
    QVERIFY(s.open());
    NetStream ns(&s.nc);
    StatusLog log(&ns);
    ns.publish(QStringLiteral("x"));
    QTRY_COMPARE_WITH_TIMEOUT(log.codes(), QStringList{QStringLiteral("NetStream.Failed")}, kWait);
    QCOMPARE(log.records.first()["level"].textValue(), QStringLiteral("error"));
    // The publish was waiting for the stream id and must be dropped with the refusal, not sent on
    // some other stream.
    QVERIFY(s.server.commands(QStringLiteral("publish")).isEmpty());
    QVERIFY(!ns.isPublishing());
}

void tst_rtmp_connection::emptyMediaIsNeverSent_data()
{
    // Media takes two ways: held until the stream id is known, or sent at once. Empty bodies must
    // be stopped on both.
    QTest::addColumn<bool>("beforeCreated");
    QTest::newRow("before the server created the stream") << true;
    QTest::newRow("while publishing") << false;
}

void tst_rtmp_connection::emptyMediaIsNeverSent()
{
    QFETCH(bool, beforeCreated);
    Session s;
    QVERIFY(s.open());
    std::unique_ptr<NetStream> ns;
    if (beforeCreated) {
        ns = std::make_unique<NetStream>(&s.nc);
    } else {
        ns = s.stream();
        QVERIFY(ns);
    }
    ns->publish(QStringLiteral("cam"));
    ns->sendVideo(QByteArray(), 0);
    ns->sendAudio(QByteArray(), 0);
    // The length is given because the body contains zero bytes, at which a plain C string would
    // end.
    ns->sendVideo(QByteArray("\x17\x01\0\0\0k", 6), 10);
    ns->sendAudio(QByteArray(), 20);
    ns->sendVideo(QByteArray(), 20);
    // The literal is split so that the letter a is not read as one more hex digit of the escape.
    ns->sendAudio(QByteArray("\xb2" "a", 2), 30);
    // What came before the last message has arrived with it: only the two bodies.
    QTRY_COMPARE_WITH_TIMEOUT(s.server.messages(8).size(), 1, kWait);
    QCOMPARE(s.server.messages(9).size(), 1);
    QCOMPARE(s.server.messages(9)[0].body, QByteArray("\x17\x01\0\0\0k", 6));
    // The timestamp is that of the non-empty frame itself; the empty ones before and after leave
    // no trace in it.
    QCOMPARE(s.server.messages(9)[0].timestamp, 10u);
    QCOMPARE(s.server.messages(8)[0].body, QByteArray("\xb2" "a", 2));
    QCOMPARE(s.server.messages(8)[0].timestamp, 30u);
}

void tst_rtmp_connection::amf3Commands()
{
    Session s;
    // Set before connecting, as it decides how commands after connect are encoded.
    s.nc.setObjectEncoding(3);
    QVERIFY(s.open());
    // connect itself travels as AMF0.
    QCOMPARE(int(s.server.find(QStringLiteral("connect"))->message.type), 20);
    Value result;
    s.nc.call(QStringLiteral("echo"), Responder{[&](const Value &v) { result = v; }, {}},
              Value::record({{QStringLiteral("n"), 5}}));
    QTRY_VERIFY_WITH_TIMEOUT(s.server.find(QStringLiteral("echo")), kWait);
    const auto *r = s.server.find(QStringLiteral("echo"));
    QCOMPARE(int(r->message.type), 17);
    // A type 17 body begins with a format byte of 0, and the AMF0 name and transaction id follow
    // it.
    QCOMPARE(r->message.body.at(0), '\0');
    QCOMPARE(r->message.body.at(r->message.body.indexOf('\x11')), '\x11'); // the AMF3 switch
    QCOMPARE(r->command.args.value(0)["n"].toNumber(), 5.0);
    // An AMF3 answer: a format byte, then AMF0 with the switch.
    QByteArray body(1, '\0');
    // The last argument makes the values go out as AMF3 behind a switch marker; the format byte is
    // not part of encodeValues and was put in front by hand.
    body += ClientProtocol::encodeValues({Value("_result"), Value(r->command.transactionId), Value::null(),
                                          Value(QStringLiteral("back"))},
                                         true);
    s.server.send(Message{17, 0, 0, 3, body});
    QTRY_COMPARE_WITH_TIMEOUT(result.textValue(), QStringLiteral("back"), kWait);
}

void tst_rtmp_connection::aggregateMessagesAreSplit()
{
    Session s;
    QVERIFY(s.open());
    auto ns = s.stream();
    QVERIFY(ns);
    MediaLog media(ns.get());
    ns->play(QStringLiteral("x"));
    // Two tags stamped 1000 and 1040 inside an aggregate stamped 5000.
    auto tag = [](quint8 type, quint32 ts, const QByteArray &data) {
        // A tag is type, three-byte size, low 24 bits of the time, its top byte, a three-byte
        // stream id of 0, the data, and at the end the tag's own length. For "first" that length
        // is 11 + 5 = 16.
        return QByteArray(1, char(type)) + be24(quint32(data.size())) + be24(ts & 0xffffff) + char(ts >> 24)
               + be24(0) + data + ScriptedServer::be32(quint32(11 + data.size()));
    };
    const QByteArray agg = tag(9, 1000, "first") + tag(8, 1040, "sound") + tag(9, 1040, "second");
    s.server.send(Message{22, ns->streamId(), 5000, 6, agg});
    QTRY_COMPARE_WITH_TIMEOUT(media.video.size(), 2, kWait);
    QCOMPARE(media.video[0].body, QByteArray("first"));
    // The first tag takes the aggregate's time, and the others keep their distance to it: 1040 -
    // 1000 + 5000 = 5040.
    QCOMPARE(media.video[0].ts, 5000u);
    QCOMPARE(media.video[1].body, QByteArray("second"));
    QCOMPARE(media.video[1].ts, 5040u);
    QCOMPARE(media.audio.size(), 1);
    QCOMPARE(media.audio[0].ts, 5040u);
}

void tst_rtmp_connection::addresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("app");
    QTest::addColumn<QString>("tcUrl");
    QTest::newRow("default port") << "rtmp://media.example/live" << true << "media.example" << 1935 << "live"
                                  << "rtmp://media.example/live";
    QTest::newRow("port") << "rtmp://10.0.0.2:1936/live" << true << "10.0.0.2" << 1936 << "live"
                          << "rtmp://10.0.0.2:1936/live";
    QTest::newRow("trailing slash, as a player splits it off")
        << "rtmp://media.example/live/" << true << "media.example" << 1935 << "live" << "rtmp://media.example/live";
    QTest::newRow("instance") << "rtmp://h/live/room_7" << true << "h" << 1935 << "live/room_7" << "rtmp://h/live/room_7";
    // The scheme is matched without regard to case, but tcUrl keeps the spelling that was given.
    QTest::newRow("scheme in capitals") << "RTMP://h/live" << true << "h" << 1935 << "live" << "RTMP://h/live";
    QTest::newRow("query kept in the application")
        << "rtmp://h/live?token=1" << true << "h" << 1935 << "live?token=1" << "rtmp://h/live?token=1";
    // An empty application still counts as a valid address; only the slash disappears from tcUrl.
    QTest::newRow("no application") << "rtmp://h/" << true << "h" << 1935 << "" << "rtmp://h";
    // From here on the addresses are refused; for these rows only the valid column is compared and
    // the later ones are fillers.
    QTest::newRow("http") << "http://h/live" << false << "" << 0 << "" << "";
    QTest::newRow("rtmps") << "rtmps://h/live" << false << "" << 0 << "" << "";
    QTest::newRow("no host") << "rtmp:///live" << false << "" << 0 << "" << "";
    QTest::newRow("empty") << "" << false << "" << 0 << "" << "";
    QTest::newRow("port out of range") << "rtmp://h:70000/live" << false << "" << 0 << "" << "";
    QTest::newRow("user info") << "rtmp://u:p@h/live" << false << "" << 0 << "" << "";
    QTest::newRow("text") << "pellaro" << false << "" << 0 << "" << "";
}

void tst_rtmp_connection::addresses()
{
    QFETCH(QString, url);
    QFETCH(bool, valid);
    const RtmpAddress a = RtmpAddress::parse(url);
    QCOMPARE(a.valid, valid);
    if (valid) {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, app);
        QFETCH(QString, tcUrl);
        QCOMPARE(a.host, host);
        QCOMPARE(int(a.port), port);
        QCOMPARE(a.app, app);
        QCOMPARE(a.tcUrl, tcUrl);
        return;
    }
    // Connecting to it fails from the event loop, without a socket.
    NetConnection nc;
    StatusLog log(&nc);
    nc.connect(url);
    // connect() must return before the failure is reported, so that a caller can finish its own
    // setup first.
    QVERIFY(log.records.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(log.codes(), QStringList{QStringLiteral("NetConnection.Connect.Failed")}, kWait);
    QVERIFY(!nc.connected());
}

void tst_rtmp_connection::sendBacklogDropsMediaUntilAKeyframe()
{
    Session s;
    NetConnection::Limits limits;
    // Little more than one and a half test frames of 40 KiB, so the limit is passed after two of
    // them.
    limits.maxSendBacklog = 64 * 1024;
    s.nc.setLimits(limits);
    QVERIFY(s.open());
    auto ns = s.stream();
    QVERIFY(ns);
    ns->publish(QStringLiteral("cam"));
    QTRY_VERIFY_WITH_TIMEOUT(s.server.find(QStringLiteral("publish")), kWait);

    // Given faster than the socket can write (no event loop in between).
    auto frame = [](char kind, int n) {
        QByteArray b(40 * 1024, kind);
        // The first byte tells the frame kind: 0x17 opens a keyframe and 0x27 one that depends on
        // earlier frames. The third byte holds n, so each body is different.
        b[0] = kind == 'k' ? char(0x17) : char(0x27);
        b[1] = 1;
        b[2] = char(n);
        return b;
    };
    const QByteArray sequenceHeader = avcSequenceHeader();
    const QByteArray aacConfig = QByteArray::fromHex("af001210");
    // Frame 0 finds an empty backlog and frame 1 finds 40 KiB, both within 64 KiB. Frame 2 finds
    // 80 KiB, so it and the ones after it are dropped.
    for (int i = 0; i < 20; ++i)
        ns->sendVideo(frame('i', i), quint32(i));
    // Decoder setup for video and audio has to get through in spite of the backlog, as nothing
    // after it could be decoded without it.
    ns->sendVideo(sequenceHeader, 20);
    ns->sendAudio(aacConfig, 20);
    // Ordinary audio is dropped while the backlog lasts, which is why only one audio message is
    // expected below.
    ns->sendAudio(QByteArray::fromHex("af01aabbcc"), 21);
    QTRY_COMPARE_WITH_TIMEOUT(s.server.messages(8).size(), 1, kWait);
    // Three video messages are frames 0 and 1 and the sequence header.
    QTRY_COMPARE_WITH_TIMEOUT(s.server.messages(9).size(), 3, kWait);
    QCOMPARE(s.server.messages(9)[0].body, frame('i', 0));
    QCOMPARE(s.server.messages(9)[1].body, frame('i', 1));
    QCOMPARE(s.server.messages(9)[2].body, sequenceHeader);
    QCOMPARE(s.server.messages(8)[0].body, aacConfig);

    // Drained: audio flows again; video waits for a keyframe.
    ns->sendAudio(QByteArray::fromHex("af01ddeeff"), 30);
    // Dropped although the backlog is gone, because it depends on frames the server never got.
    ns->sendVideo(frame('i', 30), 30);
    // The keyframe ends the gap, and frame 32 may follow it again.
    ns->sendVideo(frame('k', 31), 31);
    ns->sendVideo(frame('i', 32), 32);
    QTRY_COMPARE_WITH_TIMEOUT(s.server.messages(9).size(), 5, kWait);
    QCOMPARE(s.server.messages(9)[3].body, frame('k', 31));
    QCOMPARE(s.server.messages(9)[4].body, frame('i', 32));
    // The configuration and the audio sent at time 30; the packet from time 21 is lost for good
    // and not sent late.
    QCOMPARE(s.server.messages(8).size(), 2);
}

void tst_rtmp_connection::badInput_data()
{
    QTest::addColumn<int>("handshake");
    // Also selects the path in badInput(): rows with bytes here connect first, rows without fail
    // in the handshake.
    QTest::addColumn<QByteArray>("afterConnect"); // raw bytes once connected; empty: none
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("why"); // part of the description

    using H = ScriptedServer::Handshake;
    const QByteArray none;
    QTest::newRow("server closes during the handshake") << int(H::CloseAfterC0C1) << none
                                                        << "NetConnection.Connect.Failed" << "closed";
    QTest::newRow("garbage for a handshake") << int(H::Garbage) << none << "NetConnection.Connect.Failed" << "version";
    // 4d is a type 1 header on chunk stream 13, which never had a type 0 header to inherit from.
    QTest::newRow("chunk header for an unknown chunk stream")
        << int(H::Normal) << QByteArray::fromHex("4d000000000010140000") << "NetConnection.Connect.Closed" << "unknown chunk stream";
    // The announced length is 0xfffff0, nearly 16 MiB; the 4096 bytes that follow are only a small
    // part of it.
    QTest::newRow("message larger than any sane limit")
        << int(H::Normal) << QByteArray::fromHex("09000000fffff009010000000000") + QByteArray(4096, 'x')
        << "NetConnection.Connect.Closed" << "exceeds the limit";
    // Type 0x63 with three body bytes: the chunk itself is well formed and only the message type
    // is wrong.
    QTest::newRow("unknown message type")
        << int(H::Normal) << QByteArray::fromHex("0900000000000363010000000a0b0c") << "NetConnection.Connect.Closed" << "unknown message type";
    // The string claims 10 characters but the 8-byte message ends after five of them.
    QTest::newRow("truncated AMF command")
        << int(H::Normal) << QByteArray::fromHex("03000000000008140000000002000a6f6e537461") << "NetConnection.Connect.Closed" << "undecodable command";
    // The nine bytes hold exactly one string of six characters, so the body ends where the
    // transaction id should begin.
    QTest::newRow("command without a transaction id")
        << int(H::Normal) << QByteArray::fromHex("0300000000000914000000000200066f6e4257446f") << "NetConnection.Connect.Closed" << "transaction id";
    // A chunk size message of two bytes, where four are needed.
    QTest::newRow("truncated control message")
        << int(H::Normal) << QByteArray::fromHex("0200000000000201000000000001") << "NetConnection.Connect.Closed" << "control message";
    QTest::newRow("chunk size 0")
        << int(H::Normal) << QByteArray::fromHex("02000000000004010000000000000000") << "NetConnection.Connect.Closed" << "chunk size 0";
    // The letter H is 0x48, which reads as a type 1 header on chunk stream 8, one that was never
    // used.
    QTest::newRow("garbage after the handshake")
        << int(H::Normal) << QByteArray("HTTP/1.1 400 Bad Request\r\n\r\n").repeated(10) << "NetConnection.Connect.Closed" << "unknown chunk stream";
    // The tag inside claims 100 bytes of data, but the whole aggregate is 12 bytes long, 11 of
    // them the tag's header.
    QTest::newRow("truncated aggregate message")
        << int(H::Normal) << QByteArray::fromHex("0900000000000c1601000000" "09000064000000000000000a")
        << "NetConnection.Connect.Closed" << "aggregate";
}

void tst_rtmp_connection::badInput()
{
    QFETCH(int, handshake);
    QFETCH(QByteArray, afterConnect);
    QFETCH(QString, code);
    QFETCH(QString, why);
    Session s;
    s.server.handshake = ScriptedServer::Handshake(handshake);
    // Counts changes of the connected state: up and down again makes 2, and a failed handshake
    // makes none.
    QSignalSpy changed(&s.nc, &NetConnection::connectedChanged);
    s.nc.connect(s.server.url());
    if (!afterConnect.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(s.nc.connected(), kWait);
        auto ns = s.stream();
        QVERIFY(ns);
        // The stream is playing when the bad bytes arrive, so the check below shows that losing
        // the connection ends playback too.
        ns->play(QStringLiteral("x"));
        s.server.sendRaw(afterConnect);
        QTRY_COMPARE_WITH_TIMEOUT(s.log.codes().size(), 2, kWait);
        QCOMPARE(s.log.codes().first(), QStringLiteral("NetConnection.Connect.Success"));
        QVERIFY(!ns->isPlaying());
        QCOMPARE(changed.count(), 2);
    } else {
        QTRY_COMPARE_WITH_TIMEOUT(s.log.codes().size(), 1, kWait);
        QCOMPARE(changed.count(), 0);
    }
    QCOMPARE(s.log.codes().last(), code);
    const QString description = s.log.records.last()["description"].textValue();
    QVERIFY2(description.contains(why), qPrintable(description));
    QVERIFY(!s.nc.connected());
    // The client must hang up by itself on bad input, as seen from the server's end.
    QTRY_VERIFY_WITH_TIMEOUT(s.server.disconnected, kWait);
    // Nothing more is reported, nothing is held.
    s.server.sendRaw(QByteArray(1000, 'z'));
    QCoreApplication::processEvents();
    QCOMPARE(s.log.codes().last(), code);
    // The byte count is back at 0 after the connection ended, so it also shows that the late bytes
    // were not taken in.
    QCOMPARE(s.nc.bytesIn(), quint64(0));
}

void tst_rtmp_connection::connectionDeletedFromItsOwnCallbacks_data()
{
    QTest::addColumn<QString>("where");
    QTest::newRow("server call handler") << "call";
    QTest::newRow("stream data handler") << "data";
    QTest::newRow("video message slot") << "video";
    QTest::newRow("stream status slot") << "status";
    QTest::newRow("connection status slot") << "connection";
}

void tst_rtmp_connection::connectionDeletedFromItsOwnCallbacks()
{
    QFETCH(QString, where);
    ScriptedServer server;
    // A bare pointer, because the callback under test deletes the object; guard becomes null when
    // that has happened.
    auto *nc = new NetConnection;
    QPointer<NetConnection> guard(nc);
    HandlerClient handlers;
    // The same handler object serves the connection and the stream, so one "kill" covers both the
    // call row and the data row.
    handlers.on(QStringLiteral("kill"), [&](const QList<Value> &) { delete nc; });
    nc->setClient(&handlers);
    StatusLog log(nc);
    nc->connect(server.url());
    QTRY_VERIFY_WITH_TIMEOUT(nc->connected(), kWait);
    // The connection is also the stream's parent, so deleting it from a stream callback destroys
    // the stream in the middle of its own signal.
    auto *ns = new NetStream(nc, nc);
    QTRY_VERIFY_WITH_TIMEOUT(ns->streamId() != 0, kWait);
    ns->setClient(&handlers);
    ns->play(QStringLiteral("x"));
    if (where == QLatin1String("video"))
        QObject::connect(ns, &NetStream::videoMessage, [&] { delete nc; });
    if (where == QLatin1String("status"))
        QObject::connect(ns, &NetStream::netStatus, [&] { delete nc; });
    if (where == QLatin1String("connection"))
        QObject::connect(nc, &NetConnection::netStatus, [&](const Value &v) {
            // Only the status sent by the test triggers the deletion; the filter leaves other
            // statuses of the connection alone.
            if (v["code"].textValue() == QLatin1String("Kill"))
                delete nc;
        });

    // The trigger and more, in one write: what follows the deletion is never looked at.
    if (where == QLatin1String("call"))
        server.sendCommand(0, QStringLiteral("kill"), 0, {Value::null()});
    else if (where == QLatin1String("data"))
        server.sendData(0, QStringLiteral("kill"), {});
    else if (where == QLatin1String("video"))
        server.send(Message{9, 0, 0, 6, "frame"});
    else if (where == QLatin1String("status"))
        server.sendStatus(ns->streamId(), QStringLiteral("NetStream.Play.Start"));
    else
        server.sendStatus(0, QStringLiteral("Kill"));
    // Each of these could reach a callback that deletes the connection a second time, so any
    // further dispatch would show as a crash.
    for (int i = 0; i < 5; ++i) {
        server.send(Message{9, 0, quint32(i), 6, "after"});
        server.sendCommand(0, QStringLiteral("kill"), 0, {Value::null()});
        server.sendStatus(0, QStringLiteral("After"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(server.disconnected, kWait);
    // Runs events still queued after the deletion, so that one touching the dead object would be
    // noticed here.
    QCoreApplication::processEvents();
}

void tst_rtmp_connection::connectTimesOut()
{
    // Declared before both sessions, so the clock outlives the connections that hold a pointer to
    // it.
    platform::VirtualTimers timers;
    Session s;
    s.server.handshake = ScriptedServer::Handshake::SilentAfterC0C1;
    s.nc.setTimers(&timers);
    s.nc.connect(s.server.url());
    // The server has the client's first handshake bytes and stays silent, so only the time-out can
    // end the attempt.
    QTRY_COMPARE_WITH_TIMEOUT(s.server.c0c1.size(), 1 + 1536, kWait);
    // One millisecond short of the limit nothing may be reported; the single step further on must
    // bring the failure.
    timers.advance(s.nc.limits().connectTimeoutMs - 1);
    QCoreApplication::processEvents();
    QVERIFY(s.log.records.isEmpty());
    timers.advance(1);
    QTRY_COMPARE_WITH_TIMEOUT(s.log.codes(), QStringList{QStringLiteral("NetConnection.Connect.Failed")}, kWait);
    QTRY_VERIFY_WITH_TIMEOUT(s.server.disconnected, kWait);

    // Once connected, the time-out is gone.
    Session ok;
    ok.nc.setTimers(&timers);
    QVERIFY(ok.open());
    // Far beyond the limit on the same clock: a timer left running after success would add a
    // second status here.
    timers.advance(10 * ok.nc.limits().connectTimeoutMs);
    QCoreApplication::processEvents();
    QCOMPARE(ok.log.codes(), QStringList{QStringLiteral("NetConnection.Connect.Success")});
}

void tst_rtmp_connection::closeCutsOffAPeerThatTakesNothing()
{
    platform::VirtualTimers timers;
    Session s;
    s.nc.setTimers(&timers);
    QVERIFY(s.open());
    // From here the server leaves its bytes in the socket, so the client's data piles up in the
    // kernel and then in the client.
    s.server.pauseReading();
    // More than the kernel buffers of both ends hold.
    const QString big(1 << 20, QLatin1Char('p'));
    // Forty calls of 1 MiB each, 40 MiB in all, handed over without the event loop running in
    // between.
    for (int i = 0; i < 40; ++i)
        s.nc.call(QStringLiteral("push"), Responder{}, big);
    s.nc.close();
    // Closed is reported while data is still unsent; the socket behind it lingers to write out
    // what it can.
    QTRY_COMPARE_WITH_TIMEOUT(s.log.codes().last(), QStringLiteral("NetConnection.Connect.Closed"), kWait);
    // Moves the virtual clock past the time allowed for that writing, without really waiting.
    timers.advance(5000);
    // Cut off: the server, reading again, finds the connection ended short of what was sent.
    s.server.resumeReading();
    QTRY_VERIFY_WITH_TIMEOUT(s.server.disconnected, kWait);
    // Fewer bytes than the texts alone contain, so the connection was cut and not drained.
    QVERIFY(s.server.bytesIn < 40u * quint64(big.size()));
}

void tst_rtmp_connection::closingSocketGoesWithItsConnection_data()
{
    // With false the connection keeps its own clock, which is destroyed with it; with true it uses
    // one that outlives it but never moves.
    QTest::addColumn<bool>("virtualClock");
    QTest::newRow("its own clock, gone with it") << false;
    QTest::newRow("a clock nobody advances") << true;
}

void tst_rtmp_connection::closingSocketGoesWithItsConnection()
{
    QFETCH(bool, virtualClock);
    platform::VirtualTimers timers;
    ScriptedServer server;
    // Taken once the server is listening, so its listening socket is already part of the base
    // count.
    const int descriptors = openDescriptors();
    auto nc = std::make_unique<NetConnection>();
    if (virtualClock)
        nc->setTimers(&timers);
    StatusLog log(nc.get());
    nc->connect(server.url());
    QTRY_VERIFY_WITH_TIMEOUT(nc->connected(), kWait);
    QCOMPARE(openDescriptors(), descriptors + 2); // both ends of the connection
    server.pauseReading();
    const QString big(1 << 20, QLatin1Char('p'));
    for (int i = 0; i < 40; ++i)
        nc->call(QStringLiteral("push"), Responder{}, big);
    // After this the socket still has data to write, so it may live on past the Closed status.
    nc->close();
    QTRY_COMPARE_WITH_TIMEOUT(log.codes().last(), QStringLiteral("NetConnection.Connect.Closed"), kWait);
    nc.reset();
    // The client's end is released with the connection object, whatever the clock did.
    QCOMPARE(openDescriptors(), descriptors + 1);
    server.resumeReading();
    QTRY_VERIFY_WITH_TIMEOUT(server.disconnected, kWait);
    // The rest of the data was given up with the connection object and not delivered.
    QVERIFY(server.bytesIn < 40u * quint64(big.size()));
}

void tst_rtmp_connection::refusedSocket()
{
    quint16 port = 0;
    {
        ScriptedServer gone;
        // The port was free a moment ago and its listener is destroyed at the end of the block, so
        // connecting to it should be refused at once.
        port = gone.port();
    }
    NetConnection nc;
    StatusLog log(&nc);
    nc.connect(QStringLiteral("rtmp://127.0.0.1:%1/app").arg(port));
    // The refusal gives a single Failed status; Closed does not follow, as the connection was
    // never open.
    QTRY_COMPARE_WITH_TIMEOUT(log.codes(), QStringList{QStringLiteral("NetConnection.Connect.Failed")}, kWait);
    QCOMPARE(log.records.first()["level"].textValue(), QStringLiteral("error"));
}

QTEST_GUILESS_MAIN(tst_rtmp_connection)
#include "tst_rtmp_connection.moc"
