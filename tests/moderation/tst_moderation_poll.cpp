// The partner poll's share of moderation, against a chat script whose replies the test
// dictates: the service's ban ends the chat on the ban notice with the time left of its period
// and the ban kept in the local store; a member's ban rides on poll requests until one of them
// is answered.
#include "ChatTestScreen.h"
#include "ControllerFixture.h"
#include "HoldProxy.h"

#include "platform/core/LocalStore.h"
#include "platform/core/Services.h"
#include "platform/ui/RichTextView.h"
#include "views/banView.h"

#include <QLabel>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

using namespace components;
using chattest::ChatTestScreen;
using chattest::HoldProxy;
using chattest::formOf;

// Drives a real controller through one poll at a time and checks what it does with the reply.
// init() builds a fresh fixture, store folder, proxy and navigator, so request numbers start at 0
// in each run. A test then sets controller state, calls getStreams(), waits until the proxy holds
// the request, and answers it with release(). Two clocks are in play: network steps wait in real
// time through qWaitFor, while the controller's own delays pass only when fx->timers is advanced.
class tst_moderation_poll : public QObject
{
    Q_OBJECT
    std::unique_ptr<testsupport::ControllerFixture> fx;
    std::unique_ptr<QTemporaryDir> stores;
    std::unique_ptr<HoldProxy> proxy;
    std::unique_ptr<platform::ui::ViewNavigator> nav;
    mClass *ctrl() { return fx->controller(); }
    // Counts requests since init(), answered or not, so arrived(2) means a second request came in,
    // not that two are pending. The ten seconds are real time.
    bool arrived(int n) { return QTest::qWaitFor([&] { return proxy->arrived() >= n; }, 10000); }
    platform::LocalStore &banInfo() { return platform::Services::get<platform::LocalStores>()->store(QStringLiteral("baninfo")); }

private slots:
    void init()
    {
        fx = std::make_unique<testsupport::ControllerFixture>();
        stores = std::make_unique<QTemporaryDir>();
        platform::Services::provide<platform::LocalStores>(new platform::LocalStores(stores->path()));
        proxy = std::make_unique<HoldProxy>(quint16(1));
        nav = std::make_unique<platform::ui::ViewNavigator>();
        nav->push(platform::ui::ViewSpec::of<ChatTestScreen>(QStringLiteral("mobile_zorvaniHome")),
                  platform::ui::Record::of(ChatTestScreen::Data{}));
        // The push has to be carried out before top() is read, because the static_cast below does
        // not check that the chat screen is there.
        nav->processPending();
        auto *screen = static_cast<ChatTestScreen *>(nav->top());
        screen->messenger->init(screen);
        mClass *c = ctrl();
        c->app = screen;
        c->banView_object = banView::spec();
        c->resURL = proxy->url(QStringLiteral("/res/pellaro.php"));
        c->myChatId = QStringLiteral("7");
        c->backUserId = QStringLiteral("31");
        // Starts the controller as if in a running chat, so that the later checks on disconnected
        // show a change made by the ban.
        c->disconnected = false;
    }
    void cleanup()
    {
        // The view goes first, while the controller that points to its screen through app still
        // exists. The folder goes last, after the fixture that may still use the stores in it.
        nav.reset();
        proxy.reset();
        fx.reset();
        stores.reset();
    }

    void banEndsTheChat_data();
    void banEndsTheChat();
    void banRidesUntilAnswered();
};

void tst_moderation_poll::banEndsTheChat_data()
{
    QTest::addColumn<int>("getstop");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("kindText");
    QTest::addColumn<qint64>("length"); // the ban's end after now, -1 for the end 0
    QTest::addColumn<QString>("left");  // days, hours, minutes
    // These are qint64 because the column is, and because 30 * day is 2592000000 ms, more than a
    // 32-bit int holds.
    constexpr qint64 min = 60000, hour = 60 * min, day = 24 * hour;
    QTest::newRow("5 minutes") << 0 << QByteArray("banned_status=\"3\" banned_for=\"1\"") << "3" << 5 * min << "0 0 5";
    QTest::newRow("15 minutes") << 0 << QByteArray("banned_status=\"4\" banned_for=\"2\"") << "4" << 15 * min << "0 0 15";
    QTest::newRow("60 minutes") << 0 << QByteArray("banned_status=\"5\" banned_for=\"3\"") << "5" << hour << "0 1 0";
    QTest::newRow("3 hours") << 0 << QByteArray("banned_status=\"6\" banned_for=\"4\"") << "6" << 3 * hour << "0 3 0";
    // Kind 3 also appears with 5 minutes, 24 hours and 7 days: banned_for alone sets the length,
    // while banned_status selects the text and is what gets stored.
    QTest::newRow("12 hours") << 0 << QByteArray("banned_status=\"3\" banned_for=\"5\"") << "3" << 12 * hour << "0 12 0";
    QTest::newRow("24 hours") << 0 << QByteArray("banned_status=\"3\" banned_for=\"6\"") << "3" << day << "1 0 0";
    QTest::newRow("7 days") << 0 << QByteArray("banned_status=\"3\" banned_for=\"7\"") << "3" << 7 * day << "7 0 0";
    QTest::newRow("30 days") << 0 << QByteArray("banned_status=\"5\" banned_for=\"8\"") << "5" << 30 * day << "30 0 0";
    // A period code of 9 and a missing one end alike: the ban still takes effect, but with a
    // stored end of 0 and no time left.
    QTest::newRow("no period") << 0 << QByteArray("banned_status=\"6\" banned_for=\"9\"") << "6" << qint64(-1) << "0 0 0";
    QTest::newRow("period absent") << 0 << QByteArray("banned_status=\"6\"") << "6" << qint64(-1) << "0 0 0";
    // With getstop already 1, a direct getStreams() call still sends its request, and the ban in
    // the reply must still be obeyed.
    QTest::newRow("while the poll is stopped") << 1 << QByteArray("banned_status=\"3\" banned_for=\"1\"") << "3"
                                               << 5 * min << "0 0 5";
    QTest::newRow("with a private notice") << 0 << QByteArray("banned_status=\"4\" banned_for=\"1\" oppo_in_private=\"1\" "
                                                              "user_ask_private_id=\"-3\"")
                                           << "4" << 5 * min << "0 0 5";
    // Kinds 2 and 7 lie just outside the accepted 3 to 6. The empty kind text makes the test
    // return early, so the last two columns are never read here.
    QTest::newRow("kind 2 is no ban") << 0 << QByteArray("banned_status=\"2\" banned_for=\"1\"") << "" << qint64(0) << "";
    QTest::newRow("kind 7 is no ban") << 0 << QByteArray("banned_status=\"7\" banned_for=\"1\"") << "" << qint64(0) << "";
}

void tst_moderation_poll::banEndsTheChat()
{
    QFETCH(int, getstop);
    QFETCH(QByteArray, reply);
    QFETCH(QString, kindText);
    QFETCH(qint64, length);
    QFETCH(QString, left);
    mClass *c = ctrl();
    c->getstop = getstop;
    c->getStreams(QStringLiteral("update"));
    QVERIFY(arrived(1));
    // Read before the reply is released, since the ban's end is counted from the moment the reply
    // is handled. The later comparison is exact to the millisecond, so the fixture clock must not
    // be advanced in between.
    const qint64 now = fx->timers->now().toMSecsSinceEpoch();
    proxy->release(0, "<s status=\"update\" " + reply + "/>");
    // A cleared streamLoader shows that the reply was dealt with. Without this wait the rows that
    // expect no ban would pass before the controller had seen anything.
    QVERIFY(QTest::qWaitFor([c] { return !c->streamLoader; }, 10000));
    nav->processPending();
    if (kindText.isEmpty()) {
        QCOMPARE(nav->names(), QStringList{QStringLiteral("mobile_zorvaniHome")});
        QVERIFY(!c->disconnected);
        QVERIFY(!banInfo().contains(QStringLiteral("banTime")));
        return;
    }
    QCOMPARE(nav->names(), QStringList{QStringLiteral("banView")});
    QVERIFY(c->disconnected);
    QVERIFY(c->stopChat);
    QCOMPARE(c->getstop, 1);
    const textClass *t = c->Texts();
    const QStringList parts = left.split(QLatin1Char(' '));
    QCOMPARE(nav->top()->findChild<QLabel *>(QStringLiteral("banTimeLeft"))->text(),
             t->ban_time_left() + QStringLiteral(": ") + parts[0] + QLatin1Char(' ') + t->days_7_text() + QLatin1Char(' ')
                 + parts[1] + QLatin1Char(' ') + t->hours_24_ext() + QLatin1Char(' ') + parts[2] + QLatin1Char(' ')
                 + t->min_5_text());
    QCOMPARE(nav->top()->findChild<platform::ui::RichTextView *>(QStringLiteral("richText"))->toPlainText(),
             c->banTextOfKind(kindText.toInt()));
    // Kept on disk at once: a fresh reader of the folder finds it.
    platform::LocalStores reread(stores->path());
    // The stored value is an absolute end in milliseconds, not a duration: the 5 minute row
    // expects now + 300000.
    QCOMPARE(reread.store(QStringLiteral("baninfo")).value(QStringLiteral("banTime")).toLongLong(),
             length < 0 ? 0 : now + length);
    QCOMPARE(reread.store(QStringLiteral("baninfo")).value(QStringLiteral("bannedStatus")).toString(), kindText);
    // The chat stays ended: no poll follows.
    fx->timers->advance(60000);
    QVERIFY(!c->streamLoader);
    QCOMPARE(proxy->arrived(), 1);
}

// The member's ban travels on every request until one is answered: the request that a next
// dropped before its reply leaves it armed for the next request, whose answer disarms it.
void tst_moderation_poll::banRidesUntilAnswered()
{
    mClass *c = ctrl();
    c->banUserStatus = true;
    c->banUserId = QStringLiteral("31");
    c->getStreams(QStringLiteral("update"));
    QVERIFY(arrived(1));
    c->next(); // drops the update before its reply
    QVERIFY(c->banUserStatus);
    // next() does not send its request at once; it leaves after a delay on the fixture clock. Half
    // a second brings out request 1, the next_stream poll, which must carry the ban again because
    // request 0 got no answer.
    fx->timers->advance(500);
    QVERIFY(arrived(2));
    // Confirms that the first connection was really closed, so the answer to request 1 is the only
    // one that can disarm the ban.
    QVERIFY(QTest::qWaitFor([&] { return proxy->clientGone(0); }, 10000));
    proxy->release(1, "<s status=\"update\"/>");
    QVERIFY(QTest::qWaitFor([c] { return !c->banUserStatus; }, 10000));
    QCOMPARE(c->banUserId, QString());
    // Far enough for the regular poll after the answer, which is the first request sent with the
    // ban disarmed.
    fx->timers->advance(5500);
    QVERIFY(arrived(3));
    QCOMPARE(formOf(proxy->request(0)).queryItemValue("banUserId"), QStringLiteral("31"));
    QCOMPARE(formOf(proxy->request(1)).queryItemValue("banUserId"), QStringLiteral("31"));
    QCOMPARE(formOf(proxy->request(1)).queryItemValue("status"), QStringLiteral("next_stream"));
    // Checks that the field is absent, since queryItemValue() would give an empty string for an
    // empty field too.
    QVERIFY(!formOf(proxy->request(2)).hasQueryItem("banUserId"));
}

QTEST_MAIN(tst_moderation_poll)
#include "tst_moderation_poll.moc"
