// Start information, the sign-in check and the member record, against the stand-in.
#include "ControllerFixture.h"
#include "GatewayScript.h"
#include "StandIn.h"

#include "amfphp/AMFCall.h"
#include "com/qiv/amfphp/AMFPhp.h"
#include "platform/ui/ViewNavigator.h"

#include <QApplication>
#include <QComboBox>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

using namespace components;
using platform::Value;

// The screens' members that the controller calls back, as the entry screens offer them.
class LangScreen : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool groupVisible MEMBER groupVisible)
    Q_PROPERTY(bool listVisible MEMBER listVisible)
public:
    LangScreen()
    {
        // The controller finds the busy indicator by its object name, and versionCheck() tests
        // when it gets hidden.
        busy = new QWidget(this);
        busy->setObjectName(QStringLiteral("busyIndicator"));
    }
    // These two are declared as Qt properties, so the controller can set them by name without
    // knowing the class, while the tests read the members directly.
    bool groupVisible = false;
    bool listVisible = false;
    QWidget *busy;
    int failed = 0;
public slots:
    // Counted, not just flagged, so that a failure reported twice would show.
    void startInfoFailed() { ++failed; }
};

// Offers the three ways a sign-in check can end: the account is deleted, the answer is unusable,
// or there is a record for the menu. Each is counted or collected so a test can require exactly
// one of them.
class SignInScreen : public QWidget
{
    Q_OBJECT
public:
    int deleted = 0;
    int failed = 0;
    QList<Value> shown;
public slots:
    void deletedUser() { ++deleted; }
    void signInFailed() { ++failed; }
    // The reply travels as a QVariant because the slot is called by name, and it is unwrapped to a
    // Value here.
    void showFirstView(const QVariant &reply) { shown << reply.value<Value>(); }
};

// The menu parts that init_sexView() updates: the language list, the messages caption and the
// profile editor. One constructor fits a navigator and delegates to the other, which tests use
// when they need no navigator.
class MenuScreen : public QWidget
{
    Q_OBJECT
public:
    MenuScreen(platform::ui::ViewNavigator &, const platform::ui::Record &) : MenuScreen() {}
    MenuScreen()
    {
        languageList = new QComboBox(this);
        languageList->setObjectName(QStringLiteral("languageList"));
        messagesBtn = new QPushButton(this);
        messagesBtn->setObjectName(QStringLiteral("messagesBtn"));
        vipWarning = new QLabel(this);
        vipWarning->setObjectName(QStringLiteral("vipWarning"));
    }
    QComboBox *languageList;
    QPushButton *messagesBtn;
    QLabel *vipWarning;
    int profileEdits = 0;
public slots:
    void profileEdit() { ++profileEdits; }
};

class BanScreen : public QWidget
{
    Q_OBJECT
public:
    using Data = banViewData;
    // This screen takes its typed data directly instead of a Record, and the Data alias above
    // names that type for the navigator.
    BanScreen(platform::ui::ViewNavigator &, const banViewData &d) : data(d) {}
    banViewData data;
};

// Follows a sign-in from start information through the account check to the member record, the
// message poll and bans. Tests of the whole exchange use m_real, and those that need one
// particular answer script it on m_scripted.
class tst_controller_signin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void startInfoFromTheService();
    void versionCheck_data();
    void versionCheck();
    void startInfoThatIsNotOne_data();
    void startInfoThatIsNotOne();
    void listsReadByPosition_data();
    void listsReadByPosition();
    void startInfoClientsAreFreed();
    void signInCheck_data();
    void signInCheck();
    void signInCheckAnswers_data();
    void signInCheckAnswers();
    void signInClientReplacedIsFreed();
    void memberRecordAndPoll();
    void memberRecordFieldByField();
    void recordOptionalItems_data();
    void recordOptionalItems();
    void pollCounters_data();
    void pollCounters();
    void pollReArms_data();
    void pollReArms();
    void expiredMemberDoesNotPoll();
    void banAtSignIn();
    void banTimeLeft_data();
    void banTimeLeft();
    void refusedSignIn();
    void boughtResources_data();
    void boughtResources();

private:
    QString accessToken(int account);
    Value loginReplyOf(int account);
    // Signs in with a hand-made "OK" reply whose unread count is 3: the poll starts.
    void signInForPoll(testsupport::ControllerFixture &f, QWidget *menu);
    testsupport::StandIn m_real;     // answers as the service does
    testsupport::StandIn m_scripted; // answers what a test dictates
};

void tst_controller_signin::initTestCase()
{
    // Both services are started once and shared by all tests of the class. Call counts therefore
    // carry over from test to test, which is why tests compare against a count taken beforehand.
    QString error;
    QVERIFY2(m_real.start(&error), qPrintable(error));
    QVERIFY2(m_scripted.start(&error), qPrintable(error));
}

void tst_controller_signin::startInfoFromTheService()
{
    testsupport::ControllerFixture f(m_real.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    LangScreen screen;
    c->get_lang_list(&screen);
    // The request is asynchronous, so the test waits for the screen to change before it reads any
    // list.
    QTRY_VERIFY(screen.listVisible);
    QVERIFY(!screen.groupVisible);

    testsupport::GatewayScript script(m_real.baseUrl());
    // The first argument is 1 while the countries are still wanted, and the last is the current
    // language.
    QCOMPARE(script.lastCall(QStringLiteral("pellaro.getStartInfo")), QJsonValue(QJsonArray{1, 12, "en"}));
    const QList<listOption> countries = c->countriesList();
    // The "---" entry with id "-1" is put in front by the controller, so seven entries mean six
    // countries from the service.
    QCOMPARE(countries.size(), 7);
    QCOMPARE(countries.first().label, QStringLiteral("---"));
    QCOMPARE(countries.first().data, QStringLiteral("-1"));
    QCOMPARE(countries.at(1).label, QStringLiteral("United States"));
    const QList<listOption> langs = c->LanguagesList();
    QCOMPARE(langs.size(), 2);
    QCOMPARE(langs.first().data, QStringLiteral("en")); // the current language first
    QCOMPARE(c->regURL(), m_real.url(QStringLiteral("/mobileregister")));
    QCOMPARE(c->resURL, m_real.url(QStringLiteral("/res/pellaro.php")));
    QCOMPARE(c->GOOGLE_APP_ID, QStringLiteral("standin-client.apps.example.test"));
    QVERIFY(!c->GOOGLE_APP_SECRET.isEmpty());
    QVERIFY(c->Texts()->terms().startsWith(QStringLiteral("<b>Terms")));
    QCOMPARE(c->HtmlLink(), QStringLiteral("https://updates.example.test/vemora"));

    // The second request asks for no countries and keeps the list.
    LangScreen again;
    // Same controller, new screen: the answer must reach the screen that asked last, while the
    // countries come from the first request.
    c->get_lang_list(&again);
    QTRY_VERIFY(again.listVisible);
    QCOMPARE(script.lastCall(QStringLiteral("pellaro.getStartInfo")), QJsonValue(QJsonArray{0, 12, "en"}));
    QCOMPARE(c->countriesList().size(), 7);
}

void tst_controller_signin::versionCheck_data()
{
    QTest::addColumn<QJsonValue>("mode");
    QTest::addColumn<QJsonValue>("latest"); // undefined: absent
    QTest::addColumn<bool>("group");
    QTest::addColumn<bool>("list");
    QTest::addColumn<bool>("busyHidden");
    // Mode "0" offers an update and "1" requires one. The running version is 1.0.3, so an equal
    // latest version shows just the list.
    QTest::newRow("offered, same version") << QJsonValue("0") << QJsonValue("1.0.3") << false << true << false;
    // Without a latest version an optional update is still offered, while a required one, two rows
    // further down, is not enforced.
    QTest::newRow("offered, no latest") << QJsonValue("0") << QJsonValue(QJsonValue::Undefined) << true << true << false;
    QTest::newRow("offered as number 0") << QJsonValue(0) << QJsonValue("1.0.4") << true << true << false;
    QTest::newRow("required, no latest") << QJsonValue("1") << QJsonValue(QJsonValue::Undefined) << false << true << false;
    // A required update shows the group alone: the list stays hidden, so the user cannot go on,
    // and the busy indicator is taken away.
    QTest::newRow("required, newer") << QJsonValue("1") << QJsonValue("1.0.4") << true << false << true;
    QTest::newRow("required as number 1") << QJsonValue(1) << QJsonValue("2.0") << true << false << true;
    QTest::newRow("required, same") << QJsonValue("1") << QJsonValue("1.0.3") << false << true << false;
    // Without a mode the latest version is ignored, however high it is.
    QTest::newRow("no mode") << QJsonValue(QJsonValue::Undefined) << QJsonValue("9") << false << true << false;
}

void tst_controller_signin::versionCheck()
{
    QFETCH(QJsonValue, mode);
    QFETCH(QJsonValue, latest);
    QFETCH(bool, group);
    QFETCH(bool, list);
    QFETCH(bool, busyHidden);
    testsupport::GatewayScript script(m_scripted.baseUrl());
    // German comes first in the reply on purpose. The controller moves the current language to the
    // front, so "en" must lead the list afterwards.
    QJsonObject items{{"0", QJsonArray{QJsonObject{{"language_name", "Deutsch"}, {"language_639_1", "de"}},
                                       QJsonObject{{"language_name", "English"}, {"language_639_1", "en"}}}},
                      {"27", QJsonObject{{"GOOGLE_APP_ID", "id-1"}, {"GOOGLE_APP_SECRET", "secret-1"}}}};
    if (!mode.isUndefined())
        items.insert(QStringLiteral("8"), mode);
    if (!latest.isUndefined())
        items.insert(QStringLiteral("30"), latest);
    QVERIFY(script.answerItems(QStringLiteral("pellaro.getStartInfo"), items));

    testsupport::ControllerFixture f(m_scripted.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    LangScreen screen;
    c->get_lang_list(&screen);
    // Either flag ends the wait, because with a required update the list never appears.
    QTRY_VERIFY(screen.listVisible || screen.groupVisible);
    QCOMPARE(screen.groupVisible, group);
    QCOMPARE(screen.listVisible, list);
    QCOMPARE(screen.busy->isHidden(), busyHidden);
    QCOMPARE(c->LanguagesList().first().data, QStringLiteral("en"));
    QCOMPARE(c->LanguagesList().at(1).data, QStringLiteral("de"));
    QCOMPARE(c->countriesList().size(), 1); // no item 1: "---" alone
    // The reply carries no update address, so the field stays empty.
    QCOMPARE(c->HtmlLink(), QString());
    QCOMPARE(c->regURL(), m_scripted.url(QStringLiteral("/mobileregister"))); // the built-in one
}

void tst_controller_signin::startInfoThatIsNotOne_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a text") << "text";
    QTest::newRow("a fault") << "fault";
    QTest::newRow("a number") << "number";
}

void tst_controller_signin::startInfoThatIsNotOne()
{
    QFETCH(QString, kind);
    testsupport::GatewayScript script(m_scripted.baseUrl());
    // The count is taken before the request because earlier tests called the same method on this
    // service. The %20 is the encoded blank between "call" and the method name.
    const int before = script.counted(QStringLiteral("call%20pellaro.getStartInfo"));
    if (kind == QLatin1String("fault"))
        QVERIFY(script.fault(QStringLiteral("pellaro.getStartInfo"), QStringLiteral("BROKEN")));
    else
        QVERIFY(script.answer(QStringLiteral("pellaro.getStartInfo"),
                              kind == QLatin1String("text") ? QJsonValue("maintenance") : QJsonValue(7)));
    testsupport::ControllerFixture f(m_scripted.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    LangScreen screen;
    c->get_lang_list(&screen);
    // The client must be noted right after the request, since the controller lets go of it once
    // the callback has run.
    QPointer<AMFPhp> client = c->amfPhp.data();
    QVERIFY(client);
    // First the request has to arrive, then the client has to disappear. Only after both are the
    // checks that nothing was shown meaningful.
    QTRY_COMPARE(script.counted(QStringLiteral("call%20pellaro.getStartInfo")), before + 1);
    QTRY_VERIFY(!client); // the callback has run and the client is freed
    QVERIFY(!c->amfPhp);
    QCOMPARE(screen.failed, 1);
    QVERIFY(!screen.listVisible);
    QVERIFY(!screen.groupVisible);
    // The value is still 1, the same as the first argument of a first request. After a good answer
    // that argument becomes 0.
    QCOMPARE(c->countriesLoaded, 1);
    QCOMPARE(c->LanguagesList().size(), 58); // the built-in list stays
}

void tst_controller_signin::listsReadByPosition_data()
{
    // The same lists as a dense list or as a record keyed by position.
    const QJsonObject de{{"language_name", "Deutsch"}, {"language_639_1", "de"}};
    // English is never first in the three-language lists but is expected first in the result,
    // because the current language is moved to the front.
    const QJsonObject en{{"language_name", "English"}, {"language_639_1", "en"}};
    const QJsonObject fr{{"language_name", "Francais"}, {"language_639_1", "fr"}};
    const QJsonObject at{{"name", "Austria"}, {"id", "14"}};
    const QJsonObject be{{"name", "Belgium"}, {"id", "21"}};
    QTest::addColumn<QJsonValue>("languages");
    QTest::addColumn<QJsonValue>("countries");
    QTest::addColumn<QStringList>("languageCodes");
    QTest::addColumn<QStringList>("countryIds");
    QTest::newRow("dense lists") << QJsonValue(QJsonArray{de, en, fr}) << QJsonValue(QJsonArray{at, be})
                                 << QStringList{"en", "de", "fr"} << QStringList{"-1", "14", "21"};
    QTest::newRow("keyed by position") << QJsonValue(QJsonObject{{"0", de}, {"1", en}, {"2", fr}})
                                       << QJsonValue(QJsonObject{{"0", at}, {"1", be}})
                                       << QStringList{"en", "de", "fr"} << QStringList{"-1", "14", "21"};
    QTest::newRow("keys out of order") << QJsonValue(QJsonObject{{"2", fr}, {"0", de}, {"1", en}})
                                       << QJsonValue(QJsonObject{{"1", be}, {"0", at}})
                                       << QStringList{"en", "de", "fr"} << QStringList{"-1", "14", "21"};
    // Reading stops at the first missing position: languages 0 and 2 give just "de", and countries
    // that start at 1 give nothing but the "---" entry.
    QTest::newRow("a gap ends the list") << QJsonValue(QJsonObject{{"0", de}, {"2", fr}})
                                         << QJsonValue(QJsonObject{{"1", be}}) << QStringList{"de"}
                                         << QStringList{"-1"};
    // Keys that are not numbers are skipped, and a record with names only counts as an empty list.
    QTest::newRow("named entries are no positions")
        << QJsonValue(QJsonObject{{"0", en}, {"x", fr}}) << QJsonValue(QJsonObject{{"name", "Austria"}})
        << QStringList{"en"} << QStringList{"-1"};
}

void tst_controller_signin::listsReadByPosition()
{
    QFETCH(QJsonValue, languages);
    QFETCH(QJsonValue, countries);
    QFETCH(QStringList, languageCodes);
    QFETCH(QStringList, countryIds);
    testsupport::GatewayScript script(m_scripted.baseUrl());
    // Mode "1" without item 30 is the case in which the list appears and the update group does
    // not, so the wait below can rely on listVisible.
    QVERIFY(script.answerItems(QStringLiteral("pellaro.getStartInfo"),
                               QJsonObject{{"0", languages}, {"1", countries}, {"8", "1"},
                                           {"27", QJsonObject{{"GOOGLE_APP_ID", "client-27"}}}}));
    testsupport::ControllerFixture f(m_scripted.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    LangScreen screen;
    c->get_lang_list(&screen);
    QTRY_VERIFY(screen.listVisible);
    // Codes and ids are collected in list order, so the comparison covers the order as well as the
    // contents.
    QStringList codes, ids;
    for (const listOption &o : c->LanguagesList())
        codes << o.data;
    for (const listOption &o : c->countriesList())
        ids << o.data;
    QCOMPARE(codes, languageCodes);
    QCOMPARE(ids, countryIds);
    // Labels are checked at the last position as well, so a name paired with the wrong code would
    // be noticed.
    if (languageCodes.size() == 3)
        QCOMPARE(c->LanguagesList().at(2).label, QStringLiteral("Francais"));
    if (countryIds.size() == 3)
        QCOMPARE(c->countriesList().at(2).label, QStringLiteral("Belgium"));
}

void tst_controller_signin::startInfoClientsAreFreed()
{
    // A start information asked again while the first is pending: the first is closed and
    // freed, the second is freed after its callback.
    testsupport::ControllerFixture f(m_real.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    LangScreen first, second;
    c->get_lang_list(&first);
    // The first client has to be caught before the second request takes its slot.
    QPointer<AMFPhp> replaced = c->amfPhp.data();
    c->get_lang_list(&second);
    QPointer<AMFPhp> answered = c->amfPhp.data();
    QVERIFY(replaced && answered && replaced != answered);
    // The replaced client stops waiting at once, while its memory is released later from the event
    // loop, hence the QTRY check that follows.
    QVERIFY(!replaced->isPending());
    QTRY_VERIFY(!replaced);
    QTRY_VERIFY(second.listVisible);
    QTRY_VERIFY(!answered);
    // The screen that asked first hears nothing, since its client was closed before an answer
    // could be delivered.
    QVERIFY(!first.listVisible);
}

// Gets a token in two steps: the approval page yields a one-time code, and the token address
// exchanges it. A step that fails leads to an empty string and not to a test failure here, so it
// shows up later as a refused sign-in.
QString tst_controller_signin::accessToken(int account)
{
    // Through the stand-in provider, as the sign-in screen does.
    QNetworkAccessManager nam;
    auto post = [&](const QString &path, const QByteArray &body) {
        QNetworkRequest req(QUrl(m_real.url(path)));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *r = nam.post(req, body);
        // The spy is attached right after the post. finished() comes through the event loop, so it
        // cannot be missed in between.
        QSignalSpy done(r, &QNetworkReply::finished);
        done.wait(10000);
        const QByteArray out = r->readAll();
        r->deleteLater();
        return out;
    };
    // The account number in the form decides which sample member approves the request.
    const QByteArray page = post(QStringLiteral("/o/oauth2/approve"),
                                 "account=" + QByteArray::number(account)
                                     + "&client_id=standin-client.apps.example.test&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob&state=1");
    // The code is cut out of the page by its "code=" prefix. If nothing matches, captured(1) is
    // empty.
    const QString code = QRegularExpression(QStringLiteral("code=([-_A-Za-z0-9/.]+)")).match(QString::fromUtf8(page)).captured(1);
    // The code may contain a slash, so it is percent-encoded before it goes into the form body.
    const QByteArray tokens = post(QStringLiteral("/o/oauth2/token"),
                                   "code=" + QUrl::toPercentEncoding(code)
                                       + "&grant_type=authorization_code&client_id=standin-client.apps.example.test"
                                         "&client_secret=standin-client-secret&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob");
    return QJsonDocument::fromJson(tokens).object().value(QStringLiteral("access_token")).toString();
}

void tst_controller_signin::signInCheck_data()
{
    QTest::addColumn<int>("account");
    QTest::addColumn<QString>("googleId");
    QTest::addColumn<bool>("forged");
    QTest::addColumn<QString>("outcome"); // menu, deleted, nothing
    QTest::newRow("member") << 101 << "g-101" << false << "menu";
    // An expired membership does not stop the sign-in check. It only has consequences later, in
    // init_sexView().
    QTest::newRow("expired member") << 102 << "g-102" << false << "menu";
    QTest::newRow("deleted account") << 104 << "g-104" << false << "deleted";
    QTest::newRow("forged token: a fault, nothing") << 101 << "g-101" << true << "nothing";
    // The token is genuine but belongs to account 101 while the id names 102, so the service must
    // refuse the pair.
    QTest::newRow("token of another account") << 101 << "g-102" << false << "nothing";
}

void tst_controller_signin::signInCheck()
{
    QFETCH(int, account);
    QFETCH(QString, googleId);
    QFETCH(bool, forged);
    QFETCH(QString, outcome);
    testsupport::ControllerFixture f(m_real.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    SignInScreen screen;
    // The user record has the fields the sign-in screen passes on. Only the token differs between
    // the forged row and the others.
    Value user = Value::record({{"id", Value(googleId)}, {"email", Value("x@example.test")},
                                {"birthday", Value("12/04/1994")}, {"access_token", Value(forged ? QStringLiteral("at-forged") : accessToken(account))}});
    testsupport::GatewayScript script(m_real.baseUrl());
    const int before = script.counted(QStringLiteral("checkUser"));
    c->checkUser(user, &screen);
    // The client is noted here because its pending count is the only sign of completion in the
    // rows where nothing happens on the screen.
    QPointer<AMFCall> client = c->AMF.data();
    QVERIFY(client);
    QTRY_COMPARE(script.counted(QStringLiteral("checkUser")), before + 1);
    if (outcome == QLatin1String("menu")) {
        QTRY_COMPARE(screen.shown.size(), 1);
        QVERIFY(screen.shown.first().isArray());
        // A full sign-in reply has 45 items, positions 0 to 44.
        QCOMPARE(screen.shown.first().length(), 45);
    } else if (outcome == QLatin1String("deleted")) {
        QTRY_COMPARE(screen.deleted, 1);
    }
    // Checking that nothing happened makes sense only after the answer is in, so this wait comes
    // before the exact counts.
    QTRY_COMPARE(client->pendingCalls(), 0); // the answer has been delivered
    QCOMPARE(screen.shown.size(), outcome == QLatin1String("menu") ? 1 : 0);
    QCOMPARE(screen.deleted, outcome == QLatin1String("deleted") ? 1 : 0);
    QCOMPARE(screen.failed, 0); // a fault is the screen's to show
    QCOMPARE(script.lastCall(QStringLiteral("pellaro.checkUser")).toArray().at(1).toInt(), 12);
}

void tst_controller_signin::signInCheckAnswers_data()
{
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QString>("outcome"); // menu, deleted, failed
    QJsonArray record, withNulls, refused;
    for (int i = 0; i < 45; ++i) {
        record.append(i == 0 ? QJsonValue("OK") : QJsonValue(QStringLiteral("i%1").arg(i)));
        // Item 0 is "3" and not "OK", and the odd positions are null. The check accepts it because
        // it looks at the shape of the reply, not at the result.
        withNulls.append(i == 0 ? QJsonValue("3") : i % 2 ? QJsonValue(QJsonValue::Null) : QJsonValue(i));
        refused.append(i == 0 ? QJsonValue("wrong password") : QJsonValue(""));
    }
    // Both lists are cut from the full record to find the limit: 41 items end at position 40 and
    // pass, while 40 items end at position 39 and fail.
    QJsonArray upTo40 = record, upTo39 = record;
    while (upTo40.size() > 41)
        upTo40.removeLast();
    while (upTo39.size() > 40)
        upTo39.removeLast();
    // The same 45 items as a record with the keys "0" to "44", which must be accepted just like a
    // list.
    QJsonObject keyed;
    for (int i = 0; i < 45; ++i)
        keyed.insert(QString::number(i), record.at(i));
    QTest::newRow("a member record") << QJsonValue(record) << "menu";
    QTest::newRow("a record with null items") << QJsonValue(withNulls) << "menu";
    // A refusal with the full number of items still goes to the menu step, because init_sexView()
    // is what deals with the result text.
    QTest::newRow("a refused sign-in") << QJsonValue(refused) << "menu";
    QTest::newRow("a record keyed by position") << QJsonValue(keyed) << "menu";
    QTest::newRow("items up to 40") << QJsonValue(upTo40) << "menu";
    // A bare zero, as text or as a number, means a deleted account. Any other bare value is a
    // failure.
    QTest::newRow("the text 0") << QJsonValue("0") << "deleted";
    QTest::newRow("the number 0") << QJsonValue(0) << "deleted";
    QTest::newRow("a number") << QJsonValue(7) << "failed";
    QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "failed";
    QTest::newRow("another text") << QJsonValue("maintenance") << "failed";
    QTest::newRow("an empty list") << QJsonValue(QJsonArray{}) << "failed";
    // A leading "OK" is not enough when the later positions are missing.
    QTest::newRow("a short list") << QJsonValue(QJsonArray{"OK", "101", 1}) << "failed";
    QTest::newRow("items up to 39") << QJsonValue(upTo39) << "failed";
    QTest::newRow("a record of names") << QJsonValue(QJsonObject{{"result", "OK"}, {"vip", "101"}}) << "failed";
    // Full length, but item 0 is itself a list and cannot be read as a result, so the reply is
    // refused.
    QJsonArray listResult = record;
    listResult[0] = QJsonArray{"OK"};
    QTest::newRow("a result that is a list") << QJsonValue(listResult) << "failed";
}

void tst_controller_signin::signInCheckAnswers()
{
    QFETCH(QJsonValue, answer);
    QFETCH(QString, outcome);
    testsupport::GatewayScript script(m_scripted.baseUrl());
    QVERIFY(script.answer(QStringLiteral("pellaro.checkUser"), answer));
    testsupport::ControllerFixture f(m_scripted.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    SignInScreen screen;
    c->checkUser(Value::record({{"id", Value("g-1")}}), &screen);
    QPointer<AMFCall> client = c->AMF.data();
    // The sum of all outcomes has to be one, so the wait ends with whichever comes and the lines
    // below tell which it was.
    QTRY_COMPARE(screen.shown.size() + screen.deleted + screen.failed, 1);
    QCOMPARE(client->pendingCalls(), 0);
    QCOMPARE(screen.shown.size(), outcome == QLatin1String("menu") ? 1 : 0);
    QCOMPARE(screen.deleted, outcome == QLatin1String("deleted") ? 1 : 0);
    QCOMPARE(screen.failed, outcome == QLatin1String("failed") ? 1 : 0);
    // This differs from the start information, whose client is dropped after its callback.
    QVERIFY(client); // the answered client stays in the slot
    QCOMPARE(c->AMF.data(), client.data());
}

void tst_controller_signin::signInClientReplacedIsFreed()
{
    // A second sign-in check closes the first client, which is freed; its answer never comes.
    testsupport::GatewayScript script(m_scripted.baseUrl());
    QVERIFY(script.answer(QStringLiteral("pellaro.checkUser"), QJsonValue("0")));
    testsupport::ControllerFixture f(m_scripted.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    // This address keeps the request open, so the first client is certain to be pending when the
    // second check begins.
    c->conn_url = script.rawGateway() + QStringLiteral("/hold");
    SignInScreen first, second;
    c->checkUser(Value::record({{"id", Value("g-1")}}), &first);
    QPointer<AMFCall> replaced = c->AMF.data();
    QCOMPARE(replaced->pendingCalls(), 1);
    // The address is read when a check starts. The second client therefore goes to the normal
    // gateway while the first stays with the old one.
    c->conn_url = m_scripted.url(QStringLiteral("/amfphp/gateway.php"));
    c->checkUser(Value::record({{"id", Value("g-1")}}), &second);
    QVERIFY(replaced->isClosed());
    QTRY_VERIFY(!replaced);
    QTRY_COMPARE(second.deleted, 1);
    // None of the three outcomes may reach the first screen.
    QCOMPARE(first.deleted + first.failed + int(first.shown.size()), 0);
}

// Runs a real sign-in check and hands back the reply. Its fixture ends with the function, and
// callers use it before they build their own, so two fixtures never exist at once.
Value tst_controller_signin::loginReplyOf(int account)
{
    testsupport::ControllerFixture f(m_real.baseUrl() + QStringLiteral("/"));
    SignInScreen screen;
    const QString google = QStringLiteral("g-%1").arg(account);
    f.controller()->checkUser(Value::record({{"id", Value(google)}, {"access_token", Value(accessToken(account))}}), &screen);
    QTest::qWaitFor([&] { return !screen.shown.isEmpty(); }, 5000);
    // value(0) gives an undefined Value when no reply came within the wait, which the callers'
    // first checks then catch.
    return screen.shown.value(0);
}

void tst_controller_signin::memberRecordAndPoll()
{
    const Value reply = loginReplyOf(101);
    QVERIFY(reply.isArray());
    testsupport::ControllerFixture f(m_real.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    // English is second here, so the expected list index 1 differs from the index 0 that is set
    // beforehand.
    c->LanguagesList = {listOption{"Deutsch", "de"}, listOption{"English", "en"}};
    platform::ui::ViewNavigator nav;
    nav.push(platform::ui::ViewSpec::of<MenuScreen>(QStringLiteral("chooseSexView")));
    nav.processPending();
    auto *menu = qobject_cast<MenuScreen *>(nav.top());
    QVERIFY(menu);
    menu->languageList->addItems({"Deutsch", "English"});
    menu->languageList->setCurrentIndex(0);
    QObject app;
    // The arguments are the menu, the application object, the screen to use for a ban, the
    // language, a flag and the sign-in reply.
    c->init_sexView(menu, &app, platform::ui::ViewSpec::of<BanScreen>(QStringLiteral("banView")), QStringLiteral("en"),
                    true, reply);

    const vipDetailPtr d = c->vipDetail();
    QVERIFY(d);
    QCOMPARE(d->vip, QStringLiteral("101"));
    QCOMPARE(d->vip_nick, QStringLiteral("Anna"));
    QCOMPARE(d->usex, 1.0);
    QCOMPARE(d->expired, 0.0);
    QCOMPARE(d->val, 1.0);
    // A member without a photo gets the text "null", not an empty string.
    QCOMPARE(d->ava, QStringLiteral("null"));
    // The login address is the member site from the reply with /mobilelogin added. It is kept in
    // the record and in the controller.
    QCOMPARE(d->mobLoginURL, m_real.url(QStringLiteral("/members/mobilelogin")));
    QCOMPARE(c->vipchat, QStringLiteral("101"));
    QCOMPARE(c->vipPaymentsNum, 2);
    QCOMPARE(c->vipDomen, m_real.url(QStringLiteral("/members")));
    QCOMPARE(c->mobLoginURL(), m_real.url(QStringLiteral("/members/mobilelogin")));
    QCOMPARE(c->myLanguage, QStringLiteral("en"));
    QCOMPARE(c->myLangStr(), QStringLiteral("English"));
    QCOMPARE(menu->languageList->currentIndex(), 1);
    // The caption is the header text followed directly by the unread count of the reply.
    QCOMPARE(menu->messagesBtn->text(), c->Texts()->messages_header() + QStringLiteral("(3)"));
    QVERIFY(!c->expired_popup());
    QCOMPARE(menu->profileEdits, 0);

    // The instant-message poll: first after 25 s, then every 90 s.
    testsupport::GatewayScript script(m_real.baseUrl());
    const int before = script.counted(QStringLiteral("imCheck"));
    // The poll's client exists as soon as the member is signed in, well before its first call.
    QVERIFY(c->imAMF);
    f.timers->advance(24999);
    QCOMPARE(c->imAMF->pendingCalls(), 0); // nothing sent yet
    f.timers->advance(1);
    QCOMPARE(c->imAMF->pendingCalls(), 1);
    QTRY_COMPARE(script.counted(QStringLiteral("imCheck")), before + 1);
    // The poll sends the member id as text, followed by -1.
    QCOMPARE(script.lastCall(QStringLiteral("morvessa.imCheck")), QJsonValue(QJsonArray{"101", -1}));
    QFile sample(QStringLiteral(VEMORA_SAMPLE_DATA));
    QVERIFY(sample.open(QIODevice::ReadOnly));
    const auto members = QJsonDocument::fromJson(sample.readAll()).object().value(QStringLiteral("members")).toArray();
    QTRY_COMPARE(c->usersVipTotal(), quint32(members.size())); // the stand-in's sample members
    // The answer has armed exactly one timer, the one for the next poll.
    QCOMPARE(f.timers->pendingCount(), 1);
    f.timers->advance(90000);
    QTRY_COMPARE(script.counted(QStringLiteral("imCheck")), before + 2);

    // Signing in again replaces the poll's client: the old one is closed and freed.
    QPointer<AMFCall> oldPoll = c->imAMF.data();
    c->init_sexView(menu, &app, platform::ui::ViewSpec::of<BanScreen>(QStringLiteral("banView")),
                    QStringLiteral("en"), true, reply);
    QVERIFY(c->imAMF && c->imAMF != oldPoll);
    QTRY_VERIFY(!oldPoll);
}

namespace {
// A hand-made sign-in reply of 45 items, each distinct; item 44 is absent.
Value handMadeReply()
{
    // Distinct values make an item read from the wrong position visible. Some are deliberately
    // text where a number is wanted, or the other way round, to exercise the conversions.
    Value r = Value::array();
    const QList<Value> items = {
        Value("OK"),                   // 0 result
        Value("5501"),                 // 1 vip
        Value("1"),                    // 2 usex, a number as text
        Value("fr"),                   // 3 lang
        Value("https://m.test/site"),  // 4 member site
        Value("Nick-5"),               // 5 vip_nick
        Value("2031-06-06"),           // 6 valid_till
        Value("e7@example.test"),      // 7 email
        Value("1988"),                 // 8 birthday
        Value(9),                      // 9 sexual_orientation
        Value("c10"),                  // 10 countryId
        Value(nullptr),                // 11 state: null
        Value(12),                     // 12 vipPaymentsNum
        Value("13"),                   // 13 vipMessageNum
        Value(14.0),                   // 14 screenshot_num
        Value("Country-15"),           // 15 country
        Value::record({{"next_btn", Value("Weiter-16")}}), // 16 texts
        Value(nullptr),                // 17 ava: null, no photo
        Value(180),                    // 18 privateRate
        Value(19),                     // 19 siteId, a number
        Value("City-20"),              // 20 city
    };
    for (const Value &v : items)
        r.append(v);
    // Positions 0 to 20 come from the list, this loop adds the 14 items 21 to 34, and nine more
    // follow, which makes 44 in all.
    for (int i = 21; i <= 34; ++i)     // 21..31 profile choices, 32 fname, 33 lname, 34 about
        r.append(Value(QStringLiteral("t%1").arg(i)));
    r.append(Value::array({Value("35"), Value(350)})); // 35 bought_resources
    r.append(Value("1"));              // 36 model_status, kept as text
    r.append(Value(nullptr));          // 37 private_description, kept null
    r.append(Value("38"));             // 38 logins_num
    r.append(Value(39));               // 39 screenshot_num_approved
    r.append(Value(40));               // 40 stateId, a number
    r.append(Value(1));                // 41 open the profile editor
    r.append(Value("42"));
    r.append(Value("43"));
    return r;
}
} // namespace

void tst_controller_signin::memberRecordFieldByField()
{
    const Value reply = handMadeReply();
    QCOMPARE(reply.length(), 44);
    testsupport::ControllerFixture f;
    mClass *c = f.controller();
    // A leftover id must not survive a reply without item 44, or the new member would inherit the
    // previous member's language id.
    c->myLanguageId = 22; // from an earlier sign-in
    c->LanguagesList = {listOption{"English", "en"}, listOption{"Francais", "fr"}};
    MenuScreen menu;
    menu.languageList->addItems({"English", "Francais"});
    QObject app;
    // "en" is passed in, but the reply names "fr". The checks on myLanguage and the list index
    // show that the reply wins.
    c->init_sexView(&menu, &app, {}, QStringLiteral("en"), true, reply);

    const vipDetailPtr d = c->vipDetail();
    QVERIFY(d);
    QCOMPARE(d->result, QStringLiteral("OK"));
    QCOMPARE(d->vip, QStringLiteral("5501"));
    // The text "1" from the reply becomes a number in the record.
    QCOMPARE(d->usex, 1.0);
    QCOMPARE(d->lang, QStringLiteral("fr"));
    QCOMPARE(d->vip_nick, QStringLiteral("Nick-5"));
    QCOMPARE(d->valid_till, QStringLiteral("2031-06-06"));
    QCOMPARE(d->email, QStringLiteral("e7@example.test"));
    QCOMPARE(d->birthday, QStringLiteral("1988"));
    QCOMPARE(d->sexual_orientation, 9.0);
    QCOMPARE(d->countryId, QStringLiteral("c10"));
    // A null in a text field turns into the text "null". private_description, by contrast, keeps a
    // real null because it is stored as a Value.
    QCOMPARE(d->state, QStringLiteral("null"));
    QCOMPARE(d->vipPaymentsNum, 12.0);
    QCOMPARE(d->vipMessageNum, 13.0);
    QCOMPARE(d->screenshot_num, 14.0);
    QCOMPARE(d->country, QStringLiteral("Country-15"));
    QCOMPARE(d->ava, QStringLiteral("null"));
    QCOMPARE(d->privateRate, 180.0);
    // Ids are kept as text even when the service sends a number, as with stateId further down.
    QCOMPARE(d->siteId, QStringLiteral("19"));
    QCOMPARE(d->city, QStringLiteral("City-20"));
    // The order in this array is the order of items 21 to 31 in the reply, so each entry must
    // equal "t" plus its position.
    const QString profile[] = {d->relationship, d->ethnicity, d->intent, d->star, d->build, d->religion,
                               d->education, d->occupation, d->eatmeat, d->drink, d->smoke};
    for (int i = 0; i < 11; ++i)
        QCOMPARE(profile[i], QStringLiteral("t%1").arg(21 + i));
    QCOMPARE(d->fname, QStringLiteral("t32"));
    QCOMPARE(d->lname, QStringLiteral("t33"));
    QCOMPARE(d->about, QStringLiteral("t34"));
    QCOMPARE(d->bought_resources, Value::array({Value("35"), Value(350)}));
    QCOMPARE(d->model_status, Value("1"));
    QVERIFY(d->private_description.isNull());
    QCOMPARE(d->logins_num, 38.0);
    QCOMPARE(d->screenshot_num_approved, 39.0);
    QCOMPARE(d->stateId, QStringLiteral("40"));
    QCOMPARE(d->expired, 0.0);
    QCOMPARE(d->val, 1.0);
    // Derived from item 4, the member site, by adding /mobilelogin.
    QCOMPARE(d->mobLoginURL, QStringLiteral("https://m.test/site/mobilelogin"));

    // What the reply sets beside the record.
    QCOMPARE(c->vipDomen, QStringLiteral("https://m.test/site"));
    QCOMPARE(c->vipchat, QStringLiteral("5501"));
    QCOMPARE(c->vipPaymentsNum, 12);
    QCOMPARE(c->myLanguageId(), 38); // no item 44: the default
    QCOMPARE(c->myLanguage, QStringLiteral("fr"));
    QCOMPARE(c->myLangStr(), QStringLiteral("Francais"));
    QCOMPARE(menu.languageList->currentIndex(), 1);
    // Item 16 overrides single texts: its next_btn entry becomes the wording that next() returns.
    QCOMPARE(c->Texts()->next(), QStringLiteral("Weiter-16"));
    QCOMPARE(menu.messagesBtn->text(), c->Texts()->messages_header() + QStringLiteral("(13)"));
    // Item 41 is 1, so the profile editor is opened exactly once.
    QCOMPARE(menu.profileEdits, 1);
    // One bought item is the text "35" and the other the number 350. Both are found by number, and
    // 36 shows that neighbours do not match.
    QVERIFY(c->checkBoughtResource(35));
    QVERIFY(c->checkBoughtResource(350));
    QVERIFY(!c->checkBoughtResource(36));
    QVERIFY(c->imAMF); // "OK" starts the poll
}

void tst_controller_signin::recordOptionalItems_data()
{
    QTest::addColumn<Value>("item41");
    QTest::addColumn<Value>("item44"); // undefined: absent
    QTest::addColumn<int>("profileEdits");
    QTest::addColumn<int>("languageId");
    // Item 41 opens the profile editor only when it is 1, as a number or as text. Item 44 is the
    // language id.
    QTest::newRow("41 is 1, 44 is 7") << Value(1) << Value(7) << 1 << 7;
    QTest::newRow("41 as text, 44 as text") << Value("1") << Value("7") << 1 << 7;
    // Zero is not a usable language id, so the default 38 applies. The rows below get the same
    // result for empty, null and non-numeric values.
    QTest::newRow("41 is 0, 44 is 0") << Value(0) << Value(0) << 0 << 38;
    QTest::newRow("41 is 2, 44 empty") << Value(2) << Value("") << 0 << 38;
    QTest::newRow("41 null, 44 null") << Value(nullptr) << Value(nullptr) << 0 << 38;
    QTest::newRow("41 absent, 44 no number") << Value() << Value("de") << 0 << 38;
}

void tst_controller_signin::recordOptionalItems()
{
    QFETCH(Value, item41);
    QFETCH(Value, item44);
    QFETCH(int, profileEdits);
    QFETCH(int, languageId);
    Value reply = handMadeReply();
    reply.setAt(41, item41);
    // The reply ends at position 43, so this extends it by one. With an undefined value the item
    // counts as absent.
    reply.setAt(44, item44);
    testsupport::ControllerFixture f;
    mClass *c = f.controller();
    // Neither the row values nor the default is 22, so a result of 22 would mean the old id was
    // kept.
    c->myLanguageId = 22;
    MenuScreen menu;
    // A null application object and an empty ban screen are accepted here, since an "OK" reply
    // pushes no ban screen.
    c->init_sexView(&menu, nullptr, {}, QStringLiteral("en"), true, reply);
    QCOMPARE(menu.profileEdits, profileEdits);
    QCOMPARE(c->myLanguageId(), languageId);
}

void tst_controller_signin::signInForPoll(testsupport::ControllerFixture &f, QWidget *menu)
{
    Value reply = handMadeReply();
    // The count sets the caption to "(3)", the known start for the poll tests. Item 41 is cleared
    // so that no profile editor opens.
    reply.setAt(13, Value(3));
    reply.setAt(41, Value(0));
    f.controller()->init_sexView(menu, nullptr, {}, QStringLiteral("en"), true, reply);
}

void tst_controller_signin::pollCounters_data()
{
    // The reply: total members, men online, women online, online now, unread count.
    QTest::addColumn<QJsonValue>("answer");
    QTest::addColumn<QList<quint32>>("counters"); // total, men, women, online
    QTest::addColumn<QString>("suffix");          // of the messages caption; "(3)" before
    // Four different numbers, so that two swapped counters cannot go unnoticed.
    const QList<quint32> distinct{1000, 301, 402, 777};
    // Builds a reply with an optional fifth item: an undefined count is left out altogether and
    // not sent as null.
    const auto poll = [](const QJsonValue &unread) {
        QJsonArray a{1000, 301, 402, 777};
        if (!unread.isUndefined())
            a.append(unread);
        return QJsonValue(a);
    };
    QTest::newRow("each item its own") << poll(5) << distinct << "(5)";
    QTest::newRow("count as text") << poll("8") << distinct << "(8)";
    QTest::newRow("count 0") << poll(0) << distinct << "";
    QTest::newRow("no count: kept") << poll(QJsonValue::Undefined) << distinct << "(3)";
    // A blank must not be read as 0, because that would clear the caption instead of keeping
    // "(3)".
    QTest::newRow("blank count: kept") << poll(" ") << distinct << "(3)";
    QTest::newRow("absurd count: kept") << poll(1e300) << distinct << "(3)";
    QTest::newRow("negative count: kept") << poll(-4) << distinct << "(3)";
    QTest::newRow("fraction: kept") << poll(1.5) << distinct << "(3)";
    QTest::newRow("text count: kept") << poll("many") << distinct << "(3)";
    // Counters missing from the reply read 0 here, and without a fifth item the caption stays as
    // it was.
    QTest::newRow("short reply") << QJsonValue(QJsonArray{1000, 301}) << QList<quint32>{1000, 301, 0, 0} << "(3)";
    // A reply that is no list changes neither the counters nor the caption.
    QTest::newRow("not a list: nothing") << QJsonValue("busy") << QList<quint32>{0, 0, 0, 0} << "(3)";
}

void tst_controller_signin::pollCounters()
{
    QFETCH(QJsonValue, answer);
    QFETCH(QList<quint32>, counters);
    QFETCH(QString, suffix);
    testsupport::GatewayScript script(m_scripted.baseUrl());
    QVERIFY(script.answer(QStringLiteral("morvessa.imCheck"), answer));
    testsupport::ControllerFixture f(m_scripted.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    MenuScreen menu;
    signInForPoll(f, &menu);
    QCOMPARE(menu.messagesBtn->text(), c->Texts()->messages_header() + QStringLiteral("(3)"));
    // Moves the fake clock to the first poll. The call itself is real, so its answer has to be
    // waited for below.
    f.timers->advance(25000);
    QCOMPARE(c->imAMF->pendingCalls(), 1);
    // The pending count falls back to 0 once the answer is delivered, and only then may the
    // counters be read.
    QTRY_COMPARE(c->imAMF->pendingCalls(), 0);
    QCOMPARE(script.lastCall(QStringLiteral("morvessa.imCheck")), QJsonValue(QJsonArray{"5501", -1}));
    QCOMPARE(c->usersVipTotal(), counters.at(0));
    QCOMPARE(c->usersOnlineMale(), counters.at(1));
    QCOMPARE(c->usersOnlineFemale(), counters.at(2));
    QCOMPARE(c->usersOnlineNow(), counters.at(3));
    QCOMPARE(menu.messagesBtn->text(), c->Texts()->messages_header() + suffix);
}

void tst_controller_signin::pollReArms_data()
{
    QTest::addColumn<QString>("answer"); // result, fault, status
    QTest::newRow("after a result") << "result";
    QTest::newRow("after a fault") << "fault";
    QTest::newRow("after a status text") << "status";
}

void tst_controller_signin::pollReArms()
{
    // Whatever the poll gets back, the next one goes 90000 ms later.
    QFETCH(QString, answer);
    testsupport::GatewayScript script(m_scripted.baseUrl());
    const QString method = QStringLiteral("morvessa.imCheck");
    if (answer == QLatin1String("fault"))
        QVERIFY(script.fault(method, QStringLiteral("BUSY")));
    else
        QVERIFY(script.answer(method, QJsonArray{10, 4, 5, 9, 1}));
    testsupport::ControllerFixture f(m_scripted.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    // The address has to change before signInForPoll(), because that is where the poll's client is
    // created.
    if (answer == QLatin1String("status"))
        c->conn_url = script.rawGateway() + QStringLiteral("/status?code=500");
    MenuScreen menu;
    signInForPoll(f, &menu);
    QList<AMFEvent> events;
    // Results and faults come through different signals. Both go into one list, so its size counts
    // the finished polls whatever their kind.
    connect(c->imAMF, &AMFCall::callEvent, this, [&](const AMFEvent &e) { events << e; });
    connect(c->imAMF, &AMFCall::errorEvent, this, [&](const AMFEvent &e) { events << e; });
    const int before = script.counted(QStringLiteral("call%20") + method);

    for (int round = 1; round <= 2; ++round) {
        // The first round waits the initial 25000 ms. Each round ends 89999 ms after its answer,
        // so the single millisecond of the second round completes the 90000.
        f.timers->advance(round == 1 ? 25000 : 1);
        QCOMPARE(c->imAMF->pendingCalls(), 1);
        QTRY_COMPARE(events.size(), round);
        QCOMPARE(c->imAMF->pendingCalls(), 0);
        // A fault from the service arrives as ERROR, but a failed transport arrives as CALL
        // carrying a status text.
        QCOMPARE(events.last().type, answer == QLatin1String("fault") ? AMFEvent::ERROR : AMFEvent::CALL);
        if (answer == QLatin1String("status"))
            QCOMPARE(events.last().data.toText(), QStringLiteral("NetConnection.Call.Failed"));
        // One pending timer means that the next poll is armed, and armed just once.
        QCOMPARE(f.timers->pendingCount(), 1);
        f.timers->advance(89999);
        QCOMPARE(c->imAMF->pendingCalls(), 0); // not yet
    }
    // The status row talks to a raw address and not to the gateway, so the gateway's log of method
    // calls is not consulted for it.
    if (answer != QLatin1String("status")) {
        QCOMPARE(script.counted(QStringLiteral("call%20") + method), before + 2);
        QCOMPARE(script.lastCall(method), QJsonValue(QJsonArray{"5501", -1}));
    }
    // Only a real result updates the counters: its fourth item is 9. After a fault or a status
    // text they keep their initial 0.
    QCOMPARE(c->usersOnlineNow(), answer == QLatin1String("result") ? 9u : 0u);
}

void tst_controller_signin::expiredMemberDoesNotPoll()
{
    const Value reply = loginReplyOf(102);
    testsupport::ControllerFixture f(m_real.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    // A bare widget without the named children, which shows that init_sexView() copes with a
    // missing caption, list and editor slot.
    QWidget menu;
    c->init_sexView(&menu, nullptr, {}, QStringLiteral("en"), true, reply);
    QVERIFY(c->vipDetail());
    QCOMPARE(c->vipDetail()->expired, 1.0);
    QVERIFY(c->expired_popup());
    QCOMPARE(c->vipchat, QStringLiteral("102"));
    // No timer means that no poll was started, although the record and the member id were taken
    // over as usual.
    QCOMPARE(f.timers->pendingCount(), 0);
    // This account's reply names 22 as the language id, so the default 38 is not used.
    QCOMPARE(c->myLanguageId(), 22);
}

void tst_controller_signin::banAtSignIn()
{
    const Value reply = loginReplyOf(103);
    // Item 0 decides the path: "banned" leads to the ban screen instead of the member record.
    QCOMPARE(reply.at(0).toText(), QStringLiteral("banned"));
    testsupport::ControllerFixture f(m_real.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    // The service computed the end of the ban from the real time, so the fixture's clock has to
    // agree with it for the remaining time to come out right.
    f.timers->setWallClock(QDateTime::currentDateTime());
    platform::ui::ViewNavigator nav;
    nav.push(platform::ui::ViewSpec::of<MenuScreen>(QStringLiteral("chooseSexView")));
    nav.processPending();
    c->init_sexView(nav.top(), nullptr, platform::ui::ViewSpec::of<BanScreen>(QStringLiteral("banView")),
                    QStringLiteral("en"), true, reply);
    nav.processPending();
    // The ban screen takes the place of the menu instead of covering it, so there is no way back
    // to the menu.
    QCOMPARE(nav.depth(), 1);
    auto *ban = qobject_cast<BanScreen *>(nav.top());
    QVERIFY(ban);
    QCOMPARE(ban->data.banText, c->Texts()->adv_ban_text()); // kind 3
    // 24 hours ahead: 0 days 23 hours 59 minutes, or 1 day 0 hours 0 minutes at a second's edge.
    QVERIFY2(ban->data.ban_time_left.startsWith(c->Texts()->ban_time_left() + QStringLiteral(": 0 days 23 hours 59 minutes"))
                 || ban->data.ban_time_left.startsWith(c->Texts()->ban_time_left() + QStringLiteral(": 1 days 0 hours 0")),
             qPrintable(ban->data.ban_time_left));
    // A banned account is left as a guest without a member record, so the actions that require
    // rights stay closed.
    QCOMPARE(c->vipchat, QStringLiteral("0"));
    QVERIFY(!c->vipDetail());
    QCOMPARE(c->typePassTxt(), QStringLiteral("banned"));
    QVERIFY(c->stopChat);
    QCOMPARE(c->getstop, 1);
}

void tst_controller_signin::banTimeLeft_data()
{
    // The clock is pinned; the end is given in seconds from now (undefined: no item 3).
    QTest::addColumn<Value>("kind");
    QTest::addColumn<Value>("endFromNow");
    QTest::addColumn<int>("textOfKind"); // 0: none
    QTest::addColumn<QString>("timeLeft"); // a pattern
    // Units in seconds, so the rows can spell out their offsets.
    const double day = 86400, hour = 3600, minute = 60;
    // The extra 30 seconds are dropped: 191250 seconds give 2 days, 5 hours and 7 whole minutes.
    QTest::newRow("kind 3: days, hours, minutes") << Value(3) << Value(2 * day + 5 * hour + 7 * minute + 30) << 3
                                                   << "2 days 5 hours 7 minutes";
    QTest::newRow("kind 4 as text: under a minute") << Value("4") << Value(59.0) << 4 << "0 days 0 hours 0 minutes";
    QTest::newRow("kind 5: one hour ahead") << Value(5) << Value(hour) << 5 << "0 days 1 hours 0 minutes";
    QTest::newRow("kind 6: a second short of a day") << Value(6) << Value(day - 1) << 6 << "0 days 23 hours 59 minutes";
    QTest::newRow("kind 3: 400 days") << Value(3) << Value(400 * day) << 3 << "400 days 0 hours 0 minutes";
    // An end that has already passed counts as no time left, not as a negative number.
    QTest::newRow("past end") << Value(4) << Value(-2 * hour) << 4 << "0 days 0 hours 0 minutes";
    // Only kinds 3 to 6 have an explanation. Other kinds leave the text empty, but the time left
    // is still shown.
    QTest::newRow("kind 7: no text") << Value(7) << Value(hour) << 0 << "0 days 1 hours 0 minutes";
    QTest::newRow("kind 2: no text") << Value(2) << Value(minute) << 0 << "0 days 0 hours 1 minutes";
    QTest::newRow("no item 3") << Value(3) << Value() << 3 << "0 days 0 hours 0 minutes";
    // An end that cannot be read as a number is treated like a missing one and gives zero time
    // left.
    QTest::newRow("item 3 no number") << Value(3) << Value("soon") << 3 << "0 days 0 hours 0 minutes";
    // Clamped, not undefined: a long ban, whatever the number.
    QTest::newRow("item 3 huge") << Value(3) << Value(1e300) << 3 << "\\d{9} days \\d+ hours \\d+ minutes";
}

void tst_controller_signin::banTimeLeft()
{
    QFETCH(Value, kind);
    QFETCH(Value, endFromNow);
    QFETCH(int, textOfKind);
    QFETCH(QString, timeLeft);
    testsupport::ControllerFixture f;
    mClass *c = f.controller();
    // A fixed time makes the result independent of the moment the test runs.
    const QDateTime now(QDate(2027, 3, 1), QTime(8, 30, 15), Qt::UTC);
    f.timers->setWallClock(now);
    Value reply = Value::array({Value("banned"), kind, Value("")});
    // A numeric row is an offset and becomes an absolute time in seconds. Other values are passed
    // on as they are, and an undefined one leaves item 3 unset.
    if (endFromNow.isNumber())
        reply.setAt(3, Value(double(now.toSecsSinceEpoch()) + endFromNow.toNumber()));
    else if (!endFromNow.isUndefined())
        reply.setAt(3, endFromNow);
    reply.setAt(4, Value("https://m.test"));
    platform::ui::ViewNavigator nav;
    nav.push(platform::ui::ViewSpec::of<MenuScreen>(QStringLiteral("chooseSexView")));
    // A second screen on top shows that a ban clears the whole stack and not just the topmost
    // screen.
    nav.push(platform::ui::ViewSpec::of<MenuScreen>(QStringLiteral("covering")));
    nav.processPending();
    c->init_sexView(nav.top(), nullptr, platform::ui::ViewSpec::of<BanScreen>(QStringLiteral("banView")),
                    QStringLiteral("en"), true, reply);
    nav.processPending();
    QCOMPARE(nav.names(), QStringList{QStringLiteral("banView")});
    auto *ban = qobject_cast<BanScreen *>(nav.top());
    QVERIFY(ban);
    const textClass *t = c->Texts();
    // The index is the kind of ban. Kinds without a text point at the empty entry 0.
    const QString texts[] = {QString(), QString(), QString(), t->adv_ban_text(), t->adult_ban_text(),
                             t->too_young_text(), t->inappropriate_text()};
    QCOMPARE(ban->data.banText, texts[textOfKind]);
    // The heading is escaped and taken literally, while the row's part is used as a pattern.
    // Anchoring makes it cover the whole text.
    const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(t->ban_time_left() + QStringLiteral(": ")) + timeLeft));
    QVERIFY2(pattern.match(ban->data.ban_time_left).hasMatch(), qPrintable(ban->data.ban_time_left));
    QVERIFY(!c->vipDetail());
    QCOMPARE(c->typePassTxt(), QStringLiteral("banned"));
}

void tst_controller_signin::refusedSignIn()
{
    testsupport::ControllerFixture f(m_real.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    QWidget menu;
    // A refusal may consist of item 0 alone, so the later positions must not be needed on this
    // path.
    Value reply = Value::array({Value("wrong password")});
    c->init_sexView(&menu, nullptr, {}, QStringLiteral("en"), true, reply);
    // The result text is kept for display, while the id stays at the guest's "0".
    QCOMPARE(c->typePassTxt(), QStringLiteral("wrong password"));
    QVERIFY(!c->vipDetail());
    QCOMPARE(c->vipchat, QStringLiteral("0"));
    // Without a reply nothing more happens.
    c->init_sexView(&menu, nullptr, {}, QStringLiteral("en"), true, Value());
    QCOMPARE(c->typePassTxt(), QStringLiteral("wrong password"));
}

void tst_controller_signin::boughtResources_data()
{
    QTest::addColumn<Value>("bought");
    QTest::addColumn<bool>("has17");
    QTest::newRow("text 17") << Value::array({Value("4"), Value("17")}) << true;
    QTest::newRow("number 17") << Value::array({Value(17)}) << true;
    // The same loose comparison as in list lookups elsewhere: a number equals a text only when the
    // text is that whole number.
    QTest::newRow("17x") << Value::array({Value("17x")}) << false;
    QTest::newRow("empty") << Value::array() << false;
    // An undefined list means that nothing was bought and must not be treated as an error.
    QTest::newRow("absent") << Value() << false;
}

void tst_controller_signin::boughtResources()
{
    QFETCH(Value, bought);
    QFETCH(bool, has17);
    testsupport::ControllerFixture f;
    mClass *c = f.controller();
    // Asked before any sign-in, the answer is false, so callers need not test for a record first.
    QVERIFY(!c->checkBoughtResource(17)); // no member record
    auto d = vipDetailPtr::create();
    d->bought_resources = bought;
    c->vipDetail = d;
    QCOMPARE(c->checkBoughtResource(17), has17);
}

int main(int argc, char **argv)
{
    // Widgets, timers and network replies all need the application object, so it has to exist
    // before the tests run.
    QApplication app(argc, argv);
    tst_controller_signin t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_controller_signin.moc"
