// The media-server connection, the publisher and the partner player, offline and against the
// loopback media servers that scripts/test starts (VEMORA_NMS_PORT, VEMORA_NGINX_RTMP_PORT).
// Capture runs on a virtual clock: frames are made when the test advances it.
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>
#include <functional>

#include "ClockPump.h"
#include "TestMain.h"
#include "com/qiv/red5/Red5Connector.h"
#include "com/qiv/red5/RtmpSPlayer.h"
#include "components/LPlayer2.h"
#include "components/Red5Connector.h"
#include "platform/core/Services.h"
#include "platform/core/Timers.h"
#include "platform/media/FlvTags.h"
#include "platform/media/MediaDevices.h"
#include "platform/media/TestPattern.h"

using namespace platform;
using platform::media::MediaDevices;
namespace TestPattern = platform::media::TestPattern;

namespace {

// A stream client with one operation on its whitelist, like the chat's controller.
class NoticeClient : public rtmp::Client
{
public:
    // Holds the calls in arrival order, under whatever name they came. invoke() does not look at
    // the whitelist itself, so a foreign name found here means that the dispatcher called it
    // without asking handles() first.
    QList<QPair<QString, QList<Value>>> calls;
    // Picks the first argument of each recieveNotice call, in order of arrival. value(0) yields a
    // default Value for a call without arguments, where at(0) would be out of range.
    QList<quint32> notices() const
    {
        QList<quint32> out;
        for (const auto &c : calls)
            if (c.first == QStringLiteral("recieveNotice"))
                out << c.second.value(0).toUInt();
        return out;
    }
    bool handles(const QString &name) const override { return name == QStringLiteral("recieveNotice"); }
    Value invoke(const QString &name, const QList<Value> &args) override
    {
        calls.append({name, args});
        return {};
    }
};

// Brings both status forms down to a list of codes: a text status is the code itself, a record
// carries it in its "code" field. The chat's connector reports text and the player reports
// records, so the tests can compare either with the same lists.
QStringList codesOf(const QList<Value> &infos)
{
    QStringList out;
    for (const Value &v : infos)
        out << (v.isText() ? v.textValue() : v.field(QStringLiteral("code")).toText());
    return out;
}

} // namespace

// Goes first in a test, before nms() builds an address from the port in the same variable.
#define NEED_NMS() TESTSUPPORT_REQUIRE_SERVER("VEMORA_NMS_PORT")

// The offline tests build the objects directly and move the clock by hand. The live ones go
// through publish() and play(), which collect statuses and decoded frames in a struct, and then
// wait with pumpUntil() until those lists show the expected result.
class TestMediaClasses : public QObject
{
    Q_OBJECT
public:
    // One clock serves the whole run and is not reset between tests, so a test takes elapsed() as
    // a starting mark and works with differences, not with absolute times.
    VirtualTimers *timers = nullptr;
    // Built on the virtual timers, so the cameras make frames as a test advances them. The devices
    // are shared by the tests; a test sets its camera up through attachCamera() before reading the
    // settings back.
    MediaDevices *devices = nullptr;
    int streamCounter = 0;

    // Process id and counter together keep names apart within a run and between runs on one
    // server: process 4321 gets cam4321x1, then cam4321x2. A reused name could bring in the
    // server's state for that name, such as the last data message that it replays to late players.
    QString uniqueName() { return QStringLiteral("cam%1x%2").arg(QCoreApplication::applicationPid()).arg(++streamCounter); }
    // The tail is put straight behind "live", so the caller brings the slash: "/cam1x1" gives
    // "live/cam1x1". Without a tail the result is the application's address, which is what a
    // publisher connects to.
    QString nms(const QString &tail = QString()) const
    {
        return QStringLiteral("rtmp://127.0.0.1:%1/live%2").arg(testsupport::envPort("VEMORA_NMS_PORT")).arg(tail);
    }
    // Advances the capture clock in steps and lets the network run, until cond holds.
    bool pumpUntil(const std::function<bool()> &cond, int realLimitMs = 15000, int stepMs = 67)
    {
        // The two numbers belong to different clocks: realLimitMs is waiting time on the wall
        // clock, stepMs is capture time per step. The default of 67 ms is about one frame at the
        // 15 fps that publish() asks for (1000 / 15 = 66.7).
        return testsupport::pumpUntil(timers, cond, realLimitMs, stepMs);
    }
    // A connected media-server connection of the chat.
    components::Red5Connector *connectChat(const QString &address, QList<Value> *statuses)
    {
        auto *c = new components::Red5Connector(this);
        // Subscribed before connect(), so that not even an immediate failure is missed. The lambda
        // writes through the caller's pointer, which is why publish() passes a list that lives in
        // its heap struct.
        connect(c, &components::Red5Connector::netStatus, this, [statuses](const Value &v) { statuses->append(v); });
        c->connect(address);
        // The first status of any kind ends the wait, success or failure. After a timeout the list
        // is still empty, so a caller tells the outcome from the list and not from the returned
        // pointer. The capture clock stands still meanwhile.
        if (!QTest::qWaitFor([&] { return !statuses->isEmpty(); }, 10000))
            return c;
        return c;
    }
    // Lives on the heap because the status lambdas keep pointers into it; moving the unique_ptr
    // leaves those addresses valid. It does not own the connector, which the tests delete
    // themselves while the struct is still there.
    struct Publish
    {
        components::Red5Connector *connector = nullptr;
        components::LPlayer2 *player = nullptr;
        QList<Value> connStatus;
        QList<Value> streamStatus;
    };
    // Connects and publishes the synthetic back camera under name.
    std::unique_ptr<Publish> publish(const QString &app, const QString &name)
    {
        auto p = std::make_unique<Publish>();
        p->connector = connectChat(app, &p->connStatus);
        // Anything but a single success code leaves player null. A test then stops at its check of
        // player, or at its wait for NetStream.Publish.Start, since streamStatus stays empty.
        if (codesOf(p->connStatus) != QStringList{QStringLiteral("NetConnection.Connect.Success")})
            return p;
        p->player = new components::LPlayer2(p->connector->nc, QString(), 160, 120, p->connector);
        // ns is null when the connection is not up, as publisherWithoutStream() shows. The
        // subscription comes before attachCamera(), which starts the publishing, so that the start
        // status cannot slip by.
        if (p->player->ns)
            connect(p->player->ns, &rtmp::NetStream::netStatus, this, [ps = p.get()](const Value &v) { ps->streamStatus << v; });
        // The numbers are width, height, frame rate, bandwidth and quality;
        // publisherWithoutStream() reads the same ones back from the camera. The flag turns on the
        // loopback preview, "0" is the camera's id and the last argument the stream's name.
        p->player->attachCamera(320, 240, 15, 0, 81, true, QStringLiteral("0"), name);
        return p;
    }
    // The player holds a pointer to client, and the lambdas hold one to the struct, so a test
    // deletes the player while the struct still exists. The player has no parent that would delete
    // it.
    struct Play
    {
        com::qiv::red5::RtmpSPlayer *player = nullptr;
        QList<Value> statuses;
        QList<media::PatternStamp> frames;
        NoticeClient client;
        // Stays -1 until a picture decodes, even one in which no pattern can be read. frames grows
        // with readable pictures alone, so the two can differ.
        qint64 firstFrameAt = -1; // capture clock
        // The stream player whose frames are already being recorded. As a QPointer it turns null
        // when that object dies, so a successor is noticed even if it gets the same address.
        QPointer<media::StreamPlayer> watched;
    };
    std::unique_ptr<Play> play(const QString &source)
    {
        auto p = std::make_unique<Play>();
        p->player = new com::qiv::red5::RtmpSPlayer;
        p->player->resize(320, 240);
        // Set before setSource(), which by default starts to play at once; the first data messages
        // then already find their client.
        p->player->setNsClient(&p->client);
        connect(p->player, &com::qiv::red5::RtmpSPlayer::netStatus, this, [this, pp = p.get()](const Value &v) {
            pp->statuses << v;
            // The server can report a start several times for one play, for example when a
            // publisher comes back. Without the comparison with watched, each repeat would add
            // another connection, every picture would be recorded twice, and framesAdvance() would
            // fail on the equal frame numbers.
            if (v.field(QStringLiteral("code")).toText() == QStringLiteral("NetStream.Play.Start") && pp->player->streamPlayer()
                && pp->watched != pp->player->streamPlayer()) {
                pp->watched = pp->player->streamPlayer();
                connect(pp->player->streamPlayer(), &media::StreamPlayer::frameDecoded, this,
                        [this, pp](const QImage &img, quint32) {
                            // The time is taken before the pattern is read, so it marks the first
                            // decoded picture whatever is in it.
                            if (pp->firstFrameAt < 0)
                                pp->firstFrameAt = timers->elapsed();
                            if (auto s = TestPattern::read(img))
                                pp->frames << *s;
                        });
            }
        });
        p->player->setSource(source);
        return p;
    }
    // Looks at the whole list, not just at the last count entries. Gaps are allowed, repeats and
    // steps back are not: with count 3, frames 5, 7, 8 pass and 5, 7, 7 fail. The list does not
    // shrink, so after one repeat the answer stays false and a wait on it runs into its limit.
    static bool framesAdvance(const QList<media::PatternStamp> &frames, int count)
    {
        if (frames.size() < count)
            return false;
        for (int i = 1; i < frames.size(); ++i)
            if (frames[i].frame <= frames[i - 1].frame)
                return false;
        return true;
    }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void addressSplit_data();
    void addressSplit();
    void serverCallbackWhitelists_data();
    void serverCallbackWhitelists();
    void disconnectBeforeConnectDoesNothing();
    void publisherWithoutStream();
    void publisherWithoutThatCamera();
    void previewOwnership_data();
    void previewOwnership();
    void emptySourceConnectsToNothing();

    void connectorReportsCodeForm();
    void publishAndPlayFramesAdvance();
    void lateJoinerSeesAPictureSoon();
    void noticesReachOnlyTheWhitelist();
    void cameraSwitchDoesNotPublishAgain();
    void twoPlaysLeaveOneConnection();
    void oneVideoAreaPerPlay();
    void publisherGoneGivesUnpublishNotify();
    void undecodableVideoShowsNothing();
    void ffprobeReadsThePublishedStream();
    void nginxPublishAndPlay();
};

void TestMediaClasses::initTestCase()
{
    // The clock comes first because the devices are built on it. Both are registered here, before
    // a test creates its first publisher or player.
    timers = new VirtualTimers;
    timers->setWallClock(QDateTime::currentDateTimeUtc());
    Services::provide<Timers>(timers);
    devices = new MediaDevices(true, timers);
    Services::provide<MediaDevices>(devices);
}

void TestMediaClasses::cleanupTestCase() { Services::clear(); }

// The cut is at the last slash: the server part keeps that slash and the stream is what follows.
// The rows that repeat 123 in the host or the application would come out wrong if the split
// searched for the stream's text from the front.
void TestMediaClasses::addressSplit_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("stream");
    QTest::newRow("server and stream") << "rtmp://h/app/123" << "rtmp://h/app/" << "123";
    QTest::newRow("stream digits in the host") << "rtmp://h123/app/123" << "rtmp://h123/app/" << "123";
    QTest::newRow("stream digits in the app") << "rtmp://10.0.0.123/123/123" << "rtmp://10.0.0.123/123/" << "123";
    QTest::newRow("with port and instance") << "rtmp://h:1936/app/inst/s1" << "rtmp://h:1936/app/inst/" << "s1";
    QTest::newRow("trailing slash: no stream") << "rtmp://h/app/" << "rtmp://h/app/" << "";
    // Here the server part is "/" and not empty, so it is the missing stream name alone that keeps
    // the connection from being opened.
    QTest::newRow("only a slash") << "/" << "/" << "";
    // Without a slash both parts stay empty; "abc" is not taken for a stream name.
    QTest::newRow("no slash") << "abc" << "" << "";
    QTest::newRow("empty") << "" << "" << "";
}

void TestMediaClasses::addressSplit()
{
    QFETCH(QString, source);
    QFETCH(QString, server);
    QFETCH(QString, stream);
    com::qiv::red5::RtmpSPlayer player;
    // With auto play off, setSource() opens nothing; the split and the connection are left to
    // play(), and the two checks around that call show it. The connection object exists as soon as
    // play() returns, so no host has to answer.
    player.setAutoPlay(false);
    player.setSource(source);
    QVERIFY(!player.connection());
    player.play();
    QCOMPARE(player.red5uri, server);
    QCOMPARE(player.streamId, stream);
    // Only a server address with a stream name opens a connection.
    QCOMPARE(player.connection() != nullptr, !server.isEmpty() && !stream.isEmpty());
    player.stop();
    QVERIFY(!player.connection());
}

// The two connector classes share the bandwidth callbacks, but setId and newStream belong to the
// player's one alone. The rows connect and disconnecct are real methods of the chat's connector: a
// server that sends such a name must not be able to run them.
void TestMediaClasses::serverCallbackWhitelists_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("chat");   // components::Red5Connector
    QTest::addColumn<bool>("player"); // com::qiv::red5::Red5Connector
    QTest::newRow("onBWDone") << "onBWDone" << true << true;
    QTest::newRow("onBWCheck") << "onBWCheck" << true << true;
    QTest::newRow("setId") << "setId" << false << true;
    QTest::newRow("newStream") << "newStream" << false << true;
    QTest::newRow("recieveNotice") << "recieveNotice" << false << false;
    QTest::newRow("connect") << "connect" << false << false;
    QTest::newRow("disconnecct") << "disconnecct" << false << false;
    QTest::newRow("close") << "close" << false << false;
    QTest::newRow("empty") << "" << false << false;
}

void TestMediaClasses::serverCallbackWhitelists()
{
    QFETCH(QString, name);
    QFETCH(bool, chat);
    QFETCH(bool, player);
    components::Red5Connector c;
    com::qiv::red5::Red5Connector p;
    QCOMPARE(c.handles(name), chat);
    QCOMPARE(p.handles(name), player);
    // The connector serves as the client of its own connection, so the list that handles() accepts
    // is the one that decides about the server's calls.
    QCOMPARE(p.client(), static_cast<rtmp::Client *>(&p));
    com::qiv::red5::RtmpSPlayer sp;
    QVERIFY(!sp.handles(name)); // the player has no operations for data messages
}

void TestMediaClasses::disconnectBeforeConnectDoesNothing()
{
    components::Red5Connector c;
    QList<Value> statuses;
    connect(&c, &components::Red5Connector::netStatus, this, [&](const Value &v) { statuses << v; });
    // nc is null until connect() has been called, so this call has no connection to close. Events
    // are processed afterwards so that a queued status would still be seen.
    c.disconnecct();
    QVERIFY(!c.nc);
    QCoreApplication::processEvents();
    QVERIFY(statuses.isEmpty());
}

void TestMediaClasses::publisherWithoutStream()
{
    // With no established connection the publisher gets no stream, and ns stays null for its whole
    // life. All that follows has to work without it.
    rtmp::NetConnection nc; // never connected
    components::LPlayer2 p(&nc, QStringLiteral("ignored"), 200, 150);
    QVERIFY(p.video);
    QCOMPARE(p.video->size(), QSize(200, 150));
    QVERIFY(!p.ns);
    p.attachCamera(320, 240, 15, 0, 81, false, QStringLiteral("1"), QStringLiteral("s"));
    // The camera and microphone steps still run; the stream steps are skipped.
    QCOMPARE(p.cam, devices->camera(QStringLiteral("1")));
    QCOMPARE(p.cam->width(), 320);
    QCOMPARE(p.cam->fps(), 15.0);
    QCOMPARE(p.cam->quality(), 81);
    QCOMPARE(p.cam->bandwidth(), 0);
    QCOMPARE(p.video->camera(), p.cam);
    QCOMPARE(p.mic, devices->microphone());
    QCOMPARE(p.mic->gain(), 20.0);
    // Nothing was published, so the first publish is still to come; attachCamera() alone does not
    // use it up.
    QVERIFY(p.firstPublish());
    p.sendNotification(0); // nothing to send on
    p.micVolumeChanged(0);
    QCOMPARE(p.mic->gain(), 0.0);
    // 200 ms at 15 fps is three frame intervals. The check asks for two pictures, which leaves
    // room for where in an interval the first one falls.
    timers->advance(200);
    QVERIFY(p.video->framesShown() >= 2);
    // The test pattern carries the number of its camera, so this shows that the preview is fed by
    // camera 1 and not by the default one.
    QVERIFY(TestPattern::read(p.video->currentImage())->camera == 1);
}

void TestMediaClasses::publisherWithoutThatCamera()
{
    rtmp::NetConnection nc;
    components::LPlayer2 p(&nc);
    QCOMPARE(p.video->size(), QSize(120, 120));
    // The microphone is fetched by attachCamera(), so before that a volume change has nothing to
    // act on and must not touch the null pointer.
    p.micVolumeChanged(70); // no microphone yet: nothing
    QVERIFY(!p.mic);
    // An unknown id leaves cam null and the preview without a source, yet the microphone is still
    // set up, with its gain of 20.
    p.attachCamera(320, 240, 15, 0, 81, false, QStringLiteral("7"));
    QVERIFY(!p.cam);
    QVERIFY(!p.video->camera());
    QCOMPARE(p.mic, devices->microphone());
    QCOMPARE(p.mic->gain(), 20.0);
}

// The preview is created by the publisher but can be handed to a screen. Each row deletes the two
// in another order, to show that the preview is freed once and that no pointer to it is left
// behind.
void TestMediaClasses::previewOwnership_data()
{
    QTest::addColumn<QString>("order");
    QTest::newRow("screen deleted first") << "screen";
    QTest::newRow("publisher deleted first") << "publisher";
    QTest::newRow("preview never added") << "unadded";
}

void TestMediaClasses::previewOwnership()
{
    QFETCH(QString, order);
    rtmp::NetConnection nc;
    auto *screen = new QWidget;
    auto *p = new components::LPlayer2(&nc, QString(), 160, 120);
    // Turns null when the preview is deleted, by whichever owner, so the checks below can ask
    // whether it still exists without touching freed memory.
    QPointer<media::VideoView> preview = p->video;
    // The new parent becomes the owner. In the "unadded" case this step is left out and the
    // preview stays the publisher's to delete.
    if (order != QLatin1String("unadded"))
        preview->setParent(screen);
    p->attachCamera(320, 240, 15, 0, 81, false, QStringLiteral("1"));
    QVERIFY(p->cam);
    timers->advance(200);
    QVERIFY(preview->framesShown() >= 2);

    if (order == QLatin1String("screen")) {
        delete screen; // the preview goes with it
        QVERIFY(!preview);
        // The publisher's own pointer has to become null along with the preview; otherwise the
        // delete that follows would reach for a freed widget.
        QVERIFY(!p->video);
        delete p;
    } else if (order == QLatin1String("publisher")) {
        delete p;
        // The screen keeps its preview, no longer fed by the camera.
        QVERIFY(preview);
        QCOMPARE(preview->parentWidget(), screen);
        QVERIFY(!preview->camera());
        // The counter is compared across another 200 ms of capture, time enough for about three
        // pictures if the camera were still feeding the view.
        const qint64 shown = preview->framesShown();
        timers->advance(200);
        QCOMPARE(preview->framesShown(), shown);
        delete screen;
    } else {
        delete p;
        QVERIFY(!preview); // nobody took it: it went with the publisher
        delete screen;
    }
}

void TestMediaClasses::emptySourceConnectsToNothing()
{
    com::qiv::red5::RtmpSPlayer player;
    // Set before the source, because the connection is made inside setSource() and takes the
    // encoding with it, as the check of first shows.
    player.setObjectEncoding(3);
    player.setSource(QStringLiteral("rtmp://127.0.0.1:9/live/abc"));
    QPointer<com::qiv::red5::Red5Connector> first = player.connection();
    QVERIFY(first);
    QCOMPARE(first->objectEncoding(), 3u);
    QList<Value> statuses;
    // The subscription comes after the first source and before the event loop is run again, so
    // whatever the abandoned connection's network answer sets off would land in statuses.
    connect(&player, &com::qiv::red5::RtmpSPlayer::netStatus, this, [&](const Value &v) { statuses << v; });
    player.setSource(QString());
    QVERIFY(!player.connection());
    QCOMPARE(player.red5uri, QString());
    QCOMPARE(player.streamId, QString());
    // The first source's connection, refused or not, goes without reporting to the player.
    QTRY_VERIFY_WITH_TIMEOUT(!first, 10000);
    QVERIFY(statuses.isEmpty());
}

void TestMediaClasses::connectorReportsCodeForm()
{
    NEED_NMS();
    QList<Value> first, second;
    components::Red5Connector *a = connectChat(nms(), &first);
    QCOMPARE(codesOf(first), QStringList{QStringLiteral("NetConnection.Connect.Success")});
    QVERIFY(first[0].isText()); // code form
    QVERIFY(a->nc->connected());
    QVERIFY(a->nc->client() == a);
    QCOMPARE(a->nc->objectEncoding(), 0u);
    // disconnecct() closes the connection but keeps the NetConnection object, so holders of nc are
    // not left with a dangling pointer.
    QPointer<rtmp::NetConnection> kept = a->nc;
    a->disconnecct();
    QCOMPARE(a->nc, kept.data());
    QVERIFY(!a->nc->connected());
    // A later connection's round trip: the first one's close reported nothing meanwhile.
    connectChat(nms(), &second);
    QCOMPARE(codesOf(second), QStringList{QStringLiteral("NetConnection.Connect.Success")});
    QCOMPARE(first.size(), 1);

    // A refused address: a failure code, in code form.
    QList<Value> refused;
    connectChat(QStringLiteral("rtmp://127.0.0.1:9/live"), &refused);
    QCOMPARE(codesOf(refused), QStringList{QStringLiteral("NetConnection.Connect.Failed")});
}

void TestMediaClasses::publishAndPlayFramesAdvance()
{
    NEED_NMS();
    const QString name = uniqueName();
    auto pub = publish(nms(), name);
    QVERIFY(pub->player && pub->player->ns);
    // The wait pumps the capture clock as well as the network, so the camera is running while the
    // server answers.
    QVERIFY(pumpUntil([&] { return codesOf(pub->streamStatus).contains(QStringLiteral("NetStream.Publish.Start")); }));
    auto pl = play(nms(QStringLiteral("/") + name));
    QCOMPARE(pl->player->red5uri, nms(QStringLiteral("/")));
    // Twenty pictures at 15 fps are at least 1.3 s of capture time, enough to tell a running
    // stream from a single still picture.
    QVERIFY(pumpUntil([&] { return framesAdvance(pl->frames, 20); }));
    const QStringList codes = codesOf(pl->statuses);
    // On a string list startsWith() compares the whole first element: the connection's success has
    // to be the very first status.
    QVERIFY(codes.startsWith(QStringLiteral("NetConnection.Connect.Success")));
    QVERIFY(codes.contains(QStringLiteral("NetStream.Play.Start")));
    QVERIFY(pl->statuses.last().isObject()); // record form
    // The picture is in the player's one video area, at the player's size.
    QVERIFY(pl->player->videoArea());
    QCOMPARE(pl->player->videoArea()->parentWidget(), pl->player);
    QCOMPARE(pl->player->videoArea()->size(), QSize(320, 240));
    QVERIFY(TestPattern::read(pl->player->videoArea()->currentImage()));
    // What the user sees: the partner's picture fills the player.
    const QImage shot = pl->player->grab().toImage();
    QDir().mkpath(testsupport::screenshotDir());
    shot.save(testsupport::screenshotDir() + QStringLiteral("/partner-player.png"));
    QVERIFY(TestPattern::read(shot));
    // Sound arrives and decodes too.
    QVERIFY(pumpUntil([&] { return pl->player->streamPlayer()->audioSamplesDecoded() >= 16000; }));
    // The publisher's preview shows the encoded picture (loopback on).
    QVERIFY(pub->player->video->framesShown() > 0);
    QVERIFY(TestPattern::read(pub->player->video->currentImage()));
    QVERIFY(pub->player->publisher()->keyframesSent() >= 1);
    delete pl->player;
    delete pub->connector;
}

void TestMediaClasses::lateJoinerSeesAPictureSoon()
{
    NEED_NMS();
    const QString name = uniqueName();
    auto pub = publish(nms(), name);
    QVERIFY(pumpUntil([&] { return codesOf(pub->streamStatus).contains(QStringLiteral("NetStream.Publish.Start")); }));
    const qint64 began = timers->elapsed();
    // Thirty seconds of capture pass in 60 steps of 500 ms; the default step would take about 450.
    // The 30000 in the condition is capture time, the one after it the limit in real time.
    QVERIFY(pumpUntil([&] { return timers->elapsed() - began >= 30000; }, 30000, 500));
    auto pl = play(nms(QStringLiteral("/") + name));
    // Wait for the play to start on the network without moving the capture clock.
    QVERIFY(QTest::qWaitFor([&] { return codesOf(pl->statuses).contains(QStringLiteral("NetStream.Play.Start")); }, 10000));
    const qint64 joined = timers->elapsed();
    QVERIFY(pumpUntil([&] { return pl->firstFrameAt >= 0; }));
    // A decoder can begin only at a keyframe, so this bounds how long a newcomer waits for a
    // usable one: 2000 ms are 30 frames at 15 fps. The clock stood still while the play was
    // starting, so network delay is not counted.
    QVERIFY2(pl->firstFrameAt - joined <= 2000, qPrintable(QString::number(pl->firstFrameAt - joined)));
    // firstFrameAt is set by any decoded picture; this asks for one in which the pattern can be
    // read too.
    QVERIFY(pumpUntil([&] { return !pl->frames.isEmpty(); }));
    delete pl->player;
    delete pub->connector;
}

void TestMediaClasses::noticesReachOnlyTheWhitelist()
{
    NEED_NMS();
    const QString name = uniqueName();
    auto pub = publish(nms(), name);
    QVERIFY(pumpUntil([&] { return codesOf(pub->streamStatus).contains(QStringLiteral("NetStream.Publish.Start")); }));
    auto pl = play(nms(QStringLiteral("/") + name));
    QVERIFY(pumpUntil([&] { return framesAdvance(pl->frames, 3); }));
    // A late player gets the server's replay of the last data message: the attach's 1.
    QVERIFY(pumpUntil([&] { return pl->client.notices() == QList<quint32>{1}; }));
    pub->player->sendNotification(0);
    QVERIFY(pumpUntil([&] { return pl->client.notices() == QList<quint32>({1, 0}); }));
    // Two names off the whitelist go out between two notices. Messages of one stream arrive in
    // order, so once the closing 1 is there, both have already passed the player's dispatcher and
    // would show up in calls.
    pub->player->ns->send(QStringLiteral("extiChat"), Value(1));
    pub->player->ns->send(QStringLiteral("openLink"), Value(2), Value(QStringLiteral("http://example.invalid/")));
    pub->player->sendNotification(1);
    QVERIFY(pumpUntil([&] { return pl->client.notices() == QList<quint32>({1, 0, 1}); }));
    for (const auto &c : pl->client.calls)
        QCOMPARE(c.first, QStringLiteral("recieveNotice"));
    QCOMPARE(pl->client.calls.size(), 3);

    // The client taken away while the stream plays: no more calls reach it. A second
    // player's client shows that the notice went out.
    pl->player->setNsClient(nullptr);
    // The newcomer starts with the replay of the last notice, a 1. The 0 sent below is therefore
    // new to it, and a list that ends in 0 proves the delivery. The later wait for a 1 works the
    // same way, because the list then ends in 0.
    auto other = play(nms(QStringLiteral("/") + name));
    QVERIFY(pumpUntil([&] { return framesAdvance(other->frames, 3); }));
    pub->player->sendNotification(0);
    QVERIFY(pumpUntil([&] { return other->client.notices().endsWith(0u); }));
    QCOMPARE(pl->client.calls.size(), 3);
    // A player started with no client dispatches nothing.
    auto quiet = play(QString());
    quiet->player->setNsClient(nullptr);
    quiet->player->setSource(nms(QStringLiteral("/") + name));
    QVERIFY(pumpUntil([&] { return framesAdvance(quiet->frames, 3); }));
    pub->player->sendNotification(1);
    QVERIFY(pumpUntil([&] { return other->client.notices().endsWith(1u); }));
    QVERIFY(quiet->client.calls.isEmpty());
    delete other->player;
    delete quiet->player;
    delete pl->player;
    delete pub->connector;
}

void TestMediaClasses::cameraSwitchDoesNotPublishAgain()
{
    NEED_NMS();
    const QString name = uniqueName();
    auto pub = publish(nms(), name);
    QVERIFY(pumpUntil([&] { return codesOf(pub->streamStatus).contains(QStringLiteral("NetStream.Publish.Start")); }));
    auto pl = play(nms(QStringLiteral("/") + name));
    // The single notice is the 1 that the publisher's attach sent. It has to be in before the loop
    // starts, or the counts taken there would be off by one.
    QVERIFY(pumpUntil([&] { return framesAdvance(pl->frames, 3) && pl->client.notices().size() == 1; }));
    QCOMPARE(int(pl->frames.last().camera), 0);
    // Publishing began with camera 0, so each of the three rounds is a real change: 0 to 1, 1 to
    // 0, 0 to 1.
    for (const QString &cam : {QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1")}) {
        // Gain 0 here makes the later check for 20 meaningful: it is attachCamera() that restores
        // the volume, not a value left from before.
        pub->player->micVolumeChanged(0); // muted in between
        const int before = int(pl->client.notices().size());
        const qint64 keysBefore = pub->player->publisher()->keyframesSent();
        // The same stream name is passed again while the stream is live. The publisher has to swap
        // the source only; a second publish would appear in streamStatus, which is checked after
        // the loop.
        pub->player->attachCamera(320, 240, 15, 0, 81, true, cam, name);
        QCOMPARE(pub->player->cam, devices->camera(cam));
        QCOMPARE(pub->player->mic->gain(), 20.0);
        // Each attach sends exactly one notice, a 1. Waiting for equality with before + 1 also
        // catches a doubled one if it arrives together with the first.
        QVERIFY(pumpUntil([&] { return pl->client.notices().size() == before + 1; }));
        QCOMPARE(pl->client.notices().last(), 1u);
        QVERIFY(pumpUntil([&] { return !pl->frames.isEmpty() && pl->frames.last().camera == cam.toUInt(); }));
        // The first frame after the switch was a keyframe.
        QVERIFY(pub->player->publisher()->keyframesSent() > keysBefore);
    }
    // A switch to another mode: a new sequence header, and the partner decodes the new size.
    pub->player->attachCamera(176, 144, 10, 0, 81, true, QStringLiteral("0"), name);
    // Both conditions are needed: the new size shows that the decoder took the new header, the
    // camera number that the picture comes from the newly attached camera.
    QVERIFY(pumpUntil([&] {
        return pl->player->videoArea()->currentImage().size() == QSize(176, 144) && pl->frames.last().camera == 0;
    }));
    QCOMPARE(codesOf(pub->streamStatus).count(QStringLiteral("NetStream.Publish.Start")), 1);
    QVERIFY(!codesOf(pub->streamStatus).contains(QStringLiteral("NetStream.Publish.BadName")));
    // stop() only keeps a later call from publishing.
    pub->player->stop();
    QVERIFY(!pub->player->firstPublish());
    QVERIFY(pub->player->ns->isPublishing());
    delete pl->player;
    delete pub->connector;
}

void TestMediaClasses::twoPlaysLeaveOneConnection()
{
    NEED_NMS();
    const QString name = uniqueName();
    auto pub = publish(nms(), name);
    QVERIFY(pumpUntil([&] { return codesOf(pub->streamStatus).contains(QStringLiteral("NetStream.Publish.Start")); }));
    auto pl = play(nms(QStringLiteral("/") + name));
    QPointer<com::qiv::red5::Red5Connector> first = pl->player->connection();
    // Called right after the first play, before the event loop has let that connection succeed.
    // The first attempt must be dropped without a word to the player.
    pl->player->play();
    QPointer<com::qiv::red5::Red5Connector> second = pl->player->connection();
    QVERIFY(first != second);
    // Either outcome is fine at this point: the old connector may be deleted already, or wait for
    // its deletion as long as it is not connected.
    QVERIFY(!first || !first->connected());
    QVERIFY(pumpUntil([&] { return framesAdvance(pl->frames, 5); }));
    // Only the second connection reported; the first is gone and can report nothing more.
    QTRY_VERIFY_WITH_TIMEOUT(!first, 10000);
    QCOMPARE(codesOf(pl->statuses).count(QStringLiteral("NetConnection.Connect.Success")), 1);
    QCOMPARE(codesOf(pl->statuses).count(QStringLiteral("NetStream.Play.Start")), 1);
    // The player's children are counted because its accessors return one object each and would not
    // show a forgotten second one.
    QCOMPARE(pl->player->findChildren<com::qiv::red5::Red5Connector *>().size(), 1);
    QCOMPARE(pl->player->findChildren<media::VideoView *>().size(), 1);
    delete pl->player;
    delete pub->connector;
}

void TestMediaClasses::oneVideoAreaPerPlay()
{
    NEED_NMS();
    const QString name = uniqueName();
    // The partner plays before anyone publishes; the publisher then comes, goes and comes
    // back on the same name, and the server restarts the play each time.
    auto pl = play(nms(QStringLiteral("/") + name));
    // Waits for the network alone; there is no publisher yet, so no capture time is needed.
    QVERIFY(QTest::qWaitFor([&] { return codesOf(pl->statuses).contains(QStringLiteral("NetStream.Play.Start")); }, 10000));
    for (int round = 0; round < 2; ++round) {
        auto pub = publish(nms(), name);
        QVERIFY(pumpUntil([&] { return codesOf(pub->streamStatus).contains(QStringLiteral("NetStream.Publish.Start")); }));
        // The frames of the earlier round stay in the list, so the wait counts from here. Only the
        // number of pictures is checked, as each round has a publisher of its own.
        const int before = int(pl->frames.size());
        QVERIFY(pumpUntil([&] { return pl->frames.size() >= before + 3; }));
        delete pub->connector;
        // The statuses pile up over the rounds, so the expected count is 1 after the first round
        // and 2 after the second. Waiting for it also keeps the next publisher from coming before
        // the server has let go of the name.
        QVERIFY(pumpUntil([&] { return codesOf(pl->statuses).count(QStringLiteral("NetStream.Play.UnpublishNotify")) == round + 1; }));
    }
    QCOMPARE(pl->player->findChildren<media::VideoView *>().size(), 1);
    pl->player->stop();
    // Objects given to deleteLater() go when control returns to the event loop, which does not
    // happen inside this function. Sending the deferred deletes by hand removes the video area
    // before it is looked for.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(pl->player->findChildren<media::VideoView *>().isEmpty());
    QVERIFY(!pl->player->videoArea());
    delete pl->player;
}

void TestMediaClasses::publisherGoneGivesUnpublishNotify()
{
    NEED_NMS();
    const QString name = uniqueName();
    auto pub = publish(nms(), name);
    QVERIFY(pumpUntil([&] { return codesOf(pub->streamStatus).contains(QStringLiteral("NetStream.Publish.Start")); }));
    auto pl = play(nms(QStringLiteral("/") + name));
    QVERIFY(pumpUntil([&] { return framesAdvance(pl->frames, 3); }));
    // Closes the connection and leaves the objects alive, so the end of the stream comes from the
    // connection going down and not from the publisher's destructor.
    pub->connector->disconnecct();
    QVERIFY(pumpUntil([&] { return codesOf(pl->statuses).contains(QStringLiteral("NetStream.Play.UnpublishNotify")); }));
    const Value notice = pl->statuses.last();
    QCOMPARE(notice.field(QStringLiteral("code")).toText(), QStringLiteral("NetStream.Play.UnpublishNotify"));
    QCOMPARE(notice.field(QStringLiteral("level")).toText(), QStringLiteral("status"));
    delete pl->player;
    delete pub->connector;
}

void TestMediaClasses::undecodableVideoShowsNothing()
{
    NEED_NMS();
    const QString name = uniqueName();
    QList<Value> st;
    components::Red5Connector *c = connectChat(nms(), &st);
    QVERIFY(c->nc && c->nc->connected());
    // A bare stream takes the place of the publisher, because the test has to send bytes that no
    // encoder would make.
    auto *ns = new rtmp::NetStream(c->nc, c);
    QList<Value> pubStatus;
    connect(ns, &rtmp::NetStream::netStatus, this, [&](const Value &v) { pubStatus << v; });
    ns->publish(name);
    QVERIFY(QTest::qWaitFor([&] { return codesOf(pubStatus).contains(QStringLiteral("NetStream.Publish.Start")); }, 10000));
    auto pl = play(nms(QStringLiteral("/") + name));
    QVERIFY(QTest::qWaitFor([&] { return codesOf(pl->statuses).contains(QStringLiteral("NetStream.Play.Start")); }, 10000));
    QByteArray junk(3000, 0);
    // A fixed sequence in place of random bytes, so each run sends the same. The cast keeps the
    // low byte: 7, then 138, then 269 - 256 = 13.
    for (int i = 0; i < junk.size(); ++i)
        junk[i] = char(i * 131 + 7);
    quint32 ts = 0;
    ns->sendVideo(media::flv::videoSequenceHeader(junk.left(30)), ts);
    // The highest start is 29 * 50 = 1450, so all the pieces have their full 900 bytes within the
    // 3000. Rounds 0, 10 and 20 are marked as keyframes, so the decoder is also offered junk where
    // it could begin. The four messages of a round share one timestamp.
    for (int i = 0; i < 30; ++i, ts += 66) {
        ns->sendVideo(media::flv::videoNalus(junk.mid(i * 50, 900), i % 10 == 0), ts);
        ns->sendVideo(junk.left(3), ts);                 // too short for its header
        ns->sendVideo(QByteArray("\x12garbage", 8), ts); // another codec
        ns->sendAudio(junk.left(40), ts);
    }
    ns->send(QStringLiteral("recieveNotice"), Value(0)); // a marker that the junk has passed
    QVERIFY(QTest::qWaitFor([&] { return pl->client.notices().contains(0u); }, 10000));
    // The marker proves arrival, not decoding. The counters below are final only when the queue of
    // pending frames is empty.
    QVERIFY(QTest::qWaitFor([&] { return pl->player->streamPlayer()->pendingFrames() == 0; }, 10000));
    QCOMPARE(pl->player->streamPlayer()->framesDecoded(), 0);
    // Without this check the zero counts would also pass if the junk had never reached the
    // decoder.
    QVERIFY(pl->player->streamPlayer()->videoErrors() > 0);
    QVERIFY(pl->player->videoArea());
    QCOMPARE(pl->player->videoArea()->framesShown(), 0);
    // filter() keeps the codes that contain "Connect.", so a lost or repeated connection would add
    // an entry. Bad video has to leave the connection as it is.
    QCOMPARE(codesOf(pl->statuses).filter(QStringLiteral("Connect.")), QStringList{QStringLiteral("NetConnection.Connect.Success")});
    for (const Value &v : pl->statuses)
        QVERIFY(v.isObject() && v.field(QStringLiteral("level")).toText() != QStringLiteral("error"));
    delete pl->player;
    delete c;
}

void TestMediaClasses::ffprobeReadsThePublishedStream()
{
    NEED_NMS();
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    QVERIFY2(!ffprobe.isEmpty(), "ffprobe (package ffmpeg) is needed");
    const QString name = uniqueName();
    auto pub = publish(nms(), name);
    QVERIFY(pumpUntil([&] { return codesOf(pub->streamStatus).contains(QStringLiteral("NetStream.Publish.Start")); }));
    QProcess probe;
    // ffprobe takes -rw_timeout in microseconds: 15000000 is 15 s. It gives up on a silent stream
    // well within the 30 s that the wait below allows.
    probe.start(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-rw_timeout"), QStringLiteral("15000000"),
                          QStringLiteral("-show_streams"), QStringLiteral("-of"), QStringLiteral("json"),
                          nms(QStringLiteral("/") + name)});
    // The clock has to run while ffprobe reads, or the publisher would send nothing for it to
    // analyse. Blocking in waitForFinished() would stop both the capture and this process's
    // network.
    QVERIFY(pumpUntil([&] { return probe.state() == QProcess::NotRunning; }, 30000));
    QCOMPARE(probe.exitCode(), 0);
    const QJsonArray streams = QJsonDocument::fromJson(probe.readAllStandardOutput()).object().value(QStringLiteral("streams")).toArray();
    QStringList seen;
    for (const auto &s : streams) {
        const QJsonObject o = s.toObject();
        const QString type = o.value(QStringLiteral("codec_type")).toString();
        if (type != QStringLiteral("video") && type != QStringLiteral("audio"))
            continue; // the data messages of the stream
        seen << o.value(QStringLiteral("codec_name")).toString();
        if (o.value(QStringLiteral("codec_type")).toString() == QStringLiteral("video")) {
            QVERIFY(o.value(QStringLiteral("profile")).toString().contains(QStringLiteral("Baseline")));
            // ffprobe gives the H.264 level times ten, so 21 is level 2.1.
            QCOMPARE(o.value(QStringLiteral("level")).toInt(), 21);
            QCOMPARE(o.value(QStringLiteral("width")).toInt(), 320);
            QCOMPARE(o.value(QStringLiteral("height")).toInt(), 240);
        } else if (o.value(QStringLiteral("codec_type")).toString() == QStringLiteral("audio")) {
            // ffprobe writes the sample rate as a JSON string, unlike width and height; toInt() on
            // it would give 0.
            QCOMPARE(o.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("16000"));
        }
    }
    // Sorted because the order in which ffprobe lists the streams is not part of the check. The
    // comparison then demands exactly one video and one audio stream.
    seen.sort();
    QCOMPARE(seen, QStringList({QStringLiteral("h264"), QStringLiteral("speex")}));
    delete pub->connector;
}

void TestMediaClasses::nginxPublishAndPlay()
{
    TESTSUPPORT_REQUIRE_SERVER("VEMORA_NGINX_RTMP_PORT");
    const quint16 port = testsupport::envPort("VEMORA_NGINX_RTMP_PORT");
    // Has no slash at the end, while the player's split keeps one. The publisher and the player
    // thus send different spellings, and the server has to take both for the same application.
    const QString app = QStringLiteral("rtmp://127.0.0.1:%1/live").arg(port);
    const QString name = uniqueName();
    auto pub = publish(app, name);
    QVERIFY(pub->player && pub->player->ns);
    QVERIFY(pumpUntil([&] { return codesOf(pub->streamStatus).contains(QStringLiteral("NetStream.Publish.Start")); }));
    // The player's address split gives "rtmp://127.0.0.1:port/live/", the same application.
    auto pl = play(app + QStringLiteral("/") + name);
    QCOMPARE(pl->player->red5uri, app + QStringLiteral("/"));
    QCOMPARE(pl->player->streamId, name);
    QVERIFY(pumpUntil([&] { return framesAdvance(pl->frames, 10); }));
    QVERIFY(pl->player->videoArea());
    // Deleting the connector ends the publishing while the player is still connected, so the
    // server can tell it that the stream has gone.
    delete pub->connector;
    QVERIFY(pumpUntil([&] { return codesOf(pl->statuses).contains(QStringLiteral("NetStream.Play.UnpublishNotify")); }));
    delete pl->player;
}

QTEST_MAIN(TestMediaClasses)
#include "tst_media_classes.moc"
