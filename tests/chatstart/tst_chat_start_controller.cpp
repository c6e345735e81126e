// The controller's chat start, connections and shutdown against the real stand-in, media
// server (VEMORA_NMS_PORT) and broker (VEMORA_MQTT_PORT, VEMORA_MQTT_URL), on virtual timers.
#include "ChatTestScreen.h"
#include "ClockPump.h"
#include "ControllerFixture.h"
#include "HoldProxy.h"
#include "StandIn.h"
#include "TestMain.h"

#include "components/CirrusConnector.h"
#include "components/GroupClass.h"
#include "components/LPlayer2.h"
#include "components/Red5Connector.h"
#include "components/controls.h"
#include "platform/media/MediaDevices.h"
#include "platform/media/StreamPlayer.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/web/Client.h"
#include "views/chooseSexView.h"
#include "views/mobile_zorvaniHome.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>
#include <memory>
#include <unistd.h>

using namespace components;
using platform::Value;
using chattest::ChatTestScreen;
using chattest::HoldProxy;

namespace {

// The application object that quitting reaches.
class QuitCounter : public QObject
{
    Q_OBJECT
public:
    // A count and not a flag, so exitPanel can tell no quit, one quit and a repeated quit apart.
    int quits = 0;
public slots:
    void quit() { ++quits; }
};

// A player of the own stream, as a partner would watch it.
struct Watcher
{
    // The connections below use the player as their context object, so they end with it and cannot
    // reach a Watcher that is gone.
    com::qiv::red5::RtmpSPlayer player;
    QStringList codes;
    int frames = 0;
    // The stream player whose frames are already counted. A second Play.Start with the same player
    // must not connect again, or each frame would count twice; a new player after a restart gets
    // its own connection.
    QPointer<platform::media::StreamPlayer> watched;
    explicit Watcher(const QString &source)
    {
        QObject::connect(&player, &com::qiv::red5::RtmpSPlayer::netStatus, &player, [this](const Value &v) {
            codes << v.field(QStringLiteral("code")).toText();
            // codes.last() is the status just appended. The stream player is looked up only at
            // Play.Start because it may not exist before then.
            if (codes.last() == QLatin1String("NetStream.Play.Start") && player.streamPlayer()
                && watched != player.streamPlayer()) {
                watched = player.streamPlayer();
                QObject::connect(watched, &platform::media::StreamPlayer::frameDecoded, &player, [this] { ++frames; });
            }
        });
        // Set last, so that statuses raised while the source is opened already reach the handler.
        player.setSource(source);
    }
};

// The established TCP connections of this process to a loopback port.
int connectionsTo(quint16 port)
{
    // Works in two passes. The kernel's TCP tables list the sockets of the whole network
    // namespace, other processes included, so the first pass collects the inodes of matching
    // connections and the second counts this process's descriptors that point to one of them. Both
    // tables are read because a socket opened as IPv6 is listed in the second even when it talks
    // to an IPv4 address.
    QSet<QByteArray> inodes;
    for (const char *table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        QFile f{QString::fromLatin1(table)};
        if (!f.open(QIODevice::ReadOnly))
            continue;
        // The first line of the table holds the column titles.
        f.readLine();
        while (!f.atEnd()) {
            const QList<QByteArray> cols = f.readLine().simplified().split(' ');
            if (cols.size() < 10)
                continue;
            const QByteArray remote = cols.at(2);
            // Column 2 is the remote address as hex address:port, so port 1883 stands there as
            // 075B. Column 3 is the state, 01 for an established connection, and column 9 the
            // inode. Sockets that are still closing have another state and are not counted.
            const bool toPort = remote.mid(remote.indexOf(':') + 1).toUInt(nullptr, 16) == port;
            if (toPort && cols.at(3) == "01")
                inodes.insert(cols.at(9));
        }
    }
    int n = 0;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    // QDir::System is needed here: the links in this directory name sockets, not existing paths,
    // and QDir would leave such entries out without it.
    for (const QString &fd : fds.entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        char link[64] = {};
        const QByteArray path = QFile::encodeName(fds.filePath(fd));
        // readlink does not terminate its result and returns -1 on failure, for instance when the
        // descriptor was closed since the listing. The length is therefore passed on, with 0 for a
        // failure, which gives an empty target that matches nothing.
        const ssize_t len = ::readlink(path.constData(), link, sizeof link - 1);
        const QString target = QString::fromLatin1(link, len > 0 ? int(len) : 0);
        // A socket's link reads like socket:[48213]. Dropping the 8 leading characters and the
        // closing bracket leaves 48213, the form the table's inode column has.
        if (target.startsWith(QLatin1String("socket:[")) && inodes.contains(target.mid(8).chopped(1).toLatin1()))
            ++n;
    }
    return n;
}

// The screen below the chat.
class MenuScreen : public QWidget
{
public:
    // Takes the generic record and ignores it; the screen only has to be there so that leaving the
    // chat has something to return to.
    MenuScreen(platform::ui::ViewNavigator &, const platform::ui::Record &) {}
};

// The member record handed to the chat screen. startSequence finds these values again in the
// registration, for example birthday as myAge 1994 and countryId as myCountryId 223, so a change
// here has to be made there too. siteId 2 is also what must win over the start data's own site.
vipDetailPtr anna()
{
    auto d = vipDetailPtr::create();
    d->vip = QStringLiteral("101");
    d->usex = 1;
    d->lang = QStringLiteral("en");
    d->vip_nick = QStringLiteral("Anna");
    d->birthday = QStringLiteral("1994");
    d->countryId = QStringLiteral("223");
    d->stateId = QStringLiteral("7");
    d->siteId = QStringLiteral("2");
    d->sexual_orientation = 2;
    d->screenshot_num = 2;
    d->val = 1;
    return d;
}

} // namespace

class tst_chat_start_controller : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startSequence();
    void chatFromTheMenu();
    void startDataFailureRetries_data();
    void startDataFailureRetries();
    void missingMediaHostIsNotKept();
    void failedRegistrationRetries_data();
    void failedRegistrationRetries();
    void lostConnectionReconnects();
    void leavingCleansUp();
    void leavingDuringTheReconnectWait();
    void lateReplies_data();
    void lateReplies();
    void newRegistrationAbortsTheOneInFlight();
    void replacedConnectionNeverClosesTheNewChat();
    void secondChatInTheSameProcess();
    void cameraCases_data();
    void cameraCases();
    void microphoneStaysMuted();
    void groupPostsOnlyWhenJoined();
    void groupReconnectBacksOff();
    void statusLine_data();
    void statusLine();
    void partnerControls_data();
    void partnerControls();
    void inputPlaceholder();
    void exitPanel();

private:
    // A fresh controller and registry, the camera count, and the start data the stand-in hands
    // out (a stream id of this test's own; items may be replaced or left out).
    void setUp(int cameras = 2, const QJsonObject &startItems = {});
    // Not const: each call hands out a new stream id by counting m_streams up.
    QJsonObject startItems();
    void setStartData(const QJsonObject &items) { answerStart("items", items); }
    // The stand-in answers the start data with this ("items", "result" or "fault").
    void answerStart(const char *key, const QJsonValue &value);
    // Pushes the chat screen above a menu; its creation enters the chat.
    ChatTestScreen *enterChat();
    // Waits for a condition with the fixture's timers running, up to a limit of 30000. Tests that
    // have to get through long waits pass a larger step, and those that want to catch a timer
    // while it is pending pass a smaller one.
    bool pump(const std::function<bool()> &cond, int stepMs = 33)
    {
        return testsupport::pumpUntil(fx->timers, cond, 30000, stepMs);
    }
    // The chat is fully up: registered, in the group and publishing. These arrive one after
    // another and in no order a test should count on, so tests wait for all of them. cameraCases
    // leaves the publisher out, because its row without a camera publishes nothing.
    bool chatting() { return ctrl()->inChat && ctrl()->groupJoined && ctrl()->player && ctrl()->player->publisher(); }
    QByteArray get(const QString &path);
    QJsonObject lastRegistration();
    int transcriptCount(const QString &text);
    mClass *ctrl() { return fx->controller(); }
    QString nms() const { return QStringLiteral("127.0.0.1:%1/live").arg(testsupport::envPort("VEMORA_NMS_PORT")); }

    testsupport::StandIn m_standIn;
    // Declared before nav, so it is destroyed after it: the screens hold a plain pointer to the
    // controller that the fixture owns.
    std::unique_ptr<testsupport::ControllerFixture> fx;
    // Handed to the service registry in setUp and not deleted here. It belongs to the latest
    // setUp; tests that make their own fixture must not use it.
    platform::media::MediaDevices *devices = nullptr;
    std::unique_ptr<platform::ui::ViewNavigator> nav;
    QNetworkAccessManager m_nam;
    // Counts the stream ids given out, for the life of the test object and not per test, so that
    // no two calls in a run share one.
    int m_streams = 0;
};

void tst_chat_start_controller::initTestCase()
{
    QString error;
    QVERIFY2(m_standIn.start(&error), qPrintable(error));
}

void tst_chat_start_controller::init()
{
    // Qt Test calls this before each test function and each data row, so the requirement holds for
    // the tests that use no server as well.
    TESTSUPPORT_REQUIRE_SERVER("VEMORA_NMS_PORT");
    TESTSUPPORT_REQUIRE_SERVER("VEMORA_MQTT_PORT");
}

void tst_chat_start_controller::cleanup()
{
    // Runs after a failed check too, since those just return from the test. The screens go before
    // the controller they point to.
    nav.reset();
    fx.reset();
}

QJsonObject tst_chat_start_controller::startItems()
{
    // The group's name and passwords come from the sample data. The stream id joins the process id
    // and a counter, so the second call in process 4711 gives ct4711x2. Two calls in one test thus
    // describe two different streams, which secondChatInTheSameProcess needs. Callers replace or
    // remove single items by their number to make the variants they test.
    QFile f(QStringLiteral(VEMORA_SAMPLE_DATA));
    f.open(QIODevice::ReadOnly);
    const QJsonObject group = QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("group")).toObject();
    return QJsonObject{{"0", qEnvironmentVariable("VEMORA_MQTT_URL")},
                       {"1", group.value(QStringLiteral("name"))},
                       {"2", group.value(QStringLiteral("posting_password"))},
                       {"3", group.value(QStringLiteral("publish_password"))},
                       {"4", QStringLiteral("ct%1x%2").arg(QCoreApplication::applicationPid()).arg(++m_streams)},
                       {"6", nms()},
                       {"7", QJsonArray()},
                       {"9", 5}};
}

void tst_chat_start_controller::answerStart(const char *key, const QJsonValue &value)
{
    // Sends the method's name and one further key, for example a fault of DB_DOWN. The wait for
    // the reply makes sure the new answer is in place before the caller starts a chat. It uses
    // real time and not the fixture's timers, so a reconnect that is pending meanwhile does not
    // come closer. A failed check here returns from this helper only; the calling test goes on.
    QNetworkRequest r(QUrl(m_standIn.url(QStringLiteral("/test/override"))));
    r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const QJsonObject body{{"method", "morvessa.startMobile"}, {QLatin1String(key), value}};
    QNetworkReply *reply = m_nam.post(r, QJsonDocument(body).toJson());
    QVERIFY(QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000));
    reply->deleteLater();
}

void tst_chat_start_controller::setUp(int cameras, const QJsonObject &startItemsOrEmpty)
{
    // The old screens must go before the old controller is replaced in the next line.
    nav.reset();
    fx = std::make_unique<testsupport::ControllerFixture>(m_standIn.baseUrl());
    // Made after the fixture, since the device object uses the fixture's timers and goes into the
    // registry that belongs to the new controller. The camera count is set before any screen
    // exists, because the chat start chooses the camera by it.
    devices = new platform::media::MediaDevices(true, fx->timers);
    devices->setSyntheticCameraCount(cameras);
    platform::Services::provide<platform::media::MediaDevices>(devices);
    if (!startItemsOrEmpty.isEmpty())
        setStartData(startItemsOrEmpty);
    nav = std::make_unique<platform::ui::ViewNavigator>();
    nav->resize(480, 800);
    nav->show();
    // The menu stays alive while the chat covers it, so leaving can uncover it again. From here on
    // a depth of 1 means the menu alone and 2 means that the chat is open.
    nav->push(platform::ui::ViewSpec::of<MenuScreen>(QStringLiteral("chooseSexView"), platform::ui::WhenCovered::KeepAlive));
    nav->processPending();
}

ChatTestScreen *tst_chat_start_controller::enterChat()
{
    // Pushed under the real chat screen's name, so code that goes by view names sees what it would
    // see in the application. The screen's constructor calls mobile_ini, so the start data request
    // is already on its way when this returns, and a test that wants other start data, addresses
    // or a proxy has to set them before.
    nav->push(platform::ui::ViewSpec::of<ChatTestScreen>(QStringLiteral("mobile_zorvaniHome")),
              platform::ui::Record::of(mobile_zorvaniHomeData{anna(), ctrl()->Texts(), ctrl()}));
    nav->processPending();
    // The cast relies on the push just done: the top view is the screen created from the spec
    // above.
    return static_cast<ChatTestScreen *>(nav->top());
}

QByteArray tst_chat_start_controller::get(const QString &path)
{
    QNetworkReply *r = m_nam.get(QNetworkRequest(QUrl(m_standIn.url(path))));
    if (!QTest::qWaitFor([r] { return r->isFinished(); }, 10000))
        return {};
    // deleteLater only takes effect once control is back in the event loop, so the reply can still
    // be read in the next line.
    r->deleteLater();
    return r->readAll();
}

QJsonObject tst_chat_start_controller::lastRegistration()
{
    return QJsonDocument::fromJson(get(QStringLiteral("/test/lastcall/getServers"))).array().at(0).toObject();
}

int tst_chat_start_controller::transcriptCount(const QString &text)
{
    // Counts paragraphs equal to the whole text, not ones that contain it. Without a messenger or
    // pane the answer is 0. Tests ask for exactly 1 to catch both a missing notice and a repeated
    // one.
    platform::ui::RichTextView *pane = ctrl()->messenger() ? ctrl()->messenger()->transcript() : nullptr;
    int n = 0;
    for (int i = 0; pane && i < pane->paragraphCount(); ++i)
        n += pane->paragraphText(i) == text ? 1 : 0;
    return n;
}

// --- the start ---------------------------------------------------------------------------------

void tst_chat_start_controller::startSequence()
{
    // The stand-in's own start data.
    setUp(2);
    const textClass *t = ctrl()->Texts();
    ChatTestScreen *screen = enterChat();
    QCOMPARE(ctrl()->app.data(), static_cast<QWidget *>(screen));
    QCOMPARE(ctrl()->randVal >= 1 && ctrl()->randVal <= 6, true);
    // Starting: the status line, and nothing connected before the start data.
    QCOMPARE(controls::text(screen, "oppo_name_label"), t->esteblishConn());
    QVERIFY(!controls::find(screen, "oppo_name_label")->isHidden());
    // No event loop has run since the push, so no reply can have arrived: a connector here would
    // mean that the controller connected without waiting for the start data.
    QVERIFY(!ctrl()->nConnector);
    QVERIFY(pump([&] { return ctrl()->nConnector; }));
    QVERIFY(!ctrl()->MystreamId.isEmpty());
    QCOMPARE(ctrl()->red5uri, QStringLiteral("rtmp://") + nms());
    QCOMPARE(ctrl()->chat_group_name, QStringLiteral("vemora-chatmain"));
    QCOMPARE(ctrl()->rtmfp_url, qEnvironmentVariable("VEMORA_MQTT_URL"));
    QCOMPARE(ctrl()->siteId, 2); // the member record's, over the start data's
    QVERIFY(ctrl()->myChatId().isEmpty());

    // Registered: the first registration of the process says "Connect" and publishes.
    QVERIFY(pump([&] { return !ctrl()->myChatId().isEmpty(); }));
    QCOMPARE(controls::text(screen, "oppo_name_label"), t->Connect());
    QCOMPARE(ctrl()->mainId, ctrl()->myChatId());
    QVERIFY(ctrl()->myChatId().toInt() > 1);
    QCOMPARE(ctrl()->myAva(), m_standIn.url(QStringLiteral("/photos/101.png")));
    QCOMPARE(ctrl()->my_member_level(), 3);
    QVERIFY(ctrl()->inChat);
    QVERIFY(!ctrl()->disconnected);
    QCOMPARE(ctrl()->firstConn, 0u);
    QVERIFY(!ctrl()->XMLRequest);
    const QJsonObject reg = lastRegistration();
    // The values are strings because they travel as form variables. myId is empty, as this process
    // has no earlier chat id to give back, and the level goes out as 0 although the reply has
    // since set it to 3. Comparing whole objects also catches a variable too many.
    const QJsonObject expected{{"getServers", ctrl()->MystreamId}, {"Iam", "1"}, {"myId", ""}, {"myNick", "Anna"},
                               {"vipchat", "101"}, {"myAge", "1994"}, {"myCountryId", "223"}, {"myStateId", "7"},
                               {"my_member_level", "0"}, {"my_sex_orientation", "2"}, {"siteId", "2"},
                               {"applicationId", "12"}};
    QCOMPARE(reg, expected);
    QCOMPARE(reg.keys().size(), 12);

    QVERIFY(pump([&] { return chatting(); }));
    QVERIFY(controls::find(screen, "txt_input")->isEnabled());
    // The own preview shows the camera in myPlayer.
    QVERIFY(ctrl()->player->video && ctrl()->player->video->parentWidget() == screen->myPlayer);
    QVERIFY(pump([&] { return ctrl()->player->video->framesShown() > 0; }));
    QVERIFY(!screen->border->isHidden());
    QVERIFY(!controls::find(screen, "mic_btn")->isHidden());
    // Published under the stream id: a partner sees it.
    Watcher w(ctrl()->red5uri + QLatin1Char('/') + ctrl()->MystreamId);
    QVERIFY(pump([&] { return w.frames > 3; }));
    // Nothing polls yet: the line stays on "Connect".
    QCOMPARE(controls::text(screen, "oppo_name_label"), t->Connect());
}

void tst_chat_start_controller::chatFromTheMenu()
{
    setUp(2, startItems());
    // The real menu goes on top of the plain one from setUp, and the chat button then opens the
    // real chat screen instead of ChatTestScreen.
    nav->push(chooseSexView::spec(), platform::ui::Record::of(Value()));
    nav->processPending();
    auto *menu = qobject_cast<chooseSexView *>(nav->top());
    QVERIFY(menu);
    // No sign-in happens in this test, so the member number and record it would have left in the
    // controller are put there by hand before the button is used.
    ctrl()->vipchat = QStringLiteral("101");
    ctrl()->vipDetail = anna();
    QVERIFY(menu->chatButton->isEnabled());
    QTest::mouseClick(menu->chatButton, Qt::LeftButton);
    nav->processPending();
    auto *chat = qobject_cast<mobile_zorvaniHome *>(nav->top());
    QVERIFY(chat);
    QCOMPARE(ctrl()->app.data(), static_cast<QWidget *>(chat));
    QCOMPARE(chat->oppo_name_label->text(), ctrl()->Texts()->esteblishConn());
    QVERIFY(pump([&] { return chatting() && ctrl()->player->video->framesShown() > 3; }));
    QVERIFY(chat->txt_input->isEnabled());
    QCOMPARE(ctrl()->player->video->parentWidget(), chat->myPlayer);
    QVERIFY(chat->frontCamera_btn->isChecked());
    QVERIFY(!chat->mic_btn->isHidden());
    const QString shots = testsupport::screenshotDir();
    QDir().mkpath(shots);
    QVERIFY(nav->grab().save(shots + QStringLiteral("/mobile_zorvaniHome-chatting.png")));
    // The camera choice reaches the publisher.
    chat->backCamera_btn->click();
    QCOMPARE(ctrl()->player->cam, devices->camera(QStringLiteral("0")));

    // Reports a failed request to the controller, which it treats as a lost connection. The 12000
    // below is its wait until it connects again.
    ctrl()->XmlFault();
    QVERIFY(chat->myPlayerBorder->isHidden());
    QVERIFY(chat->mic_btn->isHidden());
    QVERIFY(!chat->txt_input->isEnabled());
    fx->timers->advance(12000);
    QVERIFY(pump([&] { return chatting(); }));

    // The navigation button leaves the chat.
    QTest::mouseClick(chat->backButton, Qt::LeftButton);
    QVERIFY(ctrl()->stopChat);
    // cancelChat closes the connections at once, but the screen itself goes 200 ms later.
    fx->timers->advance(200);
    nav->processPending();
    // The same object as before the chat, not a new menu of the same name.
    QCOMPARE(nav->top(), static_cast<QWidget *>(menu));
    QVERIFY(!ctrl()->player && !ctrl()->nConnector && !ctrl()->nCirrus);
}

void tst_chat_start_controller::startDataFailureRetries_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("transport failure") << "transport";
    // The last three rows get a reply over a working connection, so they show that the content is
    // judged and not just the transport. The last one answers with a record where the controller
    // expects the numbered items.
    QTest::newRow("fault reply") << "fault";
    QTest::newRow("no stream id") << "no stream";
    QTest::newRow("not a list") << "record";
}

void tst_chat_start_controller::startDataFailureRetries()
{
    QFETCH(QString, kind);
    setUp(2);
    const QString gateway = ctrl()->conn_url;
    if (kind == QLatin1String("transport")) {
        // Nothing is expected to listen on port 1, so the call fails at the connection and not
        // with a reply.
        ctrl()->conn_url = QStringLiteral("http://127.0.0.1:1/amfphp/gateway.php");
    } else if (kind == QLatin1String("fault")) {
        answerStart("fault", QStringLiteral("DB_DOWN"));
    } else if (kind == QLatin1String("no stream")) {
        QJsonObject items = startItems();
        items.remove(QStringLiteral("4"));
        setStartData(items);
    } else {
        answerStart("result", QJsonObject{{"a", 1}});
    }
    // The reason of the failure is written to debugArea only for this; the checks below read it
    // there.
    ctrl()->Debug = true;
    ChatTestScreen *screen = enterChat();
    const QString problem = ctrl()->Texts()->connProblem();
    QVERIFY(pump([&] { return transcriptCount(problem) == 1; }));
    QVERIFY(ctrl()->MystreamId.isEmpty());
    QVERIFY(!ctrl()->nConnector);
    QCOMPARE(controls::text(screen, "oppo_name_label"), ctrl()->Texts()->esteblishConn());
    QVERIFY(controls::text(screen, "debugArea").startsWith(QStringLiteral("onStartMobile FAULT event.data:")));
    if (kind == QLatin1String("transport"))
        QVERIFY(controls::text(screen, "debugArea").contains(QStringLiteral("NetConnection.Call.Failed")));
    QVERIFY(fx->timers->isPending(ctrl()->reconnectInterval));

    // The service is back: the retry 10000 ms later starts the chat.
    ctrl()->conn_url = gateway;
    setStartData(startItems());
    // Taken after the service is repaired, so the 10000 ms are measured on the virtual clock from
    // the moment a retry could first succeed.
    const qint64 failedAt = fx->timers->elapsed();
    QVERIFY(pump([&] { return ctrl()->nConnector; }, 50));
    QVERIFY(fx->timers->elapsed() - failedAt >= 10000);
    QVERIFY(pump([&] { return chatting(); }));
}

void tst_chat_start_controller::missingMediaHostIsNotKept()
{
    QJsonObject items = startItems();
    items.remove(QStringLiteral("6"));
    setUp(2, items);
    enterChat();
    QVERIFY(pump([&] { return transcriptCount(ctrl()->Texts()->connProblem()) == 1; }));
    QVERIFY(ctrl()->red5uri.isEmpty());
    // The next start data name the host: the reconnect uses it.
    setStartData(startItems());
    // Called directly instead of waiting for the pending retry; the start must work from either.
    ctrl()->start_mobile();
    QVERIFY(pump([&] { return chatting(); }));
    QCOMPARE(ctrl()->red5uri, QStringLiteral("rtmp://") + nms());
}

void tst_chat_start_controller::failedRegistrationRetries_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not XML") << QByteArray("addStatus=7");
    // This row does carry a chat id, but in a document that never ends. It must fail like the
    // rest: an id from a reply that was cut off does not count.
    QTest::newRow("unclosed XML") << QByteArray("<servers><server addStatus=\"7\">");
    QTest::newRow("no server element") << QByteArray("<servers error=\"busy\"/>");
    QTest::newRow("no chat id") << QByteArray("<servers><server userAva=\"\" my_member_level=\"3\"/></servers>");
}

void tst_chat_start_controller::failedRegistrationRetries()
{
    QFETCH(QByteArray, reply);
    setUp(2, startItems());
    HoldProxy proxy(m_standIn.port());
    const QString script = ctrl()->resURL;
    ctrl()->resURL = proxy.url(QStringLiteral("/res/pellaro.php"));
    ChatTestScreen *screen = enterChat();
    QVERIFY(pump([&] { return proxy.arrived() == 1; }));
    // The dictated body is used even when it is empty, as in the first row: the optional then
    // holds an empty array, and the client gets a 200 reply of length 0 instead of the service's
    // answer.
    proxy.release(0, reply);
    QVERIFY(pump([&] { return transcriptCount(ctrl()->Texts()->connProblem()) == 1; }));
    // No chat with an empty chat id: the connection notice and the reconnect.
    QVERIFY(ctrl()->myChatId().isEmpty());
    QVERIFY(!ctrl()->inChat);
    QVERIFY(!ctrl()->player);
    QVERIFY(!ctrl()->nConnector);
    QCOMPARE(controls::text(screen, "oppo_name_label"), ctrl()->Texts()->connProblem());
    QVERIFY(fx->timers->isPending(ctrl()->reconnectInterval));
    // The address is read again at the retry, so putting the script's own back is enough for the
    // next attempt to register.
    ctrl()->resURL = script;
    QVERIFY(pump([&] { return chatting(); }, 100));
}

// --- losing the connection -------------------------------------------------------------------

void tst_chat_start_controller::lostConnectionReconnects()
{
    setUp(2, startItems());
    ChatTestScreen *screen = enterChat();
    QVERIFY(pump([&] { return chatting(); }));
    const quint16 broker = testsupport::envPort("VEMORA_MQTT_PORT");
    QVERIFY(pump([&] { return connectionsTo(broker) > 0; }));
    const QString firstId = ctrl()->myChatId();
    // Gives the pane something to lose. The single paragraph checked below shows that the notice
    // replaces what was there and is not added to it.
    screen->messenger->botsay(QStringLiteral("an earlier line"));

    // The users-list request failed: everything of the chat closes.
    ctrl()->XmlFault();
    const textClass *t = ctrl()->Texts();
    QVERIFY(ctrl()->disconnected);
    QVERIFY(!ctrl()->inChat);
    QVERIFY(!ctrl()->player && !ctrl()->nConnector && !ctrl()->nCirrus && !ctrl()->mainGroup);
    QVERIFY(!screen->input->isEnabled());
    QVERIFY(screen->border->isHidden());
    QVERIFY(controls::find(screen, "camera_btn")->isHidden());
    QVERIFY(controls::find(screen, "mic_btn")->isHidden());
    QVERIFY(!controls::find(screen, "next_btn")->isEnabled());
    QCOMPARE(controls::text(screen, "oppo_name_label"), t->connProblem());
    // The pane holds the one notice.
    QCOMPARE(screen->messenger->transcript()->paragraphCount(), 1);
    QCOMPARE(transcriptCount(t->connProblem()), 1);
    QVERIFY(screen->myPlayer->findChildren<QWidget *>().isEmpty());
    // The controller's pointers are cleared at once, but the sockets close through the event loop,
    // so the process's own descriptors are watched until they are gone.
    QVERIFY(pump([&] { return connectionsTo(broker) == 0; }));

    // 12000 ms later the chat connects again and registers with the previous chat id.
    fx->timers->advance(11999);
    // The two steps pin the wait to the millisecond: nothing at 11999, a connector at 12000. It is
    // there as soon as the timer fires, so this reconnect does not first wait for new start data,
    // unlike the retry after a failed start.
    QVERIFY(!ctrl()->nConnector);
    fx->timers->advance(1);
    QVERIFY(ctrl()->nConnector);
    QVERIFY(pump([&] { return chatting(); }));
    QCOMPARE(lastRegistration().value(QStringLiteral("myId")).toString(), firstId);
    QVERIFY(ctrl()->myChatId() != firstId);
    QVERIFY(!ctrl()->disconnected);
    QVERIFY(screen->input->isEnabled());
}

void tst_chat_start_controller::leavingCleansUp()
{
    setUp(2, startItems());
    enterChat();
    QVERIFY(pump([&] { return chatting(); }));
    const quint16 broker = testsupport::envPort("VEMORA_MQTT_PORT");
    // A partner in the group and one watching the stream.
    CirrusConnector peerConnection;
    GroupClass peer;
    QStringList peerCodes;
    connect(&peerConnection, &CirrusConnector::netStatus, this, [&](const Value &code) {
        // The peer can join only over an established connection, and it uses the name and
        // passwords the controller took from its start data, so both are in the same group.
        if (code.toText() == QLatin1String("NetConnection.Connect.Success"))
            peer.join(&peerConnection, ctrl()->chat_group_name, ctrl()->publish_pass, ctrl()->posting_pass);
    });
    connect(&peer, &GroupClass::netStatus, this, [&](const Value &v) { peerCodes << v.field("code").toText(); });
    peerConnection.connect(ctrl()->rtmfp_url);
    QVERIFY(pump([&] { return peerCodes.contains(QStringLiteral("NetGroup.Connect.Success")); }));
    // The controller's and the peer's connections together. The controller holds two of them, so
    // leaving must lower the count by exactly 2: less would be a leak, more would mean that the
    // peer was cut off as well.
    const int withClient = connectionsTo(broker);
    Watcher w(ctrl()->red5uri + QLatin1Char('/') + ctrl()->MystreamId);
    QVERIFY(pump([&] { return w.frames > 0; }));

    ctrl()->cancelChat();
    // Like a second press on the button before the screen is gone. getstop staying at 1 shows that
    // the second call did not start another leave.
    ctrl()->cancelChat();
    QVERIFY(ctrl()->stopChat);
    QCOMPARE(ctrl()->getstop, 1);
    QVERIFY(!ctrl()->inChat);
    QVERIFY(!fx->timers->isPending(ctrl()->reconnectInterval));
    // The media server no longer has the stream; the group has the partner alone.
    QVERIFY(pump([&] { return w.codes.contains(QStringLiteral("NetStream.Play.UnpublishNotify")); }));
    QVERIFY(pump([&] { return connectionsTo(broker) == withClient - 2; }));
    // Everything is closed, yet the chat screen is still shown; it goes with the 200 ms below,
    // which also resets stopChat and getstop for the next chat.
    QVERIFY(nav->depth() == 2);
    fx->timers->advance(200);
    nav->processPending();
    QCOMPARE(nav->names(), QStringList{QStringLiteral("chooseSexView")});
    QVERIFY(!ctrl()->stopChat);
    QCOMPARE(ctrl()->getstop, 0);
    // app clears itself when the screen is destroyed, which happens some time after it has left
    // the navigator.
    QVERIFY(pump([&] { return !ctrl()->app; }));
    // A third press after the return does nothing to the menu.
    ctrl()->cancelChat();
    fx->timers->advance(200);
    nav->processPending();
    QCOMPARE(nav->depth(), 1);
}

void tst_chat_start_controller::leavingDuringTheReconnectWait()
{
    setUp(2, startItems());
    enterChat();
    QVERIFY(pump([&] { return chatting(); }));
    ctrl()->XmlFault();
    QVERIFY(fx->timers->isPending(ctrl()->reconnectInterval));
    // Halfway through the 12000 ms wait. The later step of 12000 goes past the moment the
    // reconnect would have fired, so a timer that survived the leaving would show up as a
    // connector.
    fx->timers->advance(6000);
    ctrl()->cancelChat();
    QVERIFY(!fx->timers->isPending(ctrl()->reconnectInterval));
    fx->timers->advance(12000);
    nav->processPending();
    QVERIFY(!ctrl()->nConnector);
    QCOMPARE(nav->depth(), 1);
}

void tst_chat_start_controller::lateReplies_data()
{
    QTest::addColumn<QString>("held");   // the request held back: "start data" or "registration"
    QTest::addColumn<bool>("leave");     // leave the chat, or lose the connection
    QTest::newRow("start data after leaving") << "start data" << true;
    QTest::newRow("registration after leaving") << "registration" << true;
    QTest::newRow("registration after the connection was lost") << "registration" << false;
}

void tst_chat_start_controller::lateReplies()
{
    QFETCH(QString, held);
    QFETCH(bool, leave);
    setUp(2, startItems());
    HoldProxy proxy(m_standIn.port());
    const bool startData = held == QLatin1String("start data");
    if (startData)
        ctrl()->conn_url = proxy.url(QStringLiteral("/amfphp/gateway.php"));
    else
        ctrl()->resURL = proxy.url(QStringLiteral("/res/pellaro.php"));
    enterChat();
    QVERIFY(pump([&] { return proxy.arrived() == 1; }));
    if (leave)
        ctrl()->cancelChat();
    else
        ctrl()->connClose();
    // The client gave the request up; its reply comes all the same.
    QVERIFY(pump([&] { return proxy.clientGone(0); }));
    proxy.release(0);
    if (leave) {
        fx->timers->advance(200);
        nav->processPending();
        QCOMPARE(nav->depth(), 1);
    }
    // None of the things a reply would set off may exist: a media connection from the start data,
    // or a publisher, group connection and chat id from the registration. The id is still empty
    // because no registration was ever completed in this test.
    QVERIFY(!ctrl()->nConnector);
    QVERIFY(!ctrl()->player);
    QVERIFY(!ctrl()->nCirrus);
    QVERIFY(ctrl()->myChatId().isEmpty());
    QVERIFY(!ctrl()->inChat);
    if (startData)
        QVERIFY(ctrl()->MystreamId.isEmpty());
}

void tst_chat_start_controller::newRegistrationAbortsTheOneInFlight()
{
    setUp(2, startItems());
    HoldProxy proxy(m_standIn.port());
    ctrl()->resURL = proxy.url(QStringLiteral("/res/pellaro.php"));
    enterChat();
    QVERIFY(pump([&] { return proxy.arrived() == 1; }));
    ctrl()->getServers();
    QVERIFY(pump([&] { return proxy.arrived() == 2 && proxy.clientGone(0); }));
    // Released in reverse order, so the abandoned registration gets to the chat script after the
    // valid one.
    proxy.release(1);
    proxy.release(0);
    QVERIFY(pump([&] { return chatting(); }));
    // Both reached the chat script, the first one last.
    const QJsonArray users = QJsonDocument::fromJson(get(QStringLiteral("/test/chat/users"))).array();
    // The list can hold users of other tests, so it is filtered by this chat's stream id. The ids
    // come as numbers and are turned into text to compare with myChatId.
    QStringList mine;
    for (const auto &u : users)
        if (u.toObject().value(QStringLiteral("stream_id")).toString() == ctrl()->MystreamId)
            mine << QString::number(u.toObject().value(QStringLiteral("chat_id")).toInteger());
    // The reply to the first came after the second's, too late: the chat keeps the second's id.
    QCOMPARE(mine.size(), 2);
    QCOMPARE(ctrl()->myChatId(), mine.first());
}

void tst_chat_start_controller::replacedConnectionNeverClosesTheNewChat()
{
    setUp(2, startItems());
    ChatTestScreen *screen = enterChat();
    QVERIFY(pump([&] { return chatting(); }));
    const QString firstId = ctrl()->myChatId();
    // Guarded, because the connector may delete the connection when it is replaced; the wait below
    // accepts a deleted one as well as a closed one.
    QPointer<platform::rtmp::NetConnection> old = ctrl()->nConnector->nc;
    ctrl()->NCconnect();
    QVERIFY(pump([&] { return ctrl()->myChatId() != firstId && chatting(); }));
    QVERIFY(pump([&] { return !old || !old->connected(); }));
    // The old connection's closing looks just like a lost one. Had the controller taken it for its
    // own, it would have left one of these three traces: the flag, a pending reconnect or the
    // notice.
    QVERIFY(!ctrl()->disconnected);
    QVERIFY(!fx->timers->isPending(ctrl()->reconnectInterval));
    QCOMPARE(transcriptCount(ctrl()->Texts()->connProblem()), 0);
    // The later registration asks for a partner through next.
    QCOMPARE(controls::text(screen, "oppo_name_label"), ctrl()->Texts()->search_txt());
}

void tst_chat_start_controller::secondChatInTheSameProcess()
{
    setUp(2, startItems());
    enterChat();
    QVERIFY(pump([&] { return chatting(); }));
    const QString firstId = ctrl()->myChatId();
    const QString stream = ctrl()->MystreamId;
    const QString media = ctrl()->red5uri;
    ctrl()->cancelChat();
    fx->timers->advance(200);
    nav->processPending();
    QVERIFY(ctrl()->disconnected); // until the next registration

    // The next start data name another stream and server: the first ones stay.
    QJsonObject items = startItems();
    // An address where no media server answers, so the chat coming up below already shows that the
    // first address was kept. startItems has put a new stream id into these items too, and that
    // one must be ignored as well.
    items.insert(QStringLiteral("6"), QStringLiteral("127.0.0.1:1/other"));
    setStartData(items);
    ChatTestScreen *screen = enterChat();
    QVERIFY(pump([&] { return chatting(); }));
    QCOMPARE(lastRegistration().value(QStringLiteral("myId")).toString(), firstId);
    QCOMPARE(lastRegistration().value(QStringLiteral("getServers")).toString(), stream);
    QCOMPARE(ctrl()->MystreamId, stream);
    QCOMPARE(ctrl()->red5uri, media);
    QVERIFY(ctrl()->myChatId() != firstId);
    QCOMPARE(controls::text(screen, "oppo_name_label"), ctrl()->Texts()->search_txt());
    // The stream was unpublished when the first chat was left; frames under the same name show
    // that it is published again.
    Watcher w(media + QLatin1Char('/') + stream);
    QVERIFY(pump([&] { return w.frames > 0; }));
}

// --- camera and microphone -------------------------------------------------------------------

void tst_chat_start_controller::cameraCases_data()
{
    QTest::addColumn<int>("cameras");
    QTest::addColumn<bool>("frontSelected");
    QTest::addColumn<bool>("frontEnabled");
    QTest::addColumn<bool>("backSelected");
    QTest::addColumn<bool>("backEnabled");
    QTest::addColumn<bool>("warning");
    QTest::addColumn<QString>("published"); // the camera published, "" for nothing
    // Camera "1" belongs to the front button and "0" to the back one. With two cameras the front
    // one is chosen. With a single camera it is number 0, so back is selected and the front button
    // is disabled.
    QTest::newRow("two cameras") << 2 << true << true << false << true << false << "1";
    QTest::newRow("one camera") << 1 << false << false << true << true << true << "0";
    QTest::newRow("no camera") << 0 << false << false << false << false << true << "";
}

void tst_chat_start_controller::cameraCases()
{
    QFETCH(int, cameras);
    QFETCH(bool, frontSelected);
    QFETCH(bool, frontEnabled);
    QFETCH(bool, backSelected);
    QFETCH(bool, backEnabled);
    QFETCH(bool, warning);
    QFETCH(QString, published);
    setUp(cameras, startItems());
    ChatTestScreen *screen = enterChat();
    QVERIFY(pump([&] { return ctrl()->inChat && ctrl()->groupJoined; }));
    QCOMPARE(screen->front->isChecked(), frontSelected);
    QCOMPARE(screen->front->isEnabled(), frontEnabled);
    QCOMPARE(screen->back->isChecked(), backSelected);
    QCOMPARE(screen->back->isEnabled(), backEnabled);
    QCOMPARE(!controls::find(screen, "cameraWarning_lbl")->isHidden(), warning);
    QCOMPARE(!controls::find(screen, "mic_btn")->isHidden(), !published.isEmpty());
    QCOMPARE(ctrl()->isCamera, published.isEmpty() ? 0u : 1u);
    QVERIFY(ctrl()->player);
    if (published.isEmpty()) {
        // Still waiting for its first publish: the publisher object exists, but without a camera
        // nothing has gone out.
        QVERIFY(ctrl()->player->firstPublish());
        QVERIFY(!ctrl()->player->cam);
        // The preview stays as it is.
        ctrl()->myCameraVisible();
        QVERIFY(!screen->border->isHidden());
        return;
    }
    QCOMPARE(ctrl()->player->cam, devices->camera(published));
    Watcher w(ctrl()->red5uri + QLatin1Char('/') + ctrl()->MystreamId);
    QVERIFY(pump([&] { return w.frames > 0; }));
    // The preview frame and the camera button hide and show the preview.
    QTest::mouseClick(screen->border, Qt::LeftButton);
    QVERIFY(screen->border->isHidden());
    QVERIFY(!controls::find(screen, "camera_btn")->isHidden());
    QTest::mouseClick(controls::find(screen, "camera_btn"), Qt::LeftButton);
    QVERIFY(!screen->border->isHidden());
    QVERIFY(controls::find(screen, "camera_btn")->isHidden());
}

void tst_chat_start_controller::microphoneStaysMuted()
{
    setUp(2, startItems());
    ChatTestScreen *screen = enterChat();
    QVERIFY(pump([&] { return chatting(); }));
    QWidget *mic = controls::find(screen, "mic_btn");
    // The button's state is read from the picture it carries: mic1 for an open microphone and mic2
    // for a muted one. The gain is checked beside it, so that the picture and the sound cannot
    // drift apart.
    QCOMPARE(mic->property("picture").toString(), ctrl()->mic1());
    QCOMPARE(ctrl()->player->mic->gain(), 20.0);
    QTest::mouseClick(mic, Qt::LeftButton);
    QVERIFY(!ctrl()->isMicrophone);
    QCOMPARE(mic->property("picture").toString(), ctrl()->mic2());
    QCOMPARE(ctrl()->player->mic->gain(), 0.0);
    // A camera switch attaches again: still muted.
    screen->back->click();
    QCOMPARE(ctrl()->player->cam, devices->camera(QStringLiteral("0")));
    QCOMPARE(ctrl()->player->mic->gain(), 0.0);
    // A reconnect makes a new publisher: still muted, and one click still toggles once.
    ctrl()->XmlFault();
    fx->timers->advance(12000);
    QVERIFY(pump([&] { return chatting(); }));
    QCOMPARE(ctrl()->player->mic->gain(), 0.0);
    QCOMPARE(mic->property("picture").toString(), ctrl()->mic2());
    // If the reconnect had connected the button a second time, this click would toggle twice and
    // leave the microphone muted.
    QTest::mouseClick(mic, Qt::LeftButton);
    QVERIFY(ctrl()->isMicrophone);
    QCOMPARE(ctrl()->player->mic->gain(), 20.0);
    QTest::mouseClick(mic, Qt::LeftButton);
    QVERIFY(!ctrl()->isMicrophone);
    // The next chat's button shows the state it starts with.
    ctrl()->cancelChat();
    fx->timers->advance(200);
    nav->processPending();
    setStartData(startItems());
    // A new screen with a new button, but the same controller, which carries the muted state over
    // from the chat before.
    screen = enterChat();
    QVERIFY(pump([&] { return chatting(); }));
    QCOMPARE(controls::find(screen, "mic_btn")->property("picture").toString(), ctrl()->mic2());
    QCOMPARE(ctrl()->player->mic->gain(), 0.0);
}

// --- the peer group ----------------------------------------------------------------------------

void tst_chat_start_controller::groupPostsOnlyWhenJoined()
{
    setUp(2, startItems());
    enterChat();
    CirrusConnector peerConnection;
    GroupClass peer;
    QList<Value> received;
    bool peerJoined = false;
    connect(&peerConnection, &CirrusConnector::netStatus, this, [&](const Value &code) {
        if (code.toText() == QLatin1String("NetConnection.Connect.Success"))
            peer.join(&peerConnection, ctrl()->chat_group_name, ctrl()->publish_pass, ctrl()->posting_pass);
    });
    connect(&peer, &GroupClass::netStatus, this, [&](const Value &v) {
        if (v.field("code").toText() == QLatin1String("NetGroup.Connect.Success"))
            peerJoined = true;
        if (v.field("code").toText() == QLatin1String("NetGroup.Posting.Notify"))
            received << v.field("message");
    });
    // The address, group name and passwords come with the start data, so the peer has to wait for
    // them before it can connect.
    QVERIFY(pump([&] { return !ctrl()->rtmfp_url.isEmpty(); }));
    peerConnection.connect(ctrl()->rtmfp_url);
    QVERIFY(pump([&] { return peerJoined && !ctrl()->myChatId().isEmpty(); }));
    // Registered, the group not joined yet: nothing goes out.
    QVERIFY(!ctrl()->groupJoined);
    // Must be dropped and not kept for later. The peer is already in the group, so it would
    // receive this line before "after" if it were sent now or once the group is joined.
    ctrl()->sendStreamMsg(Value::record({{"text", Value("before")}}));
    QVERIFY(pump([&] { return ctrl()->groupJoined; }));
    ctrl()->sendStreamMsg(Value::record({{"text", Value("after")}}));
    QVERIFY(pump([&] { return !received.isEmpty(); }));
    QCOMPARE(received.first().field("text").toText(), QStringLiteral("after"));
}

void tst_chat_start_controller::groupReconnectBacksOff()
{
    // A group service that takes every connection and drops it at once.
    QTcpServer dropping;
    // Port 0 lets the system pick a free port, which then goes into the start data as the group
    // service's address.
    dropping.listen(QHostAddress::LocalHost, 0);
    QList<qint64> attempts;
    connect(&dropping, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket *s = dropping.nextPendingConnection()) {
            // Times are taken from the virtual clock, so the 91 seconds of waiting pass in far
            // less real time.
            attempts << fx->timers->elapsed();
            s->abort();
            s->deleteLater();
        }
    });
    QJsonObject items = startItems();
    items.insert(QStringLiteral("0"), QStringLiteral("mqtt://127.0.0.1:%1/key").arg(dropping.serverPort()));
    setUp(2, items);
    ChatTestScreen *screen = enterChat();
    QVERIFY(pump([&] { return attempts.size() == 8; }, 50));
    QList<qint64> waits;
    // An attempt is noticed up to a step or so late, so the gaps are rounded to whole seconds:
    // 2050 ms becomes 2000. Eight attempts give seven gaps. The wait doubles from 1 s to 16 s and
    // is then held at 30 s, where doubling would give 32.
    for (int i = 1; i < attempts.size(); ++i)
        waits << qRound((attempts[i] - attempts[i - 1]) / 1000.0) * 1000;
    QCOMPARE(waits, (QList<qint64>{1000, 2000, 4000, 8000, 16000, 30000, 30000}));
    QVERIFY(!screen->input->isEnabled());
    // The media-server connection stays meanwhile; losing it ends the waiting.
    QVERIFY(ctrl()->nConnector && ctrl()->inChat);
    // The timer is pending only between attempts. The small step makes sure that the loss below
    // comes during such a wait and has something to cancel.
    QVERIFY(pump([&] { return fx->timers->isPending(ctrl()->cirrusReconnect); }, 20));
    ctrl()->XmlFault();
    QVERIFY(!fx->timers->isPending(ctrl()->cirrusReconnect));
    // The next registration joins afresh: its first wait is 1 s again. Leaving ends it.
    attempts.clear();
    fx->timers->advance(12000);
    QVERIFY(pump([&] { return attempts.size() == 2; }, 50));
    QCOMPARE(qRound((attempts[1] - attempts[0]) / 1000.0) * 1000, 1000);
    QVERIFY(pump([&] { return fx->timers->isPending(ctrl()->cirrusReconnect); }, 20));
    ctrl()->cancelChat();
    QVERIFY(!fx->timers->isPending(ctrl()->cirrusReconnect));
    QVERIFY(!ctrl()->nCirrus);
}

// --- the screen's lines and controls -----------------------------------------------------------

void tst_chat_start_controller::statusLine_data()
{
    QTest::addColumn<unsigned>("state");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shows");
    // State 0 is the only one that puts the partner's name together with a text, and the only one
    // that leaves the line hidden.
    QTest::newRow("partner") << 0u << "Partner nick: Emil" << false;
    QTest::newRow("establishing") << 1u << "Establishing internet connection..." << true;
    QTest::newRow("connect") << 2u << "Connect" << true;
    QTest::newRow("searching") << 3u << "Searching..." << true;
    QTest::newRow("problem") << 4u << "Connection problem. Reconnect in 15 seconds." << true;
}

void tst_chat_start_controller::statusLine()
{
    QFETCH(unsigned, state);
    QFETCH(QString, text);
    QFETCH(bool, shows);
    fx = std::make_unique<testsupport::ControllerFixture>();
    platform::ui::ViewNavigator n;
    // An empty record has no controller, so nothing starts; the screen is just a set of controls
    // for status_label to write to.
    ChatTestScreen screen(n, {});
    ctrl()->app = &screen;
    ctrl()->oppoNickname = QStringLiteral("Emil");
    // Hidden first, so that a visible line afterwards is the work of status_label.
    controls::setVisible(&screen, "oppo_name_label", false);
    ctrl()->status_label(state);
    QCOMPARE(controls::text(&screen, "oppo_name_label"), text);
    QCOMPARE(!controls::find(&screen, "oppo_name_label")->isHidden(), shows);
}

void tst_chat_start_controller::partnerControls_data()
{
    QTest::addColumn<bool>("show");
    QTest::addColumn<int>("isfake");
    QTest::addColumn<unsigned>("isCamera");
    QTest::addColumn<bool>("buttonsEnabled");
    QTest::addColumn<bool>("infoShown");
    QTest::addColumn<bool>("micShown");
    QTest::addColumn<bool>("inputEnabled");
    QTest::addColumn<bool>("guestShown");
    QTest::newRow("hide_all") << false << 0 << 1u << false << false << false << false << false;
    QTest::newRow("show_all") << true << 0 << 1u << true << true << true << true << true;
    // A fake partner takes away only info_img and im_img. In the next row a missing camera takes
    // away only the microphone button.
    QTest::newRow("show_all, fake partner") << true << 1 << 1u << true << false << true << true << true;
    QTest::newRow("show_all, no camera") << true << 0 << 0u << true << true << false << true << true;
}

void tst_chat_start_controller::partnerControls()
{
    QFETCH(bool, show);
    QFETCH(int, isfake);
    QFETCH(unsigned, isCamera);
    QFETCH(bool, buttonsEnabled);
    QFETCH(bool, infoShown);
    QFETCH(bool, micShown);
    QFETCH(bool, inputEnabled);
    QFETCH(bool, guestShown);
    fx = std::make_unique<testsupport::ControllerFixture>();
    platform::ui::ViewNavigator n;
    ChatTestScreen screen(n, {});
    ctrl()->app = &screen;
    ctrl()->isfake = isfake;
    ctrl()->isCamera = isCamera;
    // From the opposite state, so that every control shows the change.
    for (const char *id : {"setting_img", "ban_btn", "users_list_btn", "next_btn", "private_btn"})
        controls::setEnabled(&screen, id, !buttonsEnabled);
    for (const char *id : {"info_img", "im_img", "mic_btn"})
        controls::setVisible(&screen, id, false);
    screen.input->setEnabled(false);
    // Both calls work on the screen set in app and use isfake and isCamera as they are now, so
    // those are set before.
    show ? ctrl()->show_all() : ctrl()->hide_all();
    for (const char *id : {"setting_img", "ban_btn", "users_list_btn", "next_btn", "private_btn"})
        QCOMPARE(controls::find(&screen, id)->isEnabled(), buttonsEnabled);
    for (const char *id : {"info_img", "im_img"})
        QCOMPARE(!controls::find(&screen, id)->isHidden(), infoShown);
    QCOMPARE(!controls::find(&screen, "mic_btn")->isHidden(), micShown);
    QCOMPARE(screen.input->isEnabled(), inputEnabled);
    QCOMPARE(!controls::find(&screen, "guestWarningLabel")->isHidden(), guestShown);
}

void tst_chat_start_controller::inputPlaceholder()
{
    setUp(2, startItems());
    ChatTestScreen *screen = enterChat();
    const QString placeholder = ctrl()->Texts()->click_to_send();
    // Sends the focus event straight to the entry, so the result does not depend on whether the
    // test's window is active.
    const auto focus = [screen](QEvent::Type type) {
        QFocusEvent e(type);
        QCoreApplication::sendEvent(screen->input, &e);
    };
    focus(QEvent::FocusOut);
    // The placeholder is put in as real text and not as the line edit's own placeholder, so it has
    // to be taken out again on focus, and a typed line must not be mistaken for it.
    QCOMPARE(screen->input->text(), placeholder);
    focus(QEvent::FocusIn);
    QCOMPARE(screen->input->text(), QString());
    // A typed line survives the keyboard closing and coming back.
    screen->input->setText(QStringLiteral("hello there"));
    focus(QEvent::FocusOut);
    QCOMPARE(screen->input->text(), QStringLiteral("hello there"));
    focus(QEvent::FocusIn);
    QCOMPARE(screen->input->text(), QStringLiteral("hello there"));
}

void tst_chat_start_controller::exitPanel()
{
    setUp(2, startItems());
    ChatTestScreen *screen = enterChat();
    QVERIFY(pump([&] { return chatting(); }));
    QuitCounter application;
    ctrl()->nativApp = &application;
    controls::setVisible(screen, "exit_warning", true);
    // With 0 the user stays: only the panel closes. With 1 the chat is shut down and the
    // application object is told to quit.
    ctrl()->extiChat(0);
    QVERIFY(controls::find(screen, "exit_warning")->isHidden());
    QCOMPARE(application.quits, 0);
    const quint16 broker = testsupport::envPort("VEMORA_MQTT_PORT");
    QVERIFY(connectionsTo(broker) > 0);
    ctrl()->extiChat(1);
    QCOMPARE(application.quits, 1);
    // The group and its rendezvous connection are closed before the process ends.
    QVERIFY(pump([&] { return connectionsTo(broker) == 0; }));
}

QTEST_MAIN(tst_chat_start_controller)
#include "tst_chat_start_controller.moc"
