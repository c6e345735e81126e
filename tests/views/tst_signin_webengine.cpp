// Sign-in end to end on the real embedded web view: the stand-in's provider pages in an
// off-the-record WebEngine profile, the code from the result page's title, one token
// exchange, the user information and the sign-in check, to the main menu.
#include "GatewayScript.h"
#include "ScreensFixture.h"
#include "StandIn.h"

#include "platform/ui/ActionBar.h"
#include "platform/ui/BusyIndicator.h"
#include "views/chooseSexView.h"
#include "views/loginView.h"

#include <QApplication>
#include <QPointer>
#ifdef WITH_WEBENGINE
#include "platform/ui/WebEngineView.h"
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>
#endif

using namespace components;

class tst_signin_webengine : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void signInToTheMenu();

private:
    testsupport::StandIn m_standIn;
};

void tst_signin_webengine::initTestCase()
{
    QString error;
    QVERIFY2(m_standIn.start(&error), qPrintable(error));
}

void tst_signin_webengine::signInToTheMenu()
{
#ifndef WITH_WEBENGINE
    QSKIP("built without the web engine (WITH_WEBENGINE off)");
#else
    using namespace platform::ui;
    testsupport::ScreensFixture f(m_standIn.baseUrl());
    platform::Services::provide<WebViewFactory>(new WebEngineViewFactory(true));
    mClass *c = f.controller();
    QWidget lang;
    c->get_lang_list(&lang);
    QTRY_VERIFY(!c->GOOGLE_APP_ID.isEmpty());
    testsupport::GatewayScript script(m_standIn.baseUrl());
    const int tokensBefore = script.counted(QStringLiteral("oauth token"));
    const int checksBefore = script.counted(QStringLiteral("checkUser"));

    f.nav->push(loginView::spec());
    f.settle();
    auto *s = qobject_cast<loginView *>(f.nav->top());
    QVERIFY(s);
    QTRY_VERIFY(s->webview());
    auto *engine = qobject_cast<WebEngineView *>(s->webview());
    QVERIFY(engine);
    auto *view = qobject_cast<QWebEngineView *>(engine->engine());
    QVERIFY(view);
    QVERIFY(view->page()->profile()->isOffTheRecord());
    QPointer<QWidget> page(engine);
    // The busy indicator stays in front until the page has loaded; the page loads meanwhile.
    QVERIFY(!engine->isVisibleTo(s));
    QVERIFY(s->busyIndicator->isVisibleTo(s));
    QTRY_COMPARE_WITH_TIMEOUT(engine->title(), QStringLiteral("Sign in"), 30000);
    QTRY_VERIFY(engine->isVisibleTo(s));
    QVERIFY(!s->busyIndicator->isVisibleTo(s));

    // The user picks the first sample account on the provider's page.
    view->page()->runJavaScript(QStringLiteral("document.getElementById('account-101').click();"));
    QTRY_COMPARE_WITH_TIMEOUT(f.nav->names(), QStringList{QStringLiteral("chooseSexView")}, 30000);
    QCOMPARE(script.counted(QStringLiteral("oauth token")), tokensBefore + 1);
    QCOMPARE(script.counted(QStringLiteral("checkUser")), checksBefore + 1);
    QCOMPARE(c->vipchat, QStringLiteral("101"));
    auto *menu = qobject_cast<chooseSexView *>(f.nav->top());
    QVERIFY(menu);
    QCOMPARE(menu->actionBar->title(), QStringLiteral("Anna"));
    QVERIFY(!f.storedTokens().value(QStringLiteral("access_token")).toString().isEmpty());
    // The page is gone with its events: none of them started a second exchange.
    QTRY_VERIFY(!page);
    QCOMPARE(script.counted(QStringLiteral("oauth token")), tokensBefore + 1);
#endif
}

int main(int argc, char **argv)
{
#ifdef WITH_WEBENGINE
    platform::ui::prepareWebEngine();
#endif
    QApplication app(argc, argv);
    tst_signin_webengine t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_signin_webengine.moc"
