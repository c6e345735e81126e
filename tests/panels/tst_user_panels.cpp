// The users-list row (its rules, its three states, its two events that bubble to the frame
// that holds the list) and the profile panel (its lines from the reply and the owner's
// fields, and its picture), with screenshots of their states.
#include "StandIn.h"
#include "TestMain.h"

#include "components/CustomEvent.h"
#include "components/textClass.h"
#include "components/userInfo.h"
#include "components/userListRenderer.h"
#include "platform/core/Services.h"
#include "platform/core/Timers.h"
#include "platform/ui/Density.h"
#include "platform/ui/PictureLoader.h"
#include "platform/ui/RowList.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using namespace components;
using platform::Value;

namespace {

// Each item gets the same id 17, while the ids that the tests look for come in as fake. An event
// that carried the wrong field would show "17" where "101" is expected.
userListItem member(const QString &name, const QString &sexval, const QString &fake, const QString &isFriend)
{
    userListItem i;
    i.id = QStringLiteral("17");
    i.name = name;
    i.sexval = sexval;
    i.sex = sexval == QLatin1String("1") ? QStringLiteral("Female") : QStringLiteral("Male");
    i.lang = QStringLiteral(", English");
    i.country = QStringLiteral("Germany, Berlin");
    i.age = QStringLiteral("Age: 31");
    i.inFriend = QStringLiteral("In your friends");
    i.vip_user_add_to_friends = QStringLiteral("Add to friends");
    i.messages_button_send1 = QStringLiteral("Send Message");
    i.fake = fake;
    i.isFriend = isFriend;
    // The friend button's rule reads this field. A friend gets "0", which hides the button; others
    // get their own number, so "101" shows it and a guest's "1" still does not.
    i.isFriendBtn = Value(isFriend).toNumber() > 0 ? QStringLiteral("0") : fake;
    i.clickTxt = QStringLiteral("Tap to open");
    i.ava = sexval == QLatin1String("1") ? QStringLiteral(":/pictures/noPhoto_female.png")
                                         : QStringLiteral(":/pictures/noPhoto_male.png");
    return i;
}

// Works for a whole frame as well as for a single panel, and makes the folder when it is missing.
void save(QWidget *w, const QString &name)
{
    const QString dir = testsupport::screenshotDir();
    QDir().mkpath(dir);
    // A new layout inside can call for another one around it, so the queued requests are sent
    // several times. Otherwise the picture could show sizes from before the last change.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // A failed check here marks the test as failed but leaves only this function; the test that
    // called it goes on.
    QVERIFY(w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// The row takes some parts away by giving them a height of 0, so being visible is not enough to
// count as shown.
bool shown(QWidget *w, QWidget *in)
{
    return w->isVisibleTo(in) && w->height() > 0;
}

// A frame holding a list of rows, as the chat screen's users-list frame does.
struct ListFrame
{
    // The frame owns the list and its layout as their Qt parent, so the plain list pointer below
    // is not deleted here.
    QWidget frame;
    userListModel model;
    platform::ui::RowList *list;
    // Each event that reached the frame, in order, as its type and its data.
    QList<QPair<QString, Value>> heard;

    explicit ListFrame(const QList<userListItem> &items)
    {
        frame.setObjectName(QStringLiteral("user_list_border"));
        frame.resize(480, 700);
        auto *l = new QVBoxLayout(&frame);
        list = new platform::ui::RowList(&frame);
        // The factory is set before the model, so the rows made for the model's items are
        // userListRenderer. row() relies on that for its cast.
        list->setRowFactory([](QWidget *parent) { return new userListRenderer(parent); });
        l->addWidget(list);
        model.setItems(items);
        list->setModel(&model);
        // The listener sits on the frame and not on a row, so an event is noted only if it travels
        // up from the row. The callback holds this object's address, so a ListFrame must stay
        // where it was made.
        CustomEvent::listen(&frame, &frame, [this](const CustomEvent &e) { heard.append({e.type(), e.data}); });
        frame.show();
        (void)QTest::qWaitForWindowExposed(&frame);
    }
    // The cast is not checked. It holds because the factory makes no other kind of row, and only
    // for an index that the list has.
    userListRenderer *row(int i) const { return static_cast<userListRenderer *>(list->rowAt(i)); }
};

} // namespace

// The services and the texts are set up once and shared by the tests, while each test builds its
// own list or panel.
class tst_user_panels : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void sizeRulesByMemberId_data();
    void sizeRulesByMemberId();
    void rowStates_data();
    void rowStates();
    void addFriendShowsTheFriendAtOnce();
    void messageButtonRaisesOpenIm_data();
    void messageButtonRaisesOpenIm();
    void listenerStopsWithItsContext();
    void callbackDeletesItsListener();

    void panelLines_data();
    void panelLines();
    void lastMatchingCodeWins_data();
    void lastMatchingCodeWins();
    void panelPicture_data();
    void panelPicture();
    void panelRefillsAndScreenshots();

private:
    // The sex and the country are parameters because they change the picture and the country line;
    // the other fields are the same for each panel.
    std::unique_ptr<userInfo> filledPanel(const QByteArray &xml, const QString &sex = QStringLiteral("0"),
                                          const QString &country = QStringLiteral("Germany"));
    testsupport::StandIn m_standIn;
    // The panels hold this as a plain pointer, so it has to outlive them.
    std::unique_ptr<textClass> m_texts;
};

void tst_user_panels::initTestCase()
{
    QString error;
    QVERIFY2(m_standIn.start(&error), qPrintable(error));
    // The services are provided before any panel or row is made. The virtual timers stand still
    // unless a test advances them, and no test here does.
    platform::Services::provide<platform::Timers>(new platform::VirtualTimers);
    platform::Services::provide<QNetworkAccessManager>(new QNetworkAccessManager);
    m_texts = std::make_unique<textClass>();
}

void tst_user_panels::cleanupTestCase()
{
    // Taken down in the reverse order of the set-up: the texts first, then the services.
    m_texts.reset();
    platform::Services::clear();
}

void tst_user_panels::cleanup()
{
    // Qt Test runs this after each data row. Objects given to deleteLater may otherwise wait for
    // an event loop that the test does not return to, and so reach into the next test.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_user_panels::sizeRulesByMemberId_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("member"); // the rules' "greater than 1"
    QTest::newRow("member") << "101" << true;
    QTest::newRow("lowest member id") << "2" << true;
    // The id is compared as a number and not cut to a whole one: 1.5 is above 1 and so counts as a
    // member, although 1 does not.
    QTest::newRow("just above 1") << "1.5" << true;
    QTest::newRow("one") << "1" << false;
    QTest::newRow("zero") << "0" << false;
    QTest::newRow("negative") << "-7" << false;
    // An empty id and one that is not a number fall on the same side as 0, with no error.
    QTest::newRow("empty") << "" << false;
    QTest::newRow("not a number") << "abc" << false;
}

void tst_user_panels::sizeRulesByMemberId()
{
    QFETCH(QString, id);
    QFETCH(bool, member);
    using R = userListRenderer;
    QCOMPARE(R::friendBtnVisible(id), member);
    // The six sizes follow from the one test "greater than 1". For "2" the button is 40 high and
    // the picture column 120 wide, for "1" they are 0 and 50.
    QCOMPARE(R::friendBtnHeight(id), member ? 40 : 0);
    QCOMPARE(R::selected_width(id), member ? 120 : 50);
    QCOMPARE(R::selected_padding(id), member ? 15 : 0);
    QCOMPARE(R::selected_height(id), member ? 20 : 0);
    QCOMPARE(R::age_txt(id), member ? 150 : 50);
    // The friend rule's bound is 0, not 1.
    QCOMPARE(R::friendText(id, QStringLiteral("In")), Value(id).toNumber() > 0 ? QStringLiteral("In") : QString());
}

void tst_user_panels::rowStates_data()
{
    QTest::addColumn<userListItem>("item");
    QTest::addColumn<QString>("state");
    QTest::addColumn<QRgb>("nameColour");
    QTest::addColumn<bool>("tapHint");
    QTest::addColumn<bool>("details");   // age, place
    QTest::addColumn<bool>("friendLine");
    QTest::addColumn<bool>("friendButton");
    QTest::addColumn<bool>("imButton");
    QTest::addColumn<QSize>("picture"); // in layout pixels
    QTest::addColumn<QString>("shot");  // screenshot name, "" for none

    // The tags in the name check that it is shown as written. A member who is not a friend is the
    // one case that gets the friend button when selected.
    const userListItem woman = member(QStringLiteral("<b>Anna</b>"), "1", "101", "0");
    // A friend gets the friend line in place of the button.
    const userListItem friendMan = member(QStringLiteral("Emil"), "0", "105", "1");
    // The number 1 is not above 1, so a selected guest has no age, place or friend button and
    // keeps the small picture. The message button is still there.
    const userListItem guest = member(QStringLiteral("guest_4"), "0", "1", "0");
    const QString n = QStringLiteral("normal"), h = QStringLiteral("hovered"), s = QStringLiteral("selected");
    // The colour follows sexval while the row is not selected, and is the same light one for both
    // when it is.
    QTest::newRow("woman normal") << woman << n << QRgb(0xFF47CA) << true << false << false << false << false
                                  << QSize(50, 50) << "userListRenderer-normal";
    // Under the pointer the tap hint goes and the picture shrinks from 50 to 44.
    QTest::newRow("woman hovered") << woman << h << QRgb(0xFF47CA) << false << false << false << false << false
                                   << QSize(44, 44) << "userListRenderer-hovered";
    QTest::newRow("woman selected") << woman << s << QRgb(0xFCFAFA) << false << true << false << true << true
                                    << QSize(120, 150) << "userListRenderer-selected";
    QTest::newRow("man normal") << friendMan << n << QRgb(0x7B7B7B) << true << false << false << false << false
                                << QSize(50, 50) << "";
    QTest::newRow("friend selected") << friendMan << s << QRgb(0xFCFAFA) << false << true << true << false << true
                                     << QSize(120, 150) << "userListRenderer-selected-friend";
    QTest::newRow("guest selected") << guest << s << QRgb(0xFCFAFA) << false << false << false << false << true
                                    << QSize(50, 50) << "userListRenderer-selected-guest";
}

void tst_user_panels::rowStates()
{
    QFETCH(userListItem, item);
    QFETCH(QString, state);
    QFETCH(QRgb, nameColour);
    QFETCH(bool, tapHint);
    QFETCH(bool, details);
    QFETCH(bool, friendLine);
    QFETCH(bool, friendButton);
    QFETCH(bool, imButton);
    QFETCH(QSize, picture);
    QFETCH(QString, shot);

    ListFrame f({item});
    userListRenderer *row = f.row(0);
    if (state == QLatin1String("selected")) {
        // The click goes to the row itself near its corner, and the list takes up the selection
        // from it.
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
        QCOMPARE(f.list->selectedRow(), 0);
    } else if (state == QLatin1String("hovered")) {
        // The event is made by hand and sent straight to the row, so the test does not depend on
        // where the real pointer is.
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), row->mapToGlobal(QPointF(5, 5)));
        QApplication::sendEvent(row, &e);
    }
    QCOMPARE(row->state(), state);
    // A new state changes heights and visibility. The sizes below are right only once the queued
    // layout has run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    QCOMPARE(row->nameLabel->text(), item.name); // as written, never markup
    QCOMPARE(row->nameLabel->textFormat(), Qt::PlainText);
    // QColor gives the colour with its alpha byte set, while the expected values have none, so the
    // top byte is masked off.
    QCOMPARE(row->nameLabel->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF, nameColour);
    QCOMPARE(row->nameLabel->font().bold(), state != QLatin1String("hovered"));
    QCOMPARE(row->sexLabel->text() + row->langLabel->text(), item.sex + item.lang);
    QVERIFY(shown(row->sexLabel, row) && shown(row->langLabel, row));
    QCOMPARE(shown(row->clickLabel, row), tapHint);
    QCOMPARE(shown(row->ageLabel, row), details);
    QCOMPARE(shown(row->placeLabel, row), details);
    QCOMPARE(shown(row->friendLbl, row), friendLine);
    if (friendLine)
        QCOMPARE(row->friendLbl->text(), item.inFriend);
    QCOMPARE(shown(row->friendBtn, row), friendButton);
    // A button that is not shown must not be left enabled either, or a key could still reach it.
    QCOMPARE(row->friendBtn->isEnabled() && row->friendBtn->isVisibleTo(row), friendButton);
    QCOMPARE(shown(row->imBtn, row), imButton);
    // The picture sizes in the table are layout pixels and are turned into the screen's own before
    // they are compared.
    QCOMPARE(row->ava->size(), QSize(platform::ui::px(picture.width()), platform::ui::px(picture.height())));
    // The text column takes 60 percent of the row, cut to a whole pixel: a row 401 wide would give
    // 240.
    if (state == QLatin1String("normal"))
        QCOMPARE(row->textColumn->width(), int(row->width() * 0.6));
    if (!shot.isEmpty())
        save(&f.frame, shot);

    // Leaving the selected state takes the added lines and buttons away again.
    if (state == QLatin1String("selected")) {
        // Row -1 clears the selection, which brings the row back to normal without a click on
        // another one.
        f.list->setSelectedRow(-1);
        QCOMPARE(row->state(), QStringLiteral("normal"));
        QVERIFY(!row->friendBtn->isVisibleTo(row) && !row->imBtn->isVisibleTo(row));
        QVERIFY(!row->ageLabel->isVisibleTo(row));
        // The colour has to come back from the fixed selected one to the one that col() gives for
        // sexval.
        QCOMPARE(row->nameLabel->palette().color(QPalette::WindowText).rgb() & 0xFFFFFF, userListRenderer::col(item.sexval));
    }
}

void tst_user_panels::addFriendShowsTheFriendAtOnce()
{
    // The second row is there only to take the selection away from the first later on.
    ListFrame f({member(QStringLiteral("Anna"), "1", "101", "0"), member(QStringLiteral("Emil"), "0", "105", "0")});
    userListRenderer *row = f.row(0);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(row->friendBtn->isVisibleTo(row));
    // The friend line is empty in height before the click, so the 20 found afterwards comes from
    // the click.
    QVERIFY(!row->friendLbl->height());
    QTest::mouseClick(row->friendBtn, Qt::LeftButton);

    QCOMPARE(f.heard.size(), 1);
    // The event's type is "Comments" and its data is the member's number from fake, not the item's
    // id.
    QCOMPARE(f.heard.at(0).first, QStringLiteral("Comments"));
    QCOMPARE(f.heard.at(0).second.toText(), QStringLiteral("101"));
    QCOMPARE(row->friendLbl->text(), QStringLiteral("In your friends"));
    // Nothing here answers the event, so the row has changed by itself. The button gives up its
    // height too, which leaves no gap beside the new line.
    QCOMPARE(row->friendLbl->height(), platform::ui::px(20));
    QVERIFY(!row->friendBtn->isVisibleTo(row));
    QVERIFY(!row->friendBtn->isEnabled());
    QCOMPARE(row->friendBtn->height(), 0);
    save(&f.frame, QStringLiteral("userListRenderer-friend-added"));

    // Selected again later, the row still shows the friend, whatever the service answered.
    QTest::mouseClick(f.row(1), Qt::LeftButton, {}, QPoint(5, 5));
    // Going through the other row makes this one leave the selected state and enter it again, so
    // its parts are set up anew from what it remembers.
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(row->state(), QStringLiteral("selected"));
    QVERIFY(!row->friendBtn->isVisibleTo(row));
    QCOMPARE(row->friendLbl->text(), QStringLiteral("In your friends"));
    // Selecting the row again must not raise the event a second time.
    QCOMPARE(f.heard.size(), 1);
}

void tst_user_panels::messageButtonRaisesOpenIm_data()
{
    QTest::addColumn<userListItem>("item");
    QTest::newRow("member") << member(QStringLiteral("Anna"), "1", "101", "0");
    // Messages can be sent to a guest as well, so the event must come for the number 1 too.
    QTest::newRow("no member") << member(QStringLiteral("guest_4"), "0", "1", "0");
}

void tst_user_panels::messageButtonRaisesOpenIm()
{
    QFETCH(userListItem, item);
    ListFrame f({item});
    userListRenderer *row = f.row(0);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
    // Kept to show that the message button, unlike the friend button, leaves the row's text alone.
    const QString friendText = row->friendLbl->text();
    QTest::mouseClick(row->imBtn, Qt::LeftButton);
    QCOMPARE(f.heard.size(), 1);
    QCOMPARE(f.heard.at(0).first, QStringLiteral("openIm"));
    // The data is a record here, with the number from fake under "id" and the name under "nick".
    QCOMPARE(f.heard.at(0).second.field("id").toText(), item.fake);
    QCOMPARE(f.heard.at(0).second.field("nick").toText(), item.name);
    // The row itself changes nothing.
    QCOMPARE(row->state(), QStringLiteral("selected"));
    QCOMPARE(row->friendLbl->text(), friendText);
    QVERIFY(row->imBtn->isVisibleTo(row));
}

void tst_user_panels::listenerStopsWithItsContext()
{
    ListFrame f({member(QStringLiteral("Anna"), "1", "101", "0")});
    int heard = 0;
    // The context is a bare object apart from the frame, so it can be deleted while the frame goes
    // on hearing events.
    auto *context = new QObject;
    CustomEvent::listen(&f.frame, context, [&heard](const CustomEvent &) { ++heard; });
    userListRenderer *row = f.row(0);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(row->imBtn, Qt::LeftButton);
    QCOMPARE(heard, 1);
    // From here the second listener must be silent. The next click still raises its event, which
    // the frame's own listener proves below.
    delete context;
    QTest::mouseClick(row->imBtn, Qt::LeftButton);
    QCOMPARE(heard, 1);
    QCOMPARE(f.heard.size(), 2); // the frame's own listener still hears both
}

void tst_user_panels::callbackDeletesItsListener()
{
    // As the users list closing from its row's event: the callback deletes its own listener.
    // What it notes after that lives outside it, so that a freed callback shows as a failure.
    static QObject *listener;
    // Watches the callback's captured value without keeping it alive, so it tells whether the
    // callback still exists.
    static std::weak_ptr<int> capture;
    static bool captureAlive;
    static int heard;
    // Static values stay from one run to the next, so they are set anew before use.
    heard = 0;
    captureAlive = false;
    ListFrame f({member(QStringLiteral("Anna"), "1", "101", "0")});
    // The callback takes a copy of this pointer, and the value lives as long as a copy of the
    // callback does.
    auto token = std::make_shared<int>();
    capture = token;
    listener = CustomEvent::listen(&f.frame, &f.frame, [token](const CustomEvent &) {
        ++heard;
        // This removes the listener whose callback is running. The line after it asks whether the
        // captures are still there.
        delete listener;
        captureAlive = !capture.expired();
    });
    // The test's own copy goes before the click. Otherwise it would keep the value alive and
    // captureAlive would be true even with the callback freed.
    token.reset();
    // Becomes null when the listener is deleted, which shows that the deletion happened at once
    // and was not put off.
    QPointer<QObject> watch(listener);
    userListRenderer *row = f.row(0);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(row->imBtn, Qt::LeftButton);
    QCOMPARE(heard, 1);
    QVERIFY2(captureAlive, "the callback's captures went with the listener while it ran");
    QVERIFY(!watch);
    QVERIFY(capture.expired()); // nothing of it is kept once it returned
    // A second event must reach only the other listener, so the deleted one has left no entry that
    // is still called.
    QTest::mouseClick(row->imBtn, Qt::LeftButton);
    QCOMPARE(heard, 1);
    QCOMPARE(f.heard.size(), 2); // the frame's other listener hears both
}

std::unique_ptr<userInfo> tst_user_panels::filledPanel(const QByteArray &xml, const QString &sex, const QString &country)
{
    auto panel = std::make_unique<userInfo>();
    // The fields are set before the reply is given, since the panel fills its lines in setUserData
    // and takes no notice of fields set later.
    panel->Texts = m_texts.get();
    panel->nickname = QStringLiteral("Anna <i>");
    panel->age = QStringLiteral("31 (verified)");
    panel->sex = sex;
    panel->country = country;
    panel->language = QStringLiteral("English");
    panel->memberLevel = QStringLiteral("Gold");
    const auto root = platform::web::XmlElement::parse(xml);
    // Text that does not parse becomes an empty element, so the panel is filled as from a reply
    // with no attributes.
    panel->setUserData(root ? *root : platform::web::XmlElement());
    return panel;
}

void tst_user_panels::panelLines_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("text");

    // The escaped tags reach the panel as real ones, and the child element carries a different
    // build code that must not be read.
    const QByteArray full = "<profile user_city=\"Berlin\" user_review=\"I like &lt;b&gt;jazz&lt;/b&gt;\" "
                            "private_rate=\"25\" relationship=\"1\" build=\"1\" sexual_orientation=\"1\" "
                            "credits=\"1,250\" img=\"\"><child build=\"2\"/></profile>";
    const QByteArray empty = "<profile/>";
    const QString de = QStringLiteral("Germany");
    QTest::newRow("city") << full << de << "city_label" << "City Berlin";
    QTest::newRow("city not set") << empty << de << "city_label" << "City not set";
    QTest::newRow("free text as it comes") << full << de << "uinfo_label" << "I like <b>jazz</b>";
    QTest::newRow("rate in credits") << full << de << "rate_label" << "Rate: 25 credits";
    // Only the text "0" means free. The rate is compared as text, so "00" in the next row is shown
    // with its credits.
    QTest::newRow("rate 0 is free") << QByteArray("<p private_rate=\"0\"/>") << de << "rate_label" << "Rate: free";
    QTest::newRow("rate 00 is a number") << QByteArray("<p private_rate=\"00\"/>") << de << "rate_label"
                                         << "Rate: 00 credits";
    // A missing rate is an empty text between "Rate: " and " credits", which explains the two
    // spaces.
    QTest::newRow("missing rate") << empty << de << "rate_label" << "Rate:  credits";
    QTest::newRow("coded line") << full << de << "relation_label" << "Relationship: Single - Never Married";
    // The code 0 is an entry of the list, with the label "not set". A code that the list lacks, or
    // none at all, leaves the line with its heading only.
    QTest::newRow("code 0 is not set") << QByteArray("<p build=\"0\"/>") << de << "build_label" << "Build: not set";
    QTest::newRow("unknown code") << QByteArray("<p build=\"99\"/>") << de << "build_label" << "Build: ";
    QTest::newRow("code compared as text") << QByteArray("<p build=\"01\"/>") << de << "build_label" << "Build: ";
    QTest::newRow("missing code") << empty << de << "smoke_label" << "Smoke: ";
    // The outer element's build is 1 and the child's is 2, so "Athletic" shows that the outer one
    // was used.
    QTest::newRow("child elements not read") << full << de << "build_label" << "Build: Athletic";
    QTest::newRow("orientation has no colon") << full << de << "sex_orientation" << "Sexual orientation Straight";
    QTest::newRow("orientation unknown") << empty << de << "sex_orientation" << "Sexual orientation ";
    // The number stays as the text it came in, with its comma.
    QTest::newRow("credits capitalised") << full << de << "credits_label" << "Credits: 1,250";
    QTest::newRow("name") << empty << de << "name_label" << "Name: Anna <i>";
    QTest::newRow("age capitalised") << empty << de << "age_label" << "Age: 31 (verified)";
    QTest::newRow("country") << empty << de << "country_label" << "Country Germany";
    QTest::newRow("country not set") << empty << "" << "country_label" << "Country not set";
    QTest::newRow("language") << empty << de << "language_label" << "Language English";
    QTest::newRow("member level") << empty << de << "member_level_label" << "Member level: Gold";
    QTest::newRow("not XML: every line empty") << QByteArray("oops <") << de << "city_label" << "City not set";
}

void tst_user_panels::panelLines()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, country);
    QFETCH(QString, line);
    QFETCH(QString, text);
    auto panel = filledPanel(xml, QStringLiteral("1"), country);
    // The lines are found by their object names, which the table holds, so renaming a label in the
    // panel fails here with the missing name.
    auto *label = panel->findChild<QLabel *>(line);
    QVERIFY2(label, qPrintable(line));
    QCOMPARE(label->text(), text);
    QCOMPARE(label->textFormat(), Qt::PlainText);
}

void tst_user_panels::lastMatchingCodeWins_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("label");
    QTest::newRow("last of two") << "2" << "second two";
    QTest::newRow("only one") << "1" << "one";
    QTest::newRow("none") << "3" << "";
    QTest::newRow("empty code") << "" << "";
}

void tst_user_panels::lastMatchingCodeWins()
{
    QFETCH(QString, code);
    QFETCH(QString, label);
    // Each entry is a label and its code. The code 2 stands twice with another code between, so a
    // search that stopped at the first match would give "first two".
    const QList<listOption> list{{"not set", "0"}, {"first two", "2"}, {"one", "1"}, {"second two", "2"}};
    QCOMPARE(userInfo::returnArrItem(list, code), label);
}

void tst_user_panels::panelPicture_data()
{
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("img"); // a path of the stand-in, "" for none
    QTest::addColumn<QString>("shown"); // "female", "male" or "photo"
    QTest::newRow("female without photo") << "1" << "" << "female";
    QTest::newRow("male without photo") << "0" << "" << "male";
    // Only the text "1" chooses the female picture. Empty text and even the word "female" give the
    // male one.
    QTest::newRow("empty sex") << "" << "" << "male";
    QTest::newRow("any other text") << "female" << "" << "male";
    QTest::newRow("photo over sex") << "1" << "/photos/101.png" << "photo";
    // A photo that cannot be loaded falls back to the picture for the sex and does not leave the
    // place empty.
    QTest::newRow("photo that fails") << "1" << "/photos/104.png" << "female";
}

void tst_user_panels::panelPicture()
{
    QFETCH(QString, sex);
    QFETCH(QString, img);
    QFETCH(QString, shown);
    const QString address = img.isEmpty() ? QString() : m_standIn.url(img);
    auto panel = filledPanel("<p img=\"" + address.toUtf8() + "\"/>", sex);
    platform::ui::PictureLoader *picture = panel->picture();
    // The photo comes over a real connection, so the wait is given in real time and not through
    // the virtual timers.
    QTRY_VERIFY_WITH_TIMEOUT(!picture->isLoading(), 10000);
    // The line follows the sex and not the picture. For "photo" the column does not tell the sex,
    // so it is taken from the sex column.
    QCOMPARE(panel->sex_label->text(), shown == QLatin1String("female") || (shown == QLatin1String("photo") && sex == "1")
                                           ? QStringLiteral("Sex Female")
                                           : QStringLiteral("Sex Male"));
    if (shown == QLatin1String("photo")) {
        QVERIFY(!picture->isFallback());
        // The photo is known by its size of 160 by 160.
        QCOMPARE(picture->image().size(), QSize(160, 160));
    } else {
        const QImage own(shown == QLatin1String("female") ? userInfo::femalePicture : userInfo::malePicture);
        // Two images that both failed to load would compare as equal, so the expected one is
        // checked first.
        QVERIFY(!own.isNull());
        QCOMPARE(picture->image(), own);
    }
    QVERIFY(!panel->img->pixmap().isNull());
}

void tst_user_panels::panelRefillsAndScreenshots()
{
    QWidget card;
    // A fixed width, so that the long sentence in the reply has to wrap and cannot widen the
    // panel.
    card.resize(480, 760);
    auto *l = new QVBoxLayout(&card);
    // The card owns the panel, and both go when the test ends.
    auto *panel = new userInfo(&card);
    l->addWidget(panel);
    panel->Texts = m_texts.get();
    panel->nickname = QStringLiteral("Anna");
    panel->age = QStringLiteral("31");
    panel->sex = QStringLiteral("1");
    panel->country = QStringLiteral("United States");
    panel->language = QStringLiteral("English");
    panel->memberLevel = QStringLiteral("Gold");
    const auto full = platform::web::XmlElement::parse(
        "<profile user_city=\"Springfield\" user_review=\"Jazz, long walks and a very long sentence about "
        "everything that goes on and on without end.\" private_rate=\"25\" relationship=\"1\" ethnicity=\"2\" "
        "intent=\"3\" star_sign=\"4\" build=\"1\" religion=\"2\" education=\"3\" occupation=\"4\" eat_meat=\"1\" "
        "drink=\"2\" smoke=\"1\" sexual_orientation=\"1\" credits=\"120\" img=\"" + m_standIn.url("/photos/101.png").toUtf8()
        + "\"/>");
    // The reply is read through its pointer below, so a text that did not parse must stop the test
    // here.
    QVERIFY(full);
    card.show();
    panel->setUserData(*full);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->picture()->isLoading(), 10000);
    // Every line sits inside the panel's width.
    for (QLabel *line : panel->findChildren<QLabel *>())
        QVERIFY2(line->geometry().right() <= panel->width(), qPrintable(line->objectName()));
    save(&card, QStringLiteral("userInfo-filled"));

    // Fields set afterwards change nothing until the next reply; that reply refills every line.
    panel->nickname = QStringLiteral("Emil");
    // The old name still stands, because the lines are filled only when a reply comes.
    QCOMPARE(panel->name_label->text(), QStringLiteral("Name: Anna"));
    panel->sex = QStringLiteral("0");
    panel->country = QString();
    // An empty reply must also clear what the full one had set, so nothing of Anna's profile may
    // remain in the lines.
    panel->setUserData(*platform::web::XmlElement::parse("<profile/>"));
    QCOMPARE(panel->name_label->text(), QStringLiteral("Name: Emil"));
    QCOMPARE(panel->city_label->text(), QStringLiteral("City not set"));
    // The free text has neither a heading nor a "not set", so it becomes empty, while the city
    // falls back to "not set".
    QCOMPARE(panel->uinfo_label->text(), QString());
    QCOMPARE(panel->build_label->text(), QStringLiteral("Build: "));
    QCOMPARE(panel->country_label->text(), QStringLiteral("Country not set"));
    // Checked without a wait: with no photo named, the panel's own picture is there at once. It is
    // the male one because the sex was changed to 0.
    QCOMPARE(panel->picture()->image(), QImage(userInfo::malePicture));
    save(&card, QStringLiteral("userInfo-empty"));
}

// Makes the main function with a QApplication, which has to exist before any of the widgets.
QTEST_MAIN(tst_user_panels)
#include "tst_user_panels.moc"
