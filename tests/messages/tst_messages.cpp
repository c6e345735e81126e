// The members' messages: the previews, dates and order of the inbox and thread rows, the row
// template's fills, and the inbox and thread screens against the real stand-in (both boxes,
// the thread, a reply refused and one sent and read back, the unread count on the menu), with
// screenshots of their states.
#include "GatewayScript.h"
#include "MemberFixture.h"
#include "StandIn.h"

#include "com/qiv/amfphp/AMFPhp.h"
#include "components/messageItem.h"
#include "components/messagesListRenderer.h"
#include "components/userInfo.h"
#include "platform/ui/PictureLoader.h"
#include "platform/ui/PopUpList.h"
#include "platform/ui/RowList.h"
#include "views/myMessagesView.h"
#include "views/replyToMessageView.h"

#include "platform/ui/Density.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeZone>
#include <ctime>

using namespace components;
using platform::Value;
using testsupport::MemberFixture;

namespace {

// The zones are named here so that the expected texts do not hang on the device's zone, which
// initTestCase() sets to a third one.
const QTimeZone berlin("Europe/Berlin");
const QTimeZone newYork("America/New_York");

// One inbox row as the service sends it. Every row carries the same creation_date, so an order
// that comes out of such rows can only stem from is_read and their place. The default vip_ava is
// the text "null", not a null value; inboxPictures() covers the difference.
Value row(const QString &id, const QString &nick, int isRead, const QString &body = QStringLiteral("hello"),
          const Value &ava = Value("null"), const QString &sex = QStringLiteral("0"))
{
    return Value::record({{"vip_id", Value(id)}, {"user_nickname", Value(nick)}, {"vip_ava", ava},
                          {"user_sex", Value(sex)}, {"is_read", Value(isRead)}, {"creation_date", Value(725932800)},
                          {"body", Value(body)}});
}

// Cuts the items down to their names, so that one comparison checks both the number of rows and
// their order.
QStringList labels(const QList<messageItem> &items)
{
    QStringList out;
    for (const messageItem &m : items)
        out << m.label;
    return out;
}

// True when neither the widget nor a parent below the window is hidden. Unlike isVisible() it does
// not need the window itself to be on the screen, so it also holds for views that were never
// exposed.
bool shown(QWidget *w)
{
    return w->isVisibleTo(w->window());
}

} // namespace

// Qt Test runs the slots in the order of their declaration, and the tests on m_real depend on it:
// inboxAndSentBox() expects Bert's message unread and three unread in all, while
// threadReplyReadBack() reads that message and adds a new one to the thread. A test that changes
// what m_real holds belongs after those that count on it.
class tst_messages : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void previews_data();
    void previews();
    void dates_data();
    void dates();
    void inboxOrder();
    void inboxPictures_data();
    void inboxPictures();
    void threadRows();
    void rowRules_data();
    void rowRules();
    void rowFills();

    void inboxAndSentBox();
    void threadReplyReadBack();
    void placeholderOpensNothing();
    void poppedBeforeTheReply();
    void failedLoad_data();
    void failedLoad();
    void sendOutcome_data();
    void sendOutcome();
    void warningHidesAfterItsLastShowing();

private:
    // Clicks the menu's messages button and returns the inbox, still without rows: its load waits
    // for the test to advance the timers. Returns null when there is no menu or the button is
    // disabled, so callers check the result first.
    myMessagesView *openInbox(MemberFixture &f);
    // Clicks the first row whose name is nick, and returns null if there is none. The inbox must
    // have loaded before. Afterwards its pointer is not to be used, since a covered inbox is
    // deleted.
    replyToMessageView *openThread(MemberFixture &f, myMessagesView *inbox, const QString &nick);
    // Shared by all tests that work on real data, so a message read or sent in one test stays so
    // for the next.
    testsupport::StandIn m_real;
    // Kept apart from m_real, so that canned answers and faults do not touch the tests that need
    // true replies.
    testsupport::StandIn m_scripted;
};

void tst_messages::initTestCase()
{
    // The device's zone of these tests: rows without a zone of their own read in it.
    qputenv("TZ", "Asia/Tokyo");
    // Makes the C library read TZ again; without it a zone that was already loaded could stay in
    // force. It comes before any test turns seconds into a local time.
    tzset();
    QString error;
    // When a start fails here, Qt Test runs none of the test functions, and the message says why.
    QVERIFY2(m_real.start(&error), qPrintable(error));
    QVERIFY2(m_scripted.start(&error), qPrintable(error));
}

// ---- rows -----------------------------------------------------------------------------------

void tst_messages::previews_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("preview");
    // Two letters make the place of the cut visible: the first 60 of the 100 are 50 times "a" and
    // 10 times "b".
    const QString hundred = QString(50, QLatin1Char('a')) + QString(50, QLatin1Char('b'));
    QTest::newRow("100 characters") << hundred << hundred.left(60) + QStringLiteral("...");
    QTest::newRow("two characters") << "hi" << "hi...";
    QTest::newRow("empty") << "" << "...";
    // The dots are added even when nothing was cut off, as the short and the empty body show too.
    QTest::newRow("exactly 60") << QString(60, QLatin1Char('x')) << QString(60, QLatin1Char('x')) + QStringLiteral("...");
    // Each CR and each LF becomes a space of its own, so the pair gives two spaces and a lone one
    // gives one.
    QTest::newRow("CR LF inside") << "one\r\ntwo\rthree\nfour" << "one  two three four...";
    // Units 61 and 62 are the line break, so it is gone with the rest and leaves no space before
    // the dots.
    QTest::newRow("CR LF beyond 60") << QString(60, QLatin1Char('x')) + QStringLiteral("\r\nrest")
                                     << QString(60, QLatin1Char('x')) + QStringLiteral("...");
    const QString smile = QStringLiteral("\U0001F60A");
    // The emoji takes two UTF-16 units, here units 60 and 61. A plain cut at 60 would leave half
    // of it, so the preview stops at 59.
    QTest::newRow("pair across unit 60") << QString(59, QLatin1Char('x')) + smile + QStringLiteral("tail")
                                         << QString(59, QLatin1Char('x')) + QStringLiteral("...");
    // With 58 letters before it the pair fills units 59 and 60 and is kept whole.
    QTest::newRow("pair ending at unit 60") << QString(58, QLatin1Char('x')) + smile + QStringLiteral("tail")
                                            << QString(58, QLatin1Char('x')) + smile + QStringLiteral("...");
}

void tst_messages::previews()
{
    QFETCH(QString, body);
    QFETCH(QString, preview);
    QCOMPARE(messages::preview(body), preview);
}

void tst_messages::dates_data()
{
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("zone"); // "" the device's
    QTest::addColumn<QString>("text");
    // In January Berlin is one hour ahead of UTC, so this is 00:04:05 UTC and, five hours behind
    // that, 19:04:05 of the day before in New York. The hour tells the zones apart, the date shows
    // that the day moves along. Month and day are written without a leading zero, the time with
    // one.
    const QDateTime morning(QDate(1993, 1, 4), QTime(1, 4, 5), berlin);
    QTest::newRow("Berlin") << morning << "Europe/Berlin" << "1993-1-4 01:04:05";
    QTest::newRow("same instant, New York") << morning << "America/New_York" << "1993-1-3 19:04:05";
    // The instant is built in the zone that initTestCase() gave the device, so it reads back with
    // the same clock time.
    QTest::newRow("device zone") << QDateTime(QDate(1993, 1, 4), QTime(1, 4, 5), QTimeZone("Asia/Tokyo")) << ""
                                 << "1993-1-4 01:04:05";
    QTest::newRow("two-digit month and day") << QDateTime(QDate(2026, 12, 27), QTime(23, 59, 59), newYork)
                                             << "America/New_York" << "2026-12-27 23:59:59";
}

void tst_messages::dates()
{
    QFETCH(QDateTime, instant);
    QFETCH(QString, zone);
    QFETCH(QString, text);
    const double seconds = double(instant.toSecsSinceEpoch());
    // No zone, rather than a zone with an empty name, is what asks for the device's own.
    const std::optional<QTimeZone> z = zone.isEmpty() ? std::nullopt : std::optional(QTimeZone(zone.toUtf8()));
    QCOMPARE(messages::dateText(seconds, z), text);
    // The inbox and the thread write their rows' times so.
    const Value rows = Value::array({Value::record({{"vip_id", Value("5")}, {"is_read", Value(1)},
                                                    {"creation_date", Value(seconds)}, {"from_id", Value("5")}})});
    // The one row has the fields of both lists, so it can go through both builders. value(0) gives
    // an empty item if a builder returns nothing, which fails the comparison instead of stopping
    // the program.
    QCOMPARE(messages::inboxItems(rows, {}, z).value(0).creation_date, text);
    QCOMPARE(messages::threadItems(rows, QStringLiteral("7"), QStringLiteral("You"), QStringLiteral("Bo"), z)
                 .value(0).creation_date,
             text);
}

void tst_messages::inboxOrder()
{
    // Read rows keep their order, while unread ones go to the front one after the other, so the
    // last of them ends on top: A, C stay as they are, B goes before them, then D before B.
    const Value rows = Value::array({row("1", "A", 1), row("2", "B", 0), row("3", "C", 1), row("4", "D", 0)});
    const QList<messageItem> items = messages::inboxItems(rows, myMessagesView::noPhoto());
    QCOMPARE(labels(items), (QStringList{"D", "B", "A", "C"}));
    QCOMPARE(items.at(0).user_id, QStringLiteral("4"));
    // Mode 0 marks an inbox row, which has an avatar and a name prefix; thread rows have mode 1
    // and neither.
    QCOMPARE(items.at(0).mode, 0);
    QVERIFY(items.at(0).unread());
    QVERIFY(!items.at(2).unread());

    // Nothing, or nothing that is a message, leaves the placeholder alone.
    for (const Value &empty : {Value::array(), Value("NetConnection.Call.Failed"), Value::array({Value(3), Value("x")})}) {
        // Three inputs end the same way: an empty list, a text in place of a list, and a list
        // whose entries are not records.
        const QList<messageItem> none = messages::inboxItems(empty, myMessagesView::noPhoto());
        QCOMPARE(none.size(), 1);
        QCOMPARE(none.at(0).comment, QStringLiteral("No messages."));
        // The empty user_id tells the placeholder from a member's row; placeholderOpensNothing()
        // clicks such a row.
        QVERIFY(none.at(0).user_id.isEmpty());
    }
}

void tst_messages::inboxPictures_data()
{
    QTest::addColumn<Value>("ava");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("picture");
    // Only sex "1" gives the female picture; "0" and an unknown "2" both give the male one.
    const QString female = userInfo::femalePicture, male = userInfo::malePicture;
    QTest::newRow("null, female") << Value::null() << "1" << female;
    // The service's text "null" counts as no photo, just like a real null; taken as an address it
    // would lead to a load that fails.
    QTest::newRow("\"null\", female") << Value("null") << "1" << female;
    QTest::newRow("\"null\", male") << Value("null") << "0" << male;
    QTest::newRow("null, sex unknown") << Value::null() << "2" << male;
    // A default Value stands for a field that is absent, which is a third case beside null and
    // "null".
    QTest::newRow("absent, female") << Value() << "1" << female;
    // A real address passes through unchanged, and the sex plays no part.
    QTest::newRow("an address") << Value("http://127.0.0.1:1/a.jpg") << "1" << "http://127.0.0.1:1/a.jpg";
}

void tst_messages::inboxPictures()
{
    QFETCH(Value, ava);
    QFETCH(QString, sex);
    QFETCH(QString, picture);
    const Value rows = Value::array({row("9", "Zoe", 1, QStringLiteral("x"), ava, sex)});
    QCOMPARE(messages::inboxItems(rows, myMessagesView::noPhoto()).at(0).ava, picture);
}

void tst_messages::threadRows()
{
    // One from_id is a text and the other a number, and both must be matched against the member's
    // id. The row from "101" gets the own name, the other one the partner's. The unread row comes
    // second and stays there: a thread keeps the service's order and does not lift unread rows.
    const Value rows = Value::array(
        {Value::record({{"from_id", Value("101")}, {"is_read", Value(1)}, {"creation_date", Value(0)},
                        {"body", Value(QStringLiteral("line one\r\nline two that runs on past sixty characters, "
                                                      "as long as it likes"))}}),
         Value::record({{"from_id", Value(102)}, {"is_read", Value(0)}, {"creation_date", Value(0)}, {"body", Value("hi")}})});
    const QList<messageItem> items = messages::threadItems(rows, QStringLiteral("101"), QStringLiteral("You"),
                                                           QStringLiteral("Bert"));
    QCOMPARE(labels(items), (QStringList{"You", "Bert"}));
    // A thread shows the whole text, with no cut at 60 and no dots; only the line break turns into
    // two spaces.
    QCOMPARE(items.at(0).comment,
             QStringLiteral("line one  line two that runs on past sixty characters, as long as it likes"));
    QCOMPARE(items.at(1).comment, QStringLiteral("hi"));
    QCOMPARE(items.at(1).mode, 1);
    // Thread rows carry no member to open and no picture to load.
    QVERIFY(items.at(1).user_id.isEmpty() && items.at(1).ava.isEmpty());
    QCOMPARE(messages::threadItems(Value::array(), {}, {}, {}).value(0).comment, QStringLiteral("No messages."));
}

void tst_messages::rowRules_data()
{
    QTest::addColumn<Value>("isRead");
    QTest::addColumn<uint>("fill");
    // Unread is exactly 0, as a number or as a text. Anything else, an absent field included, gets
    // the white of a read row.
    QTest::newRow("0") << Value(0) << uint(0xE5E9F2);
    QTest::newRow("\"0\"") << Value("0") << uint(0xE5E9F2);
    QTest::newRow("1") << Value(1) << uint(0xFFFFFF);
    QTest::newRow("\"1\"") << Value("1") << uint(0xFFFFFF);
    QTest::newRow("absent") << Value() << uint(0xFFFFFF);
}

void tst_messages::rowRules()
{
    QFETCH(Value, isRead);
    QFETCH(uint, fill);
    QCOMPARE(uint(messagesListRenderer::isReadColor(isRead)), fill);
    // The mode decides both: an inbox row has room of 75 for the avatar and the prefix before the
    // name, a thread row has neither.
    QCOMPARE(messagesListRenderer::setImgWidth(0), 75);
    QCOMPARE(messagesListRenderer::setImgWidth(1), 0);
    QCOMPARE(messagesListRenderer::setLabelStraw(0), QStringLiteral(">  "));
    QCOMPARE(messagesListRenderer::setLabelStraw(1), QString());
}

void tst_messages::rowFills()
{
    // What a row paints: the unread tint, white, the tint again while selected; the name line
    // with its prefix in the inbox; no avatar and no prefix in the thread.
    platform::Services::provide<platform::Timers>(new platform::VirtualTimers);
    platform::Services::provide<QNetworkAccessManager>(new QNetworkAccessManager);
    messagesModel model;
    messageItem unread;
    unread.user_id = QStringLiteral("4");
    unread.label = QStringLiteral("Dora");
    unread.is_read = Value(0);
    unread.ava = userInfo::femalePicture;
    unread.comment = QStringLiteral("<b>hello</b>...");
    // Copied before the changes below, so the two inbox rows differ only in is_read, the picture's
    // address and the sex.
    messageItem read = unread;
    read.is_read = Value(1);
    messageItem thread;
    thread.mode = 1;
    thread.label = QStringLiteral("You");
    thread.is_read = Value(1);
    thread.comment = QStringLiteral("hello");
    read.ava = QStringLiteral("http://127.0.0.1:1/none.jpg"); // nothing answers there
    // The sex has to travel with the item because the renderer needs it when the picture fails to
    // load, long after the list was built.
    read.user_sex = QStringLiteral("1");
    model.setItems({unread, read, thread});
    platform::ui::RowList list;
    // The factory makes only this type of row, which is what allows the static_cast in the helper
    // below.
    list.setRowFactory([](QWidget *p) { return new messagesListRenderer(p); });
    list.setModel(&model);
    list.resize(480, 500);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    // Hides the file's row() for the rest of this test; here it means the widget of a row on the
    // screen.
    const auto row = [&](int i) { return static_cast<messagesListRenderer *>(list.rowAt(i)); };
    // Samples a pixel near the upper right corner, where only the fill is expected, and drops the
    // alpha byte so that the value compares with a plain 0xRRGGBB.
    const auto painted = [&](int i) { return row(i)->grab().toImage().pixel(row(i)->width() - 3, 3) & 0xFFFFFF; };
    QCOMPARE(painted(0), uint(0xE5E9F2));
    QCOMPARE(painted(1), uint(0xFFFFFF));
    // Row 1 is read and white, so the tint it takes now can only come from the selection.
    list.setSelectedRow(1);
    QCOMPARE(painted(1), uint(0xE5E9F2));
    QCOMPARE(row(0)->nameLabel->text(), QStringLiteral(">  Dora"));
    // What members wrote is plain text.
    QCOMPARE(row(0)->commTxt->text(), QStringLiteral("<b>hello</b>..."));
    for (QLabel *l : {row(0)->nameLabel, row(0)->commTxt, row(0)->dateLabel})
        QCOMPARE(l->textFormat(), Qt::PlainText);
    QVERIFY(shown(row(0)->ava));
    // The width of setImgWidth(0) is in design units; on the screen it is scaled by the display's
    // density.
    QCOMPARE(row(0)->ava->width(), platform::ui::px(75));
    // A picture that does not load: the no-photo picture of the member's sex.
    auto *failed = row(1)->findChild<platform::ui::PictureLoader *>();
    // The refused connection is reported through the event loop, so the test has to wait before it
    // can see the fallback.
    QTRY_VERIFY(!failed->isLoading());
    QVERIFY(failed->isFallback());
    QCOMPARE(failed->image(), QImage(userInfo::femalePicture));
    QCOMPARE(row(2)->nameLabel->text(), QStringLiteral("You"));
    QVERIFY(!shown(row(2)->ava));
    // The services are registered for the whole process and would otherwise outlive this test.
    platform::Services::clear();
}

// ---- screens against the stand-in -------------------------------------------------------------

myMessagesView *tst_messages::openInbox(MemberFixture &f)
{
    // Without this check a failed login would crash the test on a null menu instead of failing it.
    if (!f.menu || !f.menu->messagesBtn->isEnabled())
        return nullptr;
    QTest::mouseClick(f.menu->messagesBtn, Qt::LeftButton);
    // The click only requests the new view; the change of views has to be carried out before top()
    // can return it.
    f.settle();
    return f.top<myMessagesView>();
}

replyToMessageView *tst_messages::openThread(MemberFixture &f, myMessagesView *inbox, const QString &nick)
{
    // Item i is shown by row i, so the index found in the model serves for the click. Where a name
    // occurs twice, as Emil does in Anna's inbox, the upper row is taken.
    for (int i = 0; i < inbox->messagesArray->items().size(); ++i) {
        if (inbox->messagesArray->at(i).label != nick)
            continue;
        QTest::mouseClick(inbox->mainList->rowAt(i), Qt::LeftButton);
        f.settle();
        return f.top<replyToMessageView>();
    }
    return nullptr;
}

void tst_messages::inboxAndSentBox()
{
    MemberFixture f(m_real.baseUrl(), 101);
    testsupport::GatewayScript gateway(m_real.baseUrl());
    myMessagesView *inbox = openInbox(f);
    QVERIFY(inbox);
    // Taken before the load, so that the check below proves exactly one call, whatever other tests
    // have sent.
    const int before = gateway.counted(QStringLiteral("getMessagesList"));
    // The list is asked for 1000 ms after the start, not before.
    f.timers->advance(999);
    // The virtual clock stands at 999 ms: the loading sign is up already, but no call is under
    // way. One more millisecond sends it.
    QCOMPARE(inbox->AMF->pendingCalls(), 0);
    QVERIFY(shown(inbox->loadingContainer));
    f.timers->advance(1);
    QCOMPARE(inbox->AMF->pendingCalls(), 1);
    QTRY_VERIFY(!shown(inbox->loadingContainer));
    QCOMPARE(gateway.counted(QStringLiteral("getMessagesList")), before + 1);
    // The arguments are the member's id and the box, 0 for received and 1 for sent.
    QCOMPARE(gateway.lastCall(QStringLiteral("morvessa.getMessagesList")), QJsonValue(QJsonArray{101, 0}));

    // Newest first from the service; the unread ones on top, the last of them first.
    const QList<messageItem> items = inbox->messagesArray->items();
    // The first three are unread and the last two read, which is why Emil appears twice: once in
    // each group.
    QCOMPARE(labels(items), (QStringList{"Bert", "Dora", "Emil", "Carl", "Emil"}));
    QCOMPARE(inbox->unreadMessages, 3.0);
    QVERIFY(items.at(0).unread() && items.at(2).unread() && !items.at(3).unread());
    // Only 59 units stand before the dots, one less than the usual 60. That is what the preview
    // gives when an emoji would straddle the cut.
    QCOMPARE(items.at(0).comment, QStringLiteral("Servus Anna, the photos from the lake came out really well ..."));
    // Here the full 60 units are kept; the double spaces are line breaks of CR and LF, the second
    // of them at the very end.
    QCOMPARE(items.at(1).comment,
             QStringLiteral("Hello Anna,  thank you for the kind comment on my profile.  ..."));
    QCOMPARE(items.at(1).ava, userInfo::femalePicture); // Dora has no photo
    QCOMPARE(items.at(0).ava, m_real.url(QStringLiteral("/media/avatars/102.jpg")));
    // The expected text names Tokyo outright, so this proves that the inbox reads times in the
    // device's zone. The instant is 16:00 UTC on 26 December 2025 and already 01:00 on the 27th
    // there, so a slip to UTC would show in the date too.
    QCOMPARE(items.at(3).creation_date,
             messages::dateText(1766764800, QTimeZone("Asia/Tokyo")));
    auto *first = static_cast<messagesListRenderer *>(inbox->mainList->rowAt(0));
    QTRY_VERIFY(!first->findChild<platform::ui::PictureLoader *>()->isLoading());
    // Not loading any more is not enough, since a failed load also ends; only this shows that the
    // real photo came.
    QVERIFY(!first->findChild<platform::ui::PictureLoader *>()->isFallback());
    testsupport::saveScreenshot(f.nav, QStringLiteral("myMessagesView-received"));

    // The sent box: the call-out closes on the pick, takes its label and loads box 1; the old
    // rows stay until the reply.
    QTest::mouseClick(inbox->myCB, Qt::LeftButton);
    QTRY_VERIFY(inbox->myCB->isOpen());
    // An item view takes its mouse events on the viewport, so the click goes there, at the middle
    // of the second entry.
    QTest::mouseClick(inbox->radiogroup1->viewport(), Qt::LeftButton, {},
                      inbox->radiogroup1->visualRect(inbox->radiogroup1->model()->index(1, 0)).center());
    QVERIFY(!inbox->myCB->isOpen());
    QCOMPARE(inbox->selVal, 1);
    QVERIFY(inbox->myCB->text().startsWith(QStringLiteral("Sent")));
    QVERIFY(shown(inbox->loadingContainer));
    QCOMPARE(inbox->messagesArray->items().size(), 5);
    QTRY_VERIFY(!shown(inbox->loadingContainer));
    QCOMPARE(gateway.lastCall(QStringLiteral("morvessa.getMessagesList")), QJsonValue(QJsonArray{101, 1}));
    // Anna's message that Emil has not read yet stands first.
    QCOMPARE(labels(inbox->messagesArray->items()), (QStringList{"Emil", "Bert"}));
    // The count stays that of the received messages even though the sent box is showing, so the
    // menu gets the right number when the member leaves from here.
    QCOMPARE(inbox->unreadMessages, 3.0);
    testsupport::saveScreenshot(f.nav, QStringLiteral("myMessagesView-sent"));

    QTest::mouseClick(inbox->backBtn, Qt::LeftButton);
    f.settle();
    QCOMPARE(f.nav->top(), static_cast<QWidget *>(f.menu));
    // On the way back the inbox's count becomes the number on the menu's button.
    QCOMPARE(f.menu->messagesBtn->text(), QStringLiteral("Messages(3)"));
}

void tst_messages::threadReplyReadBack()
{
    // Spans both logins below. Each block ends its member's fixture before the next one starts, so
    // Bert reads what the service stored and not what Anna's views still held.
    testsupport::GatewayScript gateway(m_real.baseUrl());
    {
        // Anna answers Bert in their thread.
        MemberFixture f(m_real.baseUrl(), 101);
        myMessagesView *inbox = openInbox(f);
        QVERIFY(inbox);
        f.timers->advance(1000);
        QTRY_VERIFY(!shown(inbox->loadingContainer));
        // Turns null by itself when the view is deleted, whereas the plain pointer would be left
        // dangling.
        QPointer<myMessagesView> covered(inbox);
        replyToMessageView *thread = openThread(f, inbox, QStringLiteral("Bert"));
        QVERIFY(thread);
        // The covered inbox goes; it is built again when uncovered.
        QCOMPARE(f.nav->names(), (QStringList{"chooseSexView", "myMessagesView", "replyToMessageView"}));
        // The deletion may happen later in the event loop, so the test waits for it.
        QTRY_VERIFY(!covered);
        f.timers->advance(1000);
        QTRY_VERIFY(!shown(thread->loadingContainer));
        // The own id comes first, then the partner's.
        QCOMPARE(gateway.lastCall(QStringLiteral("morvessa.getVipMessages")), QJsonValue(QJsonArray{101, 102}));
        QCOMPARE(thread->name_lbl->text(), QStringLiteral("Bert"));
        QCOMPARE(thread->age_lbl->text(), QStringLiteral("38")); // 2026 - 1988
        QCOMPARE(thread->sex_lbl->text(), QStringLiteral("Male"));
        QCOMPARE(thread->lang_lbl->text(), QStringLiteral("German"));
        QCOMPARE(thread->country_lbl->text(), QStringLiteral("Germany"));
        QCOMPARE(labels(thread->messagesArray->items()), (QStringList{"Bert", "You"}));
        testsupport::saveScreenshot(f.nav, QStringLiteral("replyToMessageView-thread"));

        // Nine units after trimming are refused and nothing is sent; the field keeps them.
        const int sends = gateway.counted(QStringLiteral("sendMessage"));
        QTest::mouseClick(thread->replyBtn, Qt::LeftButton);
        QVERIFY(shown(thread->add_comment_cont));
        // Spaces, a tab and a line break surround nine digits. The length is judged after
        // trimming, so they do not help to reach the ten that are needed.
        thread->comment_area->setPlainText(QStringLiteral(" \t 123456789 \r\n"));
        QTest::mouseClick(thread->commentAddBtn, Qt::LeftButton);
        QCOMPARE(thread->comment_area->toPlainText(), QStringLiteral("123456789"));
        QVERIFY(shown(thread->comment_warning));
        QCOMPARE(thread->comment_warning->text(), thread->Texts->add_comment_warning());
        // No gateway client exists on the shared instance, so the refusal comes before a call is
        // even prepared.
        QVERIFY(!components::mClass::getInstance()->amfPhp);
        thread->comment_area->setPlainText(QStringLiteral("   \n  "));
        // Nothing but white space trims to an empty field and is refused in the same way.
        QTest::mouseClick(thread->commentAddBtn, Qt::LeftButton);
        QCOMPARE(thread->comment_area->toPlainText(), QString());
        QVERIFY(!components::mClass::getInstance()->amfPhp);
        QCOMPARE(gateway.counted(QStringLiteral("sendMessage")), sends);

        // Ten are sent; the button waits for the outcome; "ok" closes the box and reloads.
        thread->comment_area->setPlainText(QStringLiteral("  Hallo Bert  "));
        testsupport::saveScreenshot(f.nav, QStringLiteral("replyToMessageView-reply"));
        // "Hallo Bert" has exactly ten units once trimmed, the shortest text that is sent.
        QTest::mouseClick(thread->commentAddBtn, Qt::LeftButton);
        QCOMPARE(thread->comment_area->toPlainText(), QStringLiteral("Hallo Bert"));
        // While the call is out the button stays disabled, so a second click cannot send the
        // message twice.
        QVERIFY(!thread->commentAddBtn->isEnabled());
        QVERIFY(components::mClass::getInstance()->amfPhp);
        QTRY_VERIFY(!shown(thread->add_comment_cont));
        // Asks about the button within its box only, so that the state of the parents above the
        // box, now closed, has no say in it.
        QVERIFY(thread->commentAddBtn->isEnabledTo(thread->add_comment_cont));
        QCOMPARE(thread->comment_area->toPlainText(), QString());
        QCOMPARE(gateway.lastCall(QStringLiteral("pellaro.sendMessage")), QJsonValue(QJsonArray{"Hallo Bert", 101, 102, 2}));
        QTRY_VERIFY(!shown(thread->loadingContainer));
        // The reload puts the new message on top, since a thread runs from newest to oldest.
        QCOMPARE(labels(thread->messagesArray->items()), (QStringList{"You", "Bert", "You"}));
        QCOMPARE(thread->messagesArray->at(0).comment, QStringLiteral("Hallo Bert"));

        // Back: the inbox is built anew (box 0, a new client, a new load after 1000 ms); Bert's
        // message is read now, and the menu shows the count that the inbox last heard.
        QTest::mouseClick(thread->backBtn, Qt::LeftButton);
        f.settle();
        myMessagesView *again = f.top<myMessagesView>();
        QVERIFY(again);
        QCOMPARE(again->selVal, 0);
        // The new inbox waits its 1000 ms again; it does not take over rows or calls from the one
        // that was deleted.
        QCOMPARE(again->AMF->pendingCalls(), 0);
        f.timers->advance(1000);
        QTRY_VERIFY(!shown(again->loadingContainer));
        // Bert has left the unread group and now stands among the read rows, between Carl and the
        // older Emil. The unread count falls from 3 to 2 accordingly.
        QCOMPARE(labels(again->messagesArray->items()), (QStringList{"Dora", "Emil", "Carl", "Bert", "Emil"}));
        QCOMPARE(again->unreadMessages, 2.0);
        QTest::mouseClick(again->backBtn, Qt::LeftButton);
        f.settle();
        QCOMPARE(f.menu->messagesBtn->text(), QStringLiteral("Messages(2)"));
    }
    {
        // Bert finds the answer unread on top; reading the thread marks it read.
        MemberFixture f(m_real.baseUrl(), 102);
        QVERIFY(f.menu);
        // This number comes from Bert's login, as no inbox has been opened yet.
        QCOMPARE(f.menu->messagesBtn->text(), QStringLiteral("Messages(1)"));
        myMessagesView *inbox = openInbox(f);
        QVERIFY(inbox);
        f.timers->advance(1000);
        QTRY_VERIFY(!shown(inbox->loadingContainer));
        QCOMPARE(inbox->messagesArray->at(0).label, QStringLiteral("Anna"));
        // The inbox shows the preview with its dots, although the ten units fit whole.
        QCOMPARE(inbox->messagesArray->at(0).comment, QStringLiteral("Hallo Bert..."));
        QVERIFY(inbox->messagesArray->at(0).unread());
        replyToMessageView *thread = openThread(f, inbox, QStringLiteral("Anna"));
        QVERIFY(thread);
        f.timers->advance(1000);
        QTRY_VERIFY(!shown(thread->loadingContainer));
        QCOMPARE(thread->sex_lbl->text(), QStringLiteral("Female"));
        // The same three messages as in Anna's thread, with the names seen from the other side.
        QCOMPARE(labels(thread->messagesArray->items()), (QStringList{"Anna", "You", "Anna"}));
        QTest::mouseClick(thread->backBtn, Qt::LeftButton);
        f.settle();
        myMessagesView *again = f.top<myMessagesView>();
        f.timers->advance(1000);
        QTRY_VERIFY(!shown(again->loadingContainer));
        QVERIFY(!again->messagesArray->at(0).unread());
        QTest::mouseClick(again->backBtn, Qt::LeftButton);
        f.settle();
        // A count of zero leaves out the brackets altogether.
        QCOMPARE(f.menu->messagesBtn->text(), QStringLiteral("Messages"));
    }
}

void tst_messages::placeholderOpensNothing()
{
    testsupport::GatewayScript gateway(m_scripted.baseUrl());
    // A reply is a list of two: the rows and the unread count. It is set before the inbox sends
    // its load.
    QVERIFY(gateway.answer(QStringLiteral("morvessa.getMessagesList"), QJsonArray{QJsonArray{}, 0}));
    MemberFixture f(m_scripted.baseUrl(), 105);
    myMessagesView *inbox = openInbox(f);
    QVERIFY(inbox);
    f.timers->advance(1000);
    QTRY_VERIFY(!shown(inbox->loadingContainer));
    QCOMPARE(inbox->messagesArray->items().size(), 1);
    auto *placeholder = static_cast<messagesListRenderer *>(inbox->mainList->rowAt(0));
    QCOMPARE(placeholder->commTxt->text(), QStringLiteral("No messages."));
    QVERIFY(!shown(placeholder->ava) && !shown(placeholder->nameLabel));
    testsupport::saveScreenshot(f.nav, QStringLiteral("myMessagesView-empty"));
    QTest::mouseClick(placeholder, Qt::LeftButton);
    f.settle();
    QCOMPARE(f.nav->top(), static_cast<QWidget *>(inbox));
    // The top view alone could look right while a push still waits to be carried out, so the queue
    // is checked as well.
    QVERIFY(!f.nav->hasPending());
}

void tst_messages::poppedBeforeTheReply()
{
    MemberFixture f(m_real.baseUrl(), 101);
    myMessagesView *inbox = openInbox(f);
    QVERIFY(inbox);
    // Entry 13 of the login reply is the unread count that the menu shows first. It must be above
    // zero here, or the change of the label below would prove nothing.
    QVERIFY(f.loginReply.at(13).toNumber() > 0);
    QCOMPARE(f.menu->messagesBtn->text(), QStringLiteral("Messages(%1)").arg(f.loginReply.at(13).toNumber()));
    QTest::mouseClick(inbox->backBtn, Qt::LeftButton);
    f.settle();
    // The menu takes over the inbox's count even though no reply has set it yet, so the number
    // from the login disappears.
    QCOMPARE(f.menu->messagesBtn->text(), QStringLiteral("Messages"));
    // The load that was due never goes out.
    f.timers->advance(1000);
    QCOMPARE(f.nav->depth(), 1);
}

void tst_messages::failedLoad_data()
{
    QTest::addColumn<QString>("reply"); // a text the gateway answers, or "fault"
    // A text in place of the list counts as a failed load whatever it says, just like a fault.
    QTest::newRow("status text") << "NetConnection.Call.Failed";
    QTest::newRow("other text") << "busy";
    QTest::newRow("fault") << "fault";
}

void tst_messages::failedLoad()
{
    QFETCH(QString, reply);
    testsupport::GatewayScript gateway(m_scripted.baseUrl());
    const QString method = QStringLiteral("morvessa.getMessagesList");
    QVERIFY(reply == QLatin1String("fault") ? gateway.fault(method, QStringLiteral("DB")) : gateway.answer(method, reply));
    MemberFixture f(m_scripted.baseUrl(), 101);
    myMessagesView *inbox = openInbox(f);
    QVERIFY(inbox);
    // Counted before the first load, so the failed call and the repeated one make two.
    const int calls = gateway.counted(QStringLiteral("call ") + method);
    f.timers->advance(1000);
    QTRY_VERIFY(shown(inbox->connectionWarning));
    // The loading sign stays up beneath the warning, because the inbox still has nothing to show.
    QVERIFY(shown(inbox->loadingContainer));
    // A failed load does not add the "No messages." placeholder; that row is kept for a reply that
    // really was empty.
    QCOMPARE(inbox->messagesArray->items().size(), 0);
    // The reconnect button repeats the load of the box asked for.
    QVERIFY(gateway.answer(method, QJsonArray{QJsonArray{}, 4}));
    // The timers are not advanced after this, so the repeated load goes out at once, without the
    // 1000 ms of the first.
    QTest::mouseClick(inbox->reconnectBtn, Qt::LeftButton);
    QVERIFY(!shown(inbox->connectionWarning));
    QTRY_VERIFY(!shown(inbox->loadingContainer));
    QCOMPARE(gateway.counted(QStringLiteral("call ") + method), calls + 2);
    // The reply has no rows but a count of 4: the number is taken from the service and not counted
    // from the list.
    QCOMPARE(inbox->unreadMessages, 4.0);
    QCOMPARE(inbox->messagesArray->at(0).comment, QStringLiteral("No messages."));
}

void tst_messages::sendOutcome_data()
{
    QTest::addColumn<QString>("reply"); // a text, or "fault", or "" for a closed gateway
    QTest::addColumn<QString>("warning");
    QTest::newRow("refusal text") << "You may not write to this member." << "You may not write to this member.";
    // The comparison with "ok" is exact, so capitals make it a refusal whose text is shown as it
    // came.
    QTest::newRow("\"OK\" is no success") << "OK" << "OK";
    // A fault shows a general word; the fault's own text, "DB", does not reach the member.
    QTest::newRow("fault") << "fault" << "Error";
}

void tst_messages::sendOutcome()
{
    QFETCH(QString, reply);
    QFETCH(QString, warning);
    testsupport::GatewayScript gateway(m_scripted.baseUrl());
    // One read row from Emil is enough for openThread() to find and click.
    QVERIFY(gateway.answer(QStringLiteral("morvessa.getMessagesList"),
                           QJsonArray{QJsonArray{QJsonObject{{"vip_id", "105"}, {"user_nickname", "Emil"},
                                                             {"vip_ava", QJsonValue::Null}, {"user_sex", "0"},
                                                             {"is_read", 1}, {"creation_date", 0}, {"body", "x"}}},
                                      0}));
    const QString method = QStringLiteral("pellaro.sendMessage");
    QVERIFY(reply == QLatin1String("fault") ? gateway.fault(method, QStringLiteral("DB")) : gateway.answer(method, reply));
    MemberFixture f(m_scripted.baseUrl(), 101);
    myMessagesView *inbox = openInbox(f);
    QVERIFY(inbox);
    f.timers->advance(1000);
    QTRY_VERIFY(!shown(inbox->loadingContainer));
    replyToMessageView *thread = openThread(f, inbox, QStringLiteral("Emil"));
    QVERIFY(thread);
    // The timers are not advanced after the thread opens, so its own load stays out and the send
    // is the only call in play.
    QTest::mouseClick(thread->replyBtn, Qt::LeftButton);
    thread->comment_area->setPlainText(QStringLiteral("A longer message"));
    QTest::mouseClick(thread->commentAddBtn, Qt::LeftButton);
    QVERIFY(!thread->commentAddBtn->isEnabled());
    // The button comes back after a failure too, otherwise the member could not try again.
    QTRY_VERIFY(thread->commentAddBtn->isEnabled());
    QVERIFY(shown(thread->comment_warning));
    QCOMPARE(thread->comment_warning->text(), warning);
    // A refused send keeps the text for another try, the box open.
    QCOMPARE(thread->comment_area->toPlainText(), QStringLiteral("A longer message"));
    QVERIFY(shown(thread->add_comment_cont));
}

void tst_messages::warningHidesAfterItsLastShowing()
{
    // No login and no gateway here: the view is pushed alone with hand-made data, as the refusal
    // of a short text needs no service.
    testsupport::ControllerFixture f;
    platform::ui::ViewNavigator nav;
    replyToMessageViewData d;
    auto texts = std::make_unique<textClass>();
    d.Texts = texts.get();
    d.myVipId = QStringLiteral("101");
    d.oppoVipId = QStringLiteral("102");
    d.ava = userInfo::malePicture;
    d.oppoName = QStringLiteral("Bert");
    nav.push(replyToMessageView::spec(), platform::ui::Record::of(d));
    // Carries out the push; before this nav.top() would not be the view.
    nav.processPending();
    auto *thread = qobject_cast<replyToMessageView *>(nav.top());
    QVERIFY(thread);
    nav.show();
    thread->addCommentShow();
    // The field is empty, so the click is refused and brings up the warning without sending
    // anything.
    QTest::mouseClick(thread->commentAddBtn, Qt::LeftButton);
    QVERIFY(shown(thread->comment_warning));
    f.timers->advance(5000);
    QTest::mouseClick(thread->commentAddBtn, Qt::LeftButton); // shown again
    // The first showing would end at 7000 ms, which is 2000 ms after the second click. At 11999 ms
    // the warning is still up, so the second click started the 7000 ms anew.
    f.timers->advance(6999);
    QVERIFY(shown(thread->comment_warning));
    f.timers->advance(1);
    QVERIFY(!shown(thread->comment_warning));
    // Opening the box hides it at once and its timer does not show it again.
    QTest::mouseClick(thread->commentAddBtn, Qt::LeftButton);
    thread->addCommentShow();
    QVERIFY(!shown(thread->comment_warning));
    // Lets the full time of the last showing run out, to catch a timer that would still change the
    // warning after it was hidden by hand.
    f.timers->advance(7000);
    QVERIFY(!shown(thread->comment_warning));
}

// Supplies main() with a QApplication, which the widgets need. The moc include that follows is
// required because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_messages)
#include "tst_messages.moc"
