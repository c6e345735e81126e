// The instant-message window over the chat screen, with one client against the stand-in: its
// layout and captions, dragging, the partner's icon and a users-list row opening it, one
// window at a time, the send and its failures, and a chat-id lookup that gives no chat id.
// The chat start is made to fail, so that the screen stays as the window leaves it.
#include "../views/ScreensFixture.h"
#include "../views/WaitingChat.h"
#include "GatewayScript.h"
#include "StandIn.h"

#include "amfphp/AMFCall.h"
#include "components/CustomEvent.h"
#include "components/ExpandedIM.h"
#include "components/mainChat.h"
#include "platform/ui/RichTextView.h"
#include "platform/ui/RowList.h"
#include "views/mobile_zorvaniHome.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

using namespace components;
using platform::Value;
using testsupport::ScreensFixture;
using Text = components::textClass::Text;

class tst_im_window : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void parsetext_data();
    void parsetext();
    void windowOverTheChatScreen();
    void dragByTheBackgroundOnly();
    void partnerIcon_data();
    void partnerIcon();
    void usersListRow_data();
    void usersListRow();
    void aNewWindowReplacesTheHeldOne();
    void windowGoesWithItsScreen();
    void newMessageThatOpensNoWindow_data();
    void newMessageThatOpensNoWindow();
    void nothingToSend();
    void sendFailure_data();
    void sendFailure();
    void twoFailuresLeaveOneErrorLine();
    void streamIdThatIsNoChatId_data();
    void streamIdThatIsNoChatId();

private:
    // Gives null when the waiting chat does not open, so each caller checks the result before it
    // goes on.
    mobile_zorvaniHome *open(ScreensFixture &f);
    // The method's next answer only.
    bool override(const QString &method, QJsonObject answer);
    int counted(const QString &what);
    QJsonValue lastCall(const QString &method);
    static bool waitForReply(ExpandedIM *w);
    // Declared before m_gateway and so destroyed after it: the script is built on this server's
    // address and has to go first.
    testsupport::StandIn m_standIn;
    std::unique_ptr<testsupport::GatewayScript> m_gateway;
};

void tst_im_window::initTestCase()
{
    // Qt Test runs this once before the other functions and runs none of them when it fails, so a
    // server that cannot start shows as one failure with its error text. The server has to be
    // started before its base URL is handed to the script.
    QString error;
    QVERIFY2(m_standIn.start(&error), qPrintable(error));
    m_gateway = std::make_unique<testsupport::GatewayScript>(m_standIn.baseUrl());
    QVERIFY(m_gateway->fault(QStringLiteral("morvessa.startMobile"), QStringLiteral("NO_START")));
}

bool tst_im_window::override(const QString &method, QJsonObject answer)
{
    // The object is a copy, so the count stays out of the caller's data row. Tests that need the
    // same answer twice call m_gateway directly with a count of 2.
    answer.insert(QStringLiteral("times"), 1);
    return m_gateway->override(method, answer);
}

int tst_im_window::counted(const QString &what)
{
    return m_gateway->counted(what);
}

QJsonValue tst_im_window::lastCall(const QString &method)
{
    return m_gateway->lastCall(method);
}

mobile_zorvaniHome *tst_im_window::open(ScreensFixture &f)
{
    // The id set below comes back in several expectations: as the window's myId, as the first
    // argument of imCheck and as the sender in sendMessage. Changing it means changing the 101 in
    // each of them.
    mobile_zorvaniHome *screen = testsupport::openWaitingChat(f);
    if (screen)
        f.controller()->vipchat = QStringLiteral("101");
    return screen;
}

// Runs the event loop until the send is answered, for 10 s at most. It is for sends that fail: a
// send that succeeds takes the window away, and then w would be read after its deletion, so
// nothingToSend() waits on c->IMmessenger instead.
bool tst_im_window::waitForReply(ExpandedIM *w)
{
    return QTest::qWaitFor([w] { return !w->sending(); }, 10000);
}

// ---- the text a reply sends --------------------------------------------------------------------

void tst_im_window::parsetext_data()
{
    const QString sep = ExpandedIM::separator;
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("sent");
    // The part after the separator is what is sent. The line break that follows the separator
    // belongs to that part, so "Hello back" goes out with a leading newline, and a reply with
    // nothing typed is a lone newline, not an empty string.
    QTest::newRow("separator once") << "<Message from Emil>:\n\nHi\n" + sep + "\nHello back" << "\nHello back";
    QTest::newRow("nothing typed") << "<Message from Emil>:\n\nHi\n" + sep + "\n" << "\n";
    // With two separators the middle part is sent and the text after the second is left out. With
    // none, as after Clear, the whole text is sent.
    QTest::newRow("separator twice") << "quote\n" + sep + "\nmine\n" + sep + "\nlater" << "\nmine\n";
    QTest::newRow("no separator") << "typed after Clear" << "typed after Clear";
    // The typed text holds a backslash followed by the letter n, two characters that must not be
    // turned into a line break.
    QTest::newRow("typed backslash-n") << "quote\n" + sep + "\nC:\\new\\notes" << "\nC:\\new\\notes";
    QTest::newRow("18 dashes are none") << QStringLiteral("a------------------b") << "a------------------b";
}

void tst_im_window::parsetext()
{
    QFETCH(QString, text);
    QFETCH(QString, sent);
    QCOMPARE(ExpandedIM::parsetext(text), sent);
}

// ---- the window ---------------------------------------------------------------------------------

void tst_im_window::windowOverTheChatScreen()
{
    ScreensFixture f(m_standIn.baseUrl());
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    const textClass *t = c->Texts();
    // Elements are numbered from 0, so the count before the window opens is also the index its
    // panel gets when it is put on top.
    const int before = screen->numElements();

    c->getIMmessanger(QStringLiteral("105"), QStringLiteral("Emil"));
    ExpandedIM *w = c->IMmessenger;
    QVERIFY(w);
    QCOMPARE(w->type, 0);
    QCOMPARE(w->myId, QStringLiteral("101"));
    QCOMPARE(w->canvas->parentWidget(), screen);
    // The divisions are cut down to whole pixels: a screen 320 wide would give a panel of 290,
    // from 290.9. The expectation has to truncate in the same way or it is off by one.
    QCOMPARE(w->canvas->geometry(), QRect(15, 50, int(screen->width() / 1.1), int(screen->height() / 1.7)));
    // On top of the screen's elements, its position kept as the window's name.
    QCOMPARE(screen->numElements(), before + 1);
    QCOMPARE(screen->elementIndex(w->canvas), before);
    QCOMPARE(w->name, QString::number(before));
    QVERIFY(w->canvas->isVisible());

    QCOMPARE(w->clearButton()->text(), t->hon_clear());
    QCOMPARE(w->sendButton()->text(), t->messages_button_send1());
    QCOMPARE(w->connectButton()->text(), QStringLiteral("Emil  >>>"));
    QCOMPARE(w->closeButton()->text(), t->Close());
    QVERIFY(w->textArea()->toPlainText().isEmpty());
    QVERIFY(w->sendButton()->isEnabled());
    // Clear, Send and Connect in a row above Close, all inside the panel.
    const QRect panel = w->canvas->rect();
    QCOMPARE(w->clearButton()->width(), int(panel.width() / 3.4));
    QCOMPARE(w->connectButton()->width(), int(panel.width() / 2.75));
    QVERIFY(w->clearButton()->x() < w->sendButton()->x() && w->sendButton()->x() < w->connectButton()->x());
    // Close keeps 7 pixels free at the left, the right and below: 47 is its height of 40 plus the
    // lower margin.
    QCOMPARE(w->closeButton()->geometry(), QRect(7, panel.height() - 47, panel.width() - 14, 40));
    // QRect::bottom() is the last row inside the rectangle. The upper row of buttons therefore
    // ends at height - 56 and Close begins at height - 47, which leaves 8 free pixel rows between
    // them.
    QCOMPARE(w->sendButton()->geometry().bottom(), panel.height() - 56);
    QVERIFY(panel.contains(w->connectButton()->geometry()));
    // The 15 pixels above the text area are bare panel. dragByTheBackgroundOnly() takes hold
    // there, at y = 6, so a text area that moved up would break that test too.
    QCOMPARE(w->textArea()->geometry(), QRect(7, 15, panel.width() - 14, panel.height() - 115));

    // A nickname is shown as it is, never as markup.
    c->getIMmessanger(QStringLiteral("105"), QStringLiteral("<b>Emil</b>"), QStringLiteral("<i>hi</i> & bye"), 1);
    // The second call has put a new window in place of the first, so the pointer is read again;
    // the old one may already be dangling.
    w = c->IMmessenger;
    QCOMPARE(w->connectButton()->text(), QStringLiteral("<b>Emil</b>  >>>"));
    QCOMPARE(w->textArea()->toPlainText(), QStringLiteral("<Message from <b>Emil</b>>:\n\n<i>hi</i> & bye\n")
                                               + ExpandedIM::separator + QStringLiteral("\n"));
    QCOMPARE(w->sendButton()->text(), t->button_reply_comment());

    QTest::mouseClick(screen->userListCloseButton, Qt::LeftButton);
    c->getIMmessanger(QStringLiteral("105"), QStringLiteral("Emil"));
    QTest::keyClicks(c->IMmessenger->textArea(), QStringLiteral("Hello Emil, nice to meet you in the chat"));
    testsupport::saveScreenshot(f.nav, QStringLiteral("ExpandedIM-new"));
}

void tst_im_window::dragByTheBackgroundOnly()
{
    ScreensFixture f(m_standIn.baseUrl());
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    c->getIMmessanger(QStringLiteral("105"), QStringLiteral("Emil"));
    MyCanvas *canvas = c->IMmessenger->canvas;
    // The move event is built by hand because it must report the left button as held while it
    // moves. Positions are relative to the widget that is pressed, and the global position is
    // worked out before the panel has moved.
    const auto drag = [&](QWidget *on, QPoint from, QPoint by) {
        QTest::mousePress(on, Qt::LeftButton, {}, from);
        const QPoint to = from + by;
        QMouseEvent move(QEvent::MouseMove, QPointF(to), on->mapToGlobal(QPointF(to)), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(on, &move);
        QTest::mouseRelease(on, Qt::LeftButton, {}, to);
    };

    // By the strip above the text area: the panel follows.
    drag(canvas, QPoint(canvas->width() / 2, 6), QPoint(10, 40));
    // The panel opened at (15, 50) and was pulled by (10, 40).
    QCOMPARE(canvas->pos(), QPoint(25, 90));
    // Far past the screen's corner: it stays on the screen, Close within reach.
    drag(canvas, QPoint(canvas->width() / 2, 6), QPoint(2000, 2000));
    // The bottom right corner is the last pixel inside, hence width - 1 and height - 1. The panel
    // is stopped at the edge as a whole, not just its grabbed point.
    QCOMPARE(canvas->geometry().bottomRight(), QPoint(screen->width() - 1, screen->height() - 1));
    drag(canvas, QPoint(canvas->width() / 2, 6), QPoint(-3000, -3000));
    QCOMPARE(canvas->pos(), QPoint(0, 0));

    // By the text area, a button, or a disabled button: nothing moves.
    drag(c->IMmessenger->textArea()->viewport(), QPoint(20, 20), QPoint(60, 60));
    // The panel stands at (0, 0) now, so a drag that leaked from a child to the panel would show
    // as a move to (60, 60). The disabled button is tried as well, since a disabled widget does
    // not handle the mouse itself.
    drag(c->IMmessenger->connectButton(), QPoint(10, 10), QPoint(60, 60));
    c->IMmessenger->setSendBtnEnabled(false);
    drag(c->IMmessenger->sendButton(), QPoint(10, 10), QPoint(60, 60));
    QCOMPARE(canvas->pos(), QPoint(0, 0));
}

void tst_im_window::partnerIcon_data()
{
    QTest::addColumn<QString>("partner");
    QTest::addColumn<double>("expired");
    QTest::addColumn<int>("isfake");
    QTest::addColumn<int>("line"); // the catalogue entry shown, -1 for a window
    QTest::addColumn<QString>("link");
    // Each refused row differs from the last row, the accepted one, in a single value: the
    // partner, the expiry or the partner's member id. Ids 0 and 1 both count as guests.
    QTest::newRow("no partner") << "" << 0.0 << 105 << int(Text::warning_mes_1) << "http://reg.test/mobileregister";
    QTest::newRow("membership expired") << "7" << 1.0 << 105 << int(Text::expire_txt) << "http://members.test/mobilelogin";
    QTest::newRow("partner is a guest") << "7" << 0.0 << 0 << int(Text::warning_mes_7) << "";
    QTest::newRow("partner id 1") << "7" << 0.0 << 1 << int(Text::warning_mes_7) << "";
    QTest::newRow("partner is a member") << "7" << 0.0 << 105 << -1 << "";
}

void tst_im_window::partnerIcon()
{
    QFETCH(QString, partner);
    QFETCH(double, expired);
    QFETCH(int, isfake);
    QFETCH(int, line);
    QFETCH(QString, link);
    ScreensFixture f(m_standIn.baseUrl());
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    c->regURL = QStringLiteral("http://reg.test/mobileregister");
    c->mobLoginURL = QStringLiteral("http://members.test/mobilelogin");
    c->vipDetail()->expired = expired;
    c->backUserId = partner;
    c->isfake = isfake;
    c->oppoNickname = QStringLiteral("Emil");
    // Sets the poll timer going, so that the checks below can tell a window, which stops it, from
    // a refusal, which leaves it running.
    c->startImCheck();
    // Empties the chat, so that the newest line read below can only come from showImWindow().
    screen->chat_txt->clearParagraphs();

    c->showImWindow();
    if (line < 0) {
        QVERIFY(c->IMmessenger);
        // The window is addressed to the member id held in isfake, 105, and not to backUserId,
        // which is 7 in this row.
        QCOMPARE(c->IMmessenger->oppoId, QStringLiteral("105"));
        QCOMPARE(c->IMmessenger->oppoName, QStringLiteral("Emil"));
        // The poll waits for the window's Close.
        QVERIFY(!f.timers->isPending(c->imInterval));
        return;
    }
    QVERIFY(!c->IMmessenger);
    QVERIFY(f.timers->isPending(c->imInterval));
    const QString text = c->Texts()->text(Text(line));
    // A warning with a page to go to carries the address after one blank; the guest warnings have
    // none.
    QCOMPARE(testsupport::newestChatLine(screen), link.isEmpty() ? text : text + QStringLiteral(" ") + link);
}

void tst_im_window::usersListRow_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<double>("expired");
    QTest::addColumn<bool>("window");
    QTest::addColumn<int>("line");
    QTest::newRow("member") << "105" << 0.0 << true << -1;
    QTest::newRow("guest") << "0" << 0.0 << false << int(Text::warning_mes_7);
    QTest::newRow("expired membership") << "105" << 1.0 << false << int(Text::expire_txt);
}

void tst_im_window::usersListRow()
{
    QFETCH(QString, id);
    QFETCH(double, expired);
    QFETCH(bool, window);
    QFETCH(int, line);
    ScreensFixture f(m_standIn.baseUrl());
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    c->vipDetail()->expired = expired;
    c->myChatId = QStringLiteral("1");
    c->startImCheck();
    c->getUserList(QStringLiteral("1"));
    // The list has to be loaded and visible first, or the later check that a window hides it would
    // pass without proving anything.
    QVERIFY(QTest::qWaitFor([&] { return !c->userListRequest && screen->user_list_border->isVisible(); }, 10000));
    screen->chat_txt->clearParagraphs();

    // The row's message button raises the event inside the frame.
    CustomEvent(CustomEvent::OPEN_IM, Value::record({{"id", Value(id)}, {"nick", Value("Emil")}}))
        .dispatch(screen->user_list);
    // Either outcome ends the wait, a window or a line in the chat, so a wrong outcome fails at
    // the next check and not by running out of time.
    QVERIFY(QTest::qWaitFor([&] { return c->IMmessenger || !testsupport::newestChatLine(screen).isEmpty(); }, 5000));
    QCOMPARE(bool(c->IMmessenger), window);
    if (window) {
        QCOMPARE(c->IMmessenger->oppoId, id);
        QCOMPARE(c->IMmessenger->type, 0);
        QVERIFY(!screen->user_list_border->isVisible());
        QVERIFY(!f.timers->isPending(c->imInterval));
    } else {
        // Just the beginning is compared, because the expiry line goes on with a link.
        QVERIFY(testsupport::newestChatLine(screen).startsWith(c->Texts()->text(Text(line))));
        QVERIFY(screen->user_list_border->isVisible());
    }
}

void tst_im_window::aNewWindowReplacesTheHeldOne()
{
    ScreensFixture f(m_standIn.baseUrl());
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    c->startImCheck();
    c->backUserId = QStringLiteral("7");
    c->isfake = 105;
    c->oppoNickname = QStringLiteral("Emil");
    const int elements = screen->numElements();

    c->showImWindow();
    // The QPointers turn null when their objects are deleted, which lets the test see that both
    // the old window and its panel are gone and not merely hidden.
    QPointer<ExpandedIM> first = c->IMmessenger.data();
    QPointer<MyCanvas> firstPanel = first->canvas.data();
    // An element put on the screen after the window: a remembered position would now be stale.
    auto *later = new QLabel(QStringLiteral("later"));
    screen->addElement(later);

    c->getIMmessanger(QStringLiteral("104"), QStringLiteral("Dora"));
    QVERIFY(c->IMmessenger && c->IMmessenger != first);
    QTRY_VERIFY(!first && !firstPanel);
    // The two extra elements are the new window's panel and the label. Had the first panel stayed,
    // there would be three.
    QCOMPARE(screen->numElements(), elements + 2);
    QVERIFY(screen->elementIndex(later) >= 0);
    QVERIFY(!f.timers->isPending(c->imInterval));

    // An element below the window leaves: the window's remembered position is stale now, and
    // its Close still takes its own panel off.
    delete screen->removeElementAt(screen->elementIndex(later));
    // The label stood at index elements and the panel at elements + 1. With the label gone the
    // panel has moved down by one, so a Close that went by the remembered number would miss it.
    ExpandedIM *second = c->IMmessenger;
    QPointer<MyCanvas> secondPanel = second->canvas.data();
    QTest::mouseClick(second->closeButton(), Qt::LeftButton);
    QVERIFY(!c->IMmessenger);
    QCOMPARE(screen->numElements(), elements);
    QTRY_VERIFY(!secondPanel);
    // The poll sets going after 55 s.
    const int polls = counted(QStringLiteral("imCheck"));
    // One millisecond short of 55 s the timer must still be pending, and the next millisecond
    // sends the poll. The pair of steps pins the delay exactly.
    f.timers->advance(54999);
    QVERIFY(f.timers->isPending(c->imInterval));
    f.timers->advance(1);
    QTRY_COMPARE(counted(QStringLiteral("imCheck")), polls + 1);
    // The arguments are the user's own id and -1, which stands for no received message to
    // acknowledge.
    QCOMPARE(lastCall(QStringLiteral("morvessa.imCheck")), QJsonValue(QJsonArray{"101", -1}));
}

void tst_im_window::windowGoesWithItsScreen()
{
    ScreensFixture f(m_standIn.baseUrl());
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    c->startImCheck();
    c->backUserId = QStringLiteral("7");
    c->isfake = 105;
    c->showImWindow();
    QPointer<ExpandedIM> w = c->IMmessenger.data();
    QVERIFY(w);
    QVERIFY(!f.timers->isPending(c->imInterval));
    // With a send on its way and the error line showing, whose timer the clock passes below.
    w->addErrorLabel(QStringLiteral("Send Message error"));
    QTest::keyClicks(w->textArea(), QStringLiteral("Still there?"));
    QTest::mouseClick(w->sendButton(), Qt::LeftButton);
    QVERIFY(w->sending());

    // The window's panel is a child of the screen and goes with it. The controller must drop its
    // pointer at once and start the poll again, since no Close can do that any more.
    delete screen;
    QVERIFY(!c->IMmessenger);
    QVERIFY(f.timers->isPending(c->imInterval));
    QTRY_VERIFY(!w);
    const int polls = counted(QStringLiteral("imCheck"));
    // This also passes the 10 s of the error line and leaves time for the answer to the send.
    // Neither may reach the deleted window.
    f.timers->advance(55000);
    QTRY_COMPARE(counted(QStringLiteral("imCheck")), polls + 1);
    QCOMPARE(lastCall(QStringLiteral("morvessa.imCheck")), QJsonValue(QJsonArray{"101", -1}));
}

void tst_im_window::newMessageThatOpensNoWindow_data()
{
    QTest::addColumn<bool>("held"); // a window is open, in the chat; else not in the chat
    QTest::newRow("a window is held") << true;
    QTest::newRow("not in the chat") << false;
}

void tst_im_window::newMessageThatOpensNoWindow()
{
    QFETCH(bool, held);
    ScreensFixture f(m_standIn.baseUrl());
    QVERIFY(open(f));
    mClass *c = f.controller();
    // The 7 is what usersOnlineNow() gives afterwards. It shows that the answer was read even
    // though its message opened no window.
    const QJsonObject items{{"0", 50}, {"3", 7}, {"4", 3}, {"5", 42}, {"6", "104"}, {"7", "Hi"}, {"9", "Dora"}};
    QVERIFY(m_gateway->override(QStringLiteral("morvessa.imCheck"), {{"items", items}, {"times", 2}}));
    c->startImCheck();
    c->inChat = held;
    if (held)
        c->getIMmessanger(QStringLiteral("105"), QStringLiteral("Emil"));
    QPointer<ExpandedIM> before = c->IMmessenger.data();
    const int polls = counted(QStringLiteral("call morvessa.imCheck"));
    // The first poll is sent within 25 s of startImCheck(). A window opened through
    // getIMmessanger() alone does not stop it, unlike one from showImWindow(), so the poll also
    // runs in the row with a held window.
    f.timers->advance(25000);
    QTRY_COMPARE(counted(QStringLiteral("call morvessa.imCheck")), polls + 1);
    // The counter rises when the server gets the call, before the client has its answer. Without
    // this wait the checks below could look too early.
    QTRY_VERIFY(c->imAMF->pendingCalls() == 0);
    QCOMPARE(c->usersOnlineNow(), 7u);
    QCOMPARE(c->IMmessenger.data(), before.data());
    QCOMPARE(c->receivedIMid, -1.0);
    // The message is not acknowledged: the next poll, after the window's Close or 90 s, sends -1.
    QCOMPARE(f.timers->isPending(c->imInterval), !held);
    if (held)
        QTest::mouseClick(c->IMmessenger->closeButton(), Qt::LeftButton);
    // After Close the poll comes back in 55 s; without a window the ordinary gap is 90 s.
    f.timers->advance(held ? 55000 : 90000);
    QTRY_COMPARE(counted(QStringLiteral("call morvessa.imCheck")), polls + 2);
    QCOMPARE(lastCall(QStringLiteral("morvessa.imCheck")), QJsonValue(QJsonArray{"101", -1}));
}

// ---- sending ------------------------------------------------------------------------------------

void tst_im_window::nothingToSend()
{
    ScreensFixture f(m_standIn.baseUrl());
    QVERIFY(open(f));
    mClass *c = f.controller();
    c->getIMmessanger(QStringLiteral("105"), QStringLiteral("Emil"));
    ExpandedIM *w = c->IMmessenger;
    QTest::mouseClick(w->sendButton(), Qt::LeftButton);
    QVERIFY(!w->sending());
    // Send with an empty text makes no call but still leaves the button disabled. Clear is what
    // enables it again.
    QVERIFY(!w->sendButton()->isEnabled());
    QTest::mouseClick(w->clearButton(), Qt::LeftButton);
    QVERIFY(w->sendButton()->isEnabled());
    QVERIFY(w->textArea()->isEnabled());

    // A reply after Clear sends all that is typed.
    c->getIMmessanger(QStringLiteral("105"), QStringLiteral("Emil"), QStringLiteral("Hi Anna"), 1);
    w = c->IMmessenger;
    // Clear takes the quotation and its separator away as well, so parsetext() returns the whole
    // text: "All new" is sent without the leading newline an ordinary reply would have.
    QTest::mouseClick(w->clearButton(), Qt::LeftButton);
    QVERIFY(w->textArea()->toPlainText().isEmpty());
    QTest::keyClicks(w->textArea(), QStringLiteral("All new"));
    const int sends = counted(QStringLiteral("sendMessage"));
    QTest::mouseClick(w->sendButton(), Qt::LeftButton);
    QVERIFY(w->sending());
    QVERIFY(!w->sendButton()->isEnabled());
    // A successful send closes the window, so w must not be used from here on.
    QVERIFY(QTest::qWaitFor([&] { return !c->IMmessenger; }, 10000));
    QCOMPARE(counted(QStringLiteral("sendMessage")), sends + 1);
    QCOMPARE(lastCall(QStringLiteral("pellaro.sendMessage")), QJsonValue(QJsonArray{"All new", "101", "105", 2}));
}

void tst_im_window::sendFailure_data()
{
    QTest::addColumn<QJsonObject>("answer");
    // The rows cover a fault and results that are not the answer of success. An empty text, zero
    // and false must fail as well, and not pass for a quiet success.
    QTest::newRow("fault") << QJsonObject{{"fault", "Messages.Down"}};
    QTest::newRow("other text") << QJsonObject{{"result", "Mailbox full"}};
    QTest::newRow("empty") << QJsonObject{{"result", ""}};
    QTest::newRow("zero") << QJsonObject{{"result", 0}};
    QTest::newRow("false") << QJsonObject{{"result", false}};
    QTest::newRow("unknown member") << QJsonObject(); // the stand-in's own refusal
}

void tst_im_window::sendFailure()
{
    QFETCH(QJsonObject, answer);
    ScreensFixture f(m_standIn.baseUrl());
    QVERIFY(open(f));
    mClass *c = f.controller();
    const textClass *t = c->Texts();
    if (!answer.isEmpty())
        QVERIFY(override(QStringLiteral("pellaro.sendMessage"), answer));
    c->getIMmessanger(answer.isEmpty() ? QStringLiteral("99999") : QStringLiteral("105"), QStringLiteral("Emil"));
    ExpandedIM *w = c->IMmessenger;
    QTest::keyClicks(w->textArea(), QStringLiteral("Are you there?"));
    QTest::mouseClick(w->sendButton(), Qt::LeftButton);
    QVERIFY(waitForReply(w));
    QVERIFY(w->label() && w->label()->isVisible());
    QCOMPARE(w->label()->text(), t->messages_button_send1() + QStringLiteral(" ") + t->error_txt());
    // The window stays, with the text, and Send may be tried again.
    QCOMPARE(c->IMmessenger.data(), w);
    QCOMPARE(w->textArea()->toPlainText(), QStringLiteral("Are you there?"));
    QVERIFY(w->textArea()->isEnabled());
    QVERIFY(w->sendButton()->isEnabled());
}

void tst_im_window::twoFailuresLeaveOneErrorLine()
{
    ScreensFixture f(m_standIn.baseUrl());
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    QVERIFY(m_gateway->override(QStringLiteral("pellaro.sendMessage"), {{"fault", "Messages.Down"}, {"times", 2}}));
    QTest::mouseClick(screen->userListCloseButton, Qt::LeftButton);
    c->getIMmessanger(QStringLiteral("105"), QStringLiteral("Emil"), QStringLiteral("Shall we meet at eight?"), 1);
    ExpandedIM *w = c->IMmessenger;
    QTest::keyClicks(w->textArea(), QStringLiteral("Yes, see you"));
    QTest::mouseClick(w->sendButton(), Qt::LeftButton);
    QVERIFY(waitForReply(w));
    QVERIFY(w->label()->isVisible());
    f.timers->advance(6000);
    QTest::mouseClick(w->sendButton(), Qt::LeftButton);
    QVERIFY(!w->label()->isVisible()); // hidden while the send is on its way
    QVERIFY(waitForReply(w));
    QVERIFY(w->label()->isVisible());
    // The label is looked up by its object name, so a second one stacked over the first would be
    // counted.
    QCOMPARE(w->canvas->findChildren<QLabel *>(QStringLiteral("imErrorLabel")).size(), 1);
    testsupport::saveScreenshot(f.nav, QStringLiteral("ExpandedIM-error"));
    // Timed from the second: still there when the first would have ended it.
    f.timers->advance(9999);
    QVERIFY(w->label()->isVisible());
    // This is 10 s after the second failure and 16 s after the first.
    f.timers->advance(1);
    QVERIFY(!w->label()->isVisible());
}

// ---- connecting ---------------------------------------------------------------------------------

void tst_im_window::streamIdThatIsNoChatId_data()
{
    QTest::addColumn<QJsonObject>("answer");
    // None of these answers is a usable chat id. Both 0 and 1 are refused, and so is anything that
    // is not plain digits: " 7" fails for its leading blank although a lenient number parser would
    // take it.
    QTest::newRow("not in the chat") << QJsonObject(); // the stand-in's own "0"
    QTest::newRow("one") << QJsonObject{{"result", "1"}};
    QTest::newRow("text") << QJsonObject{{"result", "NetConnection.Call.Failed"}};
    QTest::newRow("fraction") << QJsonObject{{"result", 7.5}};
    QTest::newRow("negative") << QJsonObject{{"result", -7}};
    QTest::newRow("blank digits") << QJsonObject{{"result", " 7"}};
    QTest::newRow("fault") << QJsonObject{{"fault", "NO_ID"}};
}

void tst_im_window::streamIdThatIsNoChatId()
{
    QFETCH(QJsonObject, answer);
    ScreensFixture f(m_standIn.baseUrl());
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    if (!answer.isEmpty())
        QVERIFY(override(QStringLiteral("pellaro.getStreamId"), answer));
    c->getIMmessanger(QStringLiteral("105"), QStringLiteral("Emil"));
    QSignalSpy nexts(c, &mClass::nextRequested);
    screen->chat_txt->clearParagraphs();
    const QString counter = answer.isEmpty() ? QStringLiteral("getStreamId") : QStringLiteral("call pellaro.getStreamId");
    const int lookups = counted(counter);
    QTest::mouseClick(c->IMmessenger->connectButton(), Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !testsupport::newestChatLine(screen).isEmpty(); }, 10000));
    QCOMPARE(testsupport::newestChatLine(screen), c->Texts()->userNotAvailable());
    QCOMPARE(counted(counter), lookups + 1);
    QCOMPARE(lastCall(QStringLiteral("pellaro.getStreamId")), QJsonValue(QJsonArray{"105"}));
    // A lookup that fails must not move the user on to another chat, and the window stays so that
    // the message can still be sent.
    QCOMPARE(nexts.count(), 0);
    QVERIFY(c->IMmessenger);
}

QTEST_MAIN(tst_im_window)
#include "tst_im_window.moc"
