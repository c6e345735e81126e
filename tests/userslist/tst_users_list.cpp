// The chat screen's users list against the stand-in's chat script: paging through a crowd of
// synthetic chat users, the nickname search, the kind picker, adding a row's member to the
// friends, and the rows built from the reply.
#include "../views/ScreensFixture.h"
#include "../views/WaitingChat.h"
#include "StandIn.h"

#include "components/CustomEvent.h"
#include "components/mainChat.h"
#include "components/userListRenderer.h"
#include "platform/ui/PopUpList.h"
#include "platform/ui/RichTextView.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/RowList.h"
#include "platform/web/Client.h"
#include "platform/web/Xml.h"
#include "views/mobile_zorvaniHome.h"

#include <QJsonArray>
#include <QLineEdit>
#include <QTextBlock>
#include <QScrollBar>
#include <QWheelEvent>
#include <QtTest>

using namespace components;
using testsupport::ScreensFixture;

namespace {

// Sends one request and blocks until its reply has finished or ten seconds have passed. Network
// errors are not reported: a failed call gives back whatever body arrived, usually none, so
// callers notice it by comparing the content. A POST carries an empty body; its parameters travel
// in the URL's query.
QByteArray httpSend(const QString &url, bool post)
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *reply = post ? nam.post(request, QByteArray()) : nam.get(request);
    QSignalSpy done(reply, &QNetworkReply::finished);
    // A reply that had already finished would emit nothing more, and the spy would then sit out
    // the full ten seconds.
    if (!reply->isFinished())
        done.wait(10000);
    const QByteArray body = reply->readAll();
    // The reply is also a child of the local manager, so it is gone at the latest when this
    // function returns; the body has to be copied out before that.
    reply->deleteLater();
    return body;
}

} // namespace

class tst_users_list : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void rowsFromUserElements_data();
    void rowsFromUserElements();
    void pagingThroughTheCrowd();
    void fullPageWithAnEmptyNameAsksFromRowsHeld();
    void onlyAFullPageArmsPaging_data();
    void onlyAFullPageArmsPaging();
    void firstPageWithRowsHeldIsAppended();
    void nicknameSearchCarriedByLaterRequests();
    void kindPickerAndSearchForm();
    void addFriend_data();
    void addFriend();

private:
    mobile_zorvaniHome *open(ScreensFixture &f);
    platform::ui::RowList *list(mobile_zorvaniHome *screen) { return screen->user_list; }
    // The users-list requests the stand-in saw, each as name → value.
    QList<QHash<QString, QString>> requests();
    // Waits for the list request in flight to end.
    bool answered(mClass *c);
    // Imitates the user pulling on a list that is already scrolled to its end.
    void pullPastEnd(mobile_zorvaniHome *screen);
    QColor lastLineColour(mobile_zorvaniHome *screen);
    int lastLinePixelSize(mobile_zorvaniHome *screen);
    testsupport::StandIn m_standIn;
};

// Prepares what every test relies on: the two crowds of nicknames and a chat start that fails. The
// order of the crowds matters, because an unfiltered list begins with the one registered first.
void tst_users_list::initTestCase()
{
    QString error;
    QVERIFY2(m_standIn.start(&error), qPrintable(error));
    // Registered first, so that the unfiltered first page holds the empty nickname (10th).
    QCOMPARE(QJsonDocument::fromJson(httpSend(m_standIn.url("/test/chat/crowd?count=30&empty=10&prefix=Gap"), true))
                 .array()
                 .size(),
             30);
    // Forty-five users give pages of 20, 20 and 5, so paging meets two full pages and then a short
    // one.
    QCOMPARE(QJsonDocument::fromJson(httpSend(m_standIn.url("/test/chat/crowd?count=45&prefix=Page"), true)).array().size(),
             45);
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(m_standIn.url("/test/override")));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // Stays in force for the whole run, so the chat start of each screen opened later is refused
    // with this fault.
    QNetworkReply *reply = nam.post(request, R"({"method": "morvessa.startMobile", "fault": "NO_START"})");
    QSignalSpy done(reply, &QNetworkReply::finished);
    QVERIFY(reply->isFinished() || done.wait(10000));
    QCOMPARE(reply->error(), QNetworkReply::NoError);
}

// Gives a screen ready for list requests, or null when it could not be opened. The callers check
// the result with QVERIFY, since that macro returns without a value and so cannot be used in this
// function.
mobile_zorvaniHome *tst_users_list::open(ScreensFixture &f)
{
    // No connection of the failed chat start closes the frame under the list; the list is the
    // chat's of id 1.
    mobile_zorvaniHome *screen = testsupport::openWaitingChat(f);
    if (!screen)
        return nullptr;
    mClass *c = f.controller();
    c->app = screen;
    // Goes out as myVipId with the list requests, and makes 101 the user's own member id in the
    // friend tests.
    c->vipchat = QStringLiteral("101");
    c->myChatId = QStringLiteral("1");
    return screen;
}

QList<QHash<QString, QString>> tst_users_list::requests()
{
    QList<QHash<QString, QString>> out;
    for (const QJsonValue &r : QJsonDocument::fromJson(httpSend(m_standIn.url("/test/chat/userlist/requests"), false)).array()) {
        QHash<QString, QString> vars;
        for (const QJsonValue &p : r.toArray())
            vars.insert(p.toArray().at(0).toString(), p.toArray().at(1).toString());
        out << vars;
    }
    return out;
}

// Polls for up to about ten seconds (1000 turns of 10 ms) while the event loop runs, until the
// controller's request pointer is null. It also returns true at once when no request was ever
// started, so a test has to prove by other means that one was made, for example by the rows or the
// log.
bool tst_users_list::answered(mClass *c)
{
    for (int i = 0; i < 1000 && c->userListRequest; ++i)
        QTest::qWait(10);
    return !c->userListRequest;
}

void tst_users_list::pullPastEnd(mobile_zorvaniHome *screen)
{
    platform::ui::RowList *l = list(screen);
    // Rows just added leave a posted layout request behind. Without delivering it first, the
    // scroll bar would still have its old maximum and the list would stop short of its real end.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    l->verticalScrollBar()->setValue(l->verticalScrollBar()->maximum());
    const QPointF at(l->viewport()->width() / 2.0, l->viewport()->height() / 2.0);
    // One wheel notch downwards (-120) in the middle of the viewport. The bar is at its maximum
    // and cannot move further, so the notch counts as a pull past the end. The event is sent, not
    // posted, so a request it triggers is already in place when this function returns.
    QWheelEvent wheel(at, l->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(l->viewport(), &wheel);
}

// Reads the pane's first block, where the newest line stands, and there only the first piece of
// text. An empty block gives an invalid colour, which equals none of the expected ones.
QColor tst_users_list::lastLineColour(mobile_zorvaniHome *screen)
{
    auto *pane = screen->findChild<platform::ui::RichTextView *>(QStringLiteral("chat_txt"));
    const QTextBlock block = pane->document()->firstBlock();
    return block.begin().atEnd() ? QColor() : block.begin().fragment().charFormat().foreground().color();
}

// Works like lastLineColour; an empty block gives 0.
int tst_users_list::lastLinePixelSize(mobile_zorvaniHome *screen)
{
    auto *pane = screen->findChild<platform::ui::RichTextView *>(QStringLiteral("chat_txt"));
    const QTextBlock block = pane->document()->firstBlock();
    return block.begin().atEnd() ? 0 : block.begin().fragment().charFormat().font().pixelSize();
}

// ---- rows ------------------------------------------------------------------------------------

void tst_users_list::rowsFromUserElements_data()
{
    // The attributes are raw XML text, pasted into a User element by the test.
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QStringList>("expected"); // name, sexval, sex, country, isFriendBtn, ava
    // The name is split at the dollar: "Anna$1" gives the name "Anna" and the sex value "1", which
    // reads as female. Someone who is not yet a friend keeps the fake id, 101, in isFriendBtn.
    QTest::newRow("member, female, city") << R"(name="Anna$1" country="USA" city="Boston" fake="101" isFriend="0" ava="http://h/a.png")"
                                          << QStringList{"Anna", "1", "Female", "USA, Boston", "101", "http://h/a.png"};
    // With isFriend at 1 the button value becomes "0" although fake is 102. An empty city adds no
    // comma after the country, and an empty ava falls back to the picture for the sex.
    QTest::newRow("friend, no city") << R"(name="Bert$0" country="Germany" fake="102" isFriend="1" ava="")"
                                     << QStringList{"Bert", "0", "Male", "Germany", "0", "nophoto-m"};
    // Without a dollar the sex value stays empty, and anything other than "1" counts as male.
    QTest::newRow("no dollar") << R"(name="Solo" fake="0" ava="")"
                               << QStringList{"Solo", "", "Male", "", "0", "nophoto-m"};
    // Only the first dollar splits. The rest, "B$1", is kept whole and is not equal to "1", so the
    // row is male despite its ending.
    QTest::newRow("second dollar kept in sex part") << R"(name="A$B$1" fake="0" ava="")"
                                                    << QStringList{"A", "B$1", "Male", "", "0", "nophoto-m"};
    QTest::newRow("female without photo") << R"(name="Cleo$1" fake="0" ava="")"
                                          << QStringList{"Cleo", "1", "Female", "", "0", "nophoto-f"};
}

void tst_users_list::rowsFromUserElements()
{
    // Builds the row straight from a parsed element, with no list and no request; the fixture
    // serves only to supply the texts.
    QFETCH(QString, attributes);
    QFETCH(QStringList, expected);
    ScreensFixture f(m_standIn.baseUrl());
    textClass *t = f.controller()->Texts();
    const auto root = platform::web::XmlElement::parse(
        QStringLiteral("<users><User id=\"7\" lang=\"en\" age=\"30\" %1/></users>").arg(attributes).toUtf8());
    QVERIFY(root);
    const userListItem item = userListItem::fromUser(root->child(QStringLiteral("User")), t, QStringLiteral("nophoto-f"),
                                                     QStringLiteral("nophoto-m"));
    // The extra parentheses keep the commas inside the braces from being taken for separators of
    // macro arguments.
    QCOMPARE((QStringList{item.name, item.sexval, item.sex, item.country, item.isFriendBtn, item.ava}), expected);
    QCOMPARE(item.id, QStringLiteral("7"));
    QCOMPARE(item.lang, QStringLiteral(", en"));
    QCOMPARE(item.age, QStringLiteral("Age: 30"));
    QCOMPARE(item.inFriend, t->friends_in_title());
    QCOMPARE(item.clickTxt, t->tap_txt());
}

// ---- paging ----------------------------------------------------------------------------------

void tst_users_list::pagingThroughTheCrowd()
{
    ScreensFixture f(m_standIn.baseUrl());
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    // The log still holds the requests of earlier tests, so only entries past this count belong to
    // this one.
    const int before = int(requests().size());

    // Lower case on purpose: "page" has to find Page001 to Page045.
    c->searchByNickStart(QStringLiteral("page"), QStringLiteral("0"));
    QVERIFY(answered(c));
    QCOMPARE(c->usersListArray.size(), 20);
    QCOMPARE(list(screen)->count(), 20);
    QVERIFY(screen->user_list_border->isVisible() && screen->user_list->isVisible());
    QCOMPARE(screen->user_list_ok->text(), c->Texts()->Connect());
    QVERIFY(screen->searchUserBtn->isVisible() && screen->panelListBtn->isEnabled());
    testsupport::saveScreenshot(f.nav, QStringLiteral("mobile_zorvaniHome-users-list"));

    // A pull past a full page asks once, however often it is repeated before the reply.
    pullPastEnd(screen);
    // A QPointer turns null if the request is destroyed, so the comparison below cannot match a
    // stale address. Had the second pull started a new request, the two pointers would differ.
    QPointer<platform::web::Request> second = c->userListRequest;
    QVERIFY(second);
    pullPastEnd(screen);
    QCOMPARE(c->userListRequest.data(), second.data());
    QVERIFY(answered(c));
    QCOMPARE(c->usersListArray.size(), 40);
    // Index 20 is the first row of the second page, hence the 21st user: nothing was skipped or
    // repeated at the seam.
    QCOMPARE(c->usersListArray.at(20).name, QStringLiteral("Page021"));

    pullPastEnd(screen);
    QVERIFY(answered(c));
    QCOMPARE(c->usersListArray.size(), 45);
    QCOMPARE(c->usersListArray.last().name, QStringLiteral("Page045"));

    // The last page was short: the list has ended.
    pullPastEnd(screen);
    QVERIFY(!c->userListRequest);

    const QList<QHash<QString, QString>> seen = requests().mid(before);
    QStringList froms;
    for (const auto &r : seen)
        froms << r.value(QStringLiteral("from"));
    QCOMPARE(froms, (QStringList{"0", "20", "40"}));
    QCOMPARE(seen.first().value(QStringLiteral("limit")), QStringLiteral("20"));
    QCOMPARE(seen.first().value(QStringLiteral("myVipId")), QStringLiteral("101"));
    QCOMPARE(seen.first().value(QStringLiteral("id")), QStringLiteral("1"));

    // Closing the frame stops the watch: a pull asks nothing.
    c->close_user_list();
    QVERIFY(c->usersListArray.isEmpty());
    pullPastEnd(screen);
    QVERIFY(!c->userListRequest);
}

void tst_users_list::fullPageWithAnEmptyNameAsksFromRowsHeld()
{
    ScreensFixture f(m_standIn.baseUrl());
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    // No nickname filter is set, so the page is made of the first twenty of the Gap crowd, the
    // nameless tenth among them.
    c->getUserList(QStringLiteral("0"));
    QVERIFY(answered(c));
    // Twenty elements, one without a nickname: nineteen rows, and the page still counts as full.
    QCOMPARE(c->usersListArray.size(), 19);
    QVERIFY(std::none_of(c->usersListArray.cbegin(), c->usersListArray.cend(),
                         [](const userListItem &i) { return i.name.isEmpty(); }));
    // The other gesture: a finger dragging the last row up at the end of the list.
    platform::ui::RowList *l = list(screen);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    l->verticalScrollBar()->setValue(l->verticalScrollBar()->maximum());
    QWidget *last = l->rowAt(l->count() - 1);
    const QPoint from(last->width() / 2, last->height() - 2);
    QTest::mousePress(last, Qt::LeftButton, Qt::NoModifier, from);
    // The release lies 40 pixels above the press, with no move event between, so the gesture is
    // told from these two points alone.
    QTest::mouseRelease(last, Qt::LeftButton, Qt::NoModifier, from - QPoint(0, 40));
    QVERIFY(c->userListRequest);
    QCOMPARE(l->selectedRow(), -1); // a drag is no tap
    QVERIFY(answered(c));
    // The next page is asked from the 19 rows held, not from the 20 elements received.
    QCOMPARE(requests().last().value(QStringLiteral("from")), QStringLiteral("19"));
}

void tst_users_list::onlyAFullPageArmsPaging_data()
{
    QTest::addColumn<int>("elements");
    QTest::addColumn<bool>("asksMore");
    // The page size is 20, and the cases lie on both sides of it: one element more stops paging
    // just as one fewer does.
    QTest::newRow("19") << 19 << false;
    QTest::newRow("20") << 20 << true;
    QTest::newRow("21") << 21 << false;
}

void tst_users_list::onlyAFullPageArmsPaging()
{
    QFETCH(int, elements);
    QFETCH(bool, asksMore);
    ScreensFixture f(m_standIn.baseUrl());
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    QString body = QStringLiteral("<users>");
    // For i = 1 this gives id 901 and the name "Told901$0". All names are filled, so the rows
    // equal the elements in number.
    for (int i = 1; i <= elements; ++i)
        body += QStringLiteral("<User id=\"%1\" name=\"Told%1$0\" fake=\"0\"/>").arg(900 + i);
    body += QStringLiteral("</users>");
    QCOMPARE(httpSend(m_standIn.url("/test/chat/userlist/next?body=") + QString::fromLatin1(QUrl::toPercentEncoding(body)), true),
             QByteArray("ok"));
    c->getUserList(QStringLiteral("0"));
    QVERIFY(answered(c));
    QCOMPARE(list(screen)->count(), elements);
    pullPastEnd(screen);
    QCOMPARE(bool(c->userListRequest), asksMore);
    if (asksMore) {
        QVERIFY(answered(c));
        QCOMPARE(requests().last().value(QStringLiteral("from")), QString::number(elements));
    }
}

void tst_users_list::firstPageWithRowsHeldIsAppended()
{
    ScreensFixture f(m_standIn.baseUrl());
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    // Matches Page001 to Page009 only, as Page010 does not contain "Page00": nine rows, less than
    // a page.
    c->searchByNickStart(QStringLiteral("Page00"), QStringLiteral("0"));
    QVERIFY(answered(c));
    QCOMPARE(list(screen)->count(), 9);
    // The same first page again, the list still open: its rows follow the rows held.
    c->getUserList(QStringLiteral("0"));
    QVERIFY(answered(c));
    QCOMPARE(requests().last().value(QStringLiteral("from")), QStringLiteral("0"));
    QCOMPARE(list(screen)->count(), 18);
    QCOMPARE(c->usersListArray.at(9).name, QStringLiteral("Page001"));
    QCOMPARE(c->usersListArray.at(17).name, QStringLiteral("Page009"));
}

// ---- search and kinds ------------------------------------------------------------------------

void tst_users_list::nicknameSearchCarriedByLaterRequests()
{
    ScreensFixture f(m_standIn.baseUrl());
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    screen->searchUserBtn->show();
    screen->searchUserBtn->click();
    // Asks whether the form would show if its frame did, since the frame itself need not be open
    // at this point.
    QVERIFY(screen->chatSearchForm->isVisibleTo(screen->user_list_border));
    screen->chatSearchFormNick->setText(QStringLiteral("GAP01"));
    screen->chatSearch->setSelectedValue(QStringLiteral("0"));
    screen->chatSearchButton->click();
    QVERIFY(!c->chatSearchFormShow());
    QVERIFY(answered(c));
    // Gap010 has no nickname: Gap011 to Gap019 match, case aside.
    QStringList names;
    for (const userListItem &i : std::as_const(c->usersListArray))
        names << i.name;
    // GAP01 covers the ten numbers 010 to 019; without the nameless one, nine remain.
    QCOMPARE(names, (QStringList{"Gap011", "Gap012", "Gap013", "Gap014", "Gap015", "Gap016", "Gap017", "Gap018", "Gap019"}));
    QCOMPARE(requests().last().value(QStringLiteral("userSearchByNick")), QStringLiteral("GAP01"));

    // A later request of another kind carries the filter too.
    c->users_list_btn_click();
    QVERIFY(answered(c));
    QCOMPARE(requests().last().value(QStringLiteral("value")), QStringLiteral("1"));
    QCOMPARE(requests().last().value(QStringLiteral("userSearchByNick")), QStringLiteral("GAP01"));
    // An empty search clears it.
    c->searchByNickStart(QString(), QStringLiteral("0"));
    QVERIFY(answered(c));
    QCOMPARE(requests().last().value(QStringLiteral("userSearchByNick")), QString());
}

void tst_users_list::kindPickerAndSearchForm()
{
    ScreensFixture f(m_standIn.baseUrl());
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    // Watches that only a real choice by the user is reported: the row that the button below
    // selects in code must not count as a pick.
    QSignalSpy picks(screen->panelList, &platform::ui::PopUpList::picked);
    // click() does nothing on a disabled button.
    screen->users_list_btn->setEnabled(true);
    screen->users_list_btn->click();
    QCOMPARE(screen->panelList->selectedRow(), 0);
    QVERIFY(answered(c));
    QCOMPARE(requests().last().value(QStringLiteral("value")), QStringLiteral("1"));
    QCOMPARE(picks.count(), 0);

    c->searchByNickStart(QStringLiteral("Page00"), QStringLiteral("0"));
    QVERIFY(answered(c));
    // A nickname search belongs to none of the picker's kinds, so its selection is taken away.
    QCOMPARE(screen->panelList->selectedRow(), -1);
    list(screen)->setSelectedRow(1);
    testsupport::saveScreenshot(f.nav, QStringLiteral("mobile_zorvaniHome-users-list-selected"));
    auto *row = qobject_cast<userListRenderer *>(list(screen)->rowAt(1));
    // The selected row offers its message button.
    QVERIFY(row && row->imBtn->isVisibleTo(row));

    screen->searchUserBtn->click();
    QVERIFY(screen->chatSearchForm->isVisibleTo(screen->user_list_border));
    testsupport::saveScreenshot(f.nav, QStringLiteral("mobile_zorvaniHome-search-form"));
    screen->chatSearchCancelButton->click();

    // The kind button closes the frame and opens the picker; a pick lists that kind.
    screen->panelListBtn->click();
    QVERIFY(!screen->user_list_border->isVisible());
    QVERIFY(screen->panelList->isVisible() && screen->panelList->isEnabled());
    testsupport::saveScreenshot(f.nav, QStringLiteral("mobile_zorvaniHome-kind-picker"));
    const QModelIndex stars = screen->panelList->model()->index(2, 0);
    // The value sent in the request comes from the row's data and not from its position: the third
    // row stands for "5".
    QCOMPARE(stars.data(platform::ui::DataRole).toString(), QStringLiteral("5"));
    screen->panelList->setCurrentIndex(stars);
    // Return on the current row makes the pick, which must also hide and disable the picker before
    // the list is asked.
    QTest::keyClick(screen->panelList, Qt::Key_Return);
    QCOMPARE(picks.count(), 1);
    QVERIFY(!screen->panelList->isVisible() && !screen->panelList->isEnabled());
    QVERIFY(answered(c));
    QCOMPARE(requests().last().value(QStringLiteral("value")), QStringLiteral("5"));
}

// ---- friends ---------------------------------------------------------------------------------

void tst_users_list::addFriend_data()
{
    QTest::addColumn<QString>("memberId");
    QTest::addColumn<QString>("outcome"); // the pane's last line: none, failure, refusal
    QTest::newRow("member") << "102" << "none";
    // 101 is the id that open() gave the user.
    QTest::newRow("oneself") << "101" << "failure";
    QTest::newRow("unknown member") << "99999" << "failure";
    QTest::newRow("guest") << "0" << "refusal";
}

void tst_users_list::addFriend()
{
    QFETCH(QString, memberId);
    QFETCH(QString, outcome);
    ScreensFixture f(m_standIn.baseUrl());
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    c->searchByNickStart(QStringLiteral("Page001"), QStringLiteral("0"));
    QVERIFY(answered(c));
    QCOMPARE(list(screen)->count(), 1);
    // A marker line: whatever the request brings is written after it.
    screen->messenger->botsay(QStringLiteral("marker"));
    // The member to add is the one named in the event, not the one shown in the row, so a single
    // row serves all cases. The event only has to start at a row to be heard by the list's
    // listener.
    CustomEvent(CustomEvent::Comments, platform::Value(memberId)).dispatch(list(screen)->rowAt(0));
    if (outcome == QLatin1String("refusal")) {
        // No member to add: nothing is asked, the frame closes with the notice.
        QVERIFY(!c->friendRequest);
        QVERIFY(!screen->user_list_border->isVisible());
        QCOMPARE(testsupport::newestChatLine(screen), c->Texts()->warning_mes_2());
        QCOMPARE(lastLineColour(screen), QColor(QStringLiteral("#e92c2c")));
        QCOMPARE(lastLinePixelSize(screen), 21);
        // The closing took the rows' listener down from inside its own call; opened again,
        // the list hears its rows anew.
        QVERIFY(!c->userListRowListener);
        c->searchByNickStart(QStringLiteral("Page001"), QStringLiteral("0"));
        QVERIFY(answered(c));
        CustomEvent(CustomEvent::Comments, platform::Value(QStringLiteral("102"))).dispatch(list(screen)->rowAt(0));
        QVERIFY(c->friendRequest);
        return;
    }
    QVERIFY(c->friendRequest);
    // Waits for the friend request to end; the line it may write is there to be read only
    // afterwards.
    QTRY_VERIFY_WITH_TIMEOUT(!c->friendRequest, 10000);
    const QString failure = c->Texts()->vip_user_add_to_friends() + QLatin1Char(' ') + c->Texts()->error_txt();
    // Success writes nothing, so the marker must still be the newest line.
    QCOMPARE(testsupport::newestChatLine(screen), outcome == QLatin1String("failure") ? failure : QStringLiteral("marker"));
    if (outcome == QLatin1String("failure"))
        QCOMPARE(lastLineColour(screen), QColor(QStringLiteral("#e92c2c")));
}

#include "tst_users_list.moc"
// Supplies main(); initTestCase runs before the tests, which then follow in the order of their
// declaration in the same process.
QTEST_MAIN(tst_users_list)
