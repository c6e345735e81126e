// The main menu's actions: member checks, the warning label and its timers, and the records
// the member screens are pushed with.
#include "ControllerFixture.h"

#include "amfphp/AMFCall.h"
#include "platform/ui/ViewNavigator.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cmath>
#include <limits>

using namespace components;
using platform::ui::Record;
using platform::ui::ViewNavigator;
using platform::ui::ViewSpec;

// A small replacement for the main menu with just the children the controller reaches by object
// name. The constructor has the shape ViewSpec::of needs to build the screen inside a navigator.
class MenuScreen : public QWidget
{
    Q_OBJECT
public:
    MenuScreen(ViewNavigator &, const Record &)
    {
        // The wording is the menu's own, and the label starts hidden, so tests can see when the
        // controller shows it and when it changes the text.
        vipWarning = new QLabel(QStringLiteral("This button is available only for VIP members."), this);
        vipWarning->setObjectName(QStringLiteral("vipWarning"));
        vipWarning->hide();
        messagesBtn = new QPushButton(this);
        messagesBtn->setObjectName(QStringLiteral("messagesBtn"));
    }
    QLabel *vipWarning;
    QPushButton *messagesBtn;
};

// A member screen that keeps the record it was pushed with.
class RecordScreen : public QWidget
{
    Q_OBJECT
public:
    // The record is copied into the screen, so whatever it shares, such as a service client, stays
    // alive as long as the screen does.
    RecordScreen(ViewNavigator &, const Record &r) : record(r) {}
    Record record;
};

// init() and cleanup() run around every test and every data row, so each row starts with a fresh
// fixture, navigator and menu.
class tst_controller_menu : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void chatGate_data();
    void chatGate();
    void memberActionsNeedRights_data();
    void memberActionsNeedRights();
    void warningHidesAfterTheFirstTimer();
    void records();
    void ratingForAnExpiredMember();
    void unreadCaption_data();
    void unreadCaption();
    void replacedClientsAreFreed();
    void droppedClientDeliversItsLastEvent();

private:
    // Puts a member in place without the service: the id goes to the controller and a new record
    // gets the counts the photo check needs. Fields not listed here keep their defaults.
    void signIn(const QString &vipchat, double photos, double approved, double logins, double expired = 0)
    {
        c->vipchat = vipchat;
        auto d = vipDetailPtr::create();
        d->vip = vipchat;
        d->screenshot_num = photos;
        d->screenshot_num_approved = approved;
        d->logins_num = logins;
        d->expired = expired;
        c->vipDetail = d;
    }
    Record topRecord()
    {
        // Pushes and pops are queued, so they are carried out before the top screen is read. If
        // the top is not a RecordScreen, an empty record comes back.
        nav->processPending();
        auto *s = qobject_cast<RecordScreen *>(nav->top());
        return s ? s->record : Record();
    }
    // Only the fixture and the navigator are owned here. The menu belongs to the navigator, and
    // the controller is reached through the fixture.
    testsupport::ControllerFixture *f = nullptr;
    mClass *c = nullptr;
    ViewNavigator *nav = nullptr;
    MenuScreen *menu = nullptr;
    const ViewSpec screen = ViewSpec::of<RecordScreen>(QStringLiteral("memberScreen"));
};

void tst_controller_menu::init()
{
    f = new testsupport::ControllerFixture(QStringLiteral("http://127.0.0.1:1/"));
    c = f->controller();
    nav = new ViewNavigator;
    // KeepAlive keeps the menu widget when another screen covers it. Without it the pointers in
    // menu and sexView_object could dangle after the first push.
    nav->push(ViewSpec::of<MenuScreen>(QStringLiteral("chooseSexView"), platform::ui::WhenCovered::KeepAlive));
    nav->processPending();
    menu = qobject_cast<MenuScreen *>(nav->top());
    c->sexView_object = menu;
}

void tst_controller_menu::cleanup()
{
    // The navigator goes first because its screens hold records that point at the controller, its
    // texts and its clients.
    delete nav;
    delete f;
}

void tst_controller_menu::chatGate_data()
{
    QTest::addColumn<QString>("vipchat");
    QTest::addColumn<double>("photos");
    QTest::addColumn<double>("approved");
    QTest::addColumn<double>("logins");
    QTest::addColumn<QString>("outcome"); // chat, only_vip, make_photo, photo_notice
    QTest::newRow("guest") << "0" << 1.0 << 1.0 << 1.0 << "only_vip";
    // Id "1" is treated like the guest's "0": it is not a member with rights, even with an
    // approved photo.
    QTest::newRow("member id 1 has no rights") << "1" << 1.0 << 1.0 << 1.0 << "only_vip";
    QTest::newRow("no photo") << "101" << 0.0 << 0.0 << 1.0 << "make_photo";
    // Having no approved photo is tolerated for five sign-ins. The sixth brings the notice instead
    // of the chat, and one approved photo lifts the limit, as the row with 40 sign-ins shows.
    QTest::newRow("unapproved, 6 sign-ins") << "101" << 2.0 << 0.0 << 6.0 << "photo_notice";
    QTest::newRow("unapproved, 5 sign-ins") << "101" << 2.0 << 0.0 << 5.0 << "chat";
    QTest::newRow("approved") << "101" << 2.0 << 1.0 << 40.0 << "chat";
}

void tst_controller_menu::chatGate()
{
    QFETCH(QString, vipchat);
    QFETCH(double, photos);
    QFETCH(double, approved);
    QFETCH(double, logins);
    QFETCH(QString, outcome);
    signIn(vipchat, photos, approved, logins);
    c->startVipChat(ViewSpec::of<RecordScreen>(QStringLiteral("mobile_zorvaniHome")));
    nav->processPending();
    // Depth 2 is the menu plus the chat screen. In all other outcomes nothing is pushed.
    QCOMPARE(nav->depth(), outcome == QLatin1String("chat") ? 2 : 1);
    QCOMPARE(c->photoWarningShow(), outcome == QLatin1String("photo_notice"));
    QCOMPARE(!menu->vipWarning->isHidden(), outcome == QLatin1String("only_vip") || outcome == QLatin1String("make_photo"));
    if (outcome == QLatin1String("make_photo"))
        QCOMPARE(menu->vipWarning->text(), c->Texts()->make_photo_warning());
    if (outcome == QLatin1String("only_vip"))
        QCOMPARE(menu->vipWarning->text(), c->Texts()->only_vip_text());
    if (outcome == QLatin1String("chat")) {
        // The record is kept in a local because as() returns a pointer into it, which a temporary
        // would leave dangling.
        const Record pushed = topRecord();
        const auto *d = pushed.as<mobile_zorvaniHomeData>();
        QVERIFY(d);
        QCOMPARE(d->vipDetail, c->vipDetail()); // the record itself, not a copy
        QCOMPARE(d->vipDetail->val, 1.0);
        QCOMPARE(d->Texts, c->Texts());
        QCOMPARE(d->mainClass, c);
    }
}

void tst_controller_menu::memberActionsNeedRights_data()
{
    QTest::addColumn<int>("action");
    QTest::newRow("own photos") << 0;
    QTest::newRow("messages") << 1;
    QTest::newRow("friends") << 2;
}

void tst_controller_menu::memberActionsNeedRights()
{
    QFETCH(int, action);
    signIn(QStringLiteral("1"), 1, 1, 1);
    // A recognisable text shows that these actions reveal the label without rewording it. The
    // general VIP text is put back only when the timer hides the label.
    menu->vipWarning->setText(QStringLiteral("menu's own wording"));
    switch (action) {
    case 0: c->managePhotos(screen); break;
    case 1: c->showMessages(screen); break;
    case 2: c->showFriends(screen); break;
    }
    nav->processPending();
    QCOMPARE(nav->depth(), 1);
    QVERIFY(!menu->vipWarning->isHidden());
    QCOMPARE(menu->vipWarning->text(), QStringLiteral("menu's own wording")); // the label's current text
    f->timers->advance(7000);
    QVERIFY(menu->vipWarning->isHidden());
    QCOMPARE(menu->vipWarning->text(), c->Texts()->only_vip_text());
}

void tst_controller_menu::warningHidesAfterTheFirstTimer()
{
    signIn(QStringLiteral("0"), 0, 0, 0);
    c->startVipChat(screen);
    f->timers->advance(5000);
    // The second warning neither cancels nor extends the first timer: 5000 + 1999 is still one
    // millisecond short of 7000.
    c->startVipChat(screen);
    f->timers->advance(1999);
    QVERIFY(!menu->vipWarning->isHidden());
    f->timers->advance(1); // 7000 ms after the first, 2000 after the second
    QVERIFY(menu->vipWarning->isHidden());
    QCOMPARE(menu->vipWarning->palette().color(QPalette::WindowText), QColor(QStringLiteral("#FF0000")));
}

void tst_controller_menu::records()
{
    signIn(QStringLiteral("101"), 1, 1, 1);
    // This is the controller's own counter, which signIn() does not touch, so the friends record
    // must take it from there.
    c->vipPaymentsNum = 4;
    c->managePhotos(screen, true);
    auto photos = topRecord().value<managePhotoViewData>();
    // The photo screen gets the member id as a number, while the messages and friends screens get
    // it as text.
    QCOMPARE(photos.vipId, 101.0);
    QCOMPARE(photos.manageVideo, true);
    QCOMPARE(photos.conn_url, c->conn_url);
    QCOMPARE(photos.Texts, c->Texts());
    // The pop is only queued here. The next topRecord() carries it out together with the following
    // push.
    nav->pop();

    c->showMessages(screen);
    auto messages = topRecord().value<myMessagesViewData>();
    QCOMPARE(messages.vipId, QStringLiteral("101"));
    QCOMPARE(messages.texts, c->Texts());
    nav->pop();

    // The old client is noted before the call, since showFriends() must create a new one and share
    // it between the record and the controller's slot.
    QPointer<AMFCall> before = c->AMF.data();
    c->showFriends(screen);
    auto friends = topRecord().value<vipListViewData>();
    QVERIFY(friends.AMF);
    QCOMPARE(friends.AMF.get(), c->AMF.data());
    QVERIFY(friends.AMF.get() != before);
    QCOMPARE(friends.vars["val"].toNumber(), 1.0);
    QCOMPARE(friends.vipPaymentsNum, 4);
    QCOMPARE(friends.vipExpired, 0);
    QCOMPARE(friends.vipId, QStringLiteral("101"));
}

void tst_controller_menu::ratingForAnExpiredMember()
{
    // No member test; an expired member rates as "0". Friends keep the member id.
    signIn(QStringLiteral("102"), 1, 1, 1, 1);
    // The second argument becomes isVideo in the record.
    c->openHotOrNot(screen, true);
    auto rating = topRecord().value<hotornotViewData>();
    QCOMPARE(rating.vip_id, QStringLiteral("0"));
    QCOMPARE(rating.vipExpired, 1);
    QCOMPARE(rating.isVideo, true);
    QCOMPARE(rating.contact_url, c->regURL());
    QCOMPARE(rating.AMF.get(), c->AMF.data());
    nav->pop();
    c->showFriends(screen);
    auto friends = topRecord().value<vipListViewData>();
    QCOMPARE(friends.vipExpired, 1);
    QCOMPARE(friends.vipId, QStringLiteral("102"));

    // A guest may open the rating screen as well, unlike the chat, and is passed on as "0".
    signIn(QStringLiteral("0"), 0, 0, 0);
    nav->pop();
    c->openHotOrNot(screen);
    QCOMPARE(topRecord().value<hotornotViewData>().vip_id, QStringLiteral("0"));
}

void tst_controller_menu::unreadCaption_data()
{
    // The caption shows "(5)" before each row.
    QTest::addColumn<double>("count");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("none") << 0.0 << "";
    QTest::newRow("three") << 3.0 << "(3)";
    // 4294967295 is the largest unsigned 32-bit number and is still accepted.
    QTest::newRow("largest") << 4294967295.0 << "(4294967295)";
    QTest::newRow("negative: kept") << -2.0 << "(5)";
    QTest::newRow("fraction: kept") << 2.5 << "(5)";
    QTest::newRow("absurd: kept") << 1e300 << "(5)";
    // Converting infinity, a NaN or a value out of range to an integer is undefined in C++, so
    // such counts have to be refused before the conversion.
    QTest::newRow("infinity: kept") << std::numeric_limits<double>::infinity() << "(5)";
    QTest::newRow("not a number: kept") << std::nan("") << "(5)";
}

void tst_controller_menu::unreadCaption()
{
    QFETCH(double, count);
    QFETCH(QString, suffix);
    // Starting from "(5)" makes a kept caption distinguishable from one cleared by a zero count.
    c->setUnreadLabel(5);
    QCOMPARE(menu->messagesBtn->text(), c->Texts()->messages_header() + QStringLiteral("(5)"));
    c->setUnreadLabel(count);
    QCOMPARE(menu->messagesBtn->text(), c->Texts()->messages_header() + suffix);
}

void tst_controller_menu::replacedClientsAreFreed()
{
    // A dropped client lives while the record of a screen holds it, and no longer.
    signIn(QStringLiteral("101"), 1, 1, 1);
    c->openHotOrNot(screen);
    // A QPointer watches the client without owning it and turns null once the client is destroyed.
    QPointer<AMFCall> rating = c->AMF.data();
    QVERIFY(rating);
    // The record returned here is a temporary that ends with the statement, so the test itself
    // does not keep the client alive.
    QCOMPARE(topRecord().value<hotornotViewData>().AMF.get(), rating.data());
    c->showFriends(screen); // covers the rating screen, whose record keeps its client
    QPointer<AMFCall> friends = c->AMF.data();
    QVERIFY(friends && friends != rating);
    // Runs deletions already scheduled with deleteLater(), so a client released too early would be
    // gone before the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(rating);
    QVERIFY(!rating->isClosed()); // dropped, not closed: its screen may still call
    nav->pop();
    nav->processPending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(friends); // still in the slot
    nav->pop();
    nav->processPending();
    QTRY_VERIFY(!rating); // its screen is gone and the slot holds another
    // This replaces the friends client in the slot. Its screen is already popped, so nothing holds
    // it any more.
    c->openHotOrNot(screen);
    QTRY_VERIFY(!friends);
}

void tst_controller_menu::droppedClientDeliversItsLastEvent()
{
    // A client dropped with a call in flight is freed after that call's event, not before.
    signIn(QStringLiteral("101"), 1, 1, 1);
    c->openHotOrNot(screen);
    QPointer<AMFCall> rating = c->AMF.data();
    QList<AMFEvent> events;
    // The lambda refers to a local list. The test waits until the client is gone before returning,
    // so no event can arrive after the list ends.
    connect(rating, &AMFCall::callEvent, this, [&](const AMFEvent &e) { events << e; });
    rating->Call(QStringLiteral("pellaro.anything")); // the gateway at port 1 refuses
    QCOMPARE(rating->pendingCalls(), 1);
    // Popping the screen drops one holder and the next openHotOrNot() replaces the other. From
    // then on just the pending call keeps the client.
    nav->pop();
    nav->processPending();
    c->openHotOrNot(screen);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(rating);
    QTRY_VERIFY(!rating);
    // Exactly one event proves that the client survived until its answer and did not report twice.
    // The refused connection arrives as a callEvent with a status text.
    QCOMPARE(events.size(), 1);
    QCOMPARE(events.first().data.toText(), QStringLiteral("NetConnection.Call.Failed"));
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tst_controller_menu t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_controller_menu.moc"
