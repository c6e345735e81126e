// Private chats on the real chat screen against chat-script replies that the test dictates
// (the requests pass a holding proxy; the rate saves reach the real stand-in's gateway): the
// rates reply, the credit offer, the invitation, every way out of a negotiation, the charge,
// and the own rate. Virtual time throughout. With the screenshots of the dialogs.
#include "HoldProxy.h"
#include "ScreensFixture.h"
#include "StandIn.h"

#include "components/controls.h"
#include "components/mainChat.h"
#include "platform/web/Client.h"
#include "platform/ui/RichTextView.h"
#include "views/mobile_zorvaniHome.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QUrlQuery>
#include <QtTest>
#include <memory>

using namespace components;
using chattest::HoldProxy;
using platform::ui::Record;

namespace {

// The name of a chat-script request: its poll status, or its first variable.
QString kindOf(const QUrlQuery &q)
{
    // A poll is known by its status, as in "poll update", even if other variables stand before it.
    if (q.hasQueryItem(QStringLiteral("status")))
        return QStringLiteral("poll ") + q.queryItemValue(QStringLiteral("status"));
    // The items keep the order of the form, so a request is known by the variable it begins with,
    // such as get_rates. A form without variables gives an empty kind.
    const auto items = q.queryItems();
    return items.isEmpty() ? QString() : items.first().first;
}

// Bea (chat id 31) as a poll reply describes her; her member id as the partner kind.
QByteArray bea(const QByteArray &status, const QByteArray &extra = QByteArray(), const QByteArray &member = "120")
{
    // The extra text goes into the tag as further attributes, so it must be well-formed, such as
    // ask_private_value="-1". The member id ends up in the controller's isfake.
    return "<stream status=\"" + status + "\" oppo_id=\"31\" Name=\"Bea\" oppo_sex=\"1\" oppo_fake=\"" + member
        + "\" oppo_stream=\"bea11\" oppo_server=\"127.0.0.1:1/live\" oppo_member_level=\"2\" " + extra + "/>";
}

} // namespace

// Every test plays both the member and the chat script. It clicks on the screen, finds the
// resulting request at the proxy with waitFor, dictates the reply with answer, and moves timers
// with advance. Requests are known by their index in order of arrival, which is why searches take
// a start position: an answered request stays in the list and would be found again. Most tests
// begin with holdBea, and otherRequests shows that nothing was sent.
class tst_private_flow : public QObject
{
    Q_OBJECT
    testsupport::StandIn m_service;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ratesReply_data();
    void ratesReply();
    void creditOffers_data();
    void creditOffers();
    void negotiationPaths_data();
    void negotiationPaths();
    void notMemberOrExpired_data();
    void notMemberOrExpired();
    void nextDropsTheDeclineFollowUp();
    void lateRepliesAreVoid();
    void oneChargePerPrivateChat();
    void leavingDropsTheRunningPoll();
    void chargeNotSentForAnotherPartner();
    void unreadableChargeReplyWarnsOnce();
    void oneHistoryAtATime();
    void privateChatKeepsBanAndPrivateOff();
    void partnerStreamStopsInPrivate();
    void ratePanel();
    void noInvitationBox();

private:
    mClass *ctrl() { return fx->controller(); }
    // The index of the next request of that kind from position from on, once it arrived; a
    // kind beginning with "." names a remoting method.
    int waitFor(const QString &kind, int from = 0);
    // Answers the request and waits until its reply was handled.
    void answer(int i, const QByteArray &body);
    // Holds Bea as the partner, the poll's "update" in 5500 ms.
    void holdBea();
    QStringList lines();
    bool hasLine(const QString &text) { return lines().contains(text); }
    // Runs the virtual clock on by ms and lets the requests it starts arrive.
    void advance(int ms);
    // The controller's chat-script requests still waiting for an answer, the poll's aside: a
    // request that was not sent is not among them.
    int otherRequests();

    std::unique_ptr<testsupport::ScreensFixture> fx;
    std::unique_ptr<HoldProxy> proxy;
    // Points at the screen on top of fx's navigation, so it is valid only between init and
    // cleanup.
    mobile_zorvaniHome *screen = nullptr;
    // The index after the last request a test has dealt with, from which the next search starts.
    int handled = 0;
};

void tst_private_flow::initTestCase()
{
    QString error;
    QVERIFY2(m_service.start(&error), qPrintable(error));
}

// Runs before each test and each data row, so each begins with its own proxy, screen and
// controller.
void tst_private_flow::init()
{
    // The proxy comes first because the fixture is built with its address.
    proxy = std::make_unique<HoldProxy>(m_service.port());
    fx = std::make_unique<testsupport::ScreensFixture>(proxy->url(QString()));
    // The chat start's own requests stay held: the test plays the chat script.
    auto *settings = platform::Services::get<platform::Settings>();
    // About 27 hours, far beyond the longest stretch a test runs the clock, so a held request does
    // not end by its timeout.
    settings->set(QStringLiteral("remoting_timeout_ms"), QStringLiteral("100000000"));
    settings->set(QStringLiteral("request_timeout_ms"), QStringLiteral("100000000"));
    mClass *c = ctrl();
    auto d = vipDetailPtr::create();
    // The member id 101 and the chat id 7 set below are deliberately different numbers: the
    // requests carry one or the other, and the tests check which. The rate of 25 is the one the
    // charge test expects.
    d->vip = QStringLiteral("101");
    d->vip_nick = QStringLiteral("Anna");
    d->val = 1;
    d->privateRate = 25;
    fx->nav->push(mobile_zorvaniHome::spec(), Record::of(mobile_zorvaniHomeData{d, c->Texts(), c}));
    fx->settle();
    screen = qobject_cast<mobile_zorvaniHome *>(fx->nav->top());
    QVERIFY(screen);
    // The controller is tied to the screen and given its ids by hand, as the held start requests
    // never deliver them.
    c->app = screen;
    screen->messenger->init(screen);
    c->resURL = proxy->url(QStringLiteral("/res/pellaro.php"));
    c->myChatId = QStringLiteral("7");
    c->vipchat = QStringLiteral("101");
    c->myNickname = QStringLiteral("Anna");
    c->disconnected = false;
    QTest::mouseClick(screen->userListCloseButton, Qt::LeftButton);
    // The tests compare the whole list of lines, so it has to start empty.
    screen->chat_txt->clearParagraphs();
    // The new proxy counts its requests from 0 again.
    handled = 0;
}

void tst_private_flow::cleanup()
{
    // The pointer goes before the fixture that holds the screen, and the fixture before the proxy,
    // so that requests still running end while their server exists.
    screen = nullptr;
    fx.reset();
    proxy.reset();
}

// Waits in real time, up to ten seconds, and does not move the virtual clock: a request due by a
// timer needs advance first. Returns -1 if none came, which answer turns into a failure.
int tst_private_flow::waitFor(const QString &kind, int from)
{
    int found = -1;
    QTest::qWaitFor([&] {
        // Goes from the oldest to the newest, so with two matches the earlier index wins.
        for (int i = from; i < proxy->arrived(); ++i)
            if (kindOf(proxy->form(i)) == kind || (kind.startsWith('.') && proxy->request(i).contains(kind.toUtf8()))) {
                found = i;
                return true;
            }
        return false;
    }, 10000);
    return found;
}

int tst_private_flow::otherRequests()
{
    int n = 0;
    // A request counts from the moment the controller starts it, before it reaches the proxy, so a
    // test can check for 0 at once without waiting. Finished requests that still exist as objects
    // are left out by isActive.
    for (const platform::web::Request *r : ctrl()->findChildren<platform::web::Request *>())
        n += r->isActive() && r != ctrl()->streamLoader ? 1 : 0;
    return n;
}

// A failed check in here ends only this helper; the calling test is marked as failed but runs on.
void tst_private_flow::answer(int i, const QByteArray &body)
{
    // Catches the -1 of a waitFor that found nothing.
    QVERIFY(i >= 0);
    // The spy must exist before the release, or a quick reply could finish unseen and the wait
    // would run to its limit.
    QSignalSpy done(platform::Services::get<QNetworkAccessManager>(), &QNetworkAccessManager::finished);
    proxy->release(i, body);
    QVERIFY(QTest::qWaitFor([&] { return done.count() > 0; }, 10000));
    // Lets handlers that were queued by the finished reply run before the caller checks their
    // effects.
    QCoreApplication::processEvents();
}

void tst_private_flow::advance(int ms)
{
    // Timers fire only here, which makes limits exact to the millisecond: 59999 without a charge,
    // then 1 more with it.
    fx->timers->advance(ms);
    QCoreApplication::processEvents();
}

// Goes the controller's own way to a partner: the next_stream poll, its buildBackStream reply,
// then the 2000 ms until the partner is ready. Leaves the chat pane empty.
void tst_private_flow::holdBea()
{
    mClass *c = ctrl();
    c->getStreams();
    const int i = waitFor(QStringLiteral("poll next_stream"));
    answer(i, bea("buildBackStream"));
    advance(2000); // oppoReady: the partner controls
    QVERIFY(screen->private_btn->isEnabled());
    // The partner's member id from oppo_fake. The values 0 and 1 stand for a guest and a fake in
    // notMemberOrExpired.
    QCOMPARE(c->isfake, 120);
    screen->chat_txt->clearParagraphs();
}

// The paragraphs of the chat pane from top to bottom, so comparing with a list also checks order
// and that no further line came.
QStringList tst_private_flow::lines()
{
    QStringList out;
    for (int i = 0; i < screen->chat_txt->paragraphCount(); ++i)
        out << screen->chat_txt->paragraphText(i);
    return out;
}

// --- the own request ---------------------------------------------------------------------------

void tst_private_flow::ratesReply_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("line");     // the bot line, "" none
    QTest::addColumn<QString>("follows");  // the request that follows at once, "" none
    QTest::addColumn<bool>("question");    // the price question shown
    QTest::addColumn<bool>("buttonBack");  // private_btn enabled again
    // Qt Test runs a data function before init, when there is no controller to ask, so the texts
    // come from an object of their own.
    const textClass t;
    const QString asking = t.warning_mes_9();
    // ask_private="1" decides before the rate of 10 is looked at: no question, no credit check,
    // and the polling goes on.
    QTest::newRow("partner waits for its own") << QByteArray("<r ask_private=\"1\" oppo_rate=\"10\"/>")
                                               << QStringLiteral("Opponent ") + t.warning_mes_18() << "poll update"
                                               << false << true;
    // At a rate of 0 there is nothing to agree to, so the request goes to the partner without the
    // price question.
    QTest::newRow("free partner") << QByteArray("<r ask_private=\"0\" oppo_rate=\"0\" my_balance=\"3\"/>") << asking
                                  << "poll ask_private" << false << false;
    QTest::newRow("no rate counts as free") << QByteArray("<r my_balance=\"3\"/>") << asking << "poll ask_private"
                                            << false << false;
    // The tag is cut off, so the 9 in it does not count and no price is asked about.
    QTest::newRow("unreadable counts as free") << QByteArray("<r oppo_rate=\"9\"") << asking << "poll ask_private"
                                               << false << false;
    // 30 is more than the 12 at hand, so the offers are fetched instead of asking. The template
    // names the rate twice, and both places must be filled.
    QTest::newRow("too few credits") << QByteArray("<r oppo_rate=\"30\" my_balance=\"12\"/>")
                                     << "Rate 30, again 30, balance 12." << "payments_from_mobile" << false << false;
    // As text "9" sorts after "10" and would lead to the credit offer; as numbers 9 is covered by
    // 10 and the question appears.
    QTest::newRow("balance compared as a number") << QByteArray("<r oppo_rate=\"9\" my_balance=\"10\"/>") << ""
                                                  << "" << true << false;
    // The reply is a single blank. It leaves the button off and starts neither a line nor a
    // request.
    QTest::newRow("empty reply does nothing") << QByteArray(" ") << "" << "" << false << false;
}

// Clicks the private button once and checks what the dictated rates reply leads to. Each row
// expects either a following request or, if follows is empty, complete silence.
void tst_private_flow::ratesReply()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, line);
    QFETCH(QString, follows);
    QFETCH(bool, question);
    QFETCH(bool, buttonBack);
    mClass *c = ctrl();
    c->Texts()->set_warning_mes_14(QStringLiteral("Rate %rate%, again %rate%, balance %balance%."));
    holdBea();
    // Taken before the click, so that the search below sees only requests the click caused.
    const int before = proxy->arrived();
    QTest::mouseClick(screen->private_btn, Qt::LeftButton);
    // The click itself turns the button off and sets the flag, before any reply, so a second click
    // cannot start a second request.
    QVERIFY(!screen->private_btn->isEnabled());
    QCOMPARE(c->waitingforPrivat, 1);
    const int rates = waitFor(QStringLiteral("get_rates"), before);
    const QUrlQuery q = proxy->form(rates);
    // myId and oppoId are member ids, 101 and 120; only oppoChatId is a chat id.
    QCOMPARE(q.queryItemValue("myId"), QStringLiteral("101"));
    QCOMPARE(q.queryItemValue("oppoChatId"), QStringLiteral("31"));
    QCOMPARE(q.queryItemValue("oppoId"), QStringLiteral("120"));
    answer(rates, reply);
    QCOMPARE(lines(), line.isEmpty() ? QStringList() : QStringList{line});
    QCOMPARE(screen->private_mess_canvas->isVisibleTo(screen), question);
    QCOMPARE(screen->private_btn->isEnabled(), buttonBack);
    if (question) {
        QCOMPARE(c->confirm_check, 1);
        // The rate of 9 from the row is put into the question's text.
        QCOMPARE(screen->private_mess_text->text(), QString(c->Texts()->warning_mes_15()).replace("%rate%", "9"));
    }
    if (!follows.isEmpty()) {
        const int next = waitFor(follows, rates + 1);
        QVERIFY2(next > rates, qPrintable(follows));
        if (follows == QLatin1String("poll ask_private"))
            QCOMPARE(proxy->form(next).queryItemValue("oppoId"), QStringLiteral("31"));
        if (follows == QLatin1String("payments_from_mobile")) {
            QCOMPARE(screen->credit_warning_label->text(), line);
            QCOMPARE(proxy->form(next).queryItemValue("gateway"), QStringLiteral("zombaio"));
            QCOMPARE(proxy->form(next).queryItemValue("private_credits"), QStringLiteral("1"));
        }
    } else {
        // Neither a poll nor any other request may be running: while the question is open, or
        // after the empty reply, the controller waits.
        QVERIFY(!c->streamLoader);
        QCOMPARE(otherRequests(), 0);
    }
    if (question) {
        // Filled in for the screenshot; no check depends on it.
        screen->private_description_text->setText(QStringLiteral("Film talk and camera tips, one to one."));
        testsupport::saveScreenshot(fx->nav, QStringLiteral("mobile_zorvaniHome-price-question"));
        // Cancelled: the flags go, the button stays off.
        QTest::mouseClick(screen->declinePrivateButton, Qt::LeftButton);
        QVERIFY(!screen->private_mess_canvas->isVisibleTo(screen));
        QCOMPARE(c->waitingforPrivat, 0);
        QCOMPARE(c->confirm_check, 0);
        QVERIFY(!screen->private_btn->isEnabled());
    }
}

void tst_private_flow::creditOffers_data()
{
    // In each row pressed is the index of the button to click, with -1 for none, and opened the
    // address that must reach the browser.
    QTest::addColumn<QByteArray>("offers");
    QTest::addColumn<QStringList>("captions");
    QTest::addColumn<int>("pressed");
    QTest::addColumn<QString>("opened"); // "" nothing
    // The query after the question mark has to survive into the opened address.
    QTest::newRow("http offer") << QByteArray("<p><pay_button amount=\"10\" link=\"http://pay.test/a?x=1\"/>"
                                              "<pay_button amount=\"25\" link=\"https://pay.test/b\"/></p>")
                                << QStringList{"$ 10 credits", "$ 25 credits"} << 0 << "http://pay.test/a?x=1";
    QTest::newRow("https offer") << QByteArray("<p><pay_button amount=\"10\" link=\"http://pay.test/a\"/>"
                                               "<pay_button amount=\"25\" link=\"https://pay.test/b\"/></p>")
                                 << QStringList{"$ 10 credits", "$ 25 credits"} << 1 << "https://pay.test/b";
    QTest::newRow("empty link") << QByteArray("<p><pay_button amount=\"5\" link=\"\"/></p>")
                                << QStringList{"$ 5 credits"} << 0 << "";
    // Only http and https links are opened. For this scheme, as for file below, the button is
    // shown but a click opens nothing.
    QTest::newRow("script link") << QByteArray("<p><pay_button amount=\"5\" link=\"javascript:alert(1)\"/></p>")
                                 << QStringList{"$ 5 credits"} << 0 << "";
    QTest::newRow("file link") << QByteArray("<p><pay_button amount=\"5\" link=\"file:///etc/passwd\"/></p>")
                               << QStringList{"$ 5 credits"} << 0 << "";
    // The reply decodes to an amount with tags in it, and the caption must show those tags as
    // characters.
    QTest::newRow("amount as plain text") << QByteArray("<p><pay_button amount=\"&lt;b&gt;9&lt;/b&gt;\" link=\"\"/></p>")
                                          << QStringList{"$ <b>9</b> credits"} << -1 << "";
    QTest::newRow("no offer still shows the panel") << QByteArray("<p/>") << QStringList{} << -1 << "";
}

// Leads to the offer panel through a rate of 30 against a balance of 12, then checks the buttons,
// the click and the closing.
void tst_private_flow::creditOffers()
{
    QFETCH(QByteArray, offers);
    QFETCH(QStringList, captions);
    QFETCH(int, pressed);
    QFETCH(QString, opened);
    mClass *c = ctrl();
    holdBea();
    QTest::mouseClick(screen->private_btn, Qt::LeftButton);
    const int rates = waitFor(QStringLiteral("get_rates"));
    answer(rates, "<r oppo_rate=\"30\" my_balance=\"12\"/>");
    const int pay = waitFor(QStringLiteral("payments_from_mobile"), rates);
    QCOMPARE(proxy->form(pay).queryItemValue("userid"), QStringLiteral("101"));
    answer(pay, offers);
    QVERIFY(screen->payment_container->isVisibleTo(screen));
    // Direct children come in the order they were added, so the captions and the pressed index
    // follow the order of the reply.
    QList<QPushButton *> buttons =
        screen->payment_buttons_container->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly);
    QStringList shown;
    for (QPushButton *b : buttons) {
        shown << b->text();
        QCOMPARE(b->height(), 45);
    }
    QCOMPARE(shown, captions);
    if (QTest::currentDataTag() == QLatin1String("http offer"))
        testsupport::saveScreenshot(fx->nav, QStringLiteral("mobile_zorvaniHome-credit-offer"));
    if (pressed >= 0) {
        QTest::mouseClick(buttons.at(pressed), Qt::LeftButton);
        // fx->opened records the addresses handed out, so an empty list proves that a refused link
        // went nowhere.
        QCOMPARE(fx->opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
    }
    QTest::mouseClick(screen->paymentCloseButton, Qt::LeftButton);
    QVERIFY(!screen->payment_container->isVisibleTo(screen));
    // A removal left to the event loop gets its turn before the buttons are counted.
    QCoreApplication::processEvents();
    QVERIFY(screen->payment_buttons_container->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
    // Closing the panel does not end the request for a private chat: the flag is still set.
    QCOMPARE(c->waitingforPrivat, 1);
}

void tst_private_flow::notMemberOrExpired_data()
{
    QTest::addColumn<int>("partnerKind");
    QTest::addColumn<double>("expired");
    QTest::addColumn<bool>("memberLine");
    QTest::newRow("guest partner") << 0 << 0.0 << true;
    QTest::newRow("fake partner") << 1 << 0.0 << true;
    // The partner is a real member here, so what stops the request is the own expired membership.
    QTest::newRow("expired membership") << 120 << 1.0 << false;
}

void tst_private_flow::notMemberOrExpired()
{
    QFETCH(int, partnerKind);
    QFETCH(double, expired);
    QFETCH(bool, memberLine);
    mClass *c = ctrl();
    holdBea();
    // Set after holdBea, whose poll reply puts 120 into isfake.
    c->isfake = partnerKind;
    c->vipDetail()->expired = expired;
    QTest::mouseClick(screen->private_btn, Qt::LeftButton);
    const QString expected = memberLine ? c->Texts()->warning_mes_7() : c->Texts()->expire_txt();
    // Only the beginning of the line is compared, as more may follow the text.
    QVERIFY2(!lines().isEmpty() && lines().first().startsWith(expected), qPrintable(lines().join('|')));
    QVERIFY(!screen->private_btn->isEnabled());
    QCOMPARE(c->waitingforPrivat, 1);
    // The refusal is decided on the spot, without asking the chat script for rates.
    QCOMPARE(otherRequests(), 0);
}

// Every way out of a negotiation ends in the next poll request.
void tst_private_flow::negotiationPaths_data()
{
    QTest::addColumn<QString>("path");
    // A request telling of the end carries either the inviter's id, oppoId=205, or for an own
    // request value=3.
    QTest::addColumn<QString>("told");    // the chat-script request that tells of it, "" none
    QTest::addColumn<QString>("toldVar"); // its variable=value
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("follows"); // the poll that follows
    // Counted from the end of the path's own steps; 0 means the poll is already running by then.
    QTest::addColumn<int>("after");       // ms
    const textClass t;
    QTest::newRow("invitation declined") << "decline" << "get_oppo_ask_private_from_db" << "oppoId=205" << ""
                                         << "poll update" << 4000;
    QTest::newRow("invitation withdrawn") << "withdrawn" << "get_oppo_ask_private_from_db" << "oppoId=205" << ""
                                          << "poll update" << 4000;
    QTest::newRow("invitation and next") << "invited next" << "get_oppo_ask_private_from_db" << "oppoId=205" << ""
                                         << "poll next_stream" << 2500;
    // ok="0" is a real answer and has its own line; the three rows after it get no usable answer
    // and share the connection line.
    QTest::newRow("invitation no longer stands") << "status 0" << "" << "" << QStringLiteral("Opponent ") + t.warning_mes_11()
                                                 << "poll update" << 0;
    QTest::newRow("status request failed") << "status broken" << "" << "" << t.connProblem_txt() << "poll update" << 0;
    QTest::newRow("status reply empty") << "status empty" << "" << "" << t.connProblem_txt() << "poll update" << 0;
    QTest::newRow("status reply without ok") << "status no ok" << "" << "" << t.connProblem_txt() << "poll update" << 0;
    QTest::newRow("invitation over the price question") << "question invited" << "get_oppo_ask_private_from_db"
                                                         << "oppoId=205" << "" << "poll update" << 4000;
    QTest::newRow("price question and next") << "question next" << "" << "" << "" << "poll next_stream" << 500;
    // Here the line begins with the partner's name, where the row for a lapsed invitation says
    // Opponent.
    QTest::newRow("own request refused") << "refused" << "" << "" << QStringLiteral("Bea ") + t.warning_mes_11()
                                         << "poll update" << 1000;
    QTest::newRow("own request not answered yet") << "pending" << "" << "" << "" << "poll ask_private_update" << 1000;
    QTest::newRow("own request withdrawn by next") << "asked next" << "set_private_db" << "value=3" << ""
                                                   << "poll next_stream" << 2500;
    // Nothing was open to withdraw, so the poll keeps its usual 5500 ms.
    QTest::newRow("stray withdrawal changes nothing") << "stray withdrawal" << "" << "" << "" << "poll update" << 5500;
    QTest::newRow("request sent, next before its answer") << "sent next" << "set_private_db" << "value=3" << ""
                                                          << "poll next_stream" << 2500;
}

// Plays the path named by the row with the helpers below, then makes the same final checks for
// all: who was told, which line appeared, that the flags are clear, and when the next poll goes
// out.
void tst_private_flow::negotiationPaths()
{
    QFETCH(QString, path);
    QFETCH(QString, told);
    QFETCH(QString, toldVar);
    QFETCH(QString, line);
    QFETCH(QString, follows);
    QFETCH(int, after);
    mClass *c = ctrl();
    holdBea();
    // Lets the next update poll go out and answers it. Moving handled past it matters when a path
    // calls this twice, as the withdrawn one does: the second search would find the first poll
    // again.
    const auto update = [&](const QByteArray &extra) {
        advance(5500);
        const int i = waitFor(QStringLiteral("poll update"), handled);
        handled = i + 1;
        answer(i, "<s status=\"update\" " + extra + "/>");
    };
    // Brings in an invitation through the poll. The inviter's 205 differs from Bea's chat id 31
    // and member id 120, so a mix-up of the three would show.
    const auto invited = [&] {
        update("user_ask_private_id=\"205\" user_ask_private_nick=\"Bea\"");
        QVERIFY(screen->private_mess_canvas->isVisibleTo(screen));
        QCOMPARE(screen->private_mess_text->text(), QStringLiteral("Bea ") + c->Texts()->warning_mes_10());
        QCOMPARE(c->conn_to_private_id, 205);
        QCOMPARE(c->already_asked_private, 1);
    };
    // A rate of 0 skips the price question, so the click leads straight to the ask_private poll.
    // With answered false that poll stays held, for the case where next comes before its answer.
    const auto ownRequest = [&](bool answered) {
        QTest::mouseClick(screen->private_btn, Qt::LeftButton);
        answer(waitFor(QStringLiteral("get_rates")), "<r oppo_rate=\"0\"/>");
        const int ask = waitFor(QStringLiteral("poll ask_private"));
        handled = ask + 1;
        if (answered)
            answer(ask, bea("ask_private"));
    };
    // Accepts an invitation and ends the status check as the row wants.
    const auto status = [&](const QByteArray &body, bool broken) {
        invited();
        QTest::mouseClick(screen->acceptPrivateButton, Qt::LeftButton);
        const int i = waitFor(QStringLiteral("check_private_status"), handled);
        QCOMPARE(proxy->form(i).queryItemValue("myChatId"), QStringLiteral("7"));
        handled = i + 1;
        if (broken) {
            proxy->drop(i); // no HTTP answer at all
            // There is no body to hand to answer, so the line about the connection serves as the
            // sign that the failure was handled.
            QVERIFY(QTest::qWaitFor([&] { return !lines().isEmpty(); }, 10000));
        } else {
            answer(i, body);
        }
    };

    if (path == QLatin1String("decline")) {
        invited();
        QTest::mouseClick(screen->declinePrivateButton, Qt::LeftButton);
    } else if (path == QLatin1String("withdrawn")) {
        invited();
        // An id of -3 takes back an invitation that stands.
        update("user_ask_private_id=\"-3\"");
    } else if (path == QLatin1String("stray withdrawal")) {
        update("user_ask_private_id=\"-3\"");
        QCOMPARE(otherRequests(), 0);
    } else if (path == QLatin1String("invited next")) {
        invited();
        QTest::mouseClick(screen->next_btn, Qt::LeftButton);
    } else if (path == QLatin1String("status 0")) {
        status("<r ok=\"0\"/>", false);
    } else if (path == QLatin1String("status broken")) {
        status(QByteArray(), true);
    } else if (path == QLatin1String("status empty")) {
        status(QByteArray(), false);
    } else if (path == QLatin1String("status no ok")) {
        status("<r/>", false);
    } else if (path == QLatin1String("question invited")) {
        // The update poll goes on while the question is open, so an invitation can arrive over it.
        // Both use the same canvas: the question gives way and confirm_check drops from 1 to 0.
        QTest::mouseClick(screen->private_btn, Qt::LeftButton);
        answer(waitFor(QStringLiteral("get_rates")), "<r oppo_rate=\"9\" my_balance=\"50\"/>");
        QCOMPARE(c->confirm_check, 1);
        invited();
        QCOMPARE(c->confirm_check, 0);
        QTest::mouseClick(screen->declinePrivateButton, Qt::LeftButton);
    } else if (path == QLatin1String("question next")) {
        // Up to here only the rates were fetched and the partner knows nothing, so leaving has
        // nobody to tell.
        QTest::mouseClick(screen->private_btn, Qt::LeftButton);
        answer(waitFor(QStringLiteral("get_rates")), "<r oppo_rate=\"9\" my_balance=\"50\"/>");
        QTest::mouseClick(screen->next_btn, Qt::LeftButton);
        QVERIFY(!screen->private_mess_canvas->isVisibleTo(screen));
    } else if (path == QLatin1String("refused") || path == QLatin1String("pending")) {
        ownRequest(true);
        // Follows the answered ask_private poll without the clock being moved.
        const int upd = waitFor(QStringLiteral("poll ask_private_update"), handled);
        QCOMPARE(proxy->form(upd).queryItemValue("oppoId"), QStringLiteral("31"));
        QCOMPARE(c->i_asked_private, 1u);
        handled = upd + 1;
        // Without ask_private_value the partner has refused; with -1 the answer is still open and
        // the same poll is repeated after 1000 ms.
        answer(upd, bea("ask_private_update", path == QLatin1String("refused") ? "" : "ask_private_value=\"-1\""));
    } else if (path == QLatin1String("asked next")) {
        ownRequest(true);
        QVERIFY(waitFor(QStringLiteral("poll ask_private_update")) >= 0);
        QTest::mouseClick(screen->next_btn, Qt::LeftButton);
    } else if (path == QLatin1String("sent next")) {
        // The ask_private poll is still held when next is clicked, but it may have reached the
        // partner, so it is withdrawn like an answered one.
        ownRequest(false);
        QTest::mouseClick(screen->next_btn, Qt::LeftButton);
    }

    if (!told.isEmpty()) {
        const int i = waitFor(told);
        QVERIFY2(i >= 0, qPrintable(told));
        // Splits a text such as oppoId=205 at the equals sign into the variable and its value.
        QCOMPARE(proxy->form(i).queryItemValue(toldVar.section('=', 0, 0)), toldVar.section('=', 1));
    }
    if (!line.isEmpty())
        QVERIFY2(hasLine(line), qPrintable(lines().join('|')));
    QVERIFY(!screen->private_mess_canvas->isVisibleTo(screen) || path == QLatin1String("pending"));
    // An open own request keeps its flags; after each other path all four are back at 0, ready for
    // a new negotiation.
    if (path != QLatin1String("pending")) {
        QCOMPARE(c->waitingforPrivat, 0);
        QCOMPARE(c->already_asked_private, 0);
        QCOMPARE(c->conn_to_private_id, 0);
        QCOMPARE(c->i_asked_private, 0u);
    }
    // No poll goes out before the follow-up is due; then it does.
    const int from = proxy->arrived();
    // For 4000 the clock stops at 3999 with no poll running, and the last millisecond must start
    // it. The first check also shows that next dropped a poll that was still held.
    if (after > 0) {
        advance(after - 1);
        QVERIFY(!c->streamLoader);
        advance(1);
    }
    QVERIFY(c->streamLoader);
    QVERIFY2(waitFor(follows, from) >= 0, qPrintable(follows));
}

// --- replies for another partner, and the charge --------------------------------------------

// A decline's follow-up belongs to the partner it was for: next drops it.
void tst_private_flow::nextDropsTheDeclineFollowUp()
{
    mClass *c = ctrl();
    holdBea();
    advance(5500);
    answer(waitFor(QStringLiteral("poll update")), "<s status=\"update\" user_ask_private_id=\"205\" user_ask_private_nick=\"Bea\"/>");
    QTest::mouseClick(screen->declinePrivateButton, Qt::LeftButton);
    // The handle of the timer for the follow-up, due 4000 ms after the decline.
    QVERIFY(c->getStreamInt != 0);
    advance(1000);
    c->next();
    QCOMPARE(c->getStreamInt, platform::Timers::Handle(0));
    const int from = proxy->arrived();
    // The invitation was already declined, so next needs only its 500 ms here, not the 2500 ms it
    // takes with one still standing.
    advance(500);
    QVERIFY(waitFor(QStringLiteral("poll next_stream"), from) >= 0);
    // Kept only to compare the pointer: if the old follow-up fired during the 10000 ms below,
    // another request would take its place.
    const platform::web::Request *asked = c->streamLoader;
    QVERIFY(asked);
    advance(10000);
    QCOMPARE(c->streamLoader.data(), asked);
}

void tst_private_flow::lateRepliesAreVoid()
{
    mClass *c = ctrl();
    holdBea();
    QTest::mouseClick(screen->private_btn, Qt::LeftButton);
    const int rates = waitFor(QStringLiteral("get_rates"));
    QTest::mouseClick(screen->next_btn, Qt::LeftButton);
    // 9 against 50 would bring up the price question if the reply still counted. Here it arrives
    // after next was clicked.
    answer(rates, "<r oppo_rate=\"9\" my_balance=\"50\"/>");
    QVERIFY(!screen->private_mess_canvas->isVisibleTo(screen));
    QCOMPARE(c->confirm_check, 0);
    QCOMPARE(c->waitingforPrivat, 0);
}

// Follows one private chat from the invitation through the start and the charge to its closing,
// and checks the ids and times at each step.
void tst_private_flow::oneChargePerPrivateChat()
{
    mClass *c = ctrl();
    holdBea();
    advance(5500);
    int i = waitFor(QStringLiteral("poll update"));
    answer(i, "<s status=\"update\" user_ask_private_id=\"205\" user_ask_private_nick=\"Bea\"/>");
    testsupport::saveScreenshot(fx->nav, QStringLiteral("mobile_zorvaniHome-invitation"));
    QTest::mouseClick(screen->acceptPrivateButton, Qt::LeftButton);
    answer(waitFor(QStringLiteral("check_private_status")), "<r ok=\"1\"/>");
    QCOMPARE(c->getstop, 1);
    // The inviter's id takes the place of the partner's chat id, so the confirming poll below asks
    // for 205.
    QCOMPARE(c->oppochat_id, 205);
    QVERIFY(!screen->next_btn->isEnabled());
    // The confirming poll comes exactly 1000 ms after the positive status.
    advance(999);
    QVERIFY(!c->streamLoader);
    advance(1);
    QVERIFY(c->streamLoader);
    i = waitFor(QStringLiteral("poll private_confirm"));
    QCOMPARE(proxy->form(i).queryItemValue("oppoId"), QStringLiteral("205"));
    QCOMPARE(c->getstop, 0);
    // Its own notice, replayed by the inviter's stream, does not drop the inviter.
    c->partnerStreamClient()->invoke(QStringLiteral("recieveNotice"), {platform::Value(0)});
    QCOMPARE(c->backUserId, QStringLiteral("31"));
    // The member id is 205 in this reply, and the start and the charge below carry it as oppoId.
    answer(i, bea("private_confirm_ok", QByteArray(), "205"));
    advance(2000);
    QCOMPARE(c->isPrivat, 1);
    QCOMPARE(lines(), QStringList{c->Texts()->warning_mes_12()});
    const int start = waitFor(QStringLiteral("set_private_start"));
    // Despite its name the variable carries the member id 101 here, not the chat id 7.
    QCOMPARE(proxy->form(start).queryItemValue("myChatId"), QStringLiteral("101"));
    QCOMPARE(proxy->form(start).queryItemValue("oppoId"), QStringLiteral("205"));
    answer(start, "<r private_history_id=\"77\"/>");
    QCOMPARE(c->private_history_id, 77);
    c->vipDetail()->privateRate = 40; // the rate taken when armed counts
    // The minute runs from the reply that brought the history id, not from the start of the chat.
    advance(59999);
    QCOMPARE(otherRequests(), 0);
    advance(1);
    const int charge = waitFor(QStringLiteral("take_money"));
    const QUrlQuery q = proxy->form(charge);
    QCOMPARE(q.queryItemValue("private_history_id"), QStringLiteral("77"));
    QCOMPARE(q.queryItemValue("myPrivateRate"), QStringLiteral("25"));
    QCOMPARE(q.queryItemValue("oppoId"), QStringLiteral("205"));
    QCOMPARE(q.queryItemValue("backUserId"), QStringLiteral("31"));
    answer(charge, "<r result=\"1\"/>");
    // The partner leaves: the history is closed, and its reply arms nothing more.
    advance(5500);
    // Searched from start on, because the update poll that brought the invitation is still in the
    // proxy's list.
    i = waitFor(QStringLiteral("poll update"), start);
    answer(i, "<s status=\"update\" oppo_in_private=\"0\"/>");
    QCOMPARE(c->isPrivat, 0);
    QVERIFY(hasLine(c->Texts()->warning_mes_17()));
    const int history = waitFor(QStringLiteral("set_private_history"));
    QCOMPARE(proxy->form(history).queryItemValue("value"), QStringLiteral("77"));
    // The reply to the closing carries an id too. Taking over the 78 would arm another charge, so
    // the field has to stay 0.
    answer(history, "<r private_history_id=\"78\"/>");
    QCOMPARE(c->private_history_id, 0);
    // Twice the charge interval, so a timer left over or repeating would show.
    advance(120000);
    QCOMPARE(otherRequests(), 0);
    QVERIFY(!hasLine(QStringLiteral("WARNING: cannot take money")));
}

// Leaving the private chat: the poll answered while it ran does not count any more.
void tst_private_flow::leavingDropsTheRunningPoll()
{
    mClass *c = ctrl();
    holdBea();
    // Enters the private chat directly, without a negotiation.
    c->private_clear();
    advance(5500);
    const int i = waitFor(QStringLiteral("poll update"));
    QVERIFY(c->streamLoader);
    // Set up before the click, since leaving may end the poll at once. The helper answer would
    // start its spy too late for that.
    QSignalSpy done(platform::Services::get<QNetworkAccessManager>(), &QNetworkAccessManager::finished);
    QTest::mouseClick(screen->next_btn, Qt::LeftButton);
    QCOMPARE(c->isPrivat, 0);
    const int db = waitFor(QStringLiteral("set_private_db"));
    // 0 reports leaving the private chat, where 3 withdraws a request.
    QCOMPARE(proxy->form(db).queryItemValue("value"), QStringLiteral("0"));
    proxy->release(i, "<s status=\"update\" oppo_in_private=\"1\"/>");
    // The poll ends either way: dropped, or answered.
    QVERIFY(QTest::qWaitFor([&] { return done.count() > 0; }, 10000));
    QCoreApplication::processEvents();
    // This line would be the effect of oppo_in_private="1", had the reply still been handled.
    QVERIFY(!hasLine(QStringLiteral("Bea ") + c->Texts()->inPrivateChat()));
    QVERIFY(hasLine(c->Texts()->warning_mes_17()));
    // The second step of leaving asks for the next partner.
    advance(1000);
    // The 500 ms before the poll begin only when the first step's 1000 ms have passed, so the
    // clock moves in two parts.
    advance(500);
    QVERIFY(waitFor(QStringLiteral("poll next_stream"), i) >= 0);
}

void tst_private_flow::chargeNotSentForAnotherPartner()
{
    mClass *c = ctrl();
    holdBea();
    c->private_history_id = 0;
    // Sets the private state by hand to get an armed charge without the negotiation.
    c->isPrivat = 1;
    c->set_private_start();
    answer(waitFor(QStringLiteral("set_private_start")), "<r private_history_id=\"12\"/>");
    // The partner changes between arming and the due time: the charge was armed for 120 and must
    // not go out for 121.
    c->isfake = 121;
    advance(60000);
    QCOMPARE(otherRequests(), 0);
}

void tst_private_flow::unreadableChargeReplyWarnsOnce()
{
    mClass *c = ctrl();
    holdBea();
    c->isPrivat = 1;
    c->set_private_start();
    answer(waitFor(QStringLiteral("set_private_start")), "<r private_history_id=\"12\"/>");
    advance(60000);
    const int charge = waitFor(QStringLiteral("take_money"));
    // The tag is cut off, so the result cannot be read.
    answer(charge, "<r result=");
    QCOMPARE(lines().count(QStringLiteral("WARNING: cannot take money")), 1);
    // A start without an id warns and arms nothing.
    c->set_private_start();
    // Searched after the charge, since the first set_private_start is still in the list.
    answer(waitFor(QStringLiteral("set_private_start"), charge + 1), "<r/>");
    QVERIFY(hasLine(QStringLiteral("WARNING: set private history error")));
    advance(60000);
    QCOMPARE(otherRequests(), 0);
}

void tst_private_flow::oneHistoryAtATime()
{
    mClass *c = ctrl();
    holdBea();
    // With this id set, oppoReady starts the private chat. isPrivat at 1 says that it already
    // runs, and then no second start may go out.
    c->conn_to_private_id = 205;
    c->isPrivat = 1;
    c->oppoReady();
    QCOMPARE(otherRequests(), 0);
    c->isPrivat = 0;
    c->oppoReady();
    QVERIFY(waitFor(QStringLiteral("set_private_start")) >= 0);
    // Exactly one start is under way.
    QCOMPARE(otherRequests(), 1);
}

void tst_private_flow::privateChatKeepsBanAndPrivateOff()
{
    mClass *c = ctrl();
    holdBea();
    c->private_clear();
    // Turns the controls back on; next comes back, but ban and private stay off for as long as the
    // private chat lasts.
    c->show_all();
    QVERIFY(screen->next_btn->isEnabled());
    QVERIFY(!screen->ban_btn->isEnabled());
    QVERIFY(!screen->private_btn->isEnabled());
    // Only the private chat's own lines stay: the pane was emptied.
    QCOMPARE(lines(), QStringList{c->Texts()->warning_mes_12()});
}

void tst_private_flow::partnerStreamStopsInPrivate()
{
    mClass *c = ctrl();
    holdBea();
    c->conn_to_private_id = 205;
    c->oppoReady();
    // The id arms the charge and is the one the closing below has to name.
    answer(waitFor(QStringLiteral("set_private_start")), "<r private_history_id=\"31\"/>");
    QSignalSpy nexts(c, &mClass::nextRequested);
    // The event the player sends when the partner's stream stops being published.
    c->oppoStreamHandler(platform::Value::record({{"code", platform::Value("NetStream.Play.UnpublishNotify")}}));
    const int history = waitFor(QStringLiteral("set_private_history"));
    QVERIFY(history >= 0);
    QCOMPARE(proxy->form(history).queryItemValue("value"), QStringLiteral("31"));
    answer(history, "<r result=\"1\"/>");
    // The invitation is cleared on the server as well, after the history is closed.
    answer(waitFor(QStringLiteral("get_oppo_ask_private_from_db")), "<r/>");
    QCOMPARE(c->isPrivat, 0);
    // The move to the next partner comes 2000 ms after the stream's end, not a millisecond
    // earlier.
    advance(1999);
    QCOMPARE(nexts.count(), 0);
    advance(1);
    QCOMPARE(nexts.count(), 1);
    // Neither a charge nor a second closing of the history follows.
    advance(60000);
    // Ending the chat also took away the charge armed by the start.
    QCOMPARE(otherRequests(), 0);
    QVERIFY(!hasLine(c->Texts()->warning_mes_17()));
}

// --- the own rate, saved by the real stand-in -----------------------------------------------

void tst_private_flow::ratePanel()
{
    mClass *c = ctrl();
    // The panel for the own rate is shown with this status.
    c->vipDetail()->model_status = platform::Value(1);
    c->vipDetail()->privateRate = 10;
    c->showSettings();
    QVERIFY(screen->modelRateInfo->isVisibleTo(screen));
    QCOMPARE(screen->modelRateInput->text(), QStringLiteral("10"));
    const auto save = [&](const QString &rate) {
        screen->modelRateInput->setText(rate);
        screen->modelInfoArea->setPlainText(QStringLiteral("Camera tips, one to one."));
        QSignalSpy done(platform::Services::get<QNetworkAccessManager>(), &QNetworkAccessManager::finished);
        QTest::mouseClick(screen->saveRateBtn, Qt::LeftButton);
        const int i = waitFor(QStringLiteral(".saveVipRate"), handled);
        QVERIFY(i >= 0);
        handled = i + 1;
        proxy->release(i);
        QVERIFY(QTest::qWaitFor([&] { return done.count() > 0; }, 10000));
        QCoreApplication::processEvents();
    };
    save(QStringLiteral("12"));
    QCOMPARE(c->vipDetail()->privateRate, 12.0);
    QCOMPARE(c->newRate, QStringLiteral("12"));
    // Scrolls the button into view for the screenshot.
    screen->settingsArea->ensureWidgetVisible(screen->saveRateBtn);
    testsupport::saveScreenshot(fx->nav, QStringLiteral("mobile_zorvaniHome-rate-panel"));
    // Not a whole rate of 0 to 999: nothing changes, and the member is told.
    save(QStringLiteral("1000"));
    // The 12 saved before stays: the rate changes only with a successful save.
    QCOMPARE(c->vipDetail()->privateRate, 12.0);
    QVERIFY(hasLine(c->Texts()->save_text() + QLatin1Char(' ') + c->Texts()->error_txt()));
}

void tst_private_flow::noInvitationBox()
{
    mClass *c = ctrl();
    c->vipDetail()->privateRate = 20;
    c->showSettings();
    QCOMPARE(screen->modelRateInput->text(), QStringLiteral("20"));
    // Clicks the box and lets the save through or spoils its reply. Each click sends one save, and
    // handled keeps the next search off the earlier ones.
    const auto click = [&](bool fails) {
        QSignalSpy done(platform::Services::get<QNetworkAccessManager>(), &QNetworkAccessManager::finished);
        QTest::mouseClick(screen->private_invitation, Qt::LeftButton);
        const int i = waitFor(QStringLiteral(".saveVipRate"), handled);
        QVERIFY(i >= 0);
        handled = i + 1;
        if (fails)
            proxy->release(i, QByteArray("not a remoting reply"));
        else
            proxy->release(i);
        QVERIFY(QTest::qWaitFor([&] { return done.count() > 0; }, 10000));
        QCoreApplication::processEvents();
    };
    click(false);
    // A ticked box saves the rate 999 and keeps the former 20 in oldRate for the way back.
    QCOMPARE(c->vipDetail()->privateRate, 999.0);
    QCOMPARE(c->oldRate, QStringLiteral("20"));
    // Unticked: the rate kept before is saved again, with an empty description.
    click(false);
    QCOMPARE(c->vipDetail()->privateRate, 20.0);
    QVERIFY(!screen->private_invitation->isChecked());
    const QByteArray saved = testsupport::httpGet(QUrl(m_service.url(QStringLiteral("/test/lastcall/pellaro.saveVipRate"))));
    QCOMPARE(saved, QByteArray("[[\"101\",\"20\",\"\"]]"));
    // A save that fails puts the box back.
    click(true);
    // This click would have ticked the box and set 999; with the unreadable reply both the rate
    // and the box stay as they were.
    QCOMPARE(c->vipDetail()->privateRate, 20.0);
    QVERIFY(!screen->private_invitation->isChecked());
    QVERIFY(hasLine(c->Texts()->save_text() + QLatin1Char(' ') + c->Texts()->error_txt()));
}

QTEST_MAIN(tst_private_flow)
#include "tst_private_flow.moc"
