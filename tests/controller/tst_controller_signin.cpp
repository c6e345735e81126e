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
#include <QJsonArray>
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
        busy = new QWidget(this);
        busy->setObjectName(QStringLiteral("busyIndicator"));
    }
    bool groupVisible = false;
    bool listVisible = false;
    QWidget *busy;
};

class SignInScreen : public QWidget
{
    Q_OBJECT
public:
    int deleted = 0;
    QList<Value> shown;
public slots:
    void deletedUser() { ++deleted; }
    void showFirstView(const QVariant &reply) { shown << reply.value<Value>(); }
};

class MenuScreen : public QWidget
{
    Q_OBJECT
public:
    MenuScreen(platform::ui::ViewNavigator &, const platform::ui::Record &)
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
    BanScreen(platform::ui::ViewNavigator &, const banViewData &d) : data(d) {}
    banViewData data;
};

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
    void signInCheck_data();
    void signInCheck();
    void memberRecordAndPoll();
    void expiredMemberDoesNotPoll();
    void banAtSignIn();
    void refusedSignIn();
    void boughtResources_data();
    void boughtResources();

private:
    QString accessToken(int account);
    Value loginReplyOf(int account);
    testsupport::StandIn m_real;     // answers as the service does
    testsupport::StandIn m_scripted; // answers what a test dictates
};

void tst_controller_signin::initTestCase()
{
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
    QTRY_VERIFY(screen.listVisible);
    QVERIFY(!screen.groupVisible);

    testsupport::GatewayScript script(m_real.baseUrl());
    QCOMPARE(script.lastCall(QStringLiteral("pellaro.getStartInfo")), QJsonValue(QJsonArray{1, 12, "en"}));
    const QList<listOption> countries = c->countriesList();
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
    QTest::newRow("offered, same version") << QJsonValue("0") << QJsonValue("1.0.3") << false << true << false;
    QTest::newRow("offered, no latest") << QJsonValue("0") << QJsonValue(QJsonValue::Undefined) << true << true << false;
    QTest::newRow("offered as number 0") << QJsonValue(0) << QJsonValue("1.0.4") << true << true << false;
    QTest::newRow("required, no latest") << QJsonValue("1") << QJsonValue(QJsonValue::Undefined) << false << true << false;
    QTest::newRow("required, newer") << QJsonValue("1") << QJsonValue("1.0.4") << true << false << true;
    QTest::newRow("required as number 1") << QJsonValue(1) << QJsonValue("2.0") << true << false << true;
    QTest::newRow("required, same") << QJsonValue("1") << QJsonValue("1.0.3") << false << true << false;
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
    QTRY_VERIFY(screen.listVisible || screen.groupVisible);
    QCOMPARE(screen.groupVisible, group);
    QCOMPARE(screen.listVisible, list);
    QCOMPARE(screen.busy->isHidden(), busyHidden);
    QCOMPARE(c->LanguagesList().first().data, QStringLiteral("en"));
    QCOMPARE(c->LanguagesList().at(1).data, QStringLiteral("de"));
    QCOMPARE(c->countriesList().size(), 1); // no item 1: "---" alone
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
    QTRY_COMPARE(script.counted(QStringLiteral("call%20pellaro.getStartInfo")), before + 1);
    QTest::qWait(300); // the reply has arrived and been handled
    QVERIFY(!screen.listVisible);
    QVERIFY(!screen.groupVisible);
    QCOMPARE(c->countriesLoaded, 1);
    QCOMPARE(c->LanguagesList().size(), 58); // the built-in list stays
}

QString tst_controller_signin::accessToken(int account)
{
    // Through the stand-in provider, as the sign-in screen does.
    QNetworkAccessManager nam;
    auto post = [&](const QString &path, const QByteArray &body) {
        QNetworkRequest req(QUrl(m_real.url(path)));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *r = nam.post(req, body);
        QSignalSpy done(r, &QNetworkReply::finished);
        done.wait(10000);
        const QByteArray out = r->readAll();
        r->deleteLater();
        return out;
    };
    const QByteArray page = post(QStringLiteral("/o/oauth2/approve"),
                                 "account=" + QByteArray::number(account)
                                     + "&client_id=standin-client.apps.example.test&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob&state=1");
    const QString code = QRegularExpression(QStringLiteral("code=([-_A-Za-z0-9/.]+)")).match(QString::fromUtf8(page)).captured(1);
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
    QTest::newRow("expired member") << 102 << "g-102" << false << "menu";
    QTest::newRow("deleted account") << 104 << "g-104" << false << "deleted";
    QTest::newRow("forged token: a fault, nothing") << 101 << "g-101" << true << "nothing";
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
    Value user = Value::record({{"id", Value(googleId)}, {"email", Value("x@example.test")},
                                {"birthday", Value("12/04/1994")}, {"access_token", Value(forged ? QStringLiteral("at-forged") : accessToken(account))}});
    testsupport::GatewayScript script(m_real.baseUrl());
    const int before = script.counted(QStringLiteral("checkUser"));
    c->checkUser(user, &screen);
    QVERIFY(c->AMF);
    QTRY_COMPARE(script.counted(QStringLiteral("checkUser")), before + 1);
    if (outcome == QLatin1String("menu")) {
        QTRY_COMPARE(screen.shown.size(), 1);
        QVERIFY(screen.shown.first().isArray());
        QCOMPARE(screen.shown.first().length(), 45);
    } else if (outcome == QLatin1String("deleted")) {
        QTRY_COMPARE(screen.deleted, 1);
    }
    QTest::qWait(200);
    QCOMPARE(screen.shown.size(), outcome == QLatin1String("menu") ? 1 : 0);
    QCOMPARE(screen.deleted, outcome == QLatin1String("deleted") ? 1 : 0);
    QCOMPARE(script.lastCall(QStringLiteral("pellaro.checkUser")).toArray().at(1).toInt(), 12);
}

Value tst_controller_signin::loginReplyOf(int account)
{
    testsupport::ControllerFixture f(m_real.baseUrl() + QStringLiteral("/"));
    SignInScreen screen;
    const QString google = QStringLiteral("g-%1").arg(account);
    f.controller()->checkUser(Value::record({{"id", Value(google)}, {"access_token", Value(accessToken(account))}}), &screen);
    for (int i = 0; i < 100 && screen.shown.isEmpty(); ++i)
        QTest::qWait(50);
    return screen.shown.value(0);
}

void tst_controller_signin::memberRecordAndPoll()
{
    const Value reply = loginReplyOf(101);
    QVERIFY(reply.isArray());
    testsupport::ControllerFixture f(m_real.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    c->LanguagesList = {listOption{"Deutsch", "de"}, listOption{"English", "en"}};
    platform::ui::ViewNavigator nav;
    nav.push(platform::ui::ViewSpec::of<MenuScreen>(QStringLiteral("chooseSexView")));
    nav.processPending();
    auto *menu = qobject_cast<MenuScreen *>(nav.top());
    QVERIFY(menu);
    menu->languageList->addItems({"Deutsch", "English"});
    menu->languageList->setCurrentIndex(0);
    QObject app;
    c->init_sexView(menu, &app, platform::ui::ViewSpec::of<BanScreen>(QStringLiteral("banView")), QStringLiteral("en"),
                    true, reply);

    const vipDetailPtr d = c->vipDetail();
    QVERIFY(d);
    QCOMPARE(d->vip, QStringLiteral("101"));
    QCOMPARE(d->vip_nick, QStringLiteral("Anna"));
    QCOMPARE(d->usex, 1.0);
    QCOMPARE(d->expired, 0.0);
    QCOMPARE(d->val, 1.0);
    QCOMPARE(d->ava, QStringLiteral("null"));
    QCOMPARE(d->mobLoginURL, m_real.url(QStringLiteral("/members/mobilelogin")));
    QCOMPARE(c->vipchat, QStringLiteral("101"));
    QCOMPARE(c->vipPaymentsNum, 2);
    QCOMPARE(c->vipDomen, m_real.url(QStringLiteral("/members")));
    QCOMPARE(c->mobLoginURL(), m_real.url(QStringLiteral("/members/mobilelogin")));
    QCOMPARE(c->myLanguage, QStringLiteral("en"));
    QCOMPARE(c->myLangStr(), QStringLiteral("English"));
    QCOMPARE(menu->languageList->currentIndex(), 1);
    QCOMPARE(menu->messagesBtn->text(), c->Texts()->messages_header() + QStringLiteral("(3)"));
    QVERIFY(!c->expired_popup());
    QCOMPARE(menu->profileEdits, 0);

    // The instant-message poll: first after 25 s, then every 90 s.
    testsupport::GatewayScript script(m_real.baseUrl());
    const int before = script.counted(QStringLiteral("imCheck"));
    f.timers->advance(24999);
    QTest::qWait(100);
    QCOMPARE(script.counted(QStringLiteral("imCheck")), before);
    f.timers->advance(1);
    QTRY_COMPARE(script.counted(QStringLiteral("imCheck")), before + 1);
    QCOMPARE(script.lastCall(QStringLiteral("morvessa.imCheck")), QJsonValue(QJsonArray{"101", -1}));
    QTRY_VERIFY(c->usersVipTotal() > 0);
    QCOMPARE(c->usersOnlineNow(), c->usersOnlineMale() + c->usersOnlineFemale());
    QCOMPARE(f.timers->pendingCount(), 1);
    f.timers->advance(90000);
    QTRY_COMPARE(script.counted(QStringLiteral("imCheck")), before + 2);
}

void tst_controller_signin::expiredMemberDoesNotPoll()
{
    const Value reply = loginReplyOf(102);
    testsupport::ControllerFixture f(m_real.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    QWidget menu;
    c->init_sexView(&menu, nullptr, {}, QStringLiteral("en"), true, reply);
    QVERIFY(c->vipDetail());
    QCOMPARE(c->vipDetail()->expired, 1.0);
    QVERIFY(c->expired_popup());
    QCOMPARE(c->vipchat, QStringLiteral("102"));
    QCOMPARE(f.timers->pendingCount(), 0);
    QCOMPARE(c->myLanguageId(), 22);
}

void tst_controller_signin::banAtSignIn()
{
    const Value reply = loginReplyOf(103);
    QCOMPARE(reply.at(0).toText(), QStringLiteral("banned"));
    testsupport::ControllerFixture f(m_real.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    f.timers->setWallClock(QDateTime::currentDateTime());
    platform::ui::ViewNavigator nav;
    nav.push(platform::ui::ViewSpec::of<MenuScreen>(QStringLiteral("chooseSexView")));
    nav.processPending();
    c->init_sexView(nav.top(), nullptr, platform::ui::ViewSpec::of<BanScreen>(QStringLiteral("banView")),
                    QStringLiteral("en"), true, reply);
    nav.processPending();
    QCOMPARE(nav.depth(), 1);
    auto *ban = qobject_cast<BanScreen *>(nav.top());
    QVERIFY(ban);
    QCOMPARE(ban->data.banText, c->Texts()->adv_ban_text()); // kind 3
    // 24 hours ahead: 0 days 23 hours 59 minutes, or 1 day 0 hours 0 minutes at a second's edge.
    QVERIFY2(ban->data.ban_time_left.startsWith(c->Texts()->ban_time_left() + QStringLiteral(": 0 days 23 hours 59 minutes"))
                 || ban->data.ban_time_left.startsWith(c->Texts()->ban_time_left() + QStringLiteral(": 1 days 0 hours 0")),
             qPrintable(ban->data.ban_time_left));
    QCOMPARE(c->vipchat, QStringLiteral("0"));
    QVERIFY(!c->vipDetail());
    QCOMPARE(c->typePassTxt(), QStringLiteral("banned"));
    QVERIFY(c->stopChat);
    QCOMPARE(c->getstop, 1);

    // A kind outside 3 to 6 and an end in the past: no text, no time left.
    QCOMPARE(c->TimeSpan(1000, 5000), QStringLiteral("0 days 0 hours 0 minutes"));
    QCOMPARE(c->banTextOfKind(7), QString());
    QCOMPARE(c->banTextOfKind(5), c->Texts()->too_young_text());
}

void tst_controller_signin::refusedSignIn()
{
    testsupport::ControllerFixture f(m_real.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    QWidget menu;
    Value reply = Value::array({Value("wrong password")});
    c->init_sexView(&menu, nullptr, {}, QStringLiteral("en"), true, reply);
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
    QTest::newRow("17x") << Value::array({Value("17x")}) << false;
    QTest::newRow("empty") << Value::array() << false;
    QTest::newRow("absent") << Value() << false;
}

void tst_controller_signin::boughtResources()
{
    QFETCH(Value, bought);
    QFETCH(bool, has17);
    testsupport::ControllerFixture f;
    mClass *c = f.controller();
    QVERIFY(!c->checkBoughtResource(17)); // no member record
    auto d = vipDetailPtr::create();
    d->bought_resources = bought;
    c->vipDetail = d;
    QCOMPARE(c->checkBoughtResource(17), has17);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tst_controller_signin t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_controller_signin.moc"
