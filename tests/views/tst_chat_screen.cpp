// The chat screen on real widgets: its controls under their ids and kinds, the start states,
// the frame's settings and closed modes as the controller sets them, the partner choice, the
// Back key, the partner player's source, and the screen as a container.
#include "GatewayScript.h"
#include "ScreensFixture.h"
#include "StandIn.h"

#include "com/qiv/red5/RtmpSPlayer.h"
#include "components/controls.h"
#include "components/mainChat.h"
#include "components/userInfo.h"
#include "components/userListItem.h"
#include "components/userListRenderer.h"
#include "platform/media/VideoView.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/Density.h"
#include "platform/ui/PopUpList.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/RichTextView.h"
#include "platform/ui/RowList.h"
#include "platform/ui/WrapLabel.h"
#include "views/mobile_zorvaniHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QToolButton>

using namespace components;
using platform::ui::Record;
using testsupport::ScreensFixture;

namespace {

// What differs between members in these tests; open() copies it into the record it pushes. Callers
// fill it by position, as in {0, modelStatus, privateRate} or just {expired}, so the order of the
// fields counts and fields left out keep the defaults: a valid member who is no model.
struct Member
{
    // 0 is a valid member. partnerChoice() expects a refusal for 1 and for 2 alike, so this is not
    // a plain yes/no flag.
    double expired = 0;
    // Kept as text because open() wraps it in a platform::Value as it stands; "1" and "1.0" must
    // both count as a model.
    QString modelStatus = QStringLiteral("0");
    // For a member who is no model, 999 makes the settings show private_invitation ticked; 0 and
    // 20 leave it unticked.
    double privateRate = 0;
};

// True if the widget would be seen whenever its window is: neither it nor a parent below the
// window is hidden. Unlike isVisible(), this does not depend on the window itself being on screen.
// A null widget counts as not shown.
bool shown(QWidget *w)
{
    return w && w->isVisibleTo(w->window());
}

// The kind a control stands as, in the words of the screen's contract.
QString kindOf(QObject *o)
{
    // The first cast that fits decides, so the particular kinds stand before the general questions
    // about layout and frame further down. A QLabel or a QPlainTextEdit is a QFrame by
    // inheritance, and moved below the frame test a text area with its usual border would be
    // reported as a bordered panel.
    if (qobject_cast<com::qiv::red5::RtmpSPlayer *>(o))
        return QStringLiteral("stream player");
    if (qobject_cast<userInfo *>(o))
        return QStringLiteral("profile panel");
    if (qobject_cast<mainChat *>(o))
        return QStringLiteral("chat panel");
    if (qobject_cast<platform::ui::RadioGroup *>(o))
        return QStringLiteral("radio group");
    if (qobject_cast<platform::ui::RichTextView *>(o))
        return QStringLiteral("rich text pane");
    if (qobject_cast<platform::ui::RowList *>(o) || qobject_cast<platform::ui::PopUpList *>(o))
        return QStringLiteral("list");
    if (qobject_cast<QToolButton *>(o))
        return QStringLiteral("image");
    if (qobject_cast<QCheckBox *>(o))
        return QStringLiteral("check box");
    if (qobject_cast<QRadioButton *>(o))
        return QStringLiteral("radio button");
    if (qobject_cast<QPushButton *>(o))
        return QStringLiteral("button");
    if (qobject_cast<QLabel *>(o))
        return QStringLiteral("label");
    if (qobject_cast<QLineEdit *>(o))
        return QStringLiteral("text input");
    if (qobject_cast<QPlainTextEdit *>(o))
        return QStringLiteral("text area");
    // The parameter is a QObject, since the lookup by id is not limited to widgets; from here on
    // layout and frame are asked, which only a widget has.
    auto *w = qobject_cast<QWidget *>(o);
    if (!w)
        return QStringLiteral("object");
    // Asked before the frame, so a panel laid out as a form is a form even if it has a border.
    if (qobject_cast<QFormLayout *>(w->layout()))
        return QStringLiteral("form");
    // A QFrame without a border falls through. It is no bare QWidget either, so it ends with its
    // class name and not as a group.
    if (auto *f = qobject_cast<QFrame *>(w); f && f->frameShape() != QFrame::NoFrame)
        return QStringLiteral("bordered panel");
    // A bare widget holding a layout: a group, or the preview area that holds the picture.
    if (w->metaObject() == &QWidget::staticMetaObject && w->layout())
        return w->objectName() == QStringLiteral("myPlayer") ? QStringLiteral("video view") : QStringLiteral("group");
    // A control of no listed kind yields its class name, so a failing comparison says what
    // actually stands there.
    return QString::fromLatin1(w->metaObject()->className());
}

} // namespace

class tst_chat_screen : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void controlsByIdAndKind_data();
    void controlsByIdAndKind();
    void creationStep();
    void entersTheChatOnce();
    void connectionLost();
    void startStates_data();
    void startStates();

    void settingsMode_data();
    void settingsMode();
    void closingTheFrame();
    void settingsOkStoresFilters_data();
    void settingsOkStoresFilters();
    void filterBoxesShowTheFlagsEachTime();
    void settingsButtonReopensThePanel();
    void disabledChoiceIgnoresItsCaption();
    void listModeOk_data();
    void listModeOk();
    void enterSendsTheLine();
    void nextButton();

    void partnerChoice_data();
    void partnerChoice();
    void loginLinks();
    void backKeyIsSwallowed_data();
    void backKeyIsSwallowed();

    void partnerPlayerFollowsStreamToPlay();
    void friendsOnlyNotice();
    void bindingsOfTheFrame();
    void pickerOnTheCataloguesList();
    void container();
    void previewTapReachesItsFrame();
    void longTextsStayInsideThePhone_data();
    void longTextsStayInsideThePhone();

private:
    // Declared outside the slots section, otherwise Qt Test would take it for a test. It can
    // return null, so callers check the result before they use it.
    mobile_zorvaniHome *open(ScreensFixture &f, const Member &m = {});
    // Started once in initTestCase() and kept for the whole run, so whatever it counts adds up
    // across tests.
    testsupport::StandIn m_standIn;
};

// Qt Test runs this before the other slots, and a failure here keeps all of them from running.
void tst_chat_screen::initTestCase()
{
    QString error;
    QVERIFY2(m_standIn.start(&error), qPrintable(error));
}

// Pushes the chat screen for member 101 with the given values and returns it, or null if another
// view or none is on top. Entering already opens the frame in settings mode, so a test that wants
// it closed or in list mode must bring it there itself.
mobile_zorvaniHome *tst_chat_screen::open(ScreensFixture &f, const Member &m)
{
    mClass *c = f.controller();
    // Set before the push, so the screen never sees another login address. partnerChoice() and
    // loginLinks() read the same value back from the controller.
    c->mobLoginURL = QStringLiteral("http://127.0.0.1:1/vip/login");
    auto d = vipDetailPtr::create();
    d->vip = QStringLiteral("101");
    d->vip_nick = QStringLiteral("Anna");
    d->val = 1;
    d->expired = m.expired;
    d->model_status = platform::Value(m.modelStatus);
    d->privateRate = m.privateRate;
    f.nav->push(mobile_zorvaniHome::spec(), Record::of(mobile_zorvaniHomeData{d, c->Texts(), c}));
    // The push takes effect only when the stack's pending work is processed; top() is of use after
    // that.
    f.settle();
    auto *screen = qobject_cast<mobile_zorvaniHome *>(f.nav->top());
    if (screen) {
        // What the chat start does first with the screen: the controller holds it and the
        // chat panel writes into its pane.
        c->app = screen;
        screen->messenger->init(screen);
    }
    return screen;
}

// ---- controls ---------------------------------------------------------------------------------

void tst_chat_screen::controlsByIdAndKind_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("kind");
    // Ids grouped by the kind kindOf() must report. The id does not tell the kind: setting_img is
    // a button, while info_img and camera_btn are images.
    const QList<QPair<const char *, QStringList>> kinds = {
        {"button",
         {"users_list_btn", "ban_btn", "private_btn", "next_btn", "setting_img", "user_list_ok", "panelListBtn",
          "searchUserBtn", "saveRateBtn", "popWarningYesBtn"}},
        {"image", {"info_img", "im_img", "camera_btn", "mic_btn"}},
        {"label",
         {"oppo_name_label", "oppo_level_warning", "guestWarningLabel", "show_only_partner_label", "only_for_vip_label",
          "cameraWarning_lbl", "popup_warning_text", "private_mess_text", "private_description_text", "change_sex_text",
          "credit_warning_label"}},
        {"check box",
         {"translator", "show_only_partner_box", "show_only_vip_box", "show_only_friends_video", "private_invitation"}},
        {"radio button", {"frontCamera_btn", "backCamera_btn"}},
        {"radio group", {"connectMeTo", "chatSearch", "switchCamera"}},
        {"text input", {"txt_input", "chatSearchFormNick", "modelRateInput"}},
        {"text area", {"modelInfoArea"}},
        {"rich text pane", {"chat_txt", "debugArea"}},
        {"list", {"user_list", "panelList"}},
        {"video view", {"myPlayer"}},
        {"stream player", {"oppoPlayer"}},
        {"profile panel", {"userInfoGroup"}},
        {"bordered panel",
         {"myPlayerBorder", "user_list_border", "uinfo_container", "popup_warning", "private_mess_canvas",
          "change_sex_canvas", "payment_container", "exit_warning"}},
        {"group",
         {"connMeTo_group", "modelRateInfo", "switchCameraGroup", "reportButtons", "admin_btns",
          "payment_buttons_container"}},
        {"form", {"chatSearchForm"}},
        {"chat panel", {"messenger"}},
    };
    // One row for each id, named after it, so a failure names the control. newRow() copies the
    // name, so the temporary text behind qPrintable() may go at the end of the statement.
    for (const auto &[kind, ids] : kinds)
        for (const QString &id : ids)
            QTest::newRow(qPrintable(id)) << id << QString::fromLatin1(kind);
}

void tst_chat_screen::controlsByIdAndKind()
{
    QFETCH(QString, id);
    QFETCH(QString, kind);
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    // The search goes through the whole tree below the screen. Exactly one hit is asked for: none
    // means the control is missing, two would make a lookup by id ambiguous. The size is compared
    // before first(), which must not be called on an empty list.
    const QList<QObject *> found = screen->findChildren<QObject *>(id);
    QCOMPARE(found.size(), 1);
    QCOMPARE(kindOf(found.first()), kind);
}

// Pushes the screen by hand instead of through open(), because it needs the record itself
// afterwards to compare it with the one the controller holds.
void tst_chat_screen::creationStep()
{
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mClass *c = f.controller();
    auto d = vipDetailPtr::create();
    d->vip_nick = QStringLiteral("Anna");
    d->val = 1;
    f.nav->push(mobile_zorvaniHome::spec(), Record::of(mobile_zorvaniHomeData{d, c->Texts(), c}));
    f.settle();
    auto *screen = qobject_cast<mobile_zorvaniHome *>(f.nav->top());
    QVERIFY(screen);
    QCOMPARE(screen->mainClass.data(), c);
    // The member record is the record itself: a field written through the screen's
    // controller reaches the record that came with the screen.
    QCOMPARE(c->vipDetail().data(), d.data());
    c->vipDetail()->city = QStringLiteral("Graz");
    QCOMPARE(d->city, QStringLiteral("Graz"));
    // CountingDevice adds one for setKeepAwake(true) and nothing for false, so 1 means that
    // building the screen asked once. The device answers false, and the screen must come up all
    // the same.
    QCOMPARE(f.device->keepAwakeRequests, 1);
    QCOMPARE(screen->userInfoGroup->Texts.data(), c->Texts());

    // Entering the chat again builds a new screen, which asks again; leaving never lets go.
    f.nav->pop();
    // The pop is settled apart from the push, so the old screen has left the stack before the new
    // one is made. The count then goes from 1 to 2.
    f.settle();
    f.nav->push(mobile_zorvaniHome::spec(), Record::of(mobile_zorvaniHomeData{d, c->Texts(), c}));
    f.settle();
    QVERIFY(f.nav->top() != nullptr);
    QCOMPARE(f.device->keepAwakeRequests, 2);
}

// The screen hands itself to the controller once, with the member record's values, and the
// controller asks for the start data once.
void tst_chat_screen::entersTheChatOnce()
{
    // This test also stays away from open(), which sets the controller's app and initialises the
    // messenger itself. Here both must come from the screen's own entry, or the checks below would
    // prove nothing.
    ScreensFixture f(m_standIn.baseUrl());
    testsupport::GatewayScript script(m_standIn.baseUrl());
    const int before = script.counted(QStringLiteral("remoting morvessa.startMobile"));
    mClass *c = f.controller();
    auto d = vipDetailPtr::create();
    d->vip = QStringLiteral("101");
    d->vip_nick = QStringLiteral("Anna");
    // These values are followed into the controller below: usex 1 comes back from Iam() as "1",
    // lang "de" as myLanguage, vip "101" as vipchat and vip_nick as myNickname().
    d->usex = 1;
    d->lang = QStringLiteral("de");
    d->sexual_orientation = 4;
    d->val = 1;
    f.nav->push(mobile_zorvaniHome::spec(), Record::of(mobile_zorvaniHomeData{d, c->Texts(), c}));
    f.settle();
    auto *screen = qobject_cast<mobile_zorvaniHome *>(f.nav->top());
    QVERIFY(screen);
    QCOMPARE(c->app.data(), screen);
    QCOMPARE(c->Iam(), QStringLiteral("1"));
    QCOMPARE(c->myLanguage, QStringLiteral("de"));
    QCOMPARE(c->vipchat, QStringLiteral("101"));
    QCOMPARE(c->myNickname(), QStringLiteral("Anna"));
    QCOMPARE(c->banView_object.name, QStringLiteral("banView"));
    QCOMPARE(c->my_member_level(), 0);
    QCOMPARE(c->mySexOrientation, 4); // taken from the member record
    QCOMPARE(screen->messenger->transcript(), screen->chat_txt);
    QCOMPARE(screen->oppo_name_label->text(), c->Texts()->esteblishConn());
    QVERIFY(shown(screen->user_list_border));
    // Mode 1 is the settings mode, the same value showSettings() leaves; 0 is the list mode.
    QCOMPARE(c->UserListMode, 1);
    // Once the start data are in, one request was made.
    QTRY_VERIFY_WITH_TIMEOUT(!c->MystreamId.isEmpty(), 10000);
    // Counted only after the wait: before the answer is in, the request could still be under way
    // and the number too low. A second start request made by then would give before + 2.
    QCOMPARE(script.counted(QStringLiteral("remoting morvessa.startMobile")), before + 1);
    c->stopChat = true; // no reconnect after the test
}

// What the screen shows when the controller loses the connection.
void tst_chat_screen::connectionLost()
{
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    // Called directly, so the lost state can be examined without a connection ever having stood.
    c->connClose();
    QCOMPARE(screen->oppo_name_label->text(), c->Texts()->connProblem());
    QVERIFY(shown(screen->oppo_name_label));
    // open() leaves the frame open, so finding it hidden here is the work of connClose().
    QVERIFY(!shown(screen->user_list_border));
    QVERIFY(!screen->txt_input->isEnabled());
    // These stay in place but take no taps. The list type is written out because the members are
    // of different widget classes, from which no common type would be deduced; the message names
    // the control that failed.
    for (QWidget *w : std::initializer_list<QWidget *>{screen->setting_img, screen->ban_btn, screen->users_list_btn,
                                                       screen->next_btn, screen->private_btn})
        QVERIFY2(!w->isEnabled(), qPrintable(w->objectName()));
    // These vanish altogether instead of being disabled.
    for (QWidget *w : std::initializer_list<QWidget *>{screen->info_img, screen->im_img, screen->mic_btn,
                                                       screen->guestWarningLabel})
        QVERIFY2(!shown(w), qPrintable(w->objectName()));
    // One paragraph and no more: the problem is told once in the pane, besides the label above.
    QCOMPARE(screen->chat_txt->paragraphCount(), 1);
    QCOMPARE(screen->chat_txt->paragraphText(0), c->Texts()->connProblem());
    testsupport::saveScreenshot(f.nav, QStringLiteral("mobile_zorvaniHome-connection-lost"));
    // Set before the fixture goes, so that the lost connection does not lead to a reconnect.
    c->stopChat = true;
}

void tst_chat_screen::startStates_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("visible");
    // user_list, panelListBtn and searchUserBtn are hidden although the frame around the list,
    // user_list_border, is among the visible ids below: the frame stands in settings mode, and
    // these belong to the list mode.
    for (const char *id : {"uinfo_container", "admin_btns", "popup_warning", "private_mess_canvas", "change_sex_canvas",
                           "payment_container", "exit_warning", "panelList", "oppo_level_warning", "guestWarningLabel",
                           "friendsOnlyNotice", "chatSearchForm", "modelRateInfo", "camera_btn",
                           "debugArea", "user_list", "panelListBtn", "searchUserBtn"})
        QTest::newRow(id) << QString::fromLatin1(id) << false;
    // Entering the chat opens the settings panel while the start data are on their way.
    for (const char *id : {"oppoPlayer", "oppo_name_label", "chat_txt", "txt_input", "myPlayerBorder", "setting_img",
                           "next_btn", "private_btn", "ban_btn", "users_list_btn", "user_list_border"})
        QTest::newRow(id) << QString::fromLatin1(id) << true;
}

void tst_chat_screen::startStates()
{
    QFETCH(QString, id);
    QFETCH(bool, visible);
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    // shown() asks the parents as well, so a control inside a hidden panel counts as hidden
    // whatever its own state is.
    QCOMPARE(shown(controls::find(screen, id)), visible);
    // The choices as the controller starts: anyone as partner, both message filters on.
    QCOMPARE(controls::selectedValue(screen, QStringLiteral("connectMeTo")), mobile_zorvaniHome::anyone);
    QVERIFY(screen->show_only_partner_box->isChecked());
    QVERIFY(screen->show_only_vip_box->isChecked());
    QVERIFY(!screen->translator->isChecked());
    QVERIFY(!screen->show_only_friends_video->isChecked());
}

// ---- the frame --------------------------------------------------------------------------------

void tst_chat_screen::settingsMode_data()
{
    QTest::addColumn<QString>("modelStatus");
    QTest::addColumn<double>("privateRate");
    QTest::addColumn<bool>("ratePanel");
    QTest::addColumn<bool>("noInvitations");
    QTest::newRow("member") << "0" << 20.0 << false << false;
    // 999 is the rate at which the invitation box must come up ticked; at 20 in the row above it
    // stays clear.
    QTest::newRow("member refusing invitations") << "0" << 999.0 << false << true;
    QTest::newRow("model") << "1" << 20.0 << true << false;
    // A model's rate panel wins over the refusal.
    QTest::newRow("model at 999") << "1" << 999.0 << true << false;
    // The status is judged by its number, not its spelling: "1.0" must open the rate panel just as
    // "1" does.
    QTest::newRow("model status as text") << "1.0" << 0.0 << true << false;
}

void tst_chat_screen::settingsMode()
{
    QFETCH(QString, modelStatus);
    QFETCH(double, privateRate);
    QFETCH(bool, ratePanel);
    QFETCH(bool, noInvitations);
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f, {0, modelStatus, privateRate});
    QVERIFY(screen);
    mClass *c = f.controller();
    // Entering has opened the settings already, so this is a second call on an open frame: it must
    // arrive at the same state and not toggle it.
    c->showSettings();

    QCOMPARE(c->UserListMode, 1);
    QVERIFY(shown(screen->user_list_border));
    // Visible and enabled are asked separately because closing the frame takes away both, and
    // opening must give both back.
    QVERIFY(shown(screen->show_only_partner_box) && screen->show_only_partner_box->isEnabled());
    QVERIFY(shown(screen->show_only_partner_label));
    QVERIFY(screen->show_only_vip_box->isEnabled());
    // The membership notice and its login button go together; a valid member sees neither.
    QVERIFY(!shown(screen->only_for_vip_label));
    QVERIFY(!shown(screen->loginLinkButton));
    QVERIFY(screen->switchCameraGroup->isEnabled());
    QVERIFY(!shown(screen->user_list) && !screen->user_list->isEnabled());
    // The same OK button serves both modes: here it saves the settings, in list mode it bears the
    // Connect text and acts on the selected row.
    QCOMPARE(screen->user_list_ok->text(), c->Texts()->save_text());
    // The "top" property keeps the layout's own number as text, before scaling. The list's real
    // position is that number put through px(), which is why the next check does not compare with
    // a plain 360.
    QCOMPARE(screen->user_list->property("top").toString(), QStringLiteral("360"));
    QCOMPARE(screen->user_list->y(), platform::ui::px(360));
    // The controller's flag and the panel on the screen are checked apart, so a flag that is right
    // but never reaches the panel is noticed.
    QCOMPARE(c->modelRateVisible(), ratePanel);
    QCOMPARE(shown(screen->modelRateInfo), ratePanel);
    // Ticked only for the row with status "0" and rate 999. The model at 999 gets the rate panel
    // and an unticked box.
    QCOMPARE(screen->private_invitation->isChecked(), noInvitations);
    // The list mode's controls stay as they were.
    QVERIFY(!shown(screen->panelListBtn));
    QVERIFY(!shown(screen->searchUserBtn));
    // Only the first row has both values, so the picture is taken once and not written over by
    // later rows.
    if (modelStatus == "0" && privateRate == 20.0)
        testsupport::saveScreenshot(f.nav, QStringLiteral("mobile_zorvaniHome-settings"));
}

// Puts the frame into the opposite of its closed state in every respect checked, then closes it
// with the real button, so each check below shows something that closing did.
void tst_chat_screen::closingTheFrame()
{
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    // A widget has the focus only in an active window, and the focus is checked after closing.
    f.nav->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(f.nav));
    c->showSettings();
    // What list mode leaves behind: rows, its buttons, the search form, its listeners.
    QStandardItemModel rows;
    rows.appendRow(new QStandardItem(QStringLiteral("Emil")));
    controls::setRows(screen, QStringLiteral("user_list"), &rows);
    // One empty item is enough: without it the check for an empty array would hold even if closing
    // never cleared it.
    c->usersListArray << userListItem{};
    screen->panelListBtn->show();
    screen->panelListBtn->setEnabled(true);
    screen->searchUserBtn->show();
    // Assigning the flag is meant to show the form by itself; the check further down confirms this
    // before anything is closed.
    c->chatSearchFormShow = true;
    int heard = 0;
    QObject source;
    // A listener as list mode would keep it: a connection that counts when the source is renamed.
    // Closing has to disconnect it, which is more than emptying the list, since dropping a
    // connection handle leaves the connection in force.
    c->userListListeners << connect(&source, &QObject::objectNameChanged, &source, [&heard] { ++heard; });
    QVERIFY(shown(screen->chatSearchForm));
    // A disabled widget takes no focus, and the input is off until the chat runs. With the focus
    // in the input first, finding it in the pane afterwards shows that closing moved it.
    screen->txt_input->setEnabled(true);
    screen->txt_input->setFocus();

    QTest::mouseClick(screen->userListCloseButton, Qt::LeftButton);
    QVERIFY(!shown(screen->user_list_border));
    QVERIFY(c->usersListArray.isEmpty());
    QVERIFY(!shown(screen->searchUserBtn));
    QVERIFY(!c->chatSearchFormShow());
    QVERIFY(!shown(screen->chatSearchForm));
    QVERIFY(screen->chat_txt->hasFocus());
    QVERIFY(!shown(screen->show_only_partner_box) && !screen->show_only_partner_box->isEnabled());
    QVERIFY(!shown(screen->show_only_partner_label));
    QVERIFY(!screen->switchCameraGroup->isEnabled());
    QVERIFY(!shown(screen->panelListBtn) && !screen->panelListBtn->isEnabled());
    // The list must let go of the model: rows is a local of this test and is destroyed before the
    // fixture and its screen.
    QCOMPARE(screen->user_list->model(), nullptr);
    QCOMPARE(screen->user_list->count(), 0);
    QVERIFY(c->userListListeners.isEmpty());
    // The new name fires the signal the listener was connected to. heard stays 0 only if the
    // connection was really cut.
    source.setObjectName(QStringLiteral("row event"));
    QCOMPARE(heard, 0);
    testsupport::saveScreenshot(f.nav, QStringLiteral("mobile_zorvaniHome-close"));
}

// All four combinations, so that a value stored in the wrong flag shows up in the two mixed rows.
void tst_chat_screen::settingsOkStoresFilters_data()
{
    QTest::addColumn<bool>("partnerBox");
    QTest::addColumn<bool>("vipBox");
    QTest::newRow("both off") << false << false;
    QTest::newRow("partner only") << true << false;
    QTest::newRow("members only") << false << true;
    QTest::newRow("both on") << true << true;
}

void tst_chat_screen::settingsOkStoresFilters()
{
    QFETCH(bool, partnerBox);
    QFETCH(bool, vipBox);
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    c->showSettings();
    // Ticking changes nothing until OK.
    if (screen->show_only_partner_box->isChecked() != partnerBox)
        QTest::mouseClick(screen->show_only_partner_box, Qt::LeftButton);
    // Both boxes start ticked, so a box is clicked only where the row wants it off: "partner only"
    // clicks just this one, "both on" clicks neither.
    if (screen->show_only_vip_box->isChecked() != vipBox)
        QTest::mouseClick(screen->show_only_vip_box, Qt::LeftButton);
    // Both flags are still at their starting value in every row, whatever was clicked.
    QVERIFY(c->show_only_partner_msg && c->show_only_vip_msg);

    // In settings mode OK copies the boxes into the controller's flags and closes the frame.
    QTest::mouseClick(screen->user_list_ok, Qt::LeftButton);
    QCOMPARE(c->show_only_partner_msg, partnerBox);
    QCOMPARE(c->show_only_vip_msg, vipBox);
    QVERIFY(!shown(screen->user_list_border));
}

void tst_chat_screen::filterBoxesShowTheFlagsEachTime()
{
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    // The two flags differ on purpose: if the boxes were filled crosswise, equal values would hide
    // it.
    c->show_only_partner_msg = false;
    c->show_only_vip_msg = true;
    c->showSettings();
    QVERIFY(!screen->show_only_partner_box->isChecked());
    QVERIFY(screen->show_only_vip_box->isChecked());

    // Boxes changed and the panel closed without OK: the next opening shows the flags again,
    // so an OK that only dismisses it keeps them.
    // A tap on a box's caption is a tap on the box.
    QTest::mouseClick(screen->show_only_partner_label, Qt::LeftButton);
    // After both taps the boxes show the reverse of the flags, ticked and clear against false and
    // true. That is the state the close button must throw away.
    QTest::mouseClick(screen->show_only_vip_label, Qt::LeftButton);
    QVERIFY(screen->show_only_partner_box->isChecked());
    QVERIFY(!screen->show_only_vip_box->isChecked());
    QTest::mouseClick(screen->userListCloseButton, Qt::LeftButton);
    // Opening fills the boxes from the flags again. Were the old ticks left, the OK below would
    // store true and false in place of false and true.
    c->showSettings();
    QVERIFY(!screen->show_only_partner_box->isChecked());
    QVERIFY(screen->show_only_vip_box->isChecked());
    QTest::mouseClick(screen->user_list_ok, Qt::LeftButton);
    QVERIFY(!c->show_only_partner_msg);
    QVERIFY(c->show_only_vip_msg);
}

// The same tap is made twice, first with the box disabled and then enabled. The second one ticking
// the box shows that the first was refused because of the disabled state and did not simply miss.
void tst_chat_screen::disabledChoiceIgnoresItsCaption()
{
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    f.controller()->showSettings();
    // The caption is a widget of its own, found under the box's id with "Caption" added.
    auto *caption = screen->findChild<QLabel *>(QStringLiteral("private_invitationCaption"));
    QVERIFY(caption);
    screen->private_invitation->setEnabled(false);
    QVERIFY(!caption->isEnabled());
    QTest::mouseClick(caption, Qt::LeftButton);
    // The box starts clear because the member here has a rate of 0, not 999.
    QVERIFY(!screen->private_invitation->isChecked());
    screen->private_invitation->setEnabled(true);
    QVERIFY(caption->isEnabled());
    QTest::mouseClick(caption, Qt::LeftButton);
    QVERIFY(screen->private_invitation->isChecked());
}

void tst_chat_screen::settingsButtonReopensThePanel()
{
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    c->showSettings();
    c->close_user_list();
    // With the mode moved to 0 and the frame closed, the button has to bring back both; had the
    // mode stayed at 1, the check on it would say nothing.
    c->UserListMode = 0;
    QTest::mouseClick(screen->setting_img, Qt::LeftButton);
    QVERIFY(shown(screen->user_list_border));
    QCOMPARE(c->UserListMode, 1);
    QVERIFY(screen->show_only_partner_box->isEnabled());
}

void tst_chat_screen::listModeOk_data()
{
    QTest::addColumn<int>("tapped"); // -1: no row
    QTest::newRow("no row selected") << -1;
    QTest::newRow("first row") << 0;
    QTest::newRow("second row") << 1;
}

// Builds the list mode by hand, without a server, and presses OK with no row, the first or the
// second row selected.
void tst_chat_screen::listModeOk()
{
    QFETCH(int, tapped);
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    // The frame as a users-list reply leaves it.
    userListModel rows;
    const textClass *t = c->Texts();
    // Fills one row. Only id, name, sexval and fake differ between rows; the sex text and the
    // picture follow from sexval, where "1" gives the female ones and any other value the male
    // ones.
    auto row = [t](const QString &id, const QString &name, const QString &sexval, const QString &fake) {
        userListItem r;
        r.id = id;
        r.name = name;
        r.sexval = sexval;
        r.sex = sexval == "1" ? t->female_txt() : t->male_txt();
        r.lang = QStringLiteral(", en");
        r.country = QStringLiteral("Austria, Graz");
        r.age = QStringLiteral("Age: 31");
        r.fake = fake;
        r.isFriend = QStringLiteral("0");
        r.isFriendBtn = fake;
        r.inFriend = t->friends_in_title();
        r.vip_user_add_to_friends = t->vip_user_add_to_friends();
        r.messages_button_send1 = t->messages_button_send1();
        r.clickTxt = t->tap_txt();
        r.ava = sexval == "1" ? userInfo::femalePicture : userInfo::malePicture;
        return r;
    };
    // The ids 502 and 517 resemble neither the row numbers nor the fake values, so a request sent
    // with the wrong field cannot pass for the right one.
    const userListItem emil = row(QStringLiteral("502"), QStringLiteral("Emil"), QStringLiteral("0"), QStringLiteral("102"));
    const userListItem dora = row(QStringLiteral("517"), QStringLiteral("Dora"), QStringLiteral("1"), QStringLiteral("0"));
    rows.setItems({emil, dora});
    // Decides what OK does: with 0 it asks for the selected row's user, with 1 it would store the
    // filters.
    c->UserListMode = 0;
    screen->user_list->setRowFactory([](QWidget *parent) { return new userListRenderer(parent); });
    controls::setRows(screen, QStringLiteral("user_list"), &rows);
    // Takes the list up from 360, where the settings mode had put it.
    controls::setTop(screen, QStringLiteral("user_list"), QStringLiteral("50"));
    controls::setText(screen, QStringLiteral("user_list_ok"), c->Texts()->Connect());
    // The settings mode left the list, its buttons and their state switched off; a disabled row
    // would not take the tap below.
    for (QWidget *w : std::initializer_list<QWidget *>{screen->user_list, screen->panelListBtn, screen->searchUserBtn,
                                                       screen->user_list_border}) {
        w->show();
        w->setEnabled(true);
    }
    // Brings the layout up to date before positions are compared and rows are clicked.
    f.settle();
    QCOMPARE(screen->user_list->y(), platform::ui::px(50));
    QSignalSpy asked(c, &mClass::nextRequested);
    if (tapped >= 0)
        QTest::mouseClick(screen->user_list->rowAt(tapped), Qt::LeftButton, {}, QPoint(10, 10));
    if (tapped == 1)
        testsupport::saveScreenshot(f.nav, QStringLiteral("mobile_zorvaniHome-list"));

    QTest::mouseClick(screen->user_list_ok, Qt::LeftButton);
    // Without a selection OK must do nothing at all: no request, the frame still open, both rows
    // still there. The checks after this block are for a selected row.
    if (tapped < 0) {
        QCOMPARE(asked.count(), 0);
        QVERIFY(shown(screen->user_list_border));
        QCOMPARE(screen->user_list->count(), 2);
        return;
    }
    QCOMPARE(asked.count(), 1);
    // The third argument is the id of the user asked for: tapping row 0 sends "502", row 1 sends
    // "517". The plain Next button sends the same signal with three empty strings.
    QCOMPARE(asked.at(0), (QVariantList{QStringLiteral("private"), QString(), tapped == 0 ? emil.id : dora.id}));
    QVERIFY(!shown(screen->user_list_border));
    // The filters are the settings panel's: the list's OK leaves them.
    QVERIFY(c->show_only_partner_msg && c->show_only_vip_msg);
}

// Goes through the three cases in turn: Return on an empty line, typing without Return, and Return
// on a text. Only the last may add a paragraph.
void tst_chat_screen::enterSendsTheLine()
{
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    // The input is off until the chat is up, which does not happen here; a disabled input would
    // ignore the keys.
    screen->txt_input->setEnabled(true);
    QTest::keyClick(screen->txt_input, Qt::Key_Return);
    QCOMPARE(screen->chat_txt->paragraphCount(), 0);
    QTest::keyClicks(screen->txt_input, QStringLiteral("hello there"));
    QCOMPARE(screen->chat_txt->paragraphCount(), 0);
    QTest::keyClick(screen->txt_input, Qt::Key_Return);
    QCOMPARE(screen->chat_txt->paragraphCount(), 1);
    // Asks only that the text is in the line, so whatever else the chat panel puts around it is
    // left open.
    QVERIFY(screen->chat_txt->paragraphText(0).contains(QStringLiteral("hello there")));
    QCOMPARE(screen->txt_input->text(), QString());
}

void tst_chat_screen::nextButton()
{
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    QSignalSpy asked(f.controller(), &mClass::nextRequested);
    // Off until the controller shows a partner.
    QVERIFY(!screen->next_btn->isEnabled());
    // Switched on by id, so the click has an enabled button to work on; a click on a disabled one
    // would emit nothing.
    controls::setEnabled(screen, QStringLiteral("next_btn"), true);
    QTest::mouseClick(screen->next_btn, Qt::LeftButton);
    QCOMPARE(asked.count(), 1);
    // Three empty arguments mean any next partner, where the list's OK names a user.
    QCOMPARE(asked.at(0), (QVariantList{QString(), QString(), QString()}));
}

// ---- partner choice, links, Back key ----------------------------------------------------------

void tst_chat_screen::partnerChoice_data()
{
    QTest::addColumn<double>("expired");
    QTest::addColumn<QString>("picked");
    QTest::newRow("valid member picks women") << 0.0 << mobile_zorvaniHome::womenOnly;
    QTest::newRow("valid member picks men") << 0.0 << mobile_zorvaniHome::menOnly;
    QTest::newRow("expired member picks women") << 1.0 << mobile_zorvaniHome::womenOnly;
    // Shows that the test is for "not 0" and not for "equal to 1".
    QTest::newRow("expired, any value not 0") << 2.0 << mobile_zorvaniHome::menOnly;
}

void tst_chat_screen::partnerChoice()
{
    QFETCH(double, expired);
    QFETCH(QString, picked);
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    // Only expired is given; model status and private rate keep the defaults of Member.
    mobile_zorvaniHome *screen = open(f, {expired});
    QVERIFY(screen);
    mClass *c = f.controller();
    c->showSettings();
    QAbstractButton *choice = screen->connectMeTo->button(picked);
    QVERIFY(choice);
    // A tap on its caption.
    QTest::mouseClick(choice, Qt::LeftButton, {}, QPoint(choice->height() / 2, choice->height() / 2));

    // A valid member keeps the choice, gets no notice, and the frame stays open for further
    // settings. The exact comparison is fine here, as the rows hold literal values.
    if (expired == 0) {
        QCOMPARE(controls::selectedValue(screen, QStringLiteral("connectMeTo")), picked);
        QCOMPARE(screen->chat_txt->paragraphCount(), 0);
        QVERIFY(shown(screen->user_list_border));
        return;
    }
    // The refused choice falls back to anyone, so an expired member never keeps a filter that was
    // only tapped.
    QCOMPARE(controls::selectedValue(screen, QStringLiteral("connectMeTo")), mobile_zorvaniHome::anyone);
    QVERIFY(!choice->isChecked());
    QCOMPARE(screen->chat_txt->paragraphCount(), 1);
    // Notice, one space, then the login address set in open(), as one paragraph.
    QCOMPARE(screen->chat_txt->paragraphText(0), c->Texts()->expire_txt() + QStringLiteral(" ") + c->mobLoginURL());
    // The colour is looked for in the HTML because paragraphText() returns the bare text.
    QVERIFY(screen->chat_txt->toHtml().contains(QStringLiteral("#e92c2c")));
    QVERIFY(!shown(screen->user_list_border));
}

void tst_chat_screen::loginLinks()
{
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    c->showSettings();
    // The first of the two login buttons; it can be tapped in the plain settings, without the
    // membership notice.
    QTest::mouseClick(screen->vipLoginLinkButton, Qt::LeftButton);
    // The other stands with the membership notice, shown to those the settings are closed to.
    QVERIFY(!shown(screen->loginLinkButton));
    // Only the label is shown by hand. The button must follow it by itself, which the next line
    // checks.
    screen->only_for_vip_label->show();
    QVERIFY(shown(screen->loginLinkButton));
    QTest::mouseClick(screen->loginLinkButton, Qt::LeftButton);
    // The fixture's list of opened addresses, in order: one entry for each button, both the
    // controller's login URL. A button that opened nothing or opened twice changes the length.
    QCOMPARE(f.opened, (QList<QUrl>{QUrl(c->mobLoginURL()), QUrl(c->mobLoginURL())}));
}

// Three places the key can arrive at: the screen itself, a control of the chat, and a control
// inside the frame.
void tst_chat_screen::backKeyIsSwallowed_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("the screen") << "mobile_zorvaniHome";
    QTest::newRow("the input line") << "txt_input";
    QTest::newRow("the settings panel") << "show_only_vip_box";
}

void tst_chat_screen::backKeyIsSwallowed()
{
    QFETCH(QString, target);
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    f.controller()->showSettings();
    // Taken with the frame open. Back must neither pop the screen nor close the frame, and both
    // are checked at the end.
    const int depth = f.nav->depth();
    QWidget *w = controls::find(screen, target);
    QVERIFY(w);

    // A control's own handlers never see the key.
    struct Seen : QObject
    {
        int keys = 0;
        // Counts and returns false, so the events go on as if the filter were not there.
        bool eventFilter(QObject *, QEvent *e) override
        {
            keys += e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease;
            return false;
        }
    } seen;
    // Qt asks the filter installed last first, so this one comes before any other filter on w. A
    // count of 0 therefore means that the key was taken before it got to w at all.
    w->installEventFilter(&seen);
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Back, Qt::NoModifier);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Back, Qt::NoModifier);
    // Sent straight to the widget, so the test needs no focus and no active window. Press and
    // release both go out, because a handler may act on either.
    QApplication::sendEvent(w, &down);
    QApplication::sendEvent(w, &up);
    QCOMPARE(seen.keys, 0);
    QVERIFY(down.isAccepted() && up.isAccepted());
    // A view change set off by the key would only be waiting in the stack; settling carries it
    // out, so that the depth compared next is the final one.
    f.settle();
    QCOMPARE(f.nav->depth(), depth);
    QCOMPARE(f.nav->top(), screen);
    QVERIFY(shown(screen->user_list_border));

    // Other keys pass.
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    // The same filter now sees the key, which shows that the 0 above came from the Back key being
    // held back and not from a filter that never worked. It counts at w only, so passing the key
    // on to parents adds nothing.
    QApplication::sendEvent(w, &a);
    QCOMPARE(seen.keys, 1);
}

// ---- bindings ---------------------------------------------------------------------------------

void tst_chat_screen::partnerPlayerFollowsStreamToPlay()
{
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mClass *c = f.controller();
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    // Entering the chat empties the address; the controller sets the partner's later.
    QCOMPARE(screen->oppoPlayer->source(), QString());
    // A plain assignment on the controller has to arrive at the player without any call to the
    // screen.
    c->streamToPlay = QStringLiteral("rtmp://127.0.0.1:1/live/first");
    QCOMPARE(screen->oppoPlayer->source(), QStringLiteral("rtmp://127.0.0.1:1/live/first"));
    // A second address shows that the player goes on following the value and did not just take the
    // first one.
    c->streamToPlay = QStringLiteral("rtmp://127.0.0.1:1/live/second");
    QCOMPARE(screen->oppoPlayer->source(), QStringLiteral("rtmp://127.0.0.1:1/live/second"));
    // Nothing plays until the controller calls play().
    QCOMPARE(screen->oppoPlayer->connection(), nullptr);
    // Setting an address alone must open neither a connection nor a stream.
    QCOMPARE(screen->oppoPlayer->stream(), nullptr);
    c->streamToPlay = QString();
    QCOMPARE(screen->oppoPlayer->source(), QString());
}

void tst_chat_screen::friendsOnlyNotice()
{
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    // The name is part of the notice: "Emil", a space, then the catalogue text.
    c->oppoNickname = QStringLiteral("Emil");
    c->showUserFriendWarning = true;
    QVERIFY(shown(screen->friendsOnlyNotice));
    QCOMPARE(screen->friendsOnlyText->text(), QStringLiteral("Emil ") + c->Texts()->vip_user_not_you_friend());
    // The notice has to lie over the partner's picture, not beside it.
    QVERIFY(screen->friendsOnlyNotice->geometry().intersects(screen->oppoPlayer->geometry()));
    testsupport::saveScreenshot(f.nav, QStringLiteral("mobile_zorvaniHome-friends-only"));
    c->showUserFriendWarning = false;
    QVERIFY(!shown(screen->friendsOnlyNotice));
}

void tst_chat_screen::bindingsOfTheFrame()
{
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    mClass *c = f.controller();
    // shown() also counts hidden parents, so the frame is opened before its panels are checked.
    c->showSettings();
    // The member here is no model, so showSettings() left the panel hidden; the flag alone brings
    // it up and takes it away.
    c->modelRateVisible = true;
    QVERIFY(shown(screen->modelRateInfo));
    c->modelRateVisible = false;
    QVERIFY(!shown(screen->modelRateInfo));

    // Belongs to the list mode and is hidden in the settings, so the test shows it to have
    // something to tap.
    screen->searchUserBtn->show();
    QTest::mouseClick(screen->searchUserBtn, Qt::LeftButton);
    QVERIFY(c->chatSearchFormShow());
    QVERIFY(shown(screen->chatSearchForm));
    QTest::mouseClick(screen->chatSearchCancelButton, Qt::LeftButton);
    QVERIFY(!c->chatSearchFormShow());
    QVERIFY(!shown(screen->chatSearchForm));
}

void tst_chat_screen::pickerOnTheCataloguesList()
{
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    textClass *texts = f.controller()->Texts();
    // The picker uses the catalogue's own model and not a copy, which is what lets new captions
    // arrive without touching the screen.
    QCOMPARE(screen->panelList->model(), texts->panelList());
    texts->set_friends_online(QStringLiteral("Freunde online"));
    // Brings the list's entries in line with the changed texts; row 0 is the friends-online entry.
    texts->relabel(textClass::List::panelList);
    QCOMPARE(screen->panelList->model()->index(0, 0).data().toString(), QStringLiteral("Freunde online"));
    QSignalSpy picks(screen->panelList, &platform::ui::PopUpList::picked);
    // Selecting from code moves the row but must not emit picked, which would pass for a choice
    // made by the user.
    QVERIFY(controls::setSelectedIndex(screen, QStringLiteral("panelList"), 0));
    QCOMPARE(screen->panelList->selectedRow(), 0);
    QCOMPARE(picks.count(), 0);
}

void tst_chat_screen::container()
{
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    QCOMPARE(screen->width(), 480);
    QVERIFY(screen->height() > 700);
    QCOMPARE(screen->navigator(), f.nav);
    // The screen has elements of its own, so the checks count from this number and not from 0.
    const int before = screen->numElements();
    QVERIFY(before > 0);

    auto *window = new QFrame;
    // At a width of 480 this gives 480 / 1.1 = 436.36, cut to 436, the number in the geometry
    // check. addElement() must keep the given place and size and not lay the window out.
    window->setGeometry(15, 50, int(screen->width() / 1.1), int(screen->height() / 1.7));
    screen->addElement(window);
    QCOMPARE(screen->numElements(), before + 1);
    QCOMPARE(window->parentWidget(), screen);
    QVERIFY(shown(window));
    QCOMPARE(window->geometry(), QRect(15, 50, 436, int(screen->height() / 1.7)));
    // On top of everything the screen shows.
    QCOMPARE(screen->childAt(window->geometry().center()), window);

    // With the window added, the valid indices run from 0 to before, so before + 1 is the first
    // one past the end. It and -1 must give null and remove nothing.
    QCOMPARE(screen->removeElementAt(before + 1), nullptr);
    QCOMPARE(screen->removeElementAt(-1), nullptr);
    // The element added last has the highest index and comes back as the removed one.
    QCOMPARE(screen->removeElementAt(screen->numElements() - 1), window);
    QCOMPARE(screen->numElements(), before);
    // Removed means without a parent, so the screen no longer deletes it and the test has to.
    QCOMPARE(window->parentWidget(), nullptr);
    delete window;
}

// The controller listens for taps on the preview's frame; the picture it puts inside the
// preview area lets them through.
void tst_chat_screen::previewTapReachesItsFrame()
{
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    mobile_zorvaniHome *screen = open(f);
    QVERIFY(screen);
    struct Taps : QObject
    {
        int released = 0;
        // Watches the frame without consuming anything; returning false keeps the normal handling.
        bool eventFilter(QObject *, QEvent *e) override
        {
            released += e->type() == QEvent::MouseButtonRelease;
            return false;
        }
    } taps;
    // On the frame around the preview, not on the preview area or the picture that is clicked.
    screen->myPlayerBorder->installEventFilter(&taps);
    // As the controller makes it: of the area's size, then put in.
    auto *picture = new platform::media::VideoView(screen->myPlayer->width(), screen->myPlayer->height());
    screen->myPlayer->layout()->addWidget(picture);
    // A widget added to a layout already on screen is shown only once the event loop has run,
    // hence the wait.
    QTRY_VERIFY(picture->isVisible());
    // The picture's geometry is measured inside the preview area, so being equal to the area's
    // rect means it fills it.
    QCOMPARE(picture->geometry(), screen->myPlayer->rect());
    // The click is delivered to the picture and travels up through its parents as long as none
    // accepts it. If the picture took it, the frame would count 0; 1 also rules out a release
    // arriving twice.
    QTest::mouseClick(picture, Qt::LeftButton);
    QCOMPARE(taps.released, 1);
}

void tst_chat_screen::longTextsStayInsideThePhone_data()
{
    QTest::addColumn<QString>("mode");
    QTest::newRow("settings") << "settings";
    QTest::newRow("closed") << "closed";
}

void tst_chat_screen::longTextsStayInsideThePhone()
{
    QFETCH(QString, mode);
    ScreensFixture f(QStringLiteral("http://127.0.0.1:1"));
    // A model, so that the rate panel with its captions is on screen in the settings too.
    mobile_zorvaniHome *screen = open(f, {0, QStringLiteral("1"), 0});
    QVERIFY(screen);
    mClass *c = f.controller();
    // Every text of the catalogue as long as the service may send it.
    const QString sentence = QStringLiteral("A caption of the service that goes on and on, ")
        + QStringLiteral("Unbreakable").repeated(4) + QStringLiteral(" and on for longer than a phone is wide.");
    // TextCount closes the enumeration, so this reaches every text. The sentence holds a run of 44
    // letters without a space (4 times 11), so breaking lines at spaces alone does not make it
    // narrow.
    for (int i = 0; i < textClass::TextCount; ++i)
        c->Texts()->setText(textClass::Text(i), sentence);
    // The name has no space to break at either, and the friends-only notice puts it in front of
    // its own long text.
    c->oppoNickname = QStringLiteral("Maximilian_Alexander_von_und_zu_Lichtenstein_Hohenberg_1987");
    c->showUserFriendWarning = true;
    if (mode == "settings")
        c->showSettings();
    f.settle();
    // Laying out a parent can ask for a new layout of its children, so one round may not reach the
    // innermost widgets.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    // Checked first: in a window stretched by the texts, everything below would fit and the test
    // would say nothing about a phone.
    QCOMPARE(f.nav->size(), QSize(480, 800));
    const QRect window = f.nav->rect();
    for (QWidget *w : screen->findChildren<QWidget *>()) {
        // Leaves out widgets that are windows of their own and those not shown inside the phone
        // window.
        if (w->isWindow() || !w->isVisibleTo(f.nav))
            continue;
        // What lies in a scrolled area is seen through its viewport.
        QWidget *clip = w;
        // Climbs until the parent is a scroll area. clip is then the scroll area's direct child
        // through which w is seen, or null when w lies in no scroll area.
        while (clip && !qobject_cast<QScrollArea *>(clip->parentWidget()))
            clip = clip->parentWidget();
        // Moves the widget into the window's coordinates. QRect::right() is the last column
        // inside, so in a window 480 wide the limit is 479: a widget from 0 of width 480 passes,
        // one of 481 does not.
        const QRect g(w->mapTo(f.nav, QPoint(0, 0)), w->size());
        // Only left and right are asked here; inside a scroll area it is the width against the
        // viewport instead, because scrolling moves the position. The area's direct child is let
        // off, since it may be the viewport itself or a scroll bar's holder.
        if (!clip)
            QVERIFY2(g.left() >= window.left() && g.right() <= window.right(),
                     qPrintable(w->objectName() + QStringLiteral(" at %1..%2").arg(g.left()).arg(g.right())));
        else
            QVERIFY2(w->width() <= static_cast<QScrollArea *>(clip->parentWidget())->viewport()->width() || w == clip,
                     qPrintable(w->objectName() + QStringLiteral(" wider than its viewport")));
        // Fitting in width is not enough for a wrapping label: it must also be as high as its text
        // needs at that width, or the last lines would be cut off.
        if (auto *l = qobject_cast<platform::ui::WrapLabel *>(w); l && !clip)
            QVERIFY2(l->height() >= l->heightForWidth(l->width()), qPrintable(l->objectName()));
    }
    testsupport::saveScreenshot(f.nav, QStringLiteral("mobile_zorvaniHome-long-texts-") + mode);
}

// The application object must exist before any widget and outlive the test object, which the order
// of the two locals ensures. qExec() returns 0 when every test passed, and that becomes the exit
// code.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tst_chat_screen t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_chat_screen.moc"
