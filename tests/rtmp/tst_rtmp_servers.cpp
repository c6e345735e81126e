// NetConnection and NetStream against the two real media servers on loopback, started by
// scripts/test (VEMORA_NMS_PORT: Node-Media-Server through service/media; VEMORA_NGINX_RTMP_PORT:
// nginx with its RTMP module and publish_notify on).

#include "RtmpFixture.h"
#include "TestMain.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using namespace platform::rtmp;
using namespace rtmptest;
using platform::Value;

namespace {

// Drives publishers and players through real servers and checks what the players' logs recorded
// against what the publishers sent. A test gets its address from serverUrl, opens a Peer per
// client, puts a Stream on it, then publishes or plays under a name both sides share. Calls return
// before the server has answered, so each step that depends on an answer first waits for a status
// code or a frame. Where something must not arrive, a later frame is awaited first, and its
// arrival shows that the earlier traffic has passed.
constexpr int kWait = 10000; // ms, for network answers

// Returns an empty string when the server can't be used, with the reason in *skip, which has to be
// a valid pointer because it is written on both paths. The address has no trailing slash; tests
// that want one append it.
QString serverUrl(const QString &server, QString *skip)
{
    // Anything but "nms" selects the nginx variable, so a third server needs its own branch here.
    const char *var = server == QLatin1String("nms") ? "VEMORA_NMS_PORT" : "VEMORA_NGINX_RTMP_PORT";
    *skip = testsupport::serverProblem(var);
    if (!skip->isEmpty())
        return {};
    return QStringLiteral("rtmp://127.0.0.1:%1/live").arg(testsupport::envPort(var));
}

// One client: a connection, its status log, and streams made on it.
struct Peer
{
    // The order of the two members matters: the log is built on nc.get(), so the connection has to
    // exist first, and on destruction the log goes before the connection it watches.
    std::unique_ptr<NetConnection> nc = std::make_unique<NetConnection>();
    std::unique_ptr<StatusLog> log = std::make_unique<StatusLog>(nc.get());

    // Meant for one call per Peer. The wait ends at the first status record of whatever kind, and
    // the log isn't cleared, so a second call would find the old record and return without
    // waiting.
    bool open(const QString &url)
    {
        nc->connect(url);
        (void)QTest::qWaitFor([this] { return !log->records.isEmpty(); }, kWait);
        // Covers a refusal and a timeout alike: the result of the wait is dropped, and only the
        // state of the connection counts.
        return nc->connected();
    }
};

// Holds a bare pointer's worth of dependency on its Peer: the tests declare the Peer first, so the
// stream is destroyed before its connection.
struct Stream
{
    std::unique_ptr<NetStream> ns;
    std::unique_ptr<StatusLog> log;
    std::unique_ptr<MediaLog> media;
    // Members are initialised in the order of their declaration, so ns has to stay declared above
    // the two logs that take its pointer.
    explicit Stream(NetConnection *nc)
        : ns(std::make_unique<NetStream>(nc)), log(std::make_unique<StatusLog>(ns.get())),
          media(std::make_unique<MediaLog>(ns.get()))
    {
    }
};

} // namespace

// The tests with a _data slot run against both servers; the others use Node-Media-Server alone,
// some of them because they rest on its replay to late players.
class tst_rtmp_servers : public QObject
{
    Q_OBJECT
private slots:
    void connects_data();
    void connects();
    void publishAndPlay_data();
    void publishAndPlay();
    void dataMessagesReachOnlyWhitelistedHandlers();
    void latePlayerGetsTheLastDataMessageAndPicture();
    void secondPlayLeavesOneStream();
    void newestPlayingStreamGetsTheMedia();
    void unpublishNotify_data();
    void unpublishNotify();
    void republishGivesTheNoticeAgain_data();
    void republishGivesTheNoticeAgain();
    void closeReportsClosedAndEndsStreams();

private:
    // Outside the slots section, so Qt Test doesn't run it as a test of its own.
    static void addServers();
};

// The values have to be the words serverUrl tells apart, and the column name the one the tests
// pass to QFETCH.
void tst_rtmp_servers::addServers()
{
    QTest::addColumn<QString>("server");
    QTest::newRow("node-media-server") << QStringLiteral("nms");
    QTest::newRow("nginx-rtmp") << QStringLiteral("nginx");
}

void tst_rtmp_servers::connects_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("suffix");
    // Qt Test stores a plain literal as a QString, so these rows fit the QString columns without a
    // wrapper.
    QTest::newRow("nms") << "nms" << "";
    QTest::newRow("nms, trailing slash") << "nms" << "/";
    QTest::newRow("nginx") << "nginx" << "";
    QTest::newRow("nginx, trailing slash") << "nginx" << "/";
}

void tst_rtmp_servers::connects()
{
    QFETCH(QString, server);
    QFETCH(QString, suffix);
    QString skip;
    const QString url = serverUrl(server, &skip);
    if (url.isEmpty())
        TESTSUPPORT_REQUIRE(skip);
    Peer p;
    // Created before the connection opens, since a spy counts only the signals emitted after its
    // construction.
    QSignalSpy changed(p.nc.get(), &NetConnection::connectedChanged);
    QVERIFY(p.open(url + suffix));
    // The first record has to be the success itself; another status ahead of it would fail here
    // even though the connection is up.
    const Value info = p.log->records.first();
    QCOMPARE(info["code"].textValue(), QStringLiteral("NetConnection.Connect.Success"));
    QCOMPARE(info["level"].textValue(), QStringLiteral("status"));
    QVERIFY(info.has(QStringLiteral("description")));
    // The same name is expected for "/live" and "/live/", so the slash must not become part of the
    // application name.
    QCOMPARE(p.nc->app(), QStringLiteral("live"));
    QCOMPARE(changed.count(), 1);
    QVERIFY(p.nc->bytesIn() > 3072);
}

void tst_rtmp_servers::publishAndPlay_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("emptyBetween");
    QTest::newRow("node-media-server") << QStringLiteral("nms") << false;
    QTest::newRow("nginx-rtmp") << QStringLiteral("nginx") << false;
    // Empty bodies handed to the stream between the frames: none reaches the wire, so the
    // relay stays in step (one server mis-frames all it relays after an empty message).
    QTest::newRow("node-media-server, empty bodies between") << QStringLiteral("nms") << true;
    QTest::newRow("nginx-rtmp, empty bodies between") << QStringLiteral("nginx") << true;
}

void tst_rtmp_servers::publishAndPlay()
{
    QFETCH(QString, server);
    QFETCH(bool, emptyBetween);
    QString skip;
    const QString url = serverUrl(server, &skip);
    if (url.isEmpty())
        TESTSUPPORT_REQUIRE(skip);
    const QString name = uniqueName("pp");

    // The player starts first; the servers then relay the publish as it happens. Its
    // address is the one a player splits off a stream address: with a trailing "/".
    Peer player;
    QVERIFY(player.open(url + QStringLiteral("/")));
    Stream in(player.nc.get());
    in.ns->play(name);
    QTRY_VERIFY_WITH_TIMEOUT(in.log->has(QStringLiteral("NetStream.Play.Start")), kWait);
    QVERIFY(in.ns->streamId() > 0);

    Peer publisher;
    QVERIFY(publisher.open(url));
    Stream out(publisher.nc.get());
    out.ns->publish(name);
    QTRY_VERIFY_WITH_TIMEOUT(out.log->has(QStringLiteral("NetStream.Publish.Start")), kWait);
    QVERIFY(out.ns->isPublishing());

    // The sequence header takes index 0, so the frame made in round i of the loop below ends up at
    // sent[i + 1].
    QList<QByteArray> sent{avcSequenceHeader()};
    out.ns->sendVideo(sent.last(), 0);
    const QByteArray audioHeader = QByteArray::fromHex("b2") + QByteArray(20, 'x'); // Speex, 16 kHz
    for (int i = 0; i < 30; ++i) {
        // Rounds 0, 10 and 20 make keyframes. The round number also goes into the frame, because
        // the search by body further down needs frames that differ.
        sent.append(avcFrame(i % 10 == 0, i));
        out.ns->sendVideo(sent.last(), quint32(40 * i));
        // Audio falls between two frames in time: round 2 sends video at 80, audio at 85 and,
        // where asked for, the empty bodies at 90.
        out.ns->sendAudio(audioHeader, quint32(40 * i + 5));
        if (emptyBetween) {
            out.ns->sendVideo(QByteArray(), quint32(40 * i + 10));
            out.ns->sendAudio(QByteArray(), quint32(40 * i + 10));
        }
    }
    // The last frame serves as the end mark: with the order kept, the frames before it have
    // arrived too, and the loop below can look them up without waiting.
    QTRY_VERIFY_WITH_TIMEOUT(in.media->indexOf(sent.last()) >= 0, kWait);

    // Every frame arrives once, in order, with its timestamp, bodies unchanged.
    int prev = -1;
    for (int i = 1; i < sent.size(); ++i) {
        // A body that isn't found gives -1, which fails the check even for the first frame,
        // because prev starts at -1.
        const int at = in.media->indexOf(sent[i]);
        QVERIFY2(at > prev, qPrintable(QStringLiteral("frame %1").arg(i)));
        // Index i belongs to round i - 1 because of the header: sent[1] has timestamp 0 and
        // sent[30] has 29 * 40 = 1160.
        QCOMPARE(in.media->video[at].ts, quint32(40 * (i - 1)));
        prev = at;
    }
    // Only the presence of the header is required, not its place or timestamp.
    QVERIFY(in.media->indexOf(avcSequenceHeader()) >= 0);
    // The opposite direction: whatever the player received must be something that was sent, so an
    // empty or damaged body fails even when the 30 frames are intact.
    for (const auto &m : in.media->video)
        QVERIFY2(sent.contains(m.body), m.body.left(16).toHex().constData());
    // The wait for the last video frame says nothing about audio, so audio gets its own wait
    // before first() is used on the list.
    QTRY_VERIFY_WITH_TIMEOUT(!in.media->audio.isEmpty(), kWait);
    QCOMPARE(in.media->audio.first().body, audioHeader);
    for (const auto &m : in.media->audio)
        QCOMPARE(m.body, audioHeader);
}

void tst_rtmp_servers::dataMessagesReachOnlyWhitelistedHandlers()
{
    QString skip;
    const QString url = serverUrl(QStringLiteral("nms"), &skip);
    if (url.isEmpty())
        TESTSUPPORT_REQUIRE(skip);
    const QString name = uniqueName("dm");
    Peer player;
    QVERIFY(player.open(url));
    Stream in(player.nc.get());
    RecordingClient client({QStringLiteral("recieveNotice")});
    // Set before play(), so the handler is in place before the first data message can come in.
    in.ns->setClient(&client);
    in.ns->play(name);
    QTRY_VERIFY_WITH_TIMEOUT(in.log->has(QStringLiteral("NetStream.Play.Start")), kWait);

    Peer publisher;
    QVERIFY(publisher.open(url));
    Stream out(publisher.nc.get());
    // Sent before the server has created the stream: the operations wait for it, in order.
    out.ns->publish(name);
    out.ns->send(QStringLiteral("recieveNotice"), 1);
    out.ns->send(QStringLiteral("attachCamera"), 1);
    out.ns->send(QStringLiteral("onMetaData"), Value::record({{QStringLiteral("width"), 320}}));
    out.ns->send(QStringLiteral("recieveNotice"), 0);
    out.ns->send(QStringLiteral("stop"));
    // The frame closes the series: it is sent after the data messages, so once it has arrived they
    // have been handled, and a name absent from the client's list was really held back.
    out.ns->sendVideo(avcFrame(true, 1), 0);
    QTRY_VERIFY_WITH_TIMEOUT(in.media->indexOf(avcFrame(true, 1)) >= 0, kWait);

    // Comparing the whole list checks three things at once: both notices came, their order held,
    // and attachCamera, onMetaData and stop reached no handler.
    QCOMPARE(client.names(), QStringList({QStringLiteral("recieveNotice"), QStringLiteral("recieveNotice")}));
    QCOMPARE(client.calls[0].args.size(), 1);
    QVERIFY(client.calls[0].args[0].looseEquals(Value(1)));
    QVERIFY(client.calls[1].args[0].looseEquals(Value(0)));
}

void tst_rtmp_servers::latePlayerGetsTheLastDataMessageAndPicture()
{
    QString skip;
    const QString url = serverUrl(QStringLiteral("nms"), &skip);
    if (url.isEmpty())
        TESTSUPPORT_REQUIRE(skip);
    const QString name = uniqueName("late");
    Peer publisher;
    QVERIFY(publisher.open(url));
    Stream out(publisher.nc.get());
    out.ns->publish(name);
    QTRY_VERIFY_WITH_TIMEOUT(out.log->has(QStringLiteral("NetStream.Publish.Start")), kWait);
    // This notice is replaced by the one with 0 sent after the frames; the late player must see
    // only the second.
    out.ns->send(QStringLiteral("recieveNotice"), 1);
    out.ns->sendVideo(avcSequenceHeader(), 0);
    out.ns->sendVideo(avcFrame(true, 7), 0);
    out.ns->sendVideo(avcFrame(false, 8), 40);
    out.ns->send(QStringLiteral("recieveNotice"), 0);

    // A marker player proves that the server has everything above before the late one joins.
    Peer marker;
    QVERIFY(marker.open(url));
    Stream seen(marker.nc.get());
    seen.ns->play(name);
    QTRY_VERIFY_WITH_TIMEOUT(seen.media->indexOf(avcFrame(false, 8)) >= 0, kWait);

    Peer late;
    QVERIFY(late.open(url));
    Stream in(late.nc.get());
    RecordingClient client({QStringLiteral("recieveNotice")});
    in.ns->setClient(&client);
    in.ns->play(name);
    // The server replays the last data message, the sequence header and the picture since
    // the last keyframe.
    QTRY_VERIFY_WITH_TIMEOUT(in.media->indexOf(avcFrame(false, 8)) >= 0, kWait);
    QVERIFY(in.media->indexOf(avcSequenceHeader()) >= 0);
    QVERIFY(in.media->indexOf(avcFrame(true, 7)) >= 0);
    // Waited for separately from the picture, since the two needn't arrive together. An exact list
    // of one name also shows that the older notice isn't replayed.
    QTRY_COMPARE_WITH_TIMEOUT(client.names(), QStringList{QStringLiteral("recieveNotice")}, kWait);
    // value(0) gives a default Value when the call had no arguments, so the check fails instead of
    // reading past the end of the list.
    QVERIFY(client.calls[0].args.value(0).looseEquals(Value(0)));
}

void tst_rtmp_servers::secondPlayLeavesOneStream()
{
    QString skip;
    const QString url = serverUrl(QStringLiteral("nms"), &skip);
    if (url.isEmpty())
        TESTSUPPORT_REQUIRE(skip);
    const QString name = uniqueName("twice");
    Peer player;
    QVERIFY(player.open(url));
    Stream in(player.nc.get());
    in.ns->play(name);
    // Played again without a close in between, on the same NetStream.
    in.ns->play(name);
    // Both calls must be answered before anything is published, or the frames could arrive while
    // the second play is still under way.
    QTRY_COMPARE_WITH_TIMEOUT(in.log->codes().count(QStringLiteral("NetStream.Play.Start")), 2, kWait);

    Peer publisher;
    QVERIFY(publisher.open(url));
    Stream out(publisher.nc.get());
    out.ns->publish(name);
    for (int i = 0; i < 5; ++i)
        out.ns->sendVideo(avcFrame(i == 0, i), quint32(i * 40));
    QTRY_VERIFY_WITH_TIMEOUT(in.media->indexOf(avcFrame(false, 4)) >= 0, kWait);
    // Five frames were sent. Were the first play still active on the server beside the second,
    // frames would arrive twice and the count would go up to 10.
    QCOMPARE(in.media->video.size(), 5);
    QVERIFY(in.ns->isPlaying());
}

void tst_rtmp_servers::newestPlayingStreamGetsTheMedia()
{
    QString skip;
    const QString url = serverUrl(QStringLiteral("nms"), &skip);
    if (url.isEmpty())
        TESTSUPPORT_REQUIRE(skip);
    const QString name = uniqueName("newest");
    Peer player;
    QVERIFY(player.open(url));
    Stream first(player.nc.get());
    first.ns->play(name);
    // The second stream is made only after this answer, which settles which of the two is the
    // newest.
    QTRY_VERIFY_WITH_TIMEOUT(first.log->has(QStringLiteral("NetStream.Play.Start")), kWait);
    Stream second(player.nc.get());
    second.ns->play(name);
    QTRY_VERIFY_WITH_TIMEOUT(second.log->has(QStringLiteral("NetStream.Play.Start")), kWait);
    // The ids differ, so the media goes to the second stream by the rule of the newest player and
    // not because both share one id.
    QVERIFY(first.ns->streamId() != second.ns->streamId());

    Peer publisher;
    QVERIFY(publisher.open(url));
    Stream out(publisher.nc.get());
    out.ns->publish(name);
    out.ns->sendVideo(avcFrame(true, 1), 0);
    QTRY_VERIFY_WITH_TIMEOUT(second.media->indexOf(avcFrame(true, 1)) >= 0, kWait);
    QVERIFY(first.media->video.isEmpty());
    // Closed, the stream stops being the target; media for the connection then reaches nothing.
    second.ns->close();
    out.ns->sendVideo(avcFrame(false, 2), 40);
    Peer marker;
    QVERIFY(marker.open(url));
    Stream seen(marker.nc.get());
    seen.ns->play(name);
    // Sent without waiting for the marker's start. Either the marker is already playing and gets
    // the frame live, or it joins later and gets it in the replay since the last keyframe.
    out.ns->sendVideo(avcFrame(false, 3), 80);
    QTRY_VERIFY_WITH_TIMEOUT(seen.media->indexOf(avcFrame(false, 3)) >= 0, kWait);
    // Still only the frame from before the close. The first stream doesn't take over either,
    // although it was never closed.
    QCOMPARE(second.media->video.size(), 1);
    QVERIFY(first.media->video.isEmpty());
}

void tst_rtmp_servers::unpublishNotify_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("closeConnection");
    QTest::newRow("nms, publisher's connection closes") << "nms" << true;
    QTest::newRow("nms, publisher closes its stream") << "nms" << false;
    QTest::newRow("nginx, publisher's connection closes") << "nginx" << true;
    QTest::newRow("nginx, publisher closes its stream") << "nginx" << false;
}

void tst_rtmp_servers::unpublishNotify()
{
    QFETCH(QString, server);
    QFETCH(bool, closeConnection);
    QString skip;
    const QString url = serverUrl(server, &skip);
    if (url.isEmpty())
        TESTSUPPORT_REQUIRE(skip);
    const QString name = uniqueName("un");
    Peer publisher;
    QVERIFY(publisher.open(url));
    Stream out(publisher.nc.get());
    out.ns->publish(name);
    QTRY_VERIFY_WITH_TIMEOUT(out.log->has(QStringLiteral("NetStream.Publish.Start")), kWait);
    out.ns->sendVideo(avcSequenceHeader(), 0);
    out.ns->sendVideo(avcFrame(true, 1), 0);

    Peer player;
    QVERIFY(player.open(url));
    Stream in(player.nc.get());
    in.ns->play(name);
    QTRY_VERIFY_WITH_TIMEOUT(in.log->has(QStringLiteral("NetStream.Play.Start")), kWait);
    // Sent after the player has started, so its arrival proves that the live relay works before
    // the publisher is stopped.
    out.ns->sendVideo(avcFrame(true, 2), 40);
    QTRY_VERIFY_WITH_TIMEOUT(in.media->indexOf(avcFrame(true, 2)) >= 0, kWait);
    // With no notice so far, the one awaited below can only come from the close.
    QVERIFY(!in.log->has(QStringLiteral("NetStream.Play.UnpublishNotify")));

    if (closeConnection)
        publisher.nc->close();
    else
        out.ns->close();
    QTRY_VERIFY_WITH_TIMEOUT(in.log->has(QStringLiteral("NetStream.Play.UnpublishNotify")), kWait);
    // records and codes() run in parallel, so an index found in one is valid in the other. The
    // wait above makes sure that the code is there and the index isn't -1.
    const Value info = in.log->records.at(in.log->codes().indexOf(QStringLiteral("NetStream.Play.UnpublishNotify")));
    QCOMPARE(info["level"].textValue(), QStringLiteral("status"));
    QVERIFY(player.nc->connected());
}

void tst_rtmp_servers::republishGivesTheNoticeAgain_data()
{
    addServers();
}

void tst_rtmp_servers::republishGivesTheNoticeAgain()
{
    QFETCH(QString, server);
    QString skip;
    const QString url = serverUrl(server, &skip);
    if (url.isEmpty())
        TESTSUPPORT_REQUIRE(skip);
    const QString name = uniqueName("re");
    Peer player;
    QVERIFY(player.open(url));
    Stream in(player.nc.get());
    in.ns->play(name);
    QTRY_VERIFY_WITH_TIMEOUT(in.log->has(QStringLiteral("NetStream.Play.Start")), kWait);

    // One publisher connection publishes, stops, and publishes again on a new stream.
    Peer publisher;
    QVERIFY(publisher.open(url));
    for (int round = 1; round <= 2; ++round) {
        // Lives for one round, so the second round publishes on a new stream over the same
        // connection.
        Stream out(publisher.nc.get());
        out.ns->publish(name);
        QTRY_VERIFY_WITH_TIMEOUT(out.log->has(QStringLiteral("NetStream.Publish.Start")), kWait);
        out.ns->sendVideo(avcSequenceHeader(), 0);
        // The frame carries the number of the round, so the first round's frame, still in the
        // player's log, can't end the wait of the second.
        out.ns->sendVideo(avcFrame(true, round), 0);
        QTRY_VERIFY_WITH_TIMEOUT(in.media->indexOf(avcFrame(true, round)) >= 0, kWait);
        out.ns->close();
        // The log isn't cleared between rounds, so the count has to equal the round: 1, then 2.
        // Waiting here also keeps the next publish from starting before this notice has come.
        QTRY_COMPARE_WITH_TIMEOUT(in.log->codes().count(QStringLiteral("NetStream.Play.UnpublishNotify")), round,
                                  kWait);
    }
    QVERIFY(publisher.nc->connected());
    QVERIFY(player.nc->connected());
}

void tst_rtmp_servers::closeReportsClosedAndEndsStreams()
{
    QString skip;
    const QString url = serverUrl(QStringLiteral("nms"), &skip);
    if (url.isEmpty())
        TESTSUPPORT_REQUIRE(skip);
    Peer p;
    QVERIFY(p.open(url));
    Stream s(p.nc.get());
    s.ns->publish(uniqueName("cl"));
    QTRY_VERIFY_WITH_TIMEOUT(s.log->has(QStringLiteral("NetStream.Publish.Start")), kWait);
    // Created after the connection is up, so it counts the drop alone.
    QSignalSpy changed(p.nc.get(), &NetConnection::connectedChanged);
    p.nc->close();
    QVERIFY(!p.nc->connected());
    QCOMPARE(changed.count(), 1);
    // Reported from the event loop, not inside close().
    QCOMPARE(p.log->codes(), QStringList{QStringLiteral("NetConnection.Connect.Success")});
    QTRY_COMPARE_WITH_TIMEOUT(p.log->codes().size(), 2, kWait);
    QCOMPARE(p.log->codes().last(), QStringLiteral("NetConnection.Connect.Closed"));
    // The stream is gone with the connection: it sends nothing and says nothing more.
    QVERIFY(!s.ns->isPublishing());
    // A send on the ended stream and a second close() must both go without effect; the count of
    // two below confirms that neither adds a report.
    s.ns->sendVideo(avcFrame(true, 1), 0);
    p.nc->close();
    // Reports are delivered through the event loop, so it has to run before their absence means
    // anything.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(p.log->codes().size(), 2);
}

// No GUI application is needed. The moc file is included below because the Q_OBJECT class is
// defined in this source file.
QTEST_GUILESS_MAIN(tst_rtmp_servers)
#include "tst_rtmp_servers.moc"
