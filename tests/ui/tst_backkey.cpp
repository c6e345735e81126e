/*
 * Sends Back keys and Back mouse buttons at screens of several kinds and checks that none arrive
 * while a BackKeyFilter exists, that other input still gets through, and that delivery resumes
 * once the filter is destroyed. A fixture puts one screen in a navigator inside a real window; its
 * ready() has to succeed before input is sent, because key delivery depends on focus. Event
 * filters that only watch, installed on the target widgets, supply the evidence. The main test is
 * driven by a table which also has rows without the filter, so a pass cannot come from input that
 * was never delivered.
 */
#include "platform/ui/BackKeyFilter.h"
#include "platform/ui/FakeWebView.h"
#include "platform/ui/ViewNavigator.h"
#ifdef WITH_WEBENGINE
#include "platform/ui/WebEngineView.h"
#include <QWebEngineView>
#endif

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace platform::ui;

namespace {

// Counts the Back events that reach the objects it watches.
class Recorder : public QObject
{
public:
    int seen = 0;
    QList<QEvent::Type> types;
    bool eventFilter(QObject *, QEvent *e) override
    {
        if (BackKeyFilter::isBackEvent(e)) {
            ++seen;
            types << e->type();
        }
        // Returning false lets the event carry on, so recording does not change what the widget
        // receives.
        return false;
    }
};

enum class Kind { Plain, TextField, FakeWeb, WebEngine };
enum class Input { KeyPress, KeyRelease, KeyClick, ButtonPress, ButtonRelease };
enum class Path { Widget, Window };

// A screen of the given kind; focusTarget() is the widget that gets key input.
class KindScreen : public QWidget
{
public:
    KindScreen(ViewNavigator &, const Record &data) : kind(data.value<Kind>())
    {
        auto *l = new QVBoxLayout(this);
        switch (kind) {
        case Kind::Plain:
            break;
        case Kind::TextField:
            field = new QLineEdit(this);
            field->setText(QStringLiteral("typed"));
            l->addWidget(field);
            break;
        case Kind::FakeWeb:
            web = new FakeWebView(this);
            l->addWidget(web);
            break;
        case Kind::WebEngine:
#ifdef WITH_WEBENGINE
            web = new WebEngineView(this, true);
            l->addWidget(web);
#endif
            break;
        }
        setFocusPolicy(Qt::StrongFocus);
    }
    // The web engine's focus proxy can still be null until a page has loaded, so ready() waits for
    // it before calling this. A plain screen has neither field nor web view and falls through to
    // itself.
    QWidget *focusTarget() const
    {
        if (field)
            return field;
#ifdef WITH_WEBENGINE
        if (auto *w = qobject_cast<WebEngineView *>(web))
            return w->engine() ? w->engine()->focusProxy() : w;
#endif
        if (auto *w = qobject_cast<FakeWebView *>(web))
            return w->focusChild();
        // The method is const, but callers need a mutable widget to focus and to send events to.
        return const_cast<KindScreen *>(this);
    }
    Kind kind;
    QLineEdit *field = nullptr;
    WebView *web = nullptr;
};

} // namespace

// QVariant needs these registrations to carry the enums through the test table. They stand outside
// the anonymous namespace because the macro specialises a Qt template.
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(Input)
Q_DECLARE_METATYPE(Path)

class tst_backkey : public QObject
{
    Q_OBJECT
private slots:
    void swallowedOnEveryScreen_data();
    void swallowedOnEveryScreen();
    void otherKeysAndButtonsPass();
    void filterGoesWithItsOwner();

private:
    struct Fixture;
};

struct tst_backkey::Fixture
{
    QWidget window;
    ViewNavigator *nav;
    KindScreen *screen = nullptr;

    explicit Fixture(Kind kind)
    {
        window.resize(480, 800);
        auto *l = new QVBoxLayout(&window);
        l->setContentsMargins(0, 0, 0, 0);
        nav = new ViewNavigator(&window);
        l->addWidget(nav);
        nav->push(ViewSpec::of<KindScreen>(QStringLiteral("screen")), Record::of(kind));
        // Pending navigation is run before top() is read, since the cast relies on the pushed
        // screen already being there.
        nav->processPending();
        screen = static_cast<KindScreen *>(nav->top());
        window.show();
    }

    // Waits until the screen's input widget exists and has the focus.
    bool ready()
    {
        if (!QTest::qWaitForWindowExposed(&window))
            return false;
        window.activateWindow();
        // activateWindow() only asks the window system; this sets Qt's own idea of the active
        // window, without which hasFocus() would stay false.
        QApplication::setActiveWindow(&window);
#ifdef WITH_WEBENGINE
        if (auto *w = qobject_cast<WebEngineView *>(screen->web)) {
            // The spy is connected before setHtml() so that the signal cannot be missed.
            QSignalSpy loaded(w, &WebView::loadFinished);
            auto *view = qobject_cast<QWebEngineView *>(w->engine());
            if (!view)
                return false;
            view->setHtml(QStringLiteral("<html><body><input id=f autofocus></body></html>"));
            if (!loaded.wait(20000))
                return false;
            if (!QTest::qWaitFor([&] { return view->focusProxy() != nullptr; }, 10000))
                return false;
        }
#endif
        QWidget *t = screen->focusTarget();
        t->setFocus(Qt::OtherFocusReason);
        // Focus may arrive late, so it is polled for up to five seconds instead of being checked
        // once.
        return QTest::qWaitFor([t] { return t->hasFocus(); }, 5000);
    }
};

// Each kind yields ten rows: five inputs to the widget, three key inputs to the window and two
// without the filter. Three kinds therefore make 30 rows, and the web engine adds ten more.
void tst_backkey::swallowedOnEveryScreen_data()
{
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<Input>("input");
    QTest::addColumn<Path>("path");
    QTest::addColumn<bool>("filtered");

    const QList<QPair<const char *, Kind>> kinds{
        {"plain screen", Kind::Plain},
        {"text field focused", Kind::TextField},
        {"scripted web view", Kind::FakeWeb},
#ifdef WITH_WEBENGINE
        {"web engine view", Kind::WebEngine},
#endif
    };
    const QList<QPair<const char *, Input>> inputs{
        {"key press", Input::KeyPress},     {"key release", Input::KeyRelease}, {"key click", Input::KeyClick},
        {"button press", Input::ButtonPress}, {"button release", Input::ButtonRelease},
    };
    for (const auto &k : kinds) {
        for (const auto &i : inputs) {
            QTest::addRow("%s, %s, to the widget", k.first, i.first) << k.second << i.second << Path::Widget << true;
            // Only keys have a window route: Qt passes them from the window to the focus widget,
            // whereas the button cases always aim at the widget.
            if (i.second == Input::KeyPress || i.second == Input::KeyRelease || i.second == Input::KeyClick)
                QTest::addRow("%s, %s, to the window", k.first, i.first) << k.second << i.second << Path::Window << true;
        }
        // Without the filter the same input reaches the screen: the fixture sees delivery.
        QTest::addRow("%s, key click, no filter", k.first) << k.second << Input::KeyClick << Path::Window << false;
        QTest::addRow("%s, button press, no filter", k.first) << k.second << Input::ButtonPress << Path::Widget << false;
    }
}

void tst_backkey::swallowedOnEveryScreen()
{
    QFETCH(Kind, kind);
    QFETCH(Input, input);
    QFETCH(Path, path);
    QFETCH(bool, filtered);

    // Stays null in the unfiltered rows, so it may be dereferenced only when filtered is true.
    // Being declared before the fixture, it also outlives it.
    std::unique_ptr<BackKeyFilter> filter(filtered ? new BackKeyFilter : nullptr);
    Fixture f(kind);
    QVERIFY(f.ready());
    QWidget *target = f.screen->focusTarget();
    Recorder rec;
    target->installEventFilter(&rec);
    // An event the target ignores can propagate to the screen and be counted twice, hence the
    // check for more than zero below. On a plain screen both are the same object, and Qt keeps a
    // single installation.
    f.screen->installEventFilter(&rec);
    QWindow *win = f.window.windowHandle();
    const QPoint at = target->rect().center();

    switch (input) {
    case Input::KeyPress:
        path == Path::Window ? QTest::keyPress(win, Qt::Key_Back) : QTest::keyPress(target, Qt::Key_Back);
        break;
    case Input::KeyRelease:
        path == Path::Window ? QTest::keyRelease(win, Qt::Key_Back) : QTest::keyRelease(target, Qt::Key_Back);
        break;
    case Input::KeyClick:
        path == Path::Window ? QTest::keyClick(win, Qt::Key_Back) : QTest::keyClick(target, Qt::Key_Back);
        break;
    case Input::ButtonPress:
        QTest::mousePress(target, Qt::BackButton, {}, at);
        break;
    case Input::ButtonRelease:
        QTest::mouseRelease(target, Qt::BackButton, {}, at);
        break;
    }
    // Delivers anything still queued, so a late Back event is counted before the checks.
    QCoreApplication::processEvents();

    if (filtered) {
        QCOMPARE(rec.seen, 0);
        // Shows that the event was sent and stopped; zero seen alone would also fit input that
        // went nowhere.
        QVERIFY(filter->swallowed() > 0);
    } else {
        QVERIFY(rec.seen > 0);
    }
    // The screen stays where it was.
    QCOMPARE(f.nav->depth(), 1);
    QCOMPARE(f.nav->top(), f.screen);
    QVERIFY(f.screen->isVisible());
    if (f.screen->field)
        QCOMPARE(f.screen->field->text(), QStringLiteral("typed"));
}

void tst_backkey::otherKeysAndButtonsPass()
{
    BackKeyFilter filter;
    Fixture f(Kind::TextField);
    QVERIFY(f.ready());
    // Clears the initial "typed", so A, B and C give "abc" and Backspace then leaves "ab", which
    // also shows that Backspace is not taken for Back.
    f.screen->field->clear();
    QTest::keyClick(f.window.windowHandle(), Qt::Key_A);
    QTest::keyClick(f.window.windowHandle(), Qt::Key_B);
    QTest::keyClick(f.screen->field, Qt::Key_C);
    QCOMPARE(f.screen->field->text(), QStringLiteral("abc"));
    QTest::keyClick(f.screen->field, Qt::Key_Backspace);
    QCOMPARE(f.screen->field->text(), QStringLiteral("ab"));

    int presses = 0;
    struct Buttons : QObject
    {
        // A local class cannot use the function's local variables, so the counter is reached
        // through a pointer.
        int *n;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::MouseButtonPress)
                ++*n;
            return false;
        }
    } buttons;
    buttons.n = &presses;
    f.screen->field->installEventFilter(&buttons);
    QTest::mouseClick(f.screen->field, Qt::LeftButton);
    QTest::mouseClick(f.screen->field, Qt::ForwardButton);
    // One press each from the left and forward buttons; releases are not counted.
    QCOMPARE(presses, 2);
    QCOMPARE(filter.swallowed(), 0);
}

void tst_backkey::filterGoesWithItsOwner()
{
    // The fixture comes first here, so the filter must also act on widgets that existed before it.
    Fixture f(Kind::TextField);
    QVERIFY(f.ready());
    Recorder rec;
    f.screen->field->installEventFilter(&rec);
    {
        BackKeyFilter filter;
        QTest::keyClick(f.screen->field, Qt::Key_Back);
        QCOMPARE(rec.seen, 0);
    }
    // The same click to the same field now arrives, as the filter was destroyed at the end of the
    // block.
    QTest::keyClick(f.screen->field, Qt::Key_Back);
    QVERIFY(rec.types.contains(QEvent::KeyPress));
    QVERIFY(rec.types.contains(QEvent::KeyRelease));
}

int main(int argc, char **argv)
{
#ifdef WITH_WEBENGINE
    // Has to run before QApplication is constructed, because Qt WebEngine needs its setup done by
    // then.
    prepareWebEngine();
#endif
    QApplication app(argc, argv);
    tst_backkey t;
    // The result is the number of failed tests, so the process exits with zero only if all pass.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_backkey.moc"
