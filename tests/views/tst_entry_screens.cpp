// The entry screens on real widgets against the stand-in: the language chooser, the sign-in
// screen driven through the provider's real pages, the main menu and the ban notice.
#include "GatewayScript.h"
#include "ScreensFixture.h"
#include "SignInCheck.h"
#include "StandIn.h"

#include "components/controls.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/FakeWebView.h"
#include "platform/ui/PopUpList.h"
#include "platform/ui/RichTextView.h"
#include "views/banView.h"
#include "views/chooseLangView.h"
#include "views/chooseSexView.h"
#include "views/loginView.h"
#include "views/returnRecords.h"
#include "views/vipListView.h"
#include "views/vipSearchView.h"
#include "vemora_android.h"
#include "platform/ui/Density.h"
#include "platform/ui/WrapLabel.h"

#include <QApplication>
#include <QScopeGuard>
#include <QLabel>
#include <QPushButton>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>

using namespace components;
using platform::Value;
using platform::ui::FakeWebView;
using platform::ui::FakeWebViewFactory;
using platform::ui::Record;
using platform::ui::ViewSpec;
using testsupport::ScreensFixture;

namespace {

// A screen above the menu that closes with a return record.
class CoverScreen : public QWidget
{
public:
    // Takes the navigator and a record like the other screens, so that ViewSpec::of can build it
    // for the menu tests. The record is ignored and the navigator becomes the parent widget.
    CoverScreen(platform::ui::ViewNavigator &nav, const Record &) : QWidget(&nav) {}
};

// Asks whether the control would be visible if the given screen were, so the answer does not
// depend on the window itself being on display. A null control counts as not shown.
bool shown(QWidget *w, QWidget *screen)
{
    return w && w->isVisibleTo(screen);
}

} // namespace

// QTest runs the private slots in the order they are declared and calls each slot once per row of
// the slot with the same name plus _data. The helpers under plain private are not slots and are
// therefore not run as tests. Each test builds its own ScreensFixture; only the two services below
// are shared, which is why request counts are always compared with a count taken earlier in the
// same test.
class tst_entry_screens : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void chooserStates_data();
    void chooserStates();
    void chooserPickThenContinue();
    void chooserUpdatePageAndQuit();
    void chooserBadStartInfo_data();
    void chooserBadStartInfo();

    void signInThroughProviderPages();
    void startWithStoredTokens_data();
    void startWithStoredTokens();
    void failuresOfferSignInAgain_data();
    void failuresOfferSignInAgain();
    void pageWithoutCodeEndsInNotice_data();
    void pageWithoutCodeEndsInNotice();
    void deletedAccount();
    void signInWithoutClientId_data();
    void signInWithoutClientId();

    void menuAfterSignIn_data();
    void menuAfterSignIn();
    void menuWarningTimers();
    void menuWarningFollowsLanguage();
    void menuReturnRecords_data();
    void menuReturnRecords();
    void menuLanguageCallOut();
    void menuGuestButtons();

    void banAtSignIn_data();
    void banAtSignIn();
    void banKindsAndTimeLeft_data();
    void banKindsAndTimeLeft();
    void banMarkup_data();
    void banMarkup();

    void longTextsStayInsideThePhone_data();
    void longTextsStayInsideThePhone();

private:
    // Both helpers take the fixture of the calling test, so they leave no state behind in this
    // object.
    void loadGerman(ScreensFixture &f);
    chooseSexView *openMenu(ScreensFixture &f, const Value &reply);
    // Two services run for the whole test object. Tests that script answers or faults do so on
    // m_scripted alone; on m_real a GatewayScript is used only to read counts and recorded calls.
    // Keeping them apart stops a scripted reply from reaching a test that expects the service's
    // own answers.
    testsupport::StandIn m_real;
    testsupport::StandIn m_scripted;
};

// Runs once before the other slots. If either service does not start, QTest skips every test and
// the message from start() is printed as the reason.
void tst_entry_screens::initTestCase()
{
    QString error;
    QVERIFY2(m_real.start(&error), qPrintable(error));
    QVERIFY2(m_scripted.start(&error), qPrintable(error));
}

// Switches the controller to German and waits until the texts have really arrived, judged by one
// caption that no longer equals its English default. Callers may use it before a screen is opened
// or while one is showing; in the second case the open screen has to follow the change by itself.
void tst_entry_screens::loadGerman(ScreensFixture &f)
{
    mClass *c = f.controller();
    c->myLanguage = QStringLiteral("de");
    c->getTextsAppTexts(1, 1);
    QTRY_VERIFY(c->Texts()->down_menu_13() != textClass::englishDefault(textClass::Text::down_menu_13));
}

// Opens the menu directly with a sign-in reply as its record, so menu tests need no login screen.
// The result is null when the navigator ends up on another screen, as it does for a "banned"
// reply, hence the checks in the callers.
chooseSexView *tst_entry_screens::openMenu(ScreensFixture &f, const Value &reply)
{
    f.nav->push(chooseSexView::spec(), Record::of(reply));
    f.settle();
    return qobject_cast<chooseSexView *>(f.nav->top());
}

// ---- language chooser -------------------------------------------------------------------------

void tst_entry_screens::chooserStates_data()
{
    // The mode travels as item "8" of the start information and the latest version as item "30".
    // The last three columns say what must be on screen once the reply is handled.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("latest"); // "-": absent
    QTest::addColumn<bool>("notice");
    QTest::addColumn<bool>("list");
    QTest::addColumn<bool>("busy");
    // In the rows that show the list, the busy indicator stays on beside it; only the required
    // update turns both off.
    QTest::newRow("up to date") << "0" << "1.0.3" << false << true << true;
    QTest::newRow("optional update") << "0" << "1.0.4" << true << true << true;
    // With mode "0" a missing latest version still brings the notice, while with mode "1" the same
    // gap is treated as up to date, as the last row shows.
    QTest::newRow("optional, no latest") << "0" << "-" << true << true << true;
    QTest::newRow("required update") << "1" << "2.0" << true << false << false;
    QTest::newRow("required, no latest") << "1" << "-" << false << true << true;
}

// Checks the chooser twice: right after it opens, while it waits for the start information, and
// again once the reply has been handled. Each row varies only the update mode and the latest
// version.
void tst_entry_screens::chooserStates()
{
    QFETCH(QString, mode);
    QFETCH(QString, latest);
    QFETCH(bool, notice);
    QFETCH(bool, list);
    QFETCH(bool, busy);
    // German is sent before English on purpose: the last check expects English in row 0, which can
    // only come from the screen putting the current language first.
    testsupport::GatewayScript script(m_scripted.baseUrl());
    QJsonObject items{{"0", QJsonArray{QJsonObject{{"language_name", "German"}, {"language_639_1", "de"}},
                                       QJsonObject{{"language_name", "English"}, {"language_639_1", "en"}}}},
                      {"8", mode},
                      {"27", QJsonObject{{"GOOGLE_APP_ID", "id-1"}, {"GOOGLE_APP_SECRET", "secret-1"}}}};
    // The item is left out altogether for "-", because a missing version and an empty one are
    // different inputs.
    if (latest != QLatin1String("-"))
        items.insert(QStringLiteral("30"), latest);
    // The answer has to be scripted before the push, since opening the screen is what sends the
    // request.
    QVERIFY(script.answerItems(QStringLiteral("pellaro.getStartInfo"), items));
    ScreensFixture f(m_scripted.baseUrl());
    f.nav->push(chooseLangView::spec());
    f.settle();
    auto *s = qobject_cast<chooseLangView *>(f.nav->top());
    QVERIFY(s);
    // Waiting: the busy indicator and the quit button alone.
    QVERIFY(shown(s->busyIndicator, s));
    QVERIFY(shown(s->quitButton, s));
    // This holds only while the reply is still outstanding, so nothing that waits may be put
    // between settle() and these checks.
    QVERIFY(!shown(s->languageList, s) && !shown(s->versionGroup, s) && !shown(s->warningGroup, s));
    // Either the list or the version group marks the end of waiting; in the required-update row
    // the list never comes, so waiting for the list alone would time out.
    QTRY_VERIFY(s->listVisible() || s->groupVisible());
    QCOMPARE(shown(s->versionGroup, s), notice);
    QCOMPARE(shown(s->version_label, s), notice);
    QCOMPARE(shown(s->languageList, s), list);
    QCOMPARE(shown(s->busyIndicator, s), busy);
    QVERIFY(!shown(s->warningGroup, s));
    // The current language first.
    QCOMPARE(s->languageList->model()->index(0, 0).data().toString(), QStringLiteral("English"));
}

// Follows the whole path of a new user: the list arrives, a click picks German, the texts are
// fetched once, the notice appears after its delay, and Continue leads to the login screen.
void tst_entry_screens::chooserPickThenContinue()
{
    ScreensFixture f(m_real.baseUrl());
    testsupport::GatewayScript script(m_real.baseUrl());
    f.nav->push(chooseLangView::spec());
    f.settle();
    auto *s = qobject_cast<chooseLangView *>(f.nav->top());
    QVERIFY(s);
    QTRY_VERIFY(s->listVisible());
    QVERIFY(!s->groupVisible());
    // The last argument is the controller's current language, still English before the pick.
    QCOMPARE(script.lastCall(QStringLiteral("pellaro.getStartInfo")), QJsonValue(QJsonArray{1, 12, "en"}));
    testsupport::saveScreenshot(f.nav, QStringLiteral("chooseLangView-en"));

    // The row is searched by the language code in UserRole, not by its label, because the display
    // text is the language's name.
    int german = -1;
    for (int r = 0; r < s->languageList->model()->rowCount(); ++r)
        if (s->languageList->model()->index(r, 0).data(Qt::UserRole).toString() == QLatin1String("de"))
            german = r;
    // Row 0 belongs to the current language, so a result above 0 means both that German was found
    // and that it is not on top. A missing row leaves -1 and fails here.
    QVERIFY(german > 0);
    // Count and caption are taken before the click, as the click sends the request that changes
    // both.
    const int textCalls = script.counted(QStringLiteral("remoting pellaro.getChatTexts"));
    const QString englishNotice = s->warningText->text();
    // Item views receive their mouse events on the viewport, so the click goes there, at the
    // centre of the row's rectangle.
    QTest::mouseClick(s->languageList->viewport(), Qt::LeftButton, {},
                      s->languageList->visualRect(s->languageList->model()->index(german, 0)).center());
    mClass *c = f.controller();
    // The language is set as soon as the row is clicked, before any text has come from the
    // service. List and version group give way to the busy indicator in the same step.
    QCOMPARE(c->myLanguage, QStringLiteral("de"));
    QCOMPARE(c->myLangStr(), s->languageList->model()->index(german, 0).data().toString());
    QVERIFY(!shown(s->languageList, s));
    QVERIFY(!shown(s->versionGroup, s));
    QVERIFY(shown(s->busyIndicator, s));
    // One click must lead to exactly one request for texts.
    QTRY_COMPARE(script.counted(QStringLiteral("remoting pellaro.getChatTexts")), textCalls + 1);
    QCOMPARE(script.lastCall(QStringLiteral("pellaro.getChatTexts")), QJsonValue(QJsonArray{"de", "de"}));
    // The captions follow the texts whenever they come; the pick lists keep their labels.
    QTRY_VERIFY(s->warningText->text() != englishNotice);
    QCOMPARE(s->warningText->text(), c->Texts()->user_register_only18_text());
    QCOMPARE(s->continueButton->text(), c->Texts()->start_btn());
    QCOMPARE(s->actionBar->title(), c->Texts()->lang_txt());
    // Label 0 of the relation list still has its English default here. Compare
    // menuLanguageCallOut, where a change made in the menu does relabel the lists.
    QCOMPARE(c->Texts()->RelationList()->labelAt(0), textClass::englishDefault(textClass::Text::not_set_txt));

    // A second pick in the hidden list does nothing.
    s->languageList_changeHandler(0);
    QCOMPARE(c->myLanguage, QStringLiteral("de"));

    // The notice waits on the fixture's timers, which the test moves by hand: still hidden after
    // 999 ms, shown at 1000 ms. The busy indicator leaves at the same moment.
    f.timers->advance(999);
    QVERIFY(!shown(s->warningGroup, s));
    QVERIFY(shown(s->busyIndicator, s));
    f.timers->advance(1);
    QVERIFY(shown(s->warningGroup, s));
    QVERIFY(!shown(s->busyIndicator, s));
    testsupport::saveScreenshot(f.nav, QStringLiteral("chooseLangView-de"));

    QTest::mouseClick(s->continueButton, Qt::LeftButton);
    f.settle();
    // Depth 1 shows that the login screen has replaced the chooser and does not lie on top of it,
    // so there is no way back to the language list.
    QCOMPARE(f.nav->depth(), 1);
    QCOMPARE(f.nav->names(), QStringList{QStringLiteral("loginView")});
    QVERIFY(qobject_cast<loginView *>(f.nav->top()));
}

// A required update stops the user at the version group. The test checks the two things that can
// be done from there: opening the update page, whose address comes as item "31", and quitting.
void tst_entry_screens::chooserUpdatePageAndQuit()
{
    testsupport::GatewayScript script(m_scripted.baseUrl());
    // Mode "1" with version "2.0" is the combination that brings the version group without the
    // list, so the empty language list is never needed.
    QVERIFY(script.answerItems(QStringLiteral("pellaro.getStartInfo"),
                               QJsonObject{{"0", QJsonArray{}}, {"8", "1"}, {"30", "2.0"},
                                           {"31", "https://updates.example.test/get"}}));
    ScreensFixture f(m_scripted.baseUrl());
    f.nav->push(chooseLangView::spec());
    f.settle();
    auto *s = qobject_cast<chooseLangView *>(f.nav->top());
    QTRY_VERIFY(s->groupVisible());
    QTest::mouseClick(s->version_label, Qt::LeftButton);
    // The fixture records the addresses the program asks to open, and exactly one is expected
    // after one click.
    QCOMPARE(f.opened, QList<QUrl>{QUrl(QStringLiteral("https://updates.example.test/get"))});
    QVERIFY(shown(s->versionGroup, s)); // the state stays
    // Quitting is only counted by the fixture's device, so the test can go on and try the second
    // quit button, which raises the count from 1 to 2.
    QTest::mouseClick(s->quitButton, Qt::LeftButton);
    QCOMPARE(f.device->quits, 1);
    QTest::mouseClick(s->warningQuitButton, Qt::LeftButton);
    QCOMPARE(f.device->quits, 2);
}

// Each row is one way in which the start information can be unusable. The items column is filled
// only in the rows whose kind is "items"; the others fail before any items could be read.
void tst_entry_screens::chooserBadStartInfo_data()
{
    QTest::addColumn<QString>("bad"); // fault, text, items (the JSON of the scripted items), timeout
    QTest::addColumn<QByteArray>("items");
    // The two fragments are the well-formed halves of a reply. A row joins one of them to a broken
    // or missing other half, so it is clear which part caused the refusal.
    const QByteArray ids = R"("27":{"GOOGLE_APP_ID":"id-1","GOOGLE_APP_SECRET":"secret-1"})";
    const QByteArray languages = R"("0":[{"language_name":"German","language_639_1":"de"}])";
    QTest::newRow("fault") << "fault" << QByteArray();
    QTest::newRow("a text, not a list") << "text" << QByteArray();
    QTest::newRow("time-out") << "timeout" << QByteArray();
    QTest::newRow("languages not a list") << "items" << "{\"0\":\"de,en\"," + ids + "}";
    QTest::newRow("no language code") << "items" << R"({"0":[{"language_name":"German"}],)" + ids + "}";
    QTest::newRow("no languages") << "items" << R"({"0":[],)" + ids + "}";
    QTest::newRow("no sign-in client id") << "items" << "{" + languages + "}";
    QTest::newRow("empty sign-in client id") << "items" << "{" + languages + R"(,"27":{"GOOGLE_APP_ID":""}})";
    // In chooserStates the same optional update is accepted because the client id comes with it.
    // Here it is missing, and the notice about a newer version must not hide that.
    QTest::newRow("optional update without client id") << "items" << "{" + languages + R"(,"8":"0","30":"2.0"})";
}

// Drives the chooser into its connection notice in several ways, checks that nothing from the bad
// reply was stored, and then recovers with the retry button and a good reply.
void tst_entry_screens::chooserBadStartInfo()
{
    QFETCH(QString, bad);
    QFETCH(QByteArray, items);
    testsupport::GatewayScript script(m_scripted.baseUrl());
    if (bad == QLatin1String("fault"))
        QVERIFY(script.fault(QStringLiteral("pellaro.getStartInfo"), QStringLiteral("BROKEN")));
    else if (bad == QLatin1String("text"))
        QVERIFY(script.answer(QStringLiteral("pellaro.getStartInfo"), QStringLiteral("maintenance")));
    else if (bad == QLatin1String("items"))
        QVERIFY(script.answerItems(QStringLiteral("pellaro.getStartInfo"), QJsonDocument::fromJson(items).object()));
    ScreensFixture f(m_scripted.baseUrl());
    mClass *c = f.controller();
    // Kept so that the time-out row, which sends its first request elsewhere, can return to the
    // working gateway before it retries.
    const QString gateway = c->conn_url;
    if (bad == QLatin1String("timeout")) {
        // The service reports the port of its raw listener, and the gateway address is pointed at
        // a path there. That request stays without an answer, so only the screen's time-out can
        // end the wait.
        const QByteArray port = testsupport::httpGet(QUrl(m_scripted.url(QStringLiteral("/test/amf/raw"))));
        QVERIFY(!port.isEmpty());
        c->conn_url = QStringLiteral("http://127.0.0.1:%1/hold").arg(QString::fromLatin1(port));
    }
    // Read before the push so that the request sent by the opening screen is included in the
    // difference checked at the end.
    const int calls = script.counted(QStringLiteral("remoting pellaro.getStartInfo"));
    f.nav->push(chooseLangView::spec());
    f.settle();
    auto *s = qobject_cast<chooseLangView *>(f.nav->top());
    QVERIFY(s);
    QVERIFY(!shown(s->failureGroup, s));
    if (bad == QLatin1String("timeout")) {
        // One millisecond short of 30000 the screen must still be waiting; the next step completes
        // the time-out.
        f.timers->advance(29999);
        QVERIFY(!shown(s->failureGroup, s));
        f.timers->advance(1);
    }
    // The connection notice with a way to ask again; nothing of the reply was taken.
    QTRY_VERIFY(shown(s->failureGroup, s));
    QCOMPARE(s->failureText->text(), c->Texts()->connProblem_txt());
    QCOMPARE(s->retryButton->text(), c->Texts()->reconnect_txt());
    QVERIFY(!shown(s->busyIndicator, s));
    QVERIFY(!s->listVisible() && !s->groupVisible());
    // Some rows carry a good language list, others a good client id. Neither may be kept when the
    // other half is bad, so the list is still the default one and the id still empty.
    QCOMPARE(c->LanguagesList(), mClass::defaultLanguagesList());
    QVERIFY(c->GOOGLE_APP_ID.isEmpty());
    if (bad == QLatin1String("fault"))
        testsupport::saveScreenshot(f.nav, QStringLiteral("chooseLangView-connection-problem"));

    // Asking again sends the same request and handles a good reply as the first one.
    c->conn_url = gateway;
    // Replaces the bad answer before the click. The values "id-2" and "secret-2" differ from those
    // used in the rows, so the id checked below can only stem from this second reply.
    QVERIFY(script.answerItems(QStringLiteral("pellaro.getStartInfo"),
                               QJsonObject{{"0", QJsonArray{QJsonObject{{"language_name", "German"}, {"language_639_1", "de"}},
                                                            QJsonObject{{"language_name", "English"}, {"language_639_1", "en"}}}},
                                           {"27", QJsonObject{{"GOOGLE_APP_ID", "id-2"}, {"GOOGLE_APP_SECRET", "secret-2"}}}}));
    QTest::mouseClick(s->retryButton, Qt::LeftButton);
    // The notice goes away with the click itself, without waiting for the new reply.
    QVERIFY(!shown(s->failureGroup, s));
    QVERIFY(shown(s->busyIndicator, s));
    QTRY_VERIFY(s->listVisible());
    QVERIFY(!shown(s->failureGroup, s));
    QVERIFY(shown(s->busyIndicator, s));
    // The request that timed out went to the other port and is not in the gateway's count, which
    // leaves only the retry. In every other row the first request and the retry both count, giving
    // two.
    QCOMPARE(script.counted(QStringLiteral("remoting pellaro.getStartInfo")),
             calls + (bad == QLatin1String("timeout") ? 1 : 2));
    QCOMPARE(script.lastCall(QStringLiteral("pellaro.getStartInfo")), QJsonValue(QJsonArray{1, 12, "en"}));
    QCOMPARE(c->GOOGLE_APP_ID, QStringLiteral("id-2"));
    QCOMPARE(s->languageList->model()->index(0, 0).data().toString(), QStringLiteral("English"));
}

// ---- sign-in ----------------------------------------------------------------------------------

void tst_entry_screens::signInThroughProviderPages()
{
    ScreensFixture f(m_real.baseUrl());
    auto *web = new FakeWebViewFactory;
    // The factory must be in place before the login screen is pushed, because the screen asks it
    // for a web view as part of its start.
    platform::Services::provide<platform::ui::WebViewFactory>(web);
    testsupport::GatewayScript script(m_real.baseUrl());
    const int tokensBefore = script.counted(QStringLiteral("oauth token"));
    // The start information brings the client values.
    testsupport::SignInCatcher lang;
    // Filling the client values first keeps the login screen from requesting the start information
    // itself, the case that signInWithoutClientId covers.
    f.controller()->get_lang_list(&lang);
    QTRY_VERIFY(!f.controller()->GOOGLE_APP_ID.isEmpty());

    f.nav->push(loginView::spec());
    f.settle();
    auto *s = qobject_cast<loginView *>(f.nav->top());
    QVERIFY(s);
    QCOMPARE(s->APP_ID, f.controller()->GOOGLE_APP_ID);
    // The web view does not exist right after the push, since the screen first looks for stored
    // tokens; hence the wait.
    QTRY_VERIFY(web->last());
    FakeWebView *view = web->last();
    QCOMPARE(s->step(), loginView::Step::Authorizing);
    // The view stays hidden behind the busy indicator until its page has loaded.
    QVERIFY(!view->isVisibleTo(s));
    QVERIFY(shown(s->busyIndicator, s));
    testsupport::saveScreenshot(f.nav, QStringLiteral("loginView-page-loading"));
    QCOMPARE(view->requested().size(), 1);
    const QUrl auth = view->requested().first();
    // The address is compared without its query, and the query parameters are then checked one by
    // one, so their order does not matter.
    QCOMPARE(auth.adjusted(QUrl::RemoveQuery).toString(), m_real.url(QStringLiteral("/o/oauth2/auth")));
    const QUrlQuery q(auth);
    QCOMPARE(q.queryItemValue("client_id"), f.controller()->GOOGLE_APP_ID);
    QCOMPARE(q.queryItemValue("response_type"), QStringLiteral("code"));
    // With this redirect address the provider does not call back to the program. It puts the
    // result into the title of its last page, which is why the screen watches page titles.
    QCOMPARE(q.queryItemValue("redirect_uri", QUrl::FullyDecoded), QStringLiteral("urn:ietf:wg:oauth:2.0:oob"));
    QCOMPARE(q.queryItemValue("scope", QUrl::FullyDecoded),
             QStringLiteral("https://www.googleapis.com/auth/userinfo.profile https://www.googleapis.com/auth/userinfo.email"));
    // S256 is the PKCE method: the challenge sent here is a hash of a secret that the client
    // presents later, when it exchanges the code for tokens.
    QCOMPARE(q.queryItemValue("code_challenge_method"), QStringLiteral("S256"));
    // The state ties the result page to this request; a result with another state is refused, see
    // the "state" row of failuresOfferSignInAgain.
    QCOMPARE(q.queryItemValue("state"), s->authorizationState());
    QVERIFY(s->authorizationState().size() >= 22);
    QVERIFY(!q.queryItemValue("code_challenge").isEmpty());

    // The provider's page, then its result page.
    view->serve(auth, QStringLiteral("Sign in"));
    QCOMPARE(s->step(), loginView::Step::Authorizing);
    QVERIFY(view->isVisibleTo(s));
    // Walks through the provider's pages for account 101 and returns the title of the result page,
    // with the state and the code in it. The check on its beginning shows that the approval itself
    // worked before the screen is judged.
    const QString title = testsupport::approveOnProviderPages(auth, 101);
    QVERIFY2(title.startsWith(QStringLiteral("Success state=")), qPrintable(title));
    view->redirect(QUrl(m_real.url(QStringLiteral("/o/oauth2/approve"))));
    // The title is what hands over the code. The step changes to Exchanging inside this call, so
    // the checks below need no waiting.
    view->setPageTitle(title);
    QVERIFY(!s->webview()); // closed before the exchange
    QCOMPARE(s->step(), loginView::Step::Exchanging);
    // The screen has given up the web view, so the pointer is cleared and cannot be used further
    // down by accident.
    view = nullptr;

    // Several requests follow one another before the menu opens, so the wait is longer than the
    // default of the macro.
    QTRY_COMPARE_WITH_TIMEOUT(f.nav->names(), QStringList{QStringLiteral("chooseSexView")}, 15000);
    QCOMPARE(script.counted(QStringLiteral("oauth token")), tokensBefore + 1);
    QCOMPARE(f.controller()->vipchat, QStringLiteral("101"));
    const QJsonObject stored = f.storedTokens();
    QVERIFY(!stored.value("access_token").toString().isEmpty());
    QVERIFY(!stored.value("refresh_token").toString().isEmpty());
    // Despite its name, the stored expires_in is a point in time in seconds and not a duration, so
    // it is compared with the present.
    QVERIFY(stored.value("expires_in").toDouble() > f.nowSeconds());
    // The sign-in check carried the profile and the token.
    const QJsonObject user = script.lastCall(QStringLiteral("pellaro.checkUser")).toArray().at(0).toObject();
    QCOMPARE(user.value("id").toString(), QStringLiteral("g-101"));
    QCOMPARE(user.value("email").toString(), QStringLiteral("anna@example.test"));
    QCOMPARE(user.value("birthday").toString(), QStringLiteral("12/04/1994"));
    QCOMPARE(user.value("locale").toString(), QStringLiteral("en_en"));
    // The profile's name is sent twice, as name and as username.
    QCOMPARE(user.value("username").toString(), user.value("name").toString());
    QCOMPARE(user.value("access_token").toString(), stored.value("access_token").toString());
}

// Rows differ in which token is stored and whether a web view can be made. The token request count
// tells a refresh (1) from using the token directly (0).
void tst_entry_screens::startWithStoredTokens_data()
{
    QTest::addColumn<QString>("stored"); // valid, expired, none
    QTest::addColumn<bool>("webView");
    QTest::addColumn<int>("tokenRequests");
    QTest::addColumn<bool>("reachesMenu");
    QTest::newRow("valid token: profile at once") << "valid" << true << 0 << true;
    QTest::newRow("expired token: refreshed") << "expired" << true << 1 << true;
    // The boundary: a token whose expiry equals the present second is still used, while the
    // "expired" row lies one second earlier and is refreshed.
    QTest::newRow("expiry equal to now: still valid") << "now" << true << 0 << true;
    QTest::newRow("no token, no web view: nothing") << "none" << false << 0 << false;
}

// Opens the login screen with tokens already stored and checks that it reaches the menu without an
// authorization page, or stops at Idle when there is neither a token nor a web view.
void tst_entry_screens::startWithStoredTokens()
{
    QFETCH(QString, stored);
    QFETCH(bool, webView);
    QFETCH(int, tokenRequests);
    QFETCH(bool, reachesMenu);
    ScreensFixture f(m_real.baseUrl());
    // With no factory provided the screen has no way to show an authorization page, which is what
    // the last row needs.
    FakeWebViewFactory *web = webView ? new FakeWebViewFactory : nullptr;
    if (web)
        platform::Services::provide<platform::ui::WebViewFactory>(web);
    // With the client values set, the screen has no reason to ask for the start information and
    // goes straight to the tokens.
    f.controller()->GOOGLE_APP_ID = QStringLiteral("standin-client.apps.example.test");
    f.controller()->GOOGLE_APP_SECRET = QStringLiteral("standin-client-secret");
    const QJsonObject tokens = testsupport::providerTokens(m_real.baseUrl(), 101);
    const QString refresh = tokens.value("refresh_token").toString();
    // Each branch stores a real refresh token, so that only the expiry decides the path. The row
    // "none" matches no branch and leaves the store empty.
    if (stored == QLatin1String("valid"))
        f.storeTokens(tokens.value("access_token").toString(), f.nowSeconds() + 3600, refresh);
    else if (stored == QLatin1String("now"))
        f.storeTokens(tokens.value("access_token").toString(), f.nowSeconds(), refresh);
    else if (stored == QLatin1String("expired"))
        f.storeTokens(QStringLiteral("at-stale"), f.nowSeconds() - 1, refresh);
    testsupport::GatewayScript script(m_real.baseUrl());
    // Both counts are read after the test has fetched its own tokens, so the requests made for
    // that are not charged to the screen.
    const int before = script.counted(QStringLiteral("oauth token"));
    const int profilesBefore = script.counted(QStringLiteral("oauth userinfo"));

    f.nav->push(loginView::spec());
    f.settle();
    auto *s = qobject_cast<loginView *>(f.nav->top());
    if (reachesMenu) {
        QTRY_COMPARE_WITH_TIMEOUT(f.nav->names(), QStringList{QStringLiteral("chooseSexView")}, 15000);
        QCOMPARE(f.controller()->vipchat, QStringLiteral("101"));
        // Neither a valid nor a refreshed token may lead to an authorization page.
        QVERIFY(!web || web->made.isEmpty()); // no authorization page
    } else {
        // Idle is where the start ends: no request was sent that could move the screen on.
        QTRY_COMPARE(s->step(), loginView::Step::Idle);
        QCOMPARE(f.nav->top(), s);
        QCOMPARE(script.counted(QStringLiteral("oauth userinfo")), profilesBefore);
    }
    // The expired row allows exactly one token request, the refresh; the other rows allow none.
    QCOMPARE(script.counted(QStringLiteral("oauth token")), before + tokenRequests);
    if (stored == QLatin1String("expired")) {
        const QJsonObject now = f.storedTokens();
        QVERIFY(now.value("access_token").toString() != QLatin1String("at-stale"));
        QCOMPARE(now.value("refresh_token").toString(), refresh); // a reply without one keeps it
        QVERIFY(now.value("expires_in").toDouble() > f.nowSeconds());
    }
}

// The text in each row selects the set-up below. Names that begin with "check " concern the
// sign-in check and need a scripted answer; the rest fail at an earlier stage.
void tst_entry_screens::failuresOfferSignInAgain_data()
{
    QTest::addColumn<QString>("failure");
    QTest::newRow("token reply is not JSON") << "not json";
    QTest::newRow("token request refused") << "bad code";
    QTest::newRow("refresh refused") << "refresh";
    QTest::newRow("user information refused") << "userinfo";
    QTest::newRow("sign-in check fault") << "check fault";
    QTest::newRow("sign-in check answers a number") << "check number";
    QTest::newRow("sign-in check answers null") << "check null";
    QTest::newRow("sign-in check answers a short list") << "check short list";
    QTest::newRow("sign-in check answers another text") << "check text";
    QTest::newRow("state of another request") << "state";
    QTest::newRow("page does not load") << "load error";
}

// Whatever goes wrong, the screen must end in the same state: step Failed, the notice with its
// button, no busy indicator, and no move to another screen. From there the button has to start a
// fresh authorization.
void tst_entry_screens::failuresOfferSignInAgain()
{
    QFETCH(QString, failure);
    // Only the sign-in check needs scripted replies, so only those rows run against the scripted
    // service.
    const bool check = failure.startsWith(QLatin1String("check "));
    const QString base = check ? m_scripted.baseUrl() : m_real.baseUrl();
    ScreensFixture f(base);
    auto *web = new FakeWebViewFactory;
    platform::Services::provide<platform::ui::WebViewFactory>(web);
    f.controller()->GOOGLE_APP_ID = QStringLiteral("standin-client.apps.example.test");
    f.controller()->GOOGLE_APP_SECRET = QStringLiteral("standin-client-secret");
    testsupport::GatewayScript script(base);
    // Sends the code exchange to an address whose reply is not JSON. The authorization before it
    // runs normally, through the last branch of the page handling below.
    if (failure == QLatin1String("not json"))
        platform::Services::get<platform::Settings>()->set(QStringLiteral("oauth_token_url"), base + QStringLiteral("/res/pellaro.php"));
    // The token expired a minute ago, so the screen must refresh, and the provider does not accept
    // this refresh token.
    if (failure == QLatin1String("refresh"))
        f.storeTokens(QStringLiteral("at-old"), f.nowSeconds() - 60, QStringLiteral("rt-revoked"));
    // The expiry lies ahead, so the screen uses the token without refreshing it and the user
    // information request is the first to be refused.
    if (failure == QLatin1String("userinfo"))
        f.storeTokens(QStringLiteral("at-forged"), f.nowSeconds() + 600, QStringLiteral("rt-x"));
    if (check) {
        // Gives the check a fault, a number, null, a text or a list of just two values. None of
        // them is a usable sign-in reply.
        const QString method = QStringLiteral("pellaro.checkUser");
        if (failure == QLatin1String("check fault"))
            QVERIFY(script.fault(method, QStringLiteral("REFUSED")));
        else
            QVERIFY(script.answer(method, failure == QLatin1String("check number") ? QJsonValue(7)
                                          : failure == QLatin1String("check null") ? QJsonValue(QJsonValue::Null)
                                          : failure == QLatin1String("check text") ? QJsonValue("maintenance")
                                                                                   : QJsonValue(QJsonArray{"OK", "101"})));
        // A real token with a future expiry carries the screen past the provider, so the scripted
        // check is the only thing left to fail.
        f.storeTokens(testsupport::providerTokens(base, 101).value("access_token").toString(), f.nowSeconds() + 600,
                      QStringLiteral("rt-x"));
    }
    // Taken after providerTokens, whose own traffic must not be counted.
    const int before = script.counted(QStringLiteral("oauth token"));
    f.nav->push(loginView::spec());
    f.settle();
    auto *s = qobject_cast<loginView *>(f.nav->top());
    QVERIFY(s);
    QVERIFY(!shown(s->failureGroup, s));

    int tokenRequests = 0;
    // Reading the stored tokens is not finished right after the push. The next step shows which
    // path the screen took, so the test has to wait for it before it decides.
    if (s->step() == loginView::Step::Starting)
        QTRY_VERIFY(s->step() != loginView::Step::Starting);
    // Rows without stored tokens come here and need a page; rows with tokens go on by themselves
    // and skip this block.
    if (s->step() == loginView::Step::Authorizing) {
        FakeWebView *view = web->last();
        QVERIFY(view);
        const QUrl auth = view->requested().value(0);
        if (failure == QLatin1String("load error")) {
            view->finishLoad(false);
        } else if (failure == QLatin1String("state")) {
            // The title has a code but a state that this screen never sent. It must be refused
            // before the exchange, so tokenRequests stays 0.
            view->serve(QUrl(base + QStringLiteral("/o/oauth2/approve")), QStringLiteral("Success state=x1&code=4/abc"));
        } else if (failure == QLatin1String("bad code")) {
            // The state is right this time, so the code is exchanged, and the provider refuses a
            // code it never issued. That costs one token request.
            view->serve(QUrl(base + QStringLiteral("/o/oauth2/approve")),
                        QStringLiteral("Success state=%1&code=4/never-issued").arg(s->authorizationState()));
            tokenRequests = 1;
        } else {
            // Reached only by the "not json" row: a genuine approval whose code is then sent to
            // the wrong address.
            view->serve(auth, QStringLiteral("Sign in"));
            view->setPageTitle(testsupport::approveOnProviderPages(auth, 101));
        }
        // Success, refusal and load error alike close the web view as soon as the page has
        // reported its result.
        QVERIFY(!s->webview());
    }
    if (failure == QLatin1String("refresh"))
        tokenRequests = 1;
    QTRY_COMPARE_WITH_TIMEOUT(s->step(), loginView::Step::Failed, 15000);
    QVERIFY(shown(s->failureGroup, s));
    QVERIFY(shown(s->signInAgainButton, s));
    QVERIFY(!shown(s->busyIndicator, s));
    QCOMPARE(f.nav->top(), s);
    // In the "not json" row the token request goes to a different address, so the count of the
    // normal one says nothing there.
    if (failure != QLatin1String("not json"))
        QCOMPARE(script.counted(QStringLiteral("oauth token")), before + tokenRequests);
    // A refused refresh does not erase the tokens by itself. They go only when the user presses
    // the button, as the end of this test shows.
    if (failure == QLatin1String("refresh"))
        QCOMPARE(f.storedTokens().value("refresh_token").toString(), QStringLiteral("rt-revoked")); // kept
    if (failure == QLatin1String("userinfo"))
        testsupport::saveScreenshot(f.nav, QStringLiteral("loginView-en"));

    // Signing in again forgets the tokens and opens the authorization page.
    const int views = int(web->made.size());
    QTest::mouseClick(s->signInAgainButton, Qt::LeftButton);
    QVERIFY(!shown(s->failureGroup, s));
    QCOMPARE(s->step(), loginView::Step::Authorizing);
    QCOMPARE(int(web->made.size()), views + 1);
    QVERIFY(shown(s->busyIndicator, s));
    web->last()->finishLoad(true);
    QVERIFY(web->last()->isVisibleTo(s));
    // The store is emptied a little after the click, so this has to wait.
    QTRY_VERIFY(f.storedTokens().isEmpty());
}

// Titles from which no code can be taken, plus a page that never loads. All must end in the
// time-out notice, because the user would otherwise be left in front of a page that leads nowhere.
void tst_entry_screens::pageWithoutCodeEndsInNotice_data()
{
    QTest::addColumn<QString>("title"); // of the page served; "-": the page never loads
    QTest::addColumn<bool>("nextPage"); // a second page starts loading 20 s after the first
    QTest::newRow("no code") << "Sign in - Choose an account" << false;
    // The title contains the text "code=", but what follows is blank or has no usable character.
    // Finding the marker is therefore not enough to count as a result.
    QTest::newRow("code= then blanks") << "Success state=1&code=   " << false;
    QTest::newRow("code= then other characters") << "Success code=&&??" << false;
    QTest::newRow("empty title") << "" << false;
    QTest::newRow("page never loads") << "-" << false;
    QTest::newRow("a new page restarts the time-out") << "Sign in" << true;
}

// Checks the time-out of the authorization page to the millisecond and that each newly loaded page
// starts it afresh.
void tst_entry_screens::pageWithoutCodeEndsInNotice()
{
    QFETCH(QString, title);
    QFETCH(bool, nextPage);
    ScreensFixture f(m_real.baseUrl());
    // Sets the limit before the screen is created, so the figures below do not depend on a
    // default.
    platform::Services::get<platform::Settings>()->set(QStringLiteral("request_timeout_ms"), QStringLiteral("30000"));
    auto *web = new FakeWebViewFactory;
    platform::Services::provide<platform::ui::WebViewFactory>(web);
    testsupport::GatewayScript script(m_real.baseUrl());
    const int before = script.counted(QStringLiteral("oauth token"));
    f.nav->push(loginView::spec());
    f.settle();
    auto *s = qobject_cast<loginView *>(f.nav->top());
    QTRY_VERIFY(web->last());
    FakeWebView *view = web->last();
    // Until the page has loaded the busy indicator is in front of the starting web view.
    QVERIFY(shown(s->busyIndicator, s));
    QVERIFY(!view->isVisibleTo(s));
    // In the "-" row nothing is served, so the time-out has to run from the opening of the view
    // and not only from a finished load.
    if (title != QLatin1String("-")) {
        view->serve(QUrl(m_real.url(QStringLiteral("/o/oauth2/approve"))), title);
        // Moving on to another address without a code keeps the page in front and the busy
        // indicator hidden.
        view->redirect(QUrl(m_real.url(QStringLiteral("/o/oauth2/approve?x=1"))));
        QVERIFY(view->isVisibleTo(s));
        QVERIFY(!shown(s->busyIndicator, s));
    }
    // The second page comes at 20000 ms and the time-out then falls at 50000 ms. Without the
    // restart it would come at 30000 ms, within the next advance, and the checks after it would
    // fail.
    if (nextPage) {
        f.timers->advance(20000);
        view->serve(QUrl(m_real.url(QStringLiteral("/o/oauth2/next"))), title);
    }
    f.timers->advance(29999);
    // The same web view must still be in use one millisecond before the limit.
    QCOMPARE(s->webview(), view);
    QCOMPARE(s->step(), loginView::Step::Authorizing);
    QVERIFY(!shown(s->failureGroup, s));
    f.timers->advance(1);
    // The notice with Login; the page is gone and no code was exchanged.
    QVERIFY(!s->webview());
    QCOMPARE(s->step(), loginView::Step::Failed);
    QVERIFY(shown(s->failureGroup, s));
    QVERIFY(shown(s->signInAgainButton, s));
    QCOMPARE(script.counted(QStringLiteral("oauth token")), before);
    QTest::mouseClick(s->signInAgainButton, Qt::LeftButton);
    QCOMPARE(s->step(), loginView::Step::Authorizing);
    // One view from the first attempt and one from the button.
    QCOMPARE(int(web->made.size()), 2);
}

// A deleted account passes the provider but stops at a notice on the login screen. The test runs
// once in English and once in German, each time with a fresh fixture, so no tokens or language
// carry over.
void tst_entry_screens::deletedAccount()
{
    for (const QString lang : {QStringLiteral("en"), QStringLiteral("de")}) {
        ScreensFixture f(m_real.baseUrl());
        auto *web = new FakeWebViewFactory;
        platform::Services::provide<platform::ui::WebViewFactory>(web);
        f.controller()->GOOGLE_APP_ID = QStringLiteral("standin-client.apps.example.test");
        f.controller()->GOOGLE_APP_SECRET = QStringLiteral("standin-client-secret");
        // The texts are loaded before the screen opens, so the notice has to be in German from the
        // start.
        if (lang == QLatin1String("de"))
            loadGerman(f);
        f.nav->push(loginView::spec());
        f.settle();
        auto *s = qobject_cast<loginView *>(f.nav->top());
        QTRY_VERIFY(web->last());
        const QUrl auth = web->last()->requested().value(0);
        // Serves the result page at once, without the sign-in page before it; the screen needs
        // only the title. Account 104 is the one the service reports as deleted.
        web->last()->serve(QUrl(m_real.url(QStringLiteral("/o/oauth2/approve"))), testsupport::approveOnProviderPages(auth, 104));
        QTRY_VERIFY_WITH_TIMEOUT(s->accountDeletedVisible(), 15000);
        QCOMPARE(s->step(), loginView::Step::Deleted);
        QVERIFY(shown(s->account_deleted_txt, s));
        QCOMPARE(s->account_deleted_txt->text(), f.controller()->Texts()->account_deleted_txt());
        QVERIFY(!shown(s->busyIndicator, s));
        QCOMPARE(f.nav->top(), s);
        if (lang == QLatin1String("de")) {
            // Makes sure the German run really shows a translation; comparing with the catalogue
            // alone would also pass with the English default.
            QVERIFY(s->account_deleted_txt->text() != textClass::englishDefault(textClass::Text::account_deleted_txt));
            testsupport::saveScreenshot(f.nav, QStringLiteral("loginView-de"));
        }

        // The tokens stay: the next start reaches the notice without the authorization page.
        QVERIFY(!f.storedTokens().value("access_token").toString().isEmpty());
        // Stands for the next start of the program: a new login screen that finds the tokens left
        // by the first one.
        f.nav->replace(loginView::spec());
        f.settle();
        auto *again = qobject_cast<loginView *>(f.nav->top());
        QVERIFY(again && again != s);
        QTRY_VERIFY_WITH_TIMEOUT(again->accountDeletedVisible(), 15000);
        // Still the single view from the first sign-in, so the second screen got its answer
        // through the stored token.
        QCOMPARE(int(web->made.size()), 1);
    }
}

// Both rows start without a client id. They differ in whether the start information, once asked
// for, brings one.
void tst_entry_screens::signInWithoutClientId_data()
{
    QTest::addColumn<bool>("serviceSendsIt");
    QTest::newRow("the service sends it") << true;
    QTest::newRow("the service still lacks it") << false;
}

// Without a client id no authorization page can be built, so the screen has to ask the service
// first. The test records the order of the steps to show that no web view is made too early.
void tst_entry_screens::signInWithoutClientId()
{
    QFETCH(bool, serviceSendsIt);
    testsupport::GatewayScript script(m_scripted.baseUrl());
    QJsonObject items{{"0", QJsonArray{QJsonObject{{"language_name", "English"}, {"language_639_1", "en"}}}}};
    if (serviceSendsIt)
        items.insert(QStringLiteral("27"), QJsonObject{{"GOOGLE_APP_ID", "id-7"}, {"GOOGLE_APP_SECRET", "secret-7"}});
    QVERIFY(script.answerItems(QStringLiteral("pellaro.getStartInfo"), items));
    ScreensFixture f(m_scripted.baseUrl());
    auto *web = new FakeWebViewFactory;
    platform::Services::provide<platform::ui::WebViewFactory>(web);
    const int asked = script.counted(QStringLiteral("remoting pellaro.getStartInfo"));
    // The starting condition of the test: nothing may have filled the client id before the screen
    // opens.
    QVERIFY(f.controller()->GOOGLE_APP_ID.isEmpty());
    f.nav->push(loginView::spec());
    f.settle();
    auto *s = qobject_cast<loginView *>(f.nav->top());
    QVERIFY(s);
    // Each step with the number of web views made by then.
    QList<QPair<loginView::Step, int>> steps;
    // Connected after the push, so the step Starting is missing from the list and is checked
    // separately below. Storing the number of views with each step proves the order of events,
    // which the final count could not.
    connect(s, &loginView::stepChanged, s, [&](loginView::Step step) { steps.append({step, int(web->made.size())}); });
    // No page that the provider would refuse: the service is asked for the start information.
    QCOMPARE(s->step(), loginView::Step::Starting); // the stored tokens are read first
    QTRY_VERIFY(!steps.isEmpty());
    // The first step after Starting is the question to the service, at a time when no web view had
    // been made.
    QCOMPARE(steps.first(), qMakePair(loginView::Step::AskingStart, 0));
    if (serviceSendsIt) {
        QTRY_COMPARE(s->step(), loginView::Step::Authorizing);
        QCOMPARE(steps.size(), 2); // asking, then the page
        QCOMPARE(s->APP_ID, QStringLiteral("id-7"));
        // The id from the reply must reach the provider's address as well as the screen's own
        // field.
        QCOMPARE(QUrlQuery(web->last()->requested().value(0)).queryItemValue("client_id"), QStringLiteral("id-7"));
        QVERIFY(shown(s->busyIndicator, s));
        QCOMPARE(script.counted(QStringLiteral("remoting pellaro.getStartInfo")), asked + 1);
        // The rest concerns only the service that keeps sending no id.
        return;
    }
    QTRY_COMPARE(s->step(), loginView::Step::Failed);
    QVERIFY(shown(s->failureGroup, s));
    QVERIFY(web->made.isEmpty());
    // One opening asks once; the screen does not repeat the question by itself when the id is
    // still missing.
    QCOMPARE(script.counted(QStringLiteral("remoting pellaro.getStartInfo")), asked + 1);
    // Login asks the service again, not the provider.
    QTest::mouseClick(s->signInAgainButton, Qt::LeftButton);
    QCOMPARE(s->step(), loginView::Step::AskingStart);
    QTRY_COMPARE(s->step(), loginView::Step::Failed);
    QCOMPARE(script.counted(QStringLiteral("remoting pellaro.getStartInfo")), asked + 2);
    QVERIFY(web->made.isEmpty());
}

// ---- main menu --------------------------------------------------------------------------------

void tst_entry_screens::menuAfterSignIn_data()
{
    QTest::addColumn<int>("account");
    QTest::addColumn<QString>("vipchat");
    QTest::addColumn<bool>("expired");
    QTest::newRow("member") << 101 << "101" << false;
    QTest::newRow("expired member") << 102 << "102" << true;
}

// Opens the menu with a real sign-in reply and checks what it takes from it: name, language,
// unread messages and expiry. It then opens the two member screens and, for the expired member,
// the popups.
void tst_entry_screens::menuAfterSignIn()
{
    QFETCH(int, account);
    QFETCH(QString, vipchat);
    QFETCH(bool, expired);
    ScreensFixture f(m_real.baseUrl());
    mClass *c = f.controller();
    // The list is set directly, as the menu needs the languages to select the member's own and no
    // chooser has run here.
    c->LanguagesList = {listOption{QStringLiteral("English"), QStringLiteral("en")},
                        listOption{QStringLiteral("German"), QStringLiteral("de")}};
    const Value reply = testsupport::signInReply(f.controller(), m_real.baseUrl(), account);
    QVERIFY(reply.isArray());
    chooseSexView *menu = openMenu(f, reply);
    QVERIFY(menu);
    QCOMPARE(c->vipchat, vipchat);
    QVERIFY(menu->isMember());
    QCOMPARE(menu->actionBar->title(), c->vipDetail()->vip_nick);
    // The member's language is selected and current.
    QCOMPARE(menu->languageList->currentIndex().data(Qt::UserRole).toString(), c->vipDetail()->lang);
    QCOMPARE(c->myLanguage, c->vipDetail()->lang);
    // Only the beginning is compared, because the button's caption may carry more than the
    // language name.
    QVERIFY(menu->languageCB->text().startsWith(c->myLangStr()));
    // Entry 13 of the reply is the number of unread messages. A count of 3 gives the heading
    // followed by "(3)"; 0 gives the heading alone, without brackets.
    const double unread = reply.at(13).toNumber();
    QCOMPARE(menu->messagesBtn->text(), unread > 0 ? c->Texts()->messages_header() + QStringLiteral("(%1)").arg(unread)
                                                   : c->Texts()->messages_header());
    QVERIFY(!shown(menu->vipWarning, menu));
    QCOMPARE(shown(menu->expiredPopup, menu), expired);
    QVERIFY(!shown(menu->photoPopup, menu));
    // The member search and the friends list open from the menu, each with the member's expiry.
    QTest::mouseClick(menu->searchButton, Qt::LeftButton);
    f.settle();
    // Index 0 is the menu, so index 1 is the screen that was just opened and the record is the one
    // the menu gave it.
    const Record searchRecord = f.nav->dataAt(1);
    const auto *search = searchRecord.as<vipSearchViewData>();
    QVERIFY(search && qobject_cast<vipSearchView *>(f.nav->top()));
    QCOMPARE(search->vipId, vipchat);
    QCOMPARE(search->vipExpired, expired ? 1 : 0);
    f.nav->pop();
    f.settle();
    QTest::mouseClick(menu->friendsButton, Qt::LeftButton);
    f.settle();
    const Record friendsRecord = f.nav->dataAt(1);
    const auto *friends = friendsRecord.as<components::vipListViewData>();
    QVERIFY(friends && qobject_cast<vipListView *>(f.nav->top()));
    // The loose comparison accepts the value 1 whether it was stored as a number or as text.
    QVERIFY(friends->vars.field(QStringLiteral("val")).looseEquals(Value(1)));
    QCOMPARE(friends->vipExpired, expired ? 1 : 0);
    f.nav->pop();
    f.settle();
    // The same menu object is on top again after both screens, so returning does not build a new
    // one.
    QCOMPARE(f.nav->top(), menu);
    if (!expired) {
        testsupport::saveScreenshot(f.nav, QStringLiteral("chooseSexView-en"));
        return;
    }
    // The expired popup: its member-login button, its close button, and back after every
    // screen the member closes.
    QTest::mouseClick(menu->memberLoginButton, Qt::LeftButton);
    QCOMPARE(f.opened, QList<QUrl>{QUrl(m_real.url(QStringLiteral("/members/mobilelogin")))});
    QTest::mouseClick(menu->expiredPopupClose, Qt::LeftButton);
    // The close button clears the controller's flag, and the popup follows the flag.
    QVERIFY(!c->expired_popup());
    QVERIFY(!shown(menu->expiredPopup, menu));
    f.nav->push(ViewSpec::of<CoverScreen>(QStringLiteral("cover")));
    f.settle();
    // Covering the menu does not raise the flag again; only the return to the menu does, as the
    // checks after the pop show.
    QVERIFY(!c->expired_popup());
    f.nav->pop();
    f.settle();
    QCOMPARE(f.nav->top(), menu); // kept alive
    QVERIFY(c->expired_popup());
    QVERIFY(shown(menu->expiredPopup, menu));
    // The photo popup follows the controller's flag the same way.
    c->photoWarningShow = true;
    QVERIFY(shown(menu->photoPopup, menu));
    QTest::mouseClick(menu->photoPopupClose, Qt::LeftButton);
    QVERIFY(!c->photoWarningShow());
    QVERIFY(!shown(menu->photoPopup, menu));
}

// Two notices overlap here. The first starts at 0 ms and the second at 5000 ms; the first timer
// hides both at 7000 ms, and the second timer runs out at 12000 ms with nothing left to do.
void tst_entry_screens::menuWarningTimers()
{
    ScreensFixture f(m_real.baseUrl());
    mClass *c = f.controller();
    // A reply that is no member record: no member, nothing shown about it.
    chooseSexView *menu = openMenu(f, Value::array({Value("maintenance")}));
    QVERIFY(menu);
    QCOMPARE(c->vipchat, QStringLiteral("0"));
    QVERIFY(!menu->isMember());
    QVERIFY(!shown(menu->vipWarning, menu));
    QVERIFY(!shown(menu->expiredPopup, menu));

    // A refusal shows the notice as it stands, text and colour unchanged.
    controls::setText(menu, QStringLiteral("vipWarning"), QStringLiteral("an earlier notice"));
    controls::setColor(menu, QStringLiteral("vipWarning"), QStringLiteral("#ffffff"));
    // The member functions are called directly. As there is no member, each ends in the warning.
    menu->profileEdit();
    QVERIFY(shown(menu->vipWarning, menu));
    QCOMPARE(menu->vipWarning->text(), QStringLiteral("an earlier notice"));
    QCOMPARE(menu->vipWarning->palette().color(QPalette::WindowText), QColor("#ffffff"));
    QVERIFY(menu->vipWarning->geometry().bottom() <= menu->height());

    // A second notice 5000 ms later sets its text; the first timer hides both.
    f.timers->advance(5000);
    menu->recordVideo();
    QCOMPARE(menu->vipWarning->text(), c->Texts()->only_vip_text());
    // 5000 and 1999 make 6999 ms since the first notice, one short of its end.
    f.timers->advance(1999);
    QVERIFY(shown(menu->vipWarning, menu));
    f.timers->advance(1);
    QVERIFY(!shown(menu->vipWarning, menu));
    // Hiding also puts back the idle look, red with the members-only text. The white set above
    // does not last beyond one showing.
    QCOMPARE(menu->vipWarning->palette().color(QPalette::WindowText), QColor("#FF0000"));
    QCOMPARE(menu->vipWarning->text(), c->Texts()->only_vip_text());
    // The later timer runs too and finds it idle.
    f.timers->advance(5000);
    QVERIFY(!shown(menu->vipWarning, menu));
    // No timer may stay behind, or it could hide a later notice too early.
    QCOMPARE(f.timers->pendingCount(), 0);
}

// Separates two cases: a hidden notice takes over new texts at once, while a visible one keeps
// what it says until its timer hides it.
void tst_entry_screens::menuWarningFollowsLanguage()
{
    ScreensFixture f(m_real.baseUrl());
    mClass *c = f.controller();
    chooseSexView *menu = openMenu(f, Value::array({Value("x")}));
    QVERIFY(menu);
    // Loaded after the menu is open, so the change has to reach a screen that already exists.
    loadGerman(f);
    QVERIFY(c->Texts()->only_vip_text() != textClass::englishDefault(textClass::Text::only_vip_text));
    // A refusal after the language change shows the idle text of the new language.
    menu->profileEdit();
    QVERIFY(shown(menu->vipWarning, menu));
    QCOMPARE(menu->vipWarning->text(), c->Texts()->only_vip_text());
    testsupport::saveScreenshot(f.nav, QStringLiteral("chooseSexView-warning-de"));
    f.timers->advance(7000);
    QVERIFY(!shown(menu->vipWarning, menu));

    // A notice that is up when the texts change keeps its own text.
    controls::setText(menu, QStringLiteral("vipWarning"), QStringLiteral("an earlier notice"));
    menu->profileEdit();
    // Changes the catalogue while the notice is up. The new text may appear only after the notice
    // has been hidden, when the idle text is restored.
    c->Texts()->set_only_vip_text(QStringLiteral("Nur für Mitglieder."));
    QCOMPARE(menu->vipWarning->text(), QStringLiteral("an earlier notice"));
    f.timers->advance(7000);
    QCOMPARE(menu->vipWarning->text(), QStringLiteral("Nur für Mitglieder."));
}

// Rows for what another screen may hand back when it closes. The caption column is what must
// follow the messages heading, and "(3)" means that the count set before is untouched.
void tst_entry_screens::menuReturnRecords_data()
{
    QTest::addColumn<QString>("record"); // unread N, upload N, other, none
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("caption"); // "" for messages_header alone
    QTest::addColumn<bool>("warning");
    QTest::newRow("inbox, no unread") << "unread" << 0 << "" << false;
    QTest::newRow("inbox, 4 unread") << "unread" << 4 << "(4)" << false;
    QTest::newRow("upload rules: nothing") << "upload" << 0 << "(3)" << false;
    // The value 2 asks for a video recording, which a guest may not do, so the menu answers with
    // the warning. The values 0 and 7 lead to nothing.
    QTest::newRow("upload rules: video, no member") << "upload" << 2 << "(3)" << true;
    QTest::newRow("upload rules: unknown value") << "upload" << 7 << "(3)" << false;
    QTest::newRow("chat screen's record") << "other" << 0 << "(3)" << false;
    QTest::newRow("no record") << "none" << 0 << "(3)" << false;
}

// Puts a covering screen over the menu, closes it with the row's record and checks that the menu
// reacts only to the records it knows.
void tst_entry_screens::menuReturnRecords()
{
    QFETCH(QString, record);
    QFETCH(int, value);
    QFETCH(QString, caption);
    QFETCH(bool, warning);
    ScreensFixture f(m_real.baseUrl());
    mClass *c = f.controller();
    Value reply = Value::array({Value("x")});
    chooseSexView *menu = openMenu(f, reply);
    // A starting count of 3 makes it visible whether a record changed the caption; from zero, an
    // ignored record and "no unread" would look the same.
    c->setUnreadLabel(3);
    f.nav->push(ViewSpec::of<CoverScreen>(QStringLiteral("cover")));
    f.settle();
    // Left empty in the "none" row, which is the same as closing without a result.
    Record back;
    // The count is passed as a double, the type that the record's field takes here.
    if (record == QLatin1String("unread"))
        back = Record::of(myMessagesViewReturn{double(value)});
    else if (record == QLatin1String("upload"))
        back = Record::of(videoInfoViewReturn{value});
    else if (record == QLatin1String("other"))
        back = Record::of(QStringLiteral("mainChat"));
    f.nav->pop(back);
    f.settle();
    QCOMPARE(f.nav->top(), menu);
    QCOMPARE(menu->messagesBtn->text(), c->Texts()->messages_header() + caption);
    QCOMPARE(shown(menu->vipWarning, menu), warning);
    if (warning)
        QCOMPARE(menu->vipWarning->text(), c->Texts()->only_vip_text());
}

// Changes the language from the open menu and checks that every caption follows, including those
// put together from a text and a number.
void tst_entry_screens::menuLanguageCallOut()
{
    ScreensFixture f(m_real.baseUrl());
    mClass *c = f.controller();
    testsupport::SignInCatcher lang;
    c->get_lang_list(&lang);
    // Waits for the real language list, since the call-out would otherwise have no German row to
    // click.
    QTRY_COMPARE(c->LanguagesList().size(), 2);
    const Value reply = testsupport::signInReply(f.controller(), m_real.baseUrl(), 101);
    chooseSexView *menu = openMenu(f, reply);
    QVERIFY(menu);
    const QString englishChat = menu->chatButton->text();
    // Confirms that the menu starts in English; the wait for a changed caption further down relies
    // on it.
    QCOMPARE(englishChat, textClass::englishDefault(textClass::Text::down_menu_13));
    testsupport::GatewayScript script(m_real.baseUrl());

    QTest::mouseClick(menu->languageCB, Qt::LeftButton);
    QVERIFY(menu->languageCB->isOpen());
    int german = -1;
    for (int r = 0; r < menu->languageList->model()->rowCount(); ++r)
        if (menu->languageList->model()->index(r, 0).data(Qt::UserRole).toString() == QLatin1String("de"))
            german = r;
    // Unlike in the chooser, the position does not matter here; the row only has to exist.
    QVERIFY(german >= 0);
    QTest::mouseClick(menu->languageList->viewport(), Qt::LeftButton, {},
                      menu->languageList->visualRect(menu->languageList->model()->index(german, 0)).center());
    // The pick closes the call-out and sets the language at once. The texts come later, which is
    // why the caption is waited for.
    QVERIFY(!menu->languageCB->isOpen());
    QCOMPARE(c->myLanguage, QStringLiteral("de"));
    QVERIFY(menu->languageCB->text().startsWith(c->myLangStr()));
    QTRY_VERIFY(menu->chatButton->text() != englishChat);
    QCOMPARE(script.lastCall(QStringLiteral("pellaro.getChatTexts")), QJsonValue(QJsonArray{"de", "de"}));
    QCOMPARE(menu->chatButton->text(), c->Texts()->down_menu_13());
    QCOMPARE(menu->ownProfileButton->text(), c->Texts()->vip_menu_14());
    // The unread count stays behind the new heading; the pick lists are relabelled.
    QCOMPARE(menu->messagesBtn->text(), c->Texts()->messages_header() + QStringLiteral("(3)"));
    // From the menu, a change of language also translates the pick lists; after a pick in the
    // chooser they keep their labels.
    QCOMPARE(c->Texts()->RelationList()->labelAt(0), c->Texts()->not_set_txt());
    testsupport::saveScreenshot(f.nav, QStringLiteral("chooseSexView-de"));
}

// Goes through both member-only buttons in turn, with the record of a guest.
void tst_entry_screens::menuGuestButtons()
{
    // The own profile and the profile editor need member rights: a guest's press gives the
    // warning, for 7000 ms, and no screen; quit works.
    ScreensFixture f(m_real.baseUrl());
    chooseSexView *menu = openMenu(f, Value::array({Value("x")}));
    for (QPushButton *b : {menu->ownProfileButton, menu->profileEditButton}) {
        // The buttons are not greyed out for a guest: the press must get through for the warning
        // to explain itself.
        QVERIFY2(b->isEnabled(), qPrintable(b->objectName()));
        QTest::mouseClick(b, Qt::LeftButton);
        f.settle();
        QCOMPARE(f.nav->depth(), 1);
        QVERIFY2(shown(menu->vipWarning, menu), qPrintable(b->objectName()));
        // Lets the notice run out before the next button is pressed, so each warning is caused by
        // its own click.
        f.timers->advance(7000);
        QVERIFY(!shown(menu->vipWarning, menu));
    }
    QTest::mouseClick(menu->quitButton, Qt::LeftButton);
    QCOMPARE(f.device->quits, 1);
}

// ---- ban notice -------------------------------------------------------------------------------

void tst_entry_screens::banAtSignIn_data()
{
    QTest::addColumn<QString>("lang");
    QTest::newRow("English") << "en";
    QTest::newRow("German") << "de";
}

// Signs in with a banned account and expects the ban notice in place of the menu, with text and
// time left in the current language.
void tst_entry_screens::banAtSignIn()
{
    QFETCH(QString, lang);
    ScreensFixture f(m_real.baseUrl());
    // The end of the ban comes from the service and follows real time, so the fixture's clock must
    // be set to real time too; otherwise the time left would be meaningless.
    f.timers->setWallClock(QDateTime::currentDateTime());
    mClass *c = f.controller();
    if (lang == QLatin1String("de"))
        loadGerman(f);
    const Value reply = testsupport::signInReply(f.controller(), m_real.baseUrl(), 103);
    QCOMPARE(reply.at(0).toText(), QStringLiteral("banned"));
    f.nav->push(chooseSexView::spec(), Record::of(reply));
    f.settle();
    // The menu is pushed, but the "banned" reply makes it give way to the ban notice, which is
    // then the only screen and leaves nothing to go back to.
    QCOMPARE(f.nav->names(), QStringList{QStringLiteral("banView")});
    auto *ban = qobject_cast<banView *>(f.nav->top());
    QVERIFY(ban);
    // Both sides are reduced to plain text, because the catalogue text may contain markup that the
    // view renders.
    QCOMPARE(ban->richText->toPlainText(), QTextDocumentFragment::fromHtml(c->Texts()->adv_ban_text()).toPlainText());
    // The sample ban ends a day after the reply was made: 23 h 59 min or 1 day, by the second.
    const QRegularExpression line(QStringLiteral("^%1: (\\d+) %2 (\\d+) %3 (\\d+) %4$")
                                      .arg(QRegularExpression::escape(c->Texts()->ban_time_left()),
                                           QRegularExpression::escape(c->Texts()->days_7_text()),
                                           QRegularExpression::escape(c->Texts()->hours_24_ext()),
                                           QRegularExpression::escape(c->Texts()->min_5_text())));
    const QRegularExpressionMatch m = line.match(ban->banTimeLeft->text());
    QVERIFY2(m.hasMatch(), qPrintable(ban->banTimeLeft->text()));
    // Turns the three numbers into minutes so that both permitted readings compare simply: 0 days
    // 23 hours 59 minutes is 1380 + 59 = 1439, and 1 day is 1440.
    const int minutes = m.captured(1).toInt() * 1440 + m.captured(2).toInt() * 60 + m.captured(3).toInt();
    QVERIFY2(minutes == 1439 || minutes == 1440, qPrintable(ban->banTimeLeft->text()));
    // Its own captions stay English.
    QCOMPARE(ban->quitButton->text(), textClass::englishDefault(textClass::Text::exit_txt));
    QCOMPARE(ban->titleLabel->text(), textClass::englishDefault(textClass::Text::ban_txt));
    // The time line is translated although the title and the button are not.
    if (lang == QLatin1String("de"))
        QVERIFY(ban->banTimeLeft->text() != textClass::englishDefault(textClass::Text::ban_time_left));
    testsupport::saveScreenshot(f.nav, QStringLiteral("banView-") + lang);
    QTest::mouseClick(ban->quitButton, Qt::LeftButton);
    QCOMPARE(f.device->quits, 1);
}

// Pairs each kind of ban with its text and checks how seconds become days, hours and minutes.
void tst_entry_screens::banKindsAndTimeLeft_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<double>("secondsLeft");
    QTest::addColumn<QString>("text"); // field name, "" for none
    QTest::addColumn<QString>("left");
    // 93780 is 86400 + 7200 + 180 seconds, that is 1 day, 2 hours and 3 minutes.
    QTest::newRow("advertising, 1 day 2 hours 3 minutes") << 3 << 93780.0 << "adv_ban_text" << "1 days 2 hours 3 minutes";
    // Seconds are dropped and not rounded up, so 59 seconds read as 0 minutes.
    QTest::newRow("adult, 59 seconds") << 4 << 59.0 << "adult_ban_text" << "0 days 0 hours 0 minutes";
    QTest::newRow("too young, 30 days") << 5 << 2592000.0 << "too_young_text" << "30 days 0 hours 0 minutes";
    QTest::newRow("inappropriate, 61 minutes") << 6 << 3660.0 << "inappropriate_text" << "0 days 1 hours 1 minutes";
    // An unknown kind leaves the text empty but still shows the time left.
    QTest::newRow("other kind: no text") << 9 << 600.0 << "" << "0 days 0 hours 10 minutes";
    // An end that has passed is shown as zero and never as a negative time.
    QTest::newRow("end in the past: none left") << 3 << -7200.0 << "adv_ban_text" << "0 days 0 hours 0 minutes";
}

// Builds the "banned" reply by hand, so that kind and end time can be chosen exactly, and sends it
// through the menu as a real sign-in would.
void tst_entry_screens::banKindsAndTimeLeft()
{
    QFETCH(int, kind);
    QFETCH(double, secondsLeft);
    QFETCH(QString, text);
    QFETCH(QString, left);
    ScreensFixture f(m_real.baseUrl());
    mClass *c = f.controller();
    Value reply = Value::array({Value("banned"), Value(kind)});
    // Entry 3 is the end of the ban as a point in time in seconds. It is computed from the
    // fixture's clock, so the time left comes out exact, without the one-minute leeway of
    // banAtSignIn.
    reply.setAt(3, Value(f.nowSeconds() + secondsLeft));
    reply.setAt(4, Value(m_real.url(QStringLiteral("/members"))));
    f.nav->push(chooseSexView::spec(), Record::of(reply));
    f.settle();
    auto *ban = qobject_cast<banView *>(f.nav->top());
    QVERIFY(ban);
    QCOMPARE(f.nav->depth(), 1);
    // The column holds the name of a catalogue entry, which must exist because the lookup result
    // is dereferenced. An empty name stands for no text at all.
    const QString expected = text.isEmpty() ? QString() : c->Texts()->text(*textClass::textNamed(text));
    QCOMPARE(ban->richText->toPlainText(), QTextDocumentFragment::fromHtml(expected).toPlainText());
    QCOMPARE(ban->banTimeLeft->text(), c->Texts()->ban_time_left() + QStringLiteral(": ") + left);
    QVERIFY(shown(ban->banTimeLeft, ban));
    QVERIFY(shown(ban->quitButton, ban));
}

// What the notice may keep of the markup it is given: bold, line breaks and web links. Everything
// else must disappear or be reduced to its text.
void tst_entry_screens::banMarkup_data()
{
    QTest::addColumn<QString>("markup");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<bool>("bold");
    QTest::addColumn<QString>("link");
    QTest::newRow("bold, line break, link")
        << "You were <b>banned</b>.<br>Contest it <a href=\"https://help.example.test/ban\">here</a>."
        << "You were banned.\nContest it here." << true << "https://help.example.test/ban";
    // The script's content goes together with its tag, while an unknown tag loses only the tag.
    // The space before the dropped image remains, hence "Ban " with a blank at the end.
    QTest::newRow("script and unknown tags") << "<script>alert(1)</script><blink>Ban</blink> <img src=x onerror=y>"
                                             << "Ban " << false << "";
    // The words of the link stay readable, but the link itself is removed because of its scheme.
    QTest::newRow("link of another scheme") << "<a href=\"javascript:alert(1)\">open</a>" << "open" << false << "";
    QTest::newRow("empty") << "" << "" << false << "";
}

// Opens the ban notice directly with its own data, so the markup reaches the view unchanged by any
// reply handling.
void tst_entry_screens::banMarkup()
{
    QFETCH(QString, markup);
    QFETCH(QString, plain);
    QFETCH(bool, bold);
    QFETCH(QString, link);
    ScreensFixture f(m_real.baseUrl());
    f.nav->push(banView::spec(), Record::of(banViewData{markup, QStringLiteral("Ban time left: 0 days 1 hours 0 minutes")}));
    f.settle();
    auto *ban = qobject_cast<banView *>(f.nav->top());
    QVERIFY(ban);
    // Qt may mark a line break and the end of a paragraph with special separator characters; both
    // are turned into a newline so that the rows can be written simply.
    QCOMPARE(ban->richText->toPlainText().replace(QChar::LineSeparator, QLatin1Char('\n'))
                 .replace(QChar::ParagraphSeparator, QLatin1Char('\n')), plain);
    const QString html = ban->richText->toHtml();
    // Depending on the Qt release, bold is exported with weight 700 or 600; either one counts.
    QCOMPARE(html.contains(QStringLiteral("font-weight:700")) || html.contains(QStringLiteral("font-weight:600")), bold);
    // The exported document is searched as well, since a leftover could sit in an attribute and
    // not show in the plain text.
    QVERIFY(!html.contains(QStringLiteral("script")));
    QVERIFY(!html.contains(QStringLiteral("javascript")));
    QCOMPARE(html.contains(QStringLiteral("href=")), !link.isEmpty());
    if (!link.isEmpty()) {
        QVERIFY(html.contains(link));
        // A tap on the link opens it in the system browser.
        QTextCursor at = ban->richText->document()->find(QStringLiteral("here"));
        QVERIFY(!at.isNull());
        // Moves one character into the word, so that the point clicked lies inside the link and
        // not on its edge.
        at.setPosition(at.selectionStart() + 1);
        // cursorRect gives viewport coordinates, which is why the click goes to the viewport.
        const QPoint p = ban->richText->cursorRect(at).center();
        QTest::mouseClick(ban->richText->viewport(), Qt::LeftButton, {}, p);
        QCOMPARE(f.opened, QList<QUrl>{QUrl(link)});
    }
    QCOMPARE(ban->banTimeLeft->text(), QStringLiteral("Ban time left: 0 days 1 hours 0 minutes"));
}

// One row for each screen that shows texts from the service before or right after sign-in.
void tst_entry_screens::longTextsStayInsideThePhone_data()
{
    QTest::addColumn<QString>("screen");
    QTest::newRow("language chooser") << "chooseLangView";
    QTest::newRow("sign-in notice") << "loginView";
    QTest::newRow("main menu") << "chooseSexView";
    QTest::newRow("ban notice") << "banView";
}

// Opens a screen in the program's real window, fills its captions with very long texts and checks
// that nothing widens the window, sticks out at the sides or is cut off.
void tst_entry_screens::longTextsStayInsideThePhone()
{
    QFETCH(QString, screen);
    ScreensFixture f(m_real.baseUrl());
    mClass *c = f.controller();
    // Texts of the service as long as they come: sentences, and words wider than the screen.
    const QString word = QStringLiteral("Unbreakable").repeated(6);
    const QString sentence = QStringLiteral("A caption of the service that goes on and on, ") + word
        + QStringLiteral(" and on for a while longer than any phone is wide.");
    const QString nick = QStringLiteral("Maximilian_Alexander_von_und_zu_Lichtenstein_Hohenberg_1987"); // 59
    // Guards the sample: if someone edits the name, the length it was chosen for does not change
    // unnoticed.
    QCOMPARE(nick.size(), 59);
    if (screen == QLatin1String("loginView"))
        f.storeTokens(QStringLiteral("at-forged"), f.nowSeconds() + 600, QStringLiteral("rt-x")); // refused: the notice

    vemora_android shell; // the real window, sized for its screen
    // The checks below can leave the function early, so a guard restores the scale for the tests
    // that follow.
    const auto restoreScale = qScopeGuard([] { platform::ui::Density::setScale(1.0); });
    const QSize phone = shell.size();
    shell.show();
    // From here on the window's own navigator is used and not the one in the fixture.
    platform::ui::ViewNavigator *nav = shell.navigator();
    if (screen == QLatin1String("chooseSexView")) {
        c->myLangStr = word;
        // A minimal member reply; its last entry is the name that the menu shows as its title.
        nav->push(chooseSexView::spec(),
                  Record::of(Value::array({Value("OK"), Value("101"), Value(0), Value("en"),
                                           Value(m_real.url(QStringLiteral("/members"))), Value(nick)})));
    } else if (screen == QLatin1String("banView")) {
        nav->push(banView::spec(), Record::of(banViewData{QStringLiteral("<b>") + sentence + QStringLiteral("</b><br>") + word,
                                                          sentence}));
    } else {
        nav->push(screen == QLatin1String("chooseLangView") ? chooseLangView::spec() : loginView::spec());
    }
    nav->processPending();
    f.timers->runDue();
    QWidget *top = nav->top();
    QVERIFY(top);
    // The chooser and the login screen reach the state under test only after a reply, so each is
    // waited for in its own way. The menu and the ban notice have what they need in their records.
    if (auto *lang = qobject_cast<chooseLangView *>(top)) {
        QTRY_VERIFY(lang->listVisible());
    } else if (auto *login = qobject_cast<loginView *>(top)) {
        QTRY_COMPARE_WITH_TIMEOUT(login->step(), loginView::Step::Failed, 15000);
    } else if (auto *menu = qobject_cast<chooseSexView *>(top)) {
        QCOMPARE(menu->actionBar->title(), nick);
    }
    // The captions follow the catalogue.
    using T = textClass::Text;
    // Set while the screen is open, so every caption has to follow the change by itself, and every
    // listed text becomes the long sentence.
    for (T id : {T::lang_txt, T::user_register_only18_text, T::start_btn, T::exit_txt, T::connProblem_txt,
                 T::reconnect_txt, T::user_register_login, T::down_menu_13, T::down_menu_14, T::vip_menu_8,
                 T::watch_photos_text, T::messages_header, T::only_vip_text, T::new_version_text, T::update_text})
        c->Texts()->setText(id, sentence);
    if (auto *lang = qobject_cast<chooseLangView *>(top))
        QCOMPARE(lang->actionBar->title(), sentence);
    if (auto *menu = qobject_cast<chooseSexView *>(top)) {
        // The menu was opened as a member, who would not be refused; resetting the id to "0" makes
        // profileEdit show the warning with its long text.
        c->vipchat = QStringLiteral("0"); // a refusal shows the warning
        menu->profileEdit();
        QVERIFY(menu->vipWarning->isVisible());
        QCOMPARE(menu->vipWarning->text(), sentence);
    }
    // The window keeps its size; every control lies inside it and every label shows all its lines.
    auto checkInside = [&](const QString &state) {
        // A label that wraps learns its height only once its width is set, and that can ask for
        // another layout. Several rounds let these requests settle before anything is measured.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        QCoreApplication::processEvents();
        // A control with too large a minimum width would have pushed the window wider, so the size
        // is checked before the positions.
        QCOMPARE(shell.size(), phone);
        const QRect window = shell.rect();
        for (QWidget *w : top->findChildren<QWidget *>()) {
            // Hidden controls have no settled geometry, and separate windows are not bound to this
            // one.
            if (w->isWindow() || !w->isVisibleTo(&shell))
                continue;
            // Brings the control into window coordinates. QRect::right() is the last pixel inside,
            // on both sides of the comparison, so a control that fills the full width just passes.
            const QRect g(w->mapTo(&shell, QPoint(0, 0)), w->size());
            QVERIFY2(g.left() >= window.left() && g.right() <= window.right(),
                     qPrintable(state + QStringLiteral(": ") + w->objectName() + QStringLiteral(" at %1..%2").arg(g.left()).arg(g.right())));
            // A label lower than the height it needs for its width would cut off its last lines.
            if (auto *l = qobject_cast<platform::ui::WrapLabel *>(w))
                QVERIFY2(l->height() >= l->heightForWidth(l->width()), qPrintable(state + QStringLiteral(": ") + l->objectName()));
        }
        // The title bar does not wrap; it has to shorten a long title, and the ellipsis at the end
        // shows that it did.
        if (auto *bar = top->findChild<platform::ui::ActionBar *>()) {
            QVERIFY(bar->titleLabel()->text().endsWith(QChar(0x2026))); // elided
            QVERIFY(bar->titleLabel()->geometry().right() <= bar->width());
        }
        testsupport::saveScreenshot(&shell, screen + QStringLiteral("-long-texts") + state);
    };
    // The chooser has several layouts that are not all visible together, so each is brought up and
    // checked in turn; the state name goes into messages and screenshots.
    if (auto *lang = qobject_cast<chooseLangView *>(top)) {
        // The optional update, the notice after a pick, the connection notice.
        lang->setGroupVisible(true);
        checkInside(QStringLiteral("-update"));
        // A failed check inside the lambda returns only from the lambda. This stops the test
        // there, so that no further state is examined after a failure.
        if (QTest::currentTestFailed())
            return;
        lang->setGroupVisible(false);
        lang->setListVisible(false);
        // Shown directly, as the way there through a pick and its delay is already covered by
        // chooserPickThenContinue.
        lang->warningGroup->show();
        checkInside(QStringLiteral("-notice"));
        if (QTest::currentTestFailed())
            return;
        lang->warningGroup->hide();
        // Calls the screen's own handler for a failed start request, which saves breaking the
        // service for this test.
        lang->startInfoFailed();
        checkInside(QStringLiteral("-connection"));
        if (QTest::currentTestFailed())
            return;
    } else {
        // The other screens are already in the only state of interest, so the state name is empty.
        checkInside(QString());
        if (QTest::currentTestFailed())
            return;
    }
}

// Widgets need a QApplication before the first of them is created, so it comes first; the test
// object is then destroyed before it. The result of qExec becomes the exit code, 0 when no test
// failed.
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tst_entry_screens t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_entry_screens.moc"
