// The controller's partner poll against a chat script whose replies the test dictates: what
// each reply does to the partner, the controls and the chat lines, and which request follows
// after which delay (virtual time).
#include "ChatTestScreen.h"
#include "ControllerFixture.h"
#include "HoldProxy.h"

#include "components/controls.h"
#include "platform/core/Services.h"
#include "platform/web/Client.h"
#include "platform/ui/RadioGroup.h"
#include "views/banView.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QUrlQuery>
#include <QtTest>
#include <memory>

using namespace components;
using chattest::ChatTestScreen;
using chattest::HoldProxy;
using chattest::formOf;

namespace {

// Builds a one-element reply describing Cleo, chat id 42. The status is spliced in as given, and
// extra is added as raw attributes before the closing slash, so partnerReply("update",
// "oppo_in_friends=\"2\"") is a full Cleo record with a friend flag. Without extra there is no
// oppo_in_friends attribute at all.
QByteArray partnerReply(const QByteArray &status, const QByteArray &extra = QByteArray())
{
    return "<stream status=\"" + status
        + "\" oppo_id=\"42\" Name=\"Cleo\" oppo_sex=\"1\" oppo_age=\"31\" oppo_country=\"US\" oppo_language=\"en\" "
          "vip_verified=\"1\" oppo_fake=\"205\" oppo_stream=\"cleo77\" oppo_server=\"media.test:1935/live\" "
          "oppo_member_level=\"3\" "
        + extra + "/>";
}

} // namespace

// Each test runs on two clocks. Requests travel over real sockets and need the event loop, while
// the controller's delays run on fx->timers and pass only when a test advances them. The usual
// cycle is to send, wait with arrived(), reply with answer(), check the state, then advance to the
// next request. arrived() takes a count starting at one, but answer() and proxy->form() take an
// index starting at zero, so arrived(1) goes with answer(0).
class tst_poll_replies : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs init() and cleanup() around every data row as well as every plain test, so no
    // partner, timer or held request carries over from one row to the next.
    void init();
    void cleanup();
    void replyTable_data();
    void replyTable();
    void staleReplyDoesNothing();
    void staleReadyAfterNext();
    void partnerReadyEnablesControls();
    void banCarriedOnce();
    void transportFailuresBackOff();
    void partnerStreamEvents_data();
    void partnerStreamEvents();

private:
    mClass *ctrl() { return fx->controller(); }
    // Waits (without moving the clock) for request n to arrive at the script.
    bool arrived(int n) { return QTest::qWaitFor([&] { return proxy->arrived() >= n; }, 10000); }
    // Answers request n and waits until the controller has handled it.
    bool answer(int n, const QByteArray &body)
    {
        proxy->release(n, body);
        // A null streamLoader is the sign that the reply was handled. It stays null afterwards
        // because the follow-up request waits on the virtual clock, which this wait does not move.
        // The result is false if nothing happens within 10 seconds of real time.
        return QTest::qWaitFor([&] { return !ctrl()->streamLoader; }, 10000);
    }
    // Holds Bea (chat id 31) as the partner, her stream playing.
    void holdBea();
    // The id must name a control that exists on the screen, since the found pointer is used
    // directly.
    bool buttonEnabled(const char *id) { return controls::find(screen.get(), QLatin1String(id))->isEnabled(); }
    QStringList botLines();

    std::unique_ptr<testsupport::ControllerFixture> fx;
    std::unique_ptr<HoldProxy> proxy;
    std::unique_ptr<platform::ui::ViewNavigator> nav; // where a ban puts its notice
    std::unique_ptr<ChatTestScreen> screen;
    // This and whom are owned by the screen through their Qt parent. They are valid from init()
    // until cleanup() resets the screen, and must not be deleted here.
    QCheckBox *friendsOnly = nullptr;
    platform::ui::RadioGroup *whom = nullptr;
};

void tst_poll_replies::init()
{
    fx = std::make_unique<testsupport::ControllerFixture>();
    proxy = std::make_unique<HoldProxy>(quint16(1));
    nav = std::make_unique<platform::ui::ViewNavigator>();
    screen = std::make_unique<ChatTestScreen>(*nav, ChatTestScreen::Data{});
    // nav becomes the Qt parent while the unique_ptr still owns the screen, so the screen has to
    // be destroyed before nav. Its destructor then detaches it from the parent.
    screen->setParent(nav.get());
    friendsOnly = new QCheckBox(screen.get());
    // The object names matter: controls on the screen are looked up by these strings, so renaming
    // one breaks the lookup without a compile error.
    friendsOnly->setObjectName(QStringLiteral("show_only_friends_video"));
    auto *label = new QLabel(screen.get());
    label->setObjectName(QStringLiteral("oppo_level_warning"));
    // A new child widget counts as hidden until it is shown. Showing it here means a later
    // isHidden() result comes from the controller hiding it.
    label->show();
    whom = new platform::ui::RadioGroup(screen.get());
    whom->setObjectName(QStringLiteral("connectMeTo"));
    for (const char *value : {"-1", "0", "1"})
        whom->addButton(new QRadioButton(screen.get()), QLatin1String(value));
    // replyTable() expects this selection back in the request as whomSelect=1.
    whom->setSelectedValue(QStringLiteral("1"));
    screen->messenger->init(screen.get());

    mClass *c = ctrl();
    c->app = screen.get();
    c->banView_object = banView::spec();
    // Sends every poll to the proxy, which holds it until the test releases a reply.
    c->resURL = proxy->url(QStringLiteral("/res/pellaro.php"));
    // These identity values come back as form fields in replyTable(): 7 as myId, 150 as myVipId
    // and 4 as randVal. Change them in both places.
    c->myChatId = QStringLiteral("7");
    c->Iam = QStringLiteral("0");
    c->myNickname = QStringLiteral("Ed");
    c->vipchat = QStringLiteral("150");
    c->randVal = 4;
    c->disconnected = false;
    c->hide_all();
}

void tst_poll_replies::cleanup()
{
    // The screen goes first because nav is its parent and would otherwise delete an object that
    // the unique_ptr still owns. The rest follows in reverse order of creation.
    screen.reset();
    nav.reset();
    proxy.reset();
    fx.reset();
}

// Writes the partner straight into the controller, without a request, so no timer is armed when
// the test begins. Id, nickname, stream, isfake and level all differ from those in partnerReply(),
// which lets a check tell a kept partner from one taken out of the reply.
void tst_poll_replies::holdBea()
{
    mClass *c = ctrl();
    c->backUserId = QStringLiteral("31");
    c->oppoNickname = QStringLiteral("Bea");
    c->oppoSex = QStringLiteral("1");
    c->oppoStream = QStringLiteral("bea11");
    c->oppo_server = QStringLiteral("media.test:1935/live");
    c->isfake = 120;
    c->oppo_member_level = 2;
    c->streamToPlay = QStringLiteral("rtmp://media.test:1935/live/bea11");
}

// Returns the transcript's paragraphs from top to bottom. A missing pane gives an empty list, the
// same as a transcript without lines.
QStringList tst_poll_replies::botLines()
{
    QStringList lines;
    platform::ui::RichTextView *pane = screen->messenger->transcript();
    for (int i = 0; pane && i < pane->paragraphCount(); ++i)
        lines << pane->paragraphText(i);
    return lines;
}

void tst_poll_replies::replyTable_data()
{
    QTest::addColumn<QString>("asked");
    QTest::addColumn<bool>("friendsBox");
    // With 1, the rows below expect no further request, whatever the reply says.
    QTest::addColumn<int>("getstop");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("partner");    // backUserId after the reply
    QTest::addColumn<QString>("nickname");
    QTest::addColumn<int>("inFriends");
    QTest::addColumn<QString>("played");     // streamToPlay after the reply
    QTest::addColumn<bool>("friendWarning");
    QTest::addColumn<bool>("controlsOn");    // next_btn right after the reply
    QTest::addColumn<QString>("line");       // a chat line the reply shows, or ""
    QTest::addColumn<QString>("nextStatus"); // the request that follows, "" none
    QTest::addColumn<QString>("nextPartner");
    // Virtual milliseconds from the handled reply to the next request. Not used when nextStatus is
    // empty.
    QTest::addColumn<int>("delay");

    // Doubles as the "unchanged" value: a row that expects it says the reply did not replace the
    // stream set by holdBea().
    const QString bea = QStringLiteral("rtmp://media.test:1935/live/bea11");
    const QString cleo = QStringLiteral("rtmp://media.test:1935/live/cleo77");
    const textClass t;
    // The controls are still off right after the reply. They come on 2000 ms later, as
    // partnerReadyEnablesControls() checks, and the first update follows at 4000 ms.
    QTest::newRow("new partner played") << "next_stream" << false << 0 << partnerReply("buildBackStream") << "42"
                                        << "Cleo" << 0 << cleo << false << false << "" << "update" << "42" << 4000;
    // The same reply with the friends-only box ticked: Cleo is still taken as partner, but her
    // stream is not, the warning shows, and the controls are on at once instead of after the ready
    // delay.
    QTest::newRow("friends-only video withheld")
        << "next_stream" << true << 0 << partnerReply("buildBackStream") << "42" << "Cleo" << 0 << bea << true << true
        << "" << "update" << "42" << 4000;
    QTest::newRow("friends-only video of a friend")
        << "next_stream" << true << 0 << partnerReply("buildBackStream", "oppo_in_friends=\"1\"") << "42" << "Cleo" << 1
        << cleo << false << false << "" << "update" << "42" << 4000;
    // Here .flv sits at index 6 of "r/clip.flv". The partner is taken but the stream address is
    // left alone, and the controls come on at once.
    QTest::newRow("recorded partner") << "next_stream" << false << 0
                                      << QByteArray("<s status=\"buildBackStream\" oppo_id=\"43\" Name=\"Rec\" "
                                                    "oppo_stream=\"r/clip.flv\" oppo_server=\"m:1/vod\"/>")
                                      << "43" << "Rec" << 0 << bea << false << true << "" << "update" << "43" << 4000;
    // The edge case of the row above: .flv at index 0 does not count as a recording, so the stream
    // is played like a live one.
    QTest::newRow("name beginning with .flv is played")
        << "next_stream" << false << 0
        << QByteArray("<s status=\"buildBackStream\" oppo_id=\"44\" Name=\"F\" oppo_stream=\".flvx\" oppo_server=\"m:1/live\"/>")
        << "44" << "F" << 0 << "rtmp://m:1/live/.flvx" << false << false << "" << "update" << "44" << 4000;
    // The reply carries Cleo's full record, yet only the friend flag is taken from it. Between
    // updates the wait is 5500 ms, against 4000 ms after a new partner.
    QTest::newRow("update keeps the partner") << "update" << false << 0 << partnerReply("update", "oppo_in_friends=\"2\"")
                                              << "31" << "Bea" << 2 << bea << false << false << "" << "update" << "31"
                                              << 5500;
    // Clears id and nickname but not the stream address, then searches after 500 ms with oppoId 0,
    // meaning no particular partner is carried over.
    QTest::newRow("not_available") << "update" << false << 0 << QByteArray("<s status=\"not_available\"/>") << ""
                                   << "" << 0 << bea << false << false << t.userNotAvailable() << "next_stream" << "0"
                                   << 500;
    // The partner fields are read before the line is written, so the line names Cleo from the
    // reply and not Bea, who was held until then.
    QTest::newRow("in_private") << "update" << false << 0 << partnerReply("in_private") << "42" << "Cleo" << 0 << bea
                                << false << false << QStringLiteral("Cleo ") + t.inPrivateChat() << "next_stream" << "0"
                                << 500;
    // Moves on like the two rows above, but after 1500 ms instead of 500.
    QTest::newRow("banned") << "next_stream" << false << 0 << QByteArray("<s status=\"banned\" oppo_id=\"45\" Name=\"Dee\"/>")
                            << "45" << "Dee" << 0 << bea << false << false << t.already_banned_txt() << "next_stream"
                            << "0" << 1500;
    QTest::newRow("getstop takes only the friends") << "next_stream" << false << 1
                                                    << partnerReply("buildBackStream", "oppo_in_friends=\"1\"") << "31"
                                                    << "Bea" << 1 << bea << false << false << "" << "" << "" << 0;
    // A ban is acted on even while getstop is set. The test sees it through the disconnected flag
    // and the banView entry, not through a chat line.
    QTest::newRow("ban while getstop, on the ban notice")
        << "update" << false << 1 << QByteArray("<s status=\"update\" banned_status=\"3\" banned_for=\"1\"/>") << "31"
        << "Bea" << 0 << bea << false << false << "" << "" << "" << 0;
    // A body of only whitespace counts as empty.
    QTest::newRow("empty body repeats update") << "update" << false << 0 << QByteArray(" \n") << "31" << "Bea" << 0
                                               << bea << false << false << "" << "update" << "31" << 5500;
    // The repeat carries 88, the id that was asked for, and not 31, the partner still held.
    QTest::newRow("not XML repeats the question") << "next_stream" << false << 0 << QByteArray("<html><b>oops")
                                                  << "31" << "Bea" << 0 << bea << false << false << "" << "next_stream"
                                                  << "88" << 5500;
    // partnerReply() always writes a status attribute, so the empty one is cut out again. Without
    // a status none of Cleo's fields are taken, unlike in the next row.
    QTest::newRow("no status repeats the question") << "private" << false << 0 << partnerReply("").replace("status=\"\" ", "")
                                                    << "31" << "Bea" << 0 << bea << false << false << "" << "private"
                                                    << "88" << 5500;
    // The id and nickname are taken before the status is judged, so the partner becomes 42 while
    // the repeated question still asks for 88.
    QTest::newRow("unknown status taken, then repeated")
        << "next_stream" << false << 0 << partnerReply("whatever") << "42" << "Cleo" << 0 << bea << false << false << ""
        << "next_stream" << "88" << 5500;
    QTest::newRow("disconnected closes the chat") << "update" << false << 0 << QByteArray("<s status=\"disconnected\"/>")
                                                  << "31" << "Bea" << 0 << bea << false << false << t.connProblem()
                                                  << "" << "" << 0;
}

void tst_poll_replies::replyTable()
{
    QFETCH(QString, asked);
    QFETCH(bool, friendsBox);
    QFETCH(int, getstop);
    QFETCH(QByteArray, reply);
    QFETCH(QString, partner);
    QFETCH(QString, nickname);
    QFETCH(int, inFriends);
    QFETCH(QString, played);
    QFETCH(bool, friendWarning);
    QFETCH(bool, controlsOn);
    QFETCH(QString, line);
    QFETCH(QString, nextStatus);
    QFETCH(QString, nextPartner);
    QFETCH(int, delay);

    mClass *c = ctrl();
    holdBea();
    friendsOnly->setChecked(friendsBox);
    c->getstop = getstop;
    // 88 is deliberately different from both Bea's 31 and Cleo's 42, so the oppoId in a request
    // shows where it came from. An update ignores it and sends the held partner.
    c->getStreams(asked, QString(), QStringLiteral("88"));
    QVERIFY(arrived(1));
    const QUrlQuery first = proxy->form(0);
    QCOMPARE(first.queryItemValue("status"), asked);
    QCOMPARE(first.queryItemValue("oppoId"), asked == QLatin1String("update") ? QStringLiteral("31") : QStringLiteral("88"));
    QCOMPARE(first.queryItemValue("whomSelect"), QStringLiteral("1"));
    QCOMPARE(first.queryItemValue("curUrl"), QStringLiteral("MOBILE user"));
    QCOMPARE(first.queryItemValue("connectTo"), QStringLiteral("2"));
    QCOMPARE(first.queryItemValue("myId"), QStringLiteral("7"));
    QCOMPARE(first.queryItemValue("myVipId"), QStringLiteral("150"));
    QCOMPARE(first.queryItemValue("randVal"), QStringLiteral("4"));
    QVERIFY(!first.hasQueryItem("banUserId"));

    QVERIFY(answer(0, reply));
    QCOMPARE(c->backUserId, partner);
    QCOMPARE(c->oppoNickname(), nickname);
    QCOMPARE(c->oppo_in_friends, inFriends);
    QCOMPARE(c->streamToPlay(), played);
    QCOMPARE(c->showUserFriendWarning(), friendWarning);
    QCOMPARE(buttonEnabled("next_btn"), controlsOn);
    // The expectation is read from the reply text itself, so a new row whose reply contains
    // banned_status must also expect the ban notice.
    const bool banned = reply.contains("banned_status");
    QCOMPARE(c->disconnected, reply.contains("\"disconnected\"") || banned);
    // The ban notice is only queued at first. names() is compared after the navigator has worked
    // through its queue.
    nav->processPending();
    QCOMPARE(nav->names(), banned ? QStringList{QStringLiteral("banView")} : QStringList());
    if (!line.isEmpty())
        QVERIFY2(botLines().contains(line), qPrintable(botLines().join('|')));
    else
        QVERIFY(botLines().isEmpty());

    if (nextStatus.isEmpty()) {
        // Well past the longest delay in the table, 5500 ms, so a follow-up that should not exist
        // would have been sent by now.
        fx->timers->advance(30000);
        QVERIFY(!c->streamLoader);
        return;
    }
    // Pins the delay to the millisecond: for 4000, nothing may be sent at 3999 and the request
    // must go out at 4000.
    fx->timers->advance(delay - 1);
    QVERIFY(!c->streamLoader);
    fx->timers->advance(1);
    QVERIFY(c->streamLoader);
    QVERIFY(arrived(2));
    const QUrlQuery second = proxy->form(1);
    QCOMPARE(second.queryItemValue("status"), nextStatus);
    QCOMPARE(second.queryItemValue("oppoId"), nextPartner);
}

// A reply to a request that a newer one replaced is not acted on; the newer one's still is.
void tst_poll_replies::staleReplyDoesNothing()
{
    mClass *c = ctrl();
    holdBea();
    c->getStreams(QStringLiteral("update"));
    c->getStreams(QStringLiteral("update"));
    QVERIFY(arrived(2));
    // streamLoader already belongs to the second request and cannot show when the first reply
    // lands. The network manager's finished signal can; without this wait the checks below would
    // pass before the stale reply had even arrived.
    QSignalSpy done(platform::Services::get<QNetworkAccessManager>(), &QNetworkAccessManager::finished);
    proxy->release(0, partnerReply("buildBackStream"));
    QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
    QCOMPARE(c->backUserId, QStringLiteral("31"));
    // The newer request must still be pending: a stale reply may not clear its loader.
    QVERIFY(c->streamLoader);
    QVERIFY(answer(1, "<s status=\"update\" oppo_in_friends=\"1\"/>"));
    QCOMPARE(c->oppo_in_friends, 1);
    QCOMPARE(c->backUserId, QStringLiteral("31"));
}

// next while a partner's oppoReady is armed: the old step enables nothing, and only next's own
// request is sent.
void tst_poll_replies::staleReadyAfterNext()
{
    mClass *c = ctrl();
    c->getStreams();
    QVERIFY(arrived(1));
    QVERIFY(answer(0, partnerReply("buildBackStream")));
    // Counted from the reply, the ready step is due at 2000 ms and the update at 4000. next()
    // comes at 1000, its own request goes out at 1500, and the last advance ends at 4500, beyond
    // both old steps.
    fx->timers->advance(1000);
    c->next();
    QVERIFY(!buttonEnabled("next_btn"));
    fx->timers->advance(499);
    QVERIFY(!c->streamLoader);
    fx->timers->advance(1);
    QVERIFY(c->streamLoader);
    fx->timers->advance(3000); // past the old oppoReady and the old "update"
    QVERIFY(!buttonEnabled("next_btn"));
    QVERIFY(arrived(2));
    // Exactly two: the first poll and the one from next(). A third would be the old update.
    QCOMPARE(proxy->arrived(), 2);
    QCOMPARE(proxy->form(1).queryItemValue("status"), QStringLiteral("next_stream"));
}

void tst_poll_replies::partnerReadyEnablesControls()
{
    mClass *c = ctrl();
    c->getStreams();
    QVERIFY(arrived(1));
    QVERIFY(answer(0, partnerReply("buildBackStream")));
    // One millisecond short of the 2000 ms ready delay.
    fx->timers->advance(1999);
    QVERIFY(!buttonEnabled("next_btn"));
    fx->timers->advance(1);
    for (const char *id : {"next_btn", "ban_btn", "users_list_btn", "setting_img", "private_btn"})
        QVERIFY2(buttonEnabled(id), id);
    QCOMPARE(c->oppo_member_level, 3);
    QCOMPARE(c->isfake, 205);
    QCOMPARE(c->oppo_vip_verified, 1);
    QCOMPARE(c->oppoAge, QStringLiteral("31"));
    QCOMPARE(controls::text(screen.get(), QStringLiteral("oppo_name_label")), c->Texts()->oppoName() + QStringLiteral(": Cleo"));
    // next drops the level and hides its warning and the guest notice.
    c->next();
    // The level was 3 from Cleo's reply, so zero shows that next() reset it.
    QCOMPARE(c->oppo_member_level, 0);
    QVERIFY(controls::find(screen.get(), QStringLiteral("oppo_level_warning"))->isHidden());
    QCOMPARE(controls::text(screen.get(), QStringLiteral("oppo_name_label")), c->Texts()->search_txt());
}

// Follows a pending ban over three requests: the first carries banUserId=31, while the regular
// update 5500 ms later and the request from next() must not. The flag is cleared by the answer and
// not by the sending.
void tst_poll_replies::banCarriedOnce()
{
    mClass *c = ctrl();
    holdBea();
    c->banUserStatus = true;
    c->banUserId = QStringLiteral("31");
    c->getStreams(QStringLiteral("update"));
    QVERIFY(arrived(1));
    QVERIFY(c->banUserStatus); // until the request is answered
    QVERIFY(answer(0, "<s status=\"update\"/>"));
    QVERIFY(!c->banUserStatus);
    fx->timers->advance(5500);
    QVERIFY(arrived(2));
    // The second request is still held unanswered here. next() does not wait for it and sends the
    // third after 500 ms.
    c->next();
    fx->timers->advance(500);
    QVERIFY(arrived(3));
    QCOMPARE(proxy->form(0).queryItemValue("banUserId"), QStringLiteral("31"));
    QVERIFY(!proxy->form(1).hasQueryItem("banUserId"));
    QVERIFY(!proxy->form(2).hasQueryItem("banUserId"));
}

// Nobody answers at the script's address: the same question again, each wait twice the one
// before up to 30 s; the partner is kept.
void tst_poll_replies::transportFailuresBackOff()
{
    mClass *c = ctrl();
    holdBea();
    // Listening briefly gets a free port from the system. Once it is closed again, connections to
    // it are refused, which gives a quick transport failure.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    c->resURL = QStringLiteral("http://127.0.0.1:%1/res/pellaro.php").arg(port);
    c->getStreams(QStringLiteral("update"));
    // Doubling from 1000 reaches 16000; the next step would be 32000 and is cut to 30000. The
    // second 30000 shows that the wait stays at the limit.
    for (int wait : {1000, 2000, 4000, 8000, 16000, 30000, 30000}) {
        // The refusal comes through the real event loop, so it has to be waited for before the
        // virtual clock moves; the retry is timed from the handled failure.
        QVERIFY(QTest::qWaitFor([c] { return !c->streamLoader; }, 10000));
        fx->timers->advance(wait - 1);
        QVERIFY2(!c->streamLoader, qPrintable(QString::number(wait)));
        fx->timers->advance(1);
        QVERIFY2(c->streamLoader, qPrintable(QString::number(wait)));
    }
    QCOMPARE(c->backUserId, QStringLiteral("31"));
    QCOMPARE(c->streamToPlay(), QStringLiteral("rtmp://media.test:1935/live/bea11"));
    // A reply resets the wait.
    c->resURL = proxy->url(QStringLiteral("/res/pellaro.php"));
    // The loop ends with a retry to the closed port under way. This request replaces it, and it is
    // the first one to reach the proxy.
    c->getStreams(QStringLiteral("update"));
    QVERIFY(arrived(1));
    QVERIFY(answer(0, "<s status=\"update\"/>"));
    QCOMPARE(c->pollRetryMs, 0);
}

void tst_poll_replies::partnerStreamEvents_data()
{
    QTest::addColumn<QString>("event"); // "unpublish", "status", "notice0", "notice1", "notice0 asked"
    QTest::addColumn<QString>("line");
    // True means the partner is given up: nextRequested fires once and a new request follows after
    // 500 ms.
    QTest::addColumn<bool>("dropped");
    const textClass t;
    QTest::newRow("partner stopped publishing") << "unpublish" << t.userNotAvailable() << true;
    QTest::newRow("other stream status") << "status" << "" << false;
    QTest::newRow("private notice") << "notice0" << QStringLiteral("Bea ") + t.inPrivateChat() << true;
    QTest::newRow("notice 1") << "notice1" << "" << false;
    // The same notice as "private notice", but i_asked_private is 1, so it neither writes a line
    // nor drops the partner.
    QTest::newRow("private notice while own request pending") << "notice0 asked" << "" << false;
}

void tst_poll_replies::partnerStreamEvents()
{
    QFETCH(QString, event);
    QFETCH(QString, line);
    QFETCH(bool, dropped);
    mClass *c = ctrl();
    holdBea();
    QSignalSpy nexts(c, &mClass::nextRequested);
    platform::rtmp::Client *client = c->partnerStreamClient();
    // The handler is called directly with a record holding only the code, so no stream connection
    // is needed.
    if (event == QLatin1String("unpublish"))
        c->oppoStreamHandler(platform::Value::record({{"code", platform::Value("NetStream.Play.UnpublishNotify")}}));
    else if (event == QLatin1String("status"))
        c->oppoStreamHandler(platform::Value::record({{"code", platform::Value("NetStream.Play.Start")}}));
    else {
        c->i_asked_private = event.endsWith(QLatin1String("asked")) ? 1 : 0;
        // The spelling of recieveNotice is part of the interface, because the call is dispatched
        // by this name.
        QVERIFY(client->handles(QStringLiteral("recieveNotice")));
        client->invoke(QStringLiteral("recieveNotice"), {platform::Value(event.startsWith(QLatin1String("notice1")) ? 1 : 0)});
    }
    QCOMPARE(nexts.count(), dropped ? 1 : 0);
    // Compares the whole transcript, so an extra or repeated line fails too.
    QCOMPARE(botLines(), line.isEmpty() ? QStringList() : QStringList{line});
    fx->timers->advance(500);
    QCOMPARE(bool(c->streamLoader), dropped);
}

// The .moc include has to follow the class, because a Q_OBJECT class defined in a .cpp file gets
// its meta-object code that way.
QTEST_MAIN(tst_poll_replies)
#include "tst_poll_replies.moc"
