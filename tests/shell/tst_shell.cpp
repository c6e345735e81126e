/*
 * Drives the application's main window with small screens made for the purpose and watches its
 * navigator. A ViewSpec says how to build a screen; the shell takes one directly or from a
 * process-wide default, and its navigator creates the screen later, on the event loop. Tests
 * therefore show the window, wait until the depth is 1 and then cast the top widget to the screen
 * they expect. The screens report back through file-level counters, which init() clears together
 * with the default view and the density scale. The last test needs a process in which the web
 * engine is not yet loaded, so earlier ones use a scripted web view.
 */
#include "vemora_android.h"

#include "TestMain.h"
#include "platform/core/Services.h"
#include "platform/core/Timers.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/BackKeyFilter.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/Density.h"
#include "platform/ui/FakeWebView.h"
#include "platform/ui/Markup.h"
#include "platform/ui/PopUpList.h"
#include "platform/ui/RichTextView.h"
#include "platform/ui/RowList.h"
#include "platform/ui/WebEngineView.h"
#include "StandIn.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

using namespace platform;
using namespace platform::ui;

namespace {

// Counts constructions of TestScreen, to show that a screen is built once and not before it is
// pushed.
int created = 0;
// One entry for each activation, true when the record handed over was empty, so the length checks
// the number of calls and the values their data.
QList<bool> activatedWithEmptyRecord;

// A screen laid out for density 240 as the product's screens are: an action bar, a list,
// a call-out, a text field and a rich-text pane.
class TestScreen : public QWidget, public View
{
public:
    // Lengths go through px(), which applies the density scale in force at that moment. The scale
    // must be set before the screen is built; a later change does not reach these margins and
    // heights.
    TestScreen(ViewNavigator &nav, const Record &data) : nav(nav), hadData(!data.isEmpty())
    {
        ++created;
        setObjectName(QStringLiteral("testScreen"));
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(px(8));
        bar = new ActionBar(this);
        auto *quit = new QPushButton(QStringLiteral("Quit"), bar);
        bar->addNavigation(quit);
        bar->setTitle(QStringLiteral("Test screen"));
        busy = new BusyIndicator(bar);
        bar->addAction(busy);
        l->addWidget(bar);

        auto *body = new QVBoxLayout;
        body->setContentsMargins(px(16), 0, px(16), px(16));
        body->setSpacing(px(10));
        // One model feeds both the call-out and the list, while each keeps its own selection:
        // English in the call-out, row 1, Deutsch, in the list.
        langs.appendRow(item("English", "en"));
        langs.appendRow(item("Deutsch", "de"));
        langs.appendRow(item("Français", "fr"));
        callout = new CallOut(this);
        callout->setModel(&langs);
        callout->setCaptionFollowsSelection(true);
        // With the caption following the selection, this makes the call-out read "English", which
        // screenshot() checks.
        callout->list()->selectData(QStringLiteral("en"));
        body->addWidget(callout);
        list = new RowList(this);
        list->setModel(&langs);
        list->setSelectedRow(1);
        // Room for the three rows without scrolling; screenshot() expects the scroll bar to be
        // hidden.
        list->setMinimumHeight(px(220));
        body->addWidget(list);
        field = new QLineEdit(this);
        field->setPlaceholderText(QStringLiteral("Type a line"));
        body->addWidget(field);
        text = new RichTextView(this);
        // The first paragraph has angle brackets in its text, the second real tags and a link, so
        // both kinds of input pass through the pane.
        text->insertParagraph(0, colouredText(QStringLiteral("Welcome <guest>!"), QStringLiteral("#77dd77")));
        text->insertParagraph(1, serviceMarkup(QStringLiteral("Read the <b>rules</b> at <a href=\"https://site.test/rules\">the site</a>.")));
        body->addWidget(text, 1);
        l->addLayout(body, 1);
    }
    void viewActivated(const Record &returned) override { activatedWithEmptyRecord << returned.isEmpty(); }

    // The label is decoded as UTF-8 because of "Français"; the code is plain ASCII and is kept
    // under DataRole, apart from the visible text. The model takes ownership when the item is
    // appended.
    static QStandardItem *item(const char *label, const char *data)
    {
        auto *i = new QStandardItem(QString::fromUtf8(label));
        i->setData(QString::fromLatin1(data), DataRole);
        return i;
    }

    ViewNavigator &nav;
    bool hadData;
    QStandardItemModel langs;
    ActionBar *bar;
    BusyIndicator *busy;
    CallOut *callout;
    RowList *list;
    QLineEdit *field;
    RichTextView *text;
};

// A screen holding the scripted web view, as the sign-in screen does.
class WebScreen : public QWidget
{
public:
    // Takes the same two arguments as TestScreen so that ViewSpec::of can be used with it, but
    // needs neither.
    WebScreen(ViewNavigator &, const Record &)
    {
        auto *l = new QVBoxLayout(this);
        web = new FakeWebView(this);
        l->addWidget(web);
    }
    FakeWebView *web;
};

// A description only: nothing is constructed here, and the created counter stays at 0 until a
// navigator builds the screen.
ViewSpec testSpec()
{
    return ViewSpec::of<TestScreen>(QStringLiteral("testScreen"), WhenCovered::KeepAlive);
}

// Counts the Back events that reach a widget.
struct BackCounter : QObject
{
    int seen = 0;
    // Returns false so that watching changes nothing: the event goes on to the widget. A count of
    // 0 then means that it was stopped before it got this far.
    bool eventFilter(QObject *, QEvent *e) override
    {
        seen += BackKeyFilter::isBackEvent(e);
        return false;
    }
};

} // namespace

class tst_shell : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and each data row. What it resets is
    // process-wide; the density scale in particular is changed by constructing a shell and would
    // carry over into the next test.
    void init()
    {
        created = 0;
        activatedWithEmptyRecord.clear();
        vemora_android::setDefaultFirstView({});
        Density::setScale(1.0);
    }
    void startsWithAnEmptyStack();
    void firstViewHook_data();
    void firstViewHook();
    void phoneShapedWindowScaledToFit_data();
    void phoneShapedWindowScaledToFit();
    void backKeySwallowedOnShellScreens_data();
    void backKeySwallowedOnShellScreens();
    void screenshot();
    void webEngineLoadedWithTheFirstView();
};

void tst_shell::startsWithAnEmptyStack()
{
    vemora_android shell;
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QCoreApplication::processEvents();
    // Together with the event loop pass above, this gives a push that was merely queued its chance
    // to happen, so that a depth of 0 really means an empty stack.
    shell.navigator()->processPending();
    QCOMPARE(shell.navigator()->depth(), 0);
    QCOMPARE(shell.navigator()->top(), nullptr);
    QCOMPARE(created, 0);
    QCOMPARE(shell.windowTitle(), QStringLiteral("vemora_android"));
}

void tst_shell::firstViewHook_data()
{
    QTest::addColumn<bool>("throughDefault");
    QTest::newRow("given to the shell") << false;
    QTest::newRow("set as the default") << true;
}

// The same screen must arrive by both routes, built once and activated once.
void tst_shell::firstViewHook()
{
    QFETCH(bool, throughDefault);
    if (throughDefault)
        vemora_android::setDefaultFirstView(testSpec());
    // In the default row the shell gets an empty first view, so the screen can come only from the
    // default set above.
    vemora_android shell(throughDefault ? vemora_android::FirstView() : testSpec());
    QCOMPARE(shell.navigator()->depth(), 0); // pushed on the event loop
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTRY_COMPARE(shell.navigator()->depth(), 1);
    auto *screen = dynamic_cast<TestScreen *>(shell.navigator()->top());
    QVERIFY(screen);
    QCOMPARE(created, 1);
    QVERIFY(!screen->hadData); // no data record
    QCOMPARE(activatedWithEmptyRecord, QList<bool>{true});
    QVERIFY(screen->isVisible());
    // The navigator fills the shell and the screen fills the navigator, so no strip of bare window
    // remains.
    QCOMPARE(screen->size(), shell.navigator()->size());
    QCOMPARE(shell.navigator()->size(), shell.size());
    QCOMPARE(ViewNavigator::of(screen), shell.navigator());
}

// The small cases work out as 90% of the height or 95% of the width: 600 * 0.9 / 800 = 0.675, and
// 380 * 0.95 / 480 = 0.752083. The tighter side decides. Larger screens stay at 1.0, as the layout
// is not enlarged, and so does an unknown size.
void tst_shell::phoneShapedWindowScaledToFit_data()
{
    QTest::addColumn<QSize>("available");
    QTest::addColumn<double>("scale");
    QTest::newRow("desktop") << QSize(1920, 1050) << 1.0;
    QTest::newRow("large desktop") << QSize(3840, 2100) << 1.0;
    QTest::newRow("short screen") << QSize(1024, 600) << 0.675;
    QTest::newRow("narrow screen") << QSize(380, 1000) << 0.752083;
    QTest::newRow("unknown") << QSize() << 1.0;
}

void tst_shell::phoneShapedWindowScaledToFit()
{
    QFETCH(QSize, available);
    QFETCH(double, scale);
    // The tolerance allows for the table's rounding to six decimals.
    QVERIFY(qAbs(vemora_android::fitScale(available) - scale) < 1e-4);
    // The window fits: the layout's 480 x 800 scaled stays inside the area.
    if (available.isValid()) {
        // Checks the result in whole pixels, as px() delivers them, not just the factor. The
        // default QSize is invalid, with sides of -1, and has nothing to fit into.
        Density::setScale(vemora_android::fitScale(available));
        QVERIFY(px(vemora_android::layoutWidth) <= available.width());
        QVERIFY(px(vemora_android::layoutHeight) <= available.height());
    }

    // The shell itself: sized from the screen it opens on, in the phone's proportions.
    vemora_android shell;
    const QSize screen = QGuiApplication::primaryScreen()->availableGeometry().size();
    const double s = vemora_android::fitScale(screen);
    // The constructor sets the scale from the real screen and so replaces the value tried above;
    // the lengths that follow are measured with the shell's own scale.
    QCOMPARE(Density::scale(), s);
    QCOMPARE(shell.size(), QSize(px(480), px(800)));
    QCOMPARE(shell.font().pixelSize(), px(vemora_android::fontPixels));
}

// The row with the focused text field matters because key presses go to the widget with the focus
// first, and that differs from the screen itself.
void tst_shell::backKeySwallowedOnShellScreens_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("focusField");
    QTest::newRow("test screen") << "test" << false;
    QTest::newRow("test screen, text field focused") << "test" << true;
    QTest::newRow("web view screen") << "web" << false;
}

void tst_shell::backKeySwallowedOnShellScreens()
{
    QFETCH(QString, screen);
    QFETCH(bool, focusField);
    const ViewSpec spec = screen == QLatin1String("web") ? ViewSpec::of<WebScreen>(QStringLiteral("web")) : testSpec();
    vemora_android shell(spec);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTRY_COMPARE(shell.navigator()->depth(), 1);
    QWidget *top = shell.navigator()->top();
    QWidget *target = top;
    if (auto *t = dynamic_cast<TestScreen *>(top); t && focusField)
        target = t->field;
    // The web view's inner child takes the focus, not the view, so events have to be aimed at it.
    if (auto *w = dynamic_cast<WebScreen *>(top))
        target = w->web->focusChild();
    shell.activateWindow();
    // Keyboard focus takes effect only in the active window, so the window is activated before
    // setFocus and the result is awaited.
    QApplication::setActiveWindow(&shell);
    target->setFocus();
    QTRY_VERIFY(target->hasFocus());
    BackCounter counter;
    // Watches the focused widget and the screen around it, since an event ignored by the first
    // would move on to its parent. Where both are the same widget, Qt keeps a single installation
    // and nothing is counted twice.
    target->installEventFilter(&counter);
    top->installEventFilter(&counter);

    // Back arrives in three ways: as a key through the window, as a key sent straight to the
    // widget, and as the mouse's back button. They enter Qt's event delivery at different points.
    QTest::keyClick(shell.windowHandle(), Qt::Key_Back);
    QTest::keyClick(target, Qt::Key_Back);
    QTest::mouseClick(target, Qt::BackButton, {}, target->rect().center());
    QCoreApplication::processEvents();
    // Runs navigation that a Back event might have queued; without it the depth could still be 1
    // merely because the pop had not happened yet.
    shell.navigator()->processPending();
    QCOMPARE(counter.seen, 0);
    QCOMPARE(shell.navigator()->depth(), 1);
    QCOMPARE(shell.navigator()->top(), top);
    QVERIFY(shell.isVisible());

    // Other keys still reach the focused field.
    if (auto *t = dynamic_cast<TestScreen *>(top); t && focusField) {
        // Sent through the window like the first Back key. This shows that the route to the field
        // works, so the count of 0 is not just a sign of lost key presses.
        QTest::keyClick(shell.windowHandle(), Qt::Key_H);
        QTest::keyClick(shell.windowHandle(), Qt::Key_I);
        QCOMPARE(t->field->text(), QStringLiteral("hi"));
    }
}

void tst_shell::screenshot()
{
    // Virtual time makes the picture repeatable: the busy indicator moves when advance() is called
    // and not with the clock. It is in place before the shell builds its widgets.
    VirtualTimers timers;
    Services::provide<Timers>(&timers, false);
    Density::setScale(1.0);
    vemora_android shell(testSpec());
    shell.resize(vemora_android::layoutWidth, vemora_android::layoutHeight);
    shell.show();
    QVERIFY(QTest::qWaitForWindowExposed(&shell));
    QTRY_COMPARE(shell.navigator()->depth(), 1);
    // Puts the indicator exactly four steps on, whatever time showing the window took.
    timers.advance(BusyIndicator::stepMs * 4);
    auto *screen = dynamic_cast<TestScreen *>(shell.navigator()->top());
    QVERIFY(screen);
    QCOMPARE(screen->callout->text(), QStringLiteral("English"));
    QCoreApplication::processEvents(); // scroll bars settle on the event loop
    QTRY_VERIFY(!screen->list->verticalScrollBar()->isVisible()); // three rows fit
    const QImage image = shell.grab().toImage();
    // grab() paints in device pixels: at a ratio of 2 the 480 x 800 window gives a 960 x 1600
    // image.
    QCOMPARE(image.size(), QSize(vemora_android::layoutWidth, vemora_android::layoutHeight) * shell.devicePixelRatio());
    QVERIFY(QDir().mkpath(testsupport::screenshotDir()));
    const QString path = QDir(testsupport::screenshotDir()).filePath(QStringLiteral("shell.png"));
    QVERIFY(image.save(path));
    qInfo("screenshot: %s", qPrintable(path));
    // The action bar is drawn in its own colour across the top.
    QCOMPARE(image.pixelColor(image.width() / 2, 2), QColor(0x3c, 0x3f, 0x45));
    // The service points to a local variable of this test, so it is withdrawn before that variable
    // goes away.
    Services::withdraw<Timers>();
}

namespace {
// Looks for the engine's library among the files mapped into this process, as Linux lists them.
// Where the list cannot be opened the answer is false.
bool engineMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libQt6WebEngineCore");
}
} // namespace

void tst_shell::webEngineLoadedWithTheFirstView()
{
#ifndef WITH_WEBENGINE
    QSKIP("built without the web engine (WITH_WEBENGINE off)");
#else
    testsupport::StandIn standIn;
    QString error;
    QVERIFY2(standIn.start(&error), qPrintable(error));
    // The client starts without the engine; the first web view loads it, and it works there.
    QVERIFY(!engineMapped());
    prepareWebEngine();
    WebEngineViewFactory factory(true);
    QWidget window;
    window.resize(480, 800);
    // The view also has the window as parent. Declared after the window, it is destroyed first and
    // removes itself from the parent, so it is not deleted twice.
    std::unique_ptr<WebView> view(factory.create(&window));
    QVERIFY2(view, qPrintable([] { QString e; WebEngineView::loadEngine(&e); return e; }()));
    QVERIFY(engineMapped());
    view->resize(480, 800);
    window.show();
    // Attached before load() so that the signal cannot be missed.
    QSignalSpy finished(view.get(), &WebView::loadFinished);
    QVERIFY(view->load(QUrl(standIn.url(QStringLiteral(
        "/o/oauth2/auth?client_id=standin-client.apps.example.test&response_type=code&state=s")))));
    // Much longer than the usual five seconds, as the engine has to start up for this first page.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 30000);
    QVERIFY(finished.first().at(0).toBool());
    // The title is polled because it may be reported separately from the end of loading.
    QTRY_COMPARE_WITH_TIMEOUT(view->title(), QStringLiteral("Sign in"), 10000);
    QCOMPARE(view->url().path(), QStringLiteral("/o/oauth2/auth"));
#endif
}

QTEST_MAIN(tst_shell)
#include "tst_shell.moc"
