/*
 * Exercises the shared widgets through real or hand-built mouse events, signal spies and a virtual
 * clock, and the web views through a scripted fake and, where built in, the real engine. Outside
 * effects are kept local: opened addresses go to a catcher object and pages come from a loopback
 * server. Each test builds its own widgets, but URL handlers and the service registry belong to
 * the whole process, so a test that sets them takes them back at its end. The web engine has to be
 * prepared before the application object exists, which is why this program has its own main().
 */
#include "platform/core/Services.h"
#include "platform/core/Timers.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/DesktopBrowser.h"
#include "platform/ui/DraggablePanel.h"
#include "platform/ui/FakeWebView.h"
#ifdef WITH_WEBENGINE
#include "platform/ui/WebEngineView.h"
#include <QWebEngineProfile>
#include <QWebEngineView>
#endif

#include <QApplication>
#include <QDesktopServices>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <unistd.h>

using namespace platform;
using namespace platform::ui;

namespace {

// Takes the addresses that QDesktopServices hands to a browser.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Has to be a slot, because QDesktopServices calls the handler by its name, given as "open"
    // when it is registered.
    void open(const QUrl &url) { urls << url; }
};

// A loopback HTTP server with one page per path.
class PageServer : public QTcpServer
{
public:
    // The key is the request target as sent, query included, so "/second" and "/second?code=7" are
    // different pages.
    QMap<QByteArray, QByteArray> pages;
    PageServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *s = nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray req = s->readAll();
                    // The request line "GET /first HTTP/1.1" split at spaces has "/first" at index
                    // 1. value() gives an empty path when there is no such part, and that ends as
                    // a 404.
                    const QByteArray path = req.split(' ').value(1);
                    const bool found = pages.contains(path);
                    const QByteArray body = found ? pages.value(path) : QByteArray("<title>missing</title>");
                    s->write((found ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 404 Not Found\r\n")
                             + QByteArray("Content-Type: text/html; charset=utf-8\r\nConnection: close\r\nContent-Length: ")
                             + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    // Sends what is still queued before closing, which matches the Connection:
                    // close header.
                    s->disconnectFromHost();
                });
                // Deleted later rather than at once, because the socket is still emitting its own
                // signal.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
        // Port 0 takes any free port, so parallel runs do not collide. url() reads the port that
        // was really assigned.
        listen(QHostAddress::LocalHost, 0);
    }
    QUrl url(const char *path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(QLatin1String(path))); }
};

} // namespace

class tst_widgets : public QObject
{
    Q_OBJECT
private slots:
    void browserOpensWebAddressesOnly_data();
    void browserOpensWebAddressesOnly();
    void draggablePanel_data();
    void draggablePanel();
    void draggablePanelControlsDoNotDrag();
    void busyIndicatorTurnsOnVirtualTime();
    void actionBarAreas();
    void webViewRefusesOtherSchemes_data();
    void webViewRefusesOtherSchemes();
    void scriptedWebView();
    void webEngineViewReportsLoadsAddressAndTitle();
    void webEngineSandboxOffOnlyForRoot();
};

void tst_widgets::browserOpensWebAddressesOnly_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opened");
    QTest::newRow("http") << "http://site.test/mobileregister" << true;
    QTest::newRow("https") << "https://site.test/a?b=c" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://site.test/" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("mailto") << "mailto:a@b.test" << false;
    QTest::newRow("no scheme") << "site.test/page" << false;
    // Has an allowed scheme but an empty host, so the scheme alone does not decide.
    QTest::newRow("no host") << "http:///path" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_widgets::browserOpensWebAddressesOnly()
{
    QFETCH(QString, address);
    QFETCH(bool, opened);
    UrlCatcher catcher;
    // The schemes that must be refused get a handler too. If one slipped through, it would be
    // counted here and not start a program on the desktop.
    for (const char *scheme : {"http", "https", "file", "javascript", "mailto"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &catcher, "open");
    DesktopBrowser browser;
    // The return value and the catcher have to agree: true with one address handed on, false with
    // none.
    QCOMPARE(browser.open(address), opened);
    QCOMPARE(catcher.urls.size(), opened ? 1 : 0);
    if (opened)
        QCOMPARE(catcher.urls.first(), QUrl(address.trimmed()));
    // Handlers are registered for the whole process, while the catcher lives only as long as this
    // function.
    for (const char *scheme : {"http", "https", "file", "javascript", "mailto"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
}

void tst_widgets::draggablePanel_data()
{
    QTest::addColumn<QPoint>("by");
    QTest::addColumn<QPoint>("expected");
    // The parent is 400 x 600, the panel 100 x 80 at (50, 50).
    QTest::newRow("inside") << QPoint(30, 40) << QPoint(80, 90);
    QTest::newRow("past the left and top") << QPoint(-200, -300) << QPoint(0, 0);
    // The panel stops where its far edges meet the parent's: 400 - 100 = 300 across and 600 - 80 =
    // 520 down.
    QTest::newRow("past the right and bottom") << QPoint(1000, 1000) << QPoint(300, 520);
    QTest::newRow("no move") << QPoint(0, 0) << QPoint(50, 50);
}

void tst_widgets::draggablePanel()
{
    QFETCH(QPoint, by);
    QFETCH(QPoint, expected);
    QWidget parent;
    parent.resize(400, 600);
    DraggablePanel panel(&parent);
    panel.setGeometry(50, 50, 100, 80);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy moved(&panel, &DraggablePanel::moved);
    QSignalSpy finished(&panel, &DraggablePanel::dragFinished);

    const QPoint grab(20, 20);
    // The press fixes the grab point inside the panel. Each move then shifts the panel until that
    // point is under the pointer again.
    QTest::mousePress(&panel, Qt::LeftButton, {}, grab);
    // Two steps: the second move is relative to where the first one put the panel.
    const QPoint half(by.x() / 2, by.y() / 2);
    // Moves are built by hand so that the left button is reported as held, which is what makes
    // them part of a drag.
    QMouseEvent m1(QEvent::MouseMove, QPointF(grab + half), panel.mapToGlobal(QPointF(grab + half)), Qt::NoButton,
                   Qt::LeftButton, {});
    QApplication::sendEvent(&panel, &m1);
    // Event positions are relative to the panel, which has already moved, so the last term
    // corrects for where it really stands. For a move by (30, 40) the first step puts it at (65,
    // 70), rest is (35, 40), and 65 + 35 - 20 = 80 and 70 + 40 - 20 = 90 follow. For (-200, -300)
    // the panel has stopped at (0, 0) instead of (-50, -100), and the term makes up that
    // difference.
    const QPoint rest = grab + by - half + (QPoint(50, 50) + half - panel.pos());
    QMouseEvent m2(QEvent::MouseMove, QPointF(rest), panel.mapToGlobal(QPointF(rest)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&panel, &m2);
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, rest);
    QCOMPARE(panel.pos(), expected);
    // The end of the drag is reported once per press and release, also in the row that moves
    // nothing.
    QCOMPARE(finished.count(), 1);
    // moved must stay silent when the position does not change, and must come in the other rows.
    QCOMPARE(moved.isEmpty(), expected == QPoint(50, 50));

    // Once released, a move drags nothing.
    QMouseEvent m3(QEvent::MouseMove, QPointF(5, 5), panel.mapToGlobal(QPointF(5, 5)), Qt::NoButton, Qt::NoButton, {});
    QApplication::sendEvent(&panel, &m3);
    QCOMPARE(panel.pos(), expected);
}

void tst_widgets::draggablePanelControlsDoNotDrag()
{
    QWidget parent;
    parent.resize(400, 600);
    DraggablePanel panel(&parent);
    panel.setGeometry(50, 50, 200, 100);
    auto *close = new QPushButton(QStringLiteral("x"), &panel);
    close->setGeometry(150, 10, 40, 30);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    QSignalSpy clicked(close, &QPushButton::clicked);
    QSignalSpy started(&panel, &DraggablePanel::dragStarted);
    // The button takes the press itself, so it gets its click and the panel never starts a drag.
    QTest::mouseClick(close, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(started.count(), 0);

    // A disabled field passes its press on to the panel, which still does not drag.
    auto *field = new QLineEdit(&panel);
    field->setGeometry(10, 50, 120, 30);
    field->setEnabled(false);
    // A child added after its parent was shown stays hidden until it is shown itself.
    field->show();
    QTest::mousePress(field, Qt::LeftButton, {}, QPoint(10, 10));
    QMouseEvent onDisabled(QEvent::MouseMove, QPointF(60, 60), field->mapToGlobal(QPointF(60, 60)), Qt::NoButton,
                           Qt::LeftButton, {});
    QApplication::sendEvent(field, &onDisabled);
    QTest::mouseRelease(field, Qt::LeftButton, {}, QPoint(60, 60));
    QCOMPARE(panel.pos(), QPoint(50, 50));
    QCOMPARE(started.count(), 0);

    // The same kind of gesture on the bare panel, which would shift it by 50 each way if dragging
    // were on.
    panel.setDragEnabled(false);
    QTest::mousePress(&panel, Qt::LeftButton, {}, QPoint(10, 10));
    QMouseEvent m(QEvent::MouseMove, QPointF(60, 60), panel.mapToGlobal(QPointF(60, 60)), Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&panel, &m);
    QTest::mouseRelease(&panel, Qt::LeftButton, {}, QPoint(60, 60));
    QCOMPARE(panel.pos(), QPoint(50, 50));
    QCOMPARE(started.count(), 0);
}

void tst_widgets::busyIndicatorTurnsOnVirtualTime()
{
    VirtualTimers timers;
    QWidget window;
    // Declared after the timers and the window, so it is destroyed first: its timer goes while the
    // clock still exists, and the window does not delete it a second time.
    BusyIndicator busy(&window, &timers);
    QCOMPARE(timers.pendingCount(), 0); // not shown: not turning
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Showing the window shows the indicator too, and that starts its single timer.
    QCOMPARE(timers.pendingCount(), 1);
    timers.advance(BusyIndicator::stepMs * 3);
    QCOMPARE(busy.frame(), 3);
    // As many steps as there are spokes bring the frame back to where it was, so it wraps and does
    // not count on.
    timers.advance(BusyIndicator::stepMs * BusyIndicator::spokes);
    QCOMPARE(busy.frame(), 3); // a full turn

    busy.hide();
    QCOMPARE(timers.pendingCount(), 0);
    timers.advance(1000);
    // Hiding stops the timer but keeps the frame, so turning later goes on from 3.
    QCOMPARE(busy.frame(), 3);
    busy.show();
    // Visible but not running: a timer is pending only when both hold.
    busy.setRunning(false);
    QCOMPARE(timers.pendingCount(), 0);
    busy.setRunning(true);
    QCOMPARE(timers.pendingCount(), 1);
    timers.advance(BusyIndicator::stepMs);
    // A single step after the restart, so the pauses added no frames of their own.
    QCOMPARE(busy.frame(), 4);

    // From the registry when none is given.
    Services::provide<Timers>(&timers, false);
    {
        // The inner block ends this indicator's life before the count is checked again. The first
        // one is still turning, which makes two timers in the meantime.
        BusyIndicator fromRegistry(&window);
        fromRegistry.show();
        QCOMPARE(timers.pendingCount(), 2);
    }
    QCOMPARE(timers.pendingCount(), 1); // its timer went with it
    // The registry holds the address of a local object, so the entry has to go before this
    // function returns.
    Services::withdraw<Timers>();
}

void tst_widgets::actionBarAreas()
{
    ActionBar bar;
    auto *back = new QPushButton(QStringLiteral("back"));
    auto *next = new QPushButton(QStringLiteral("next"));
    auto *busy = new BusyIndicator(nullptr, nullptr);
    bar.addNavigation(back);
    // Added before next, and so expected to its left in the comparison below.
    bar.addAction(busy);
    bar.addAction(next);
    // The tags are there to show that the title appears literally: title() returns them and the
    // label is set to plain text.
    bar.setTitle(QStringLiteral("<b>Chat</b>"));
    bar.resize(480, bar.sizeHint().height());
    bar.show();
    // The geometries mean something only once the layout has run, so the bar has to be on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&bar));
    QCOMPARE(bar.title(), QStringLiteral("<b>Chat</b>"));
    QCOMPARE(bar.titleLabel()->textFormat(), Qt::PlainText);
    // Navigation on the left, the title in the middle, the actions on the right, in order.
    QVERIFY(back->geometry().right() < bar.titleLabel()->geometry().left());
    QVERIFY(bar.titleLabel()->geometry().right() < busy->geometry().left());
    QVERIFY(busy->geometry().right() < next->geometry().left());
    QSignalSpy clicked(next, &QPushButton::clicked);
    QTest::mouseClick(next, Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
}

void tst_widgets::webViewRefusesOtherSchemes_data()
{
    QTest::addColumn<QUrl>("url");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("https") << QUrl("https://accounts.test/o/oauth2/auth?client_id=1") << true;
    QTest::newRow("http") << QUrl("http://127.0.0.1:8080/") << true;
    QTest::newRow("file") << QUrl("file:///etc/passwd") << false;
    QTest::newRow("data") << QUrl("data:text/html,<b>x</b>") << false;
    QTest::newRow("javascript") << QUrl("javascript:alert(1)") << false;
    QTest::newRow("empty") << QUrl() << false;
}

void tst_widgets::webViewRefusesOtherSchemes()
{
    QFETCH(QUrl, url);
    QFETCH(bool, loaded);
    FakeWebView view;
    QSignalSpy started(&view, &WebView::loadStarted);
    // A refused address is turned down in the call itself: it returns false, records no request
    // and emits no loadStarted.
    QCOMPARE(view.load(url), loaded);
    QCOMPARE(view.requested().size(), loaded ? 1 : 0);
    QCOMPARE(started.count(), loaded ? 1 : 0);
}

void tst_widgets::scriptedWebView()
{
    FakeWebViewFactory factory;
    QWidget parent;
    // The factory returns the base type. The cast holds because this factory makes fake views, and
    // the test needs their scripting calls.
    auto *view = static_cast<FakeWebView *>(factory.create(&parent));
    QCOMPARE(factory.last(), view);
    QSignalSpy urls(view, &WebView::urlChanged);
    QSignalSpy titles(view, &WebView::titleChanged);
    QSignalSpy finished(view, &WebView::loadFinished);

    QVERIFY(view->load(QUrl("https://accounts.test/auth")));
    QVERIFY(view->isLoading());
    // The fake does nothing by itself: the redirect, the title and the end of the load each come
    // from a call here.
    view->redirect(QUrl("http://127.0.0.1:9/cb?code=4/abc"));
    view->setPageTitle(QStringLiteral("Success code=4/abc"));
    view->finishLoad(true);
    // One change for the address loaded and one for the redirect.
    QCOMPARE(urls.count(), 2);
    QCOMPARE(view->url(), QUrl("http://127.0.0.1:9/cb?code=4/abc"));
    QCOMPARE(titles.count(), 1);
    QCOMPARE(view->title(), QStringLiteral("Success code=4/abc"));
    QCOMPARE(finished.count(), 1);
    QVERIFY(finished.at(0).at(0).toBool());

    view->load(QUrl("https://accounts.test/other"));
    view->stop();
    QCOMPARE(finished.count(), 2);
    // Stopping a load also ends it with loadFinished, but with false, so a caller waiting for the
    // signal is not left hanging.
    QVERIFY(!finished.at(1).at(0).toBool());
    QCOMPARE(view->stops(), 1);

    delete view;
    // The factory must forget a view that has been deleted and not return a dangling pointer.
    QVERIFY(factory.last() == nullptr);
}

void tst_widgets::webEngineViewReportsLoadsAddressAndTitle()
{
#ifndef WITH_WEBENGINE
    QSKIP("built without the web engine (WITH_WEBENGINE off)");
#else
    PageServer server;
    QVERIFY(server.isListening());
    server.pages["/first"] = "<html><head><title>First page</title></head><body>one</body></html>";
    // This page replaces itself through a script, so the second address is one that no load() call
    // asked for.
    server.pages["/moved"] = "<html><head><title>Moving</title><script>location.href='/second?code=7'</script></head></html>";
    server.pages["/second?code=7"] = "<html><head><title>Second page</title></head><body>two</body></html>";

    WebEngineViewFactory factory(true);
    QWidget window;
    window.resize(480, 800);
    // The engine's module is loaded now, by the first view.
    std::unique_ptr<WebView> view(factory.create(&window));
    // The view is held by a pointer declared after the window, so it is destroyed first and drops
    // out of the window's children.
    QVERIFY(view);
    view->resize(480, 800);
    window.show();
    auto *engine = qobject_cast<QWebEngineView *>(static_cast<WebEngineView *>(view.get())->engine());
    QVERIFY(engine);
    // An off-the-record profile keeps cookies and cache in memory only, so nothing stays on disk
    // after the run.
    QVERIFY(engine->page()->profile()->isOffTheRecord());

    QSignalSpy started(view.get(), &WebView::loadStarted);
    QSignalSpy finished(view.get(), &WebView::loadFinished);
    QSignalSpy titles(view.get(), &WebView::titleChanged);
    QSignalSpy urls(view.get(), &WebView::urlChanged);

    QVERIFY(view->load(server.url("/first")));
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
    QVERIFY(finished.last().at(0).toBool());
    QVERIFY(started.count() >= 1);
    // The title may arrive after loadFinished, so it gets a wait of its own.
    QTRY_VERIFY_WITH_TIMEOUT(view->title() == QLatin1String("First page"), 10000);
    QVERIFY(!titles.isEmpty());
    QCOMPARE(view->url(), server.url("/first"));
    QVERIFY(!urls.isEmpty());

    // The page moves on by itself: the new address and title are reported.
    urls.clear();
    QVERIFY(view->load(server.url("/moved")));
    // Waits for the title because the finished spy already holds the first load, and /moved may
    // report an end of its own.
    QTRY_VERIFY_WITH_TIMEOUT(view->title() == QLatin1String("Second page"), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(view->url(), server.url("/second?code=7"), 10000);
    // Looks through all reported addresses, since the one of /moved may come before the second.
    bool sawSecond = false;
    for (const auto &args : urls)
        sawSecond |= args.at(0).toUrl() == server.url("/second?code=7");
    QVERIFY(sawSecond);

    QVERIFY(!view->load(QUrl("file:///etc/hostname")));
    // The refused load leaves the current page's address in place.
    QCOMPARE(view->url(), server.url("/second?code=7"));
#endif
}

namespace {
// Written by main() before prepareWebEngine() runs. Afterwards a variable set by the user could
// not be told from one set by the program.
bool sandboxPreset = false;
}

void tst_widgets::webEngineSandboxOffOnlyForRoot()
{
#ifndef WITH_WEBENGINE
    QSKIP("built without the web engine (WITH_WEBENGINE off)");
#else
    // A value from outside says nothing about what the program decided, so the check is skipped.
    if (sandboxPreset)
        QSKIP("QTWEBENGINE_DISABLE_SANDBOX was set before the test started");
    // The variable has to be set for the effective user id 0 and unset for all others, so an
    // ordinary user keeps the sandbox.
    QCOMPARE(qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"), ::geteuid() == 0);
    QVERIFY(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
#endif
}

// Written out because QTEST_MAIN would create the application first. The order is to note the
// variable, prepare the engine and then build the QApplication, since Qt wants
// AA_ShareOpenGLContexts set before that object exists.
int main(int argc, char **argv)
{
#ifdef WITH_WEBENGINE
    sandboxPreset = qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX");
    prepareWebEngine();
#endif
    QApplication app(argc, argv);
    tst_widgets t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_widgets.moc"
