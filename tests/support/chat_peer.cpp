// A second client for tests: the client library with its own controller, screens and virtual
// clock, driven over its standard input and output. One command a line, one JSON answer a
// line ({"ok": true, "value": ...} or {"ok": false, "error": "..."}):
//
//   signin ACCOUNT          signs in a sample account through the stand-in's provider pages
//                           and waits for the main menu; value: the screen names
//   screens                 the names of the screen stack, bottom first
//   press ID                clicks the control with that id (visible and enabled)
//   type ID TEXT            puts TEXT into the entry with that id and presses Enter there
//   text ID | visible ID | enabled ID    reads the control
//   frame ID                the frame number stamped in the picture the control's video area
//                           shows (the synthetic camera's pattern), -1 when none reads
//   write ID TEXT           puts TEXT into the text field with that id (an entry or a text
//                           area), pressing nothing
//   advance MS              moves the virtual clock on and runs what falls due
//   clock                   the virtual clock, milliseconds since the epoch
//   store NAME KEY          the value under KEY in the local store NAME, as text; null when
//                           the store has none
//   shot PATH               saves a picture of the window as PNG to PATH
//   quit                    answers, then ends the program
//
// A control is looked for on the top screen, then anywhere in the window. Timers due at the
// current virtual time run as the program goes on. Arguments:
// --base URL (the stand-in), --set key=value for further settings.

#include "ProviderPages.h"

#include "components/controls.h"
#include "components/mClass.h"
#include "platform/core/Browser.h"
#include "platform/core/Device.h"
#include "platform/core/LocalStore.h"
#include "platform/core/SecureStore.h"
#include "platform/core/Services.h"
#include "platform/core/Settings.h"
#include "platform/core/Timers.h"
#include "platform/media/MediaDevices.h"
#include "platform/media/TestPattern.h"
#include "platform/media/VideoView.h"
#include "platform/ui/FakeWebView.h"
#include "vemora_android.h"
#include "views/loginView.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QMetaEnum>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace platform;

namespace {

class PeerDevice : public Device
{
public:
    bool setKeepAwake(bool) override { return true; }
    void quit() override { QCoreApplication::exit(0); }
};

class Peer : public QObject
{
public:
    Peer(VirtualTimers *timers, ui::FakeWebViewFactory *web, QString base)
        : m_timers(timers), m_web(web), m_base(std::move(base)), m_stdin(STDIN_FILENO, QSocketNotifier::Read)
    {
        m_shell.show();
        connect(&m_stdin, &QSocketNotifier::activated, this, [this] { readInput(); });
        // What falls due without the clock moving (zero delays) runs as the client goes on;
        // the clock itself moves only by "advance".
        connect(&m_due, &QTimer::timeout, this, [this] {
            m_timers->runDue();
            m_shell.navigator()->processPending();
        });
        m_due.start(10);
    }

private:
    using Answer = QJsonObject;
    static Answer ok(const QJsonValue &value = QJsonValue()) { return {{"ok", true}, {"value", value}}; }
    static Answer failed(const QString &why) { return {{"ok", false}, {"error", why}}; }

    void readInput()
    {
        char chunk[4096];
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n <= 0) {
            // The driver closed its end: what it sent is still answered, then the program ends.
            m_stdin.setEnabled(false);
            m_inputEnded = true;
        } else {
            m_pending.append(chunk, qsizetype(n));
        }
        // One command at a time: a command that waits lets the event loop run, and the next
        // line is read only once it has answered.
        if (m_busy)
            return;
        m_busy = true;
        qsizetype end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(m_pending.left(end));
            m_pending.remove(0, end + 1);
            const Answer a = run(line.trimmed());
            std::fputs(QJsonDocument(a).toJson(QJsonDocument::Compact).constData(), stdout);
            std::fputc('\n', stdout);
            std::fflush(stdout);
            if (m_quitting)
                break;
        }
        m_busy = false;
        if (m_quitting || m_inputEnded)
            QCoreApplication::exit(0);
    }

    // Lets the event loop and the due timers run until the condition holds.
    bool waitFor(const std::function<bool()> &done, int ms = 20000)
    {
        QDeadlineTimer deadline(ms);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            m_timers->runDue();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            m_shell.navigator()->processPending();
        }
        return true;
    }

    QWidget *control(const QString &id) const
    {
        if (QWidget *top = m_shell.navigator()->top())
            if (QWidget *w = components::controls::find(top, id))
                return w;
        return components::controls::find(const_cast<vemora_android *>(&m_shell), id);
    }

    QJsonArray screens() const
    {
        QJsonArray names;
        for (const QString &n : m_shell.navigator()->names())
            names.append(n);
        return names;
    }

    Answer run(const QString &line)
    {
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        const QString arg = line.section(QLatin1Char(' '), 1, 1);
        const QString rest = line.section(QLatin1Char(' '), 2);
        if (verb == QLatin1String("signin"))
            return signIn(arg.toInt());
        if (verb == QLatin1String("screens"))
            return ok(screens());
        if (verb == QLatin1String("advance")) {
            bool isNumber = false;
            const qint64 ms = arg.toLongLong(&isNumber);
            if (!isNumber || ms < 0)
                return failed(QStringLiteral("advance takes milliseconds"));
            m_timers->advance(ms);
            QCoreApplication::processEvents();
            m_shell.navigator()->processPending();
            return ok();
        }
        if (verb == QLatin1String("clock"))
            return ok(double(m_timers->now().toMSecsSinceEpoch()));
        if (verb == QLatin1String("store")) {
            LocalStore &store = Services::get<LocalStores>()->store(arg);
            return store.contains(rest) ? ok(store.value(rest).toString()) : ok();
        }
        if (verb == QLatin1String("shot")) {
            const QString path = line.section(QLatin1Char(' '), 1);
            return m_shell.grab().save(path, "PNG") ? ok() : failed(QStringLiteral("cannot write ") + path);
        }
        if (verb == QLatin1String("quit")) {
            m_quitting = true;
            return ok();
        }
        QWidget *w = control(arg);
        if (verb == QLatin1String("text") || verb == QLatin1String("visible") || verb == QLatin1String("enabled")
            || verb == QLatin1String("press") || verb == QLatin1String("type") || verb == QLatin1String("frame")
            || verb == QLatin1String("write")) {
            if (!w)
                return failed(QStringLiteral("no control ") + arg);
        } else {
            return failed(QStringLiteral("unknown command: ") + line);
        }
        if (verb == QLatin1String("text"))
            return ok(components::controls::text(w, arg));
        if (verb == QLatin1String("visible"))
            return ok(w->isVisibleTo(&m_shell) && m_shell.isVisible());
        if (verb == QLatin1String("enabled"))
            return ok(w->isEnabled());
        if (verb == QLatin1String("frame")) {
            auto *view = qobject_cast<media::VideoView *>(w);
            if (!view)
                view = w->findChild<media::VideoView *>();
            const auto stamp = view ? media::TestPattern::read(view->currentImage()) : std::nullopt;
            return ok(stamp ? double(stamp->frame) : -1.0);
        }
        if (!w->isVisibleTo(&m_shell) || !w->isEnabled())
            return failed(arg + QStringLiteral(" is hidden or disabled"));
        if (verb == QLatin1String("press")) {
            QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
            m_shell.navigator()->processPending();
            return ok();
        }
        if (verb == QLatin1String("write")) {
            const QString &text = rest;
            if (auto *area = qobject_cast<QTextEdit *>(w)) {
                area->setPlainText(text);
                return ok();
            }
            if (auto *line = qobject_cast<QLineEdit *>(w)) {
                line->setText(text);
                return ok();
            }
            return failed(arg + QStringLiteral(" is no text field"));
        }
        auto *entry = qobject_cast<QLineEdit *>(w);
        if (!entry)
            return failed(arg + QStringLiteral(" is no text entry"));
        entry->setFocus();
        entry->setText(rest);
        QTest::keyClick(entry, Qt::Key_Return);
        return ok();
    }

    Answer signIn(int account)
    {
        components::mClass *ctrl = components::mClass::getInstance();
        if (ctrl->GOOGLE_APP_ID.isEmpty()) {
            QWidget chooser; // stands in for the language chooser the reply goes back to
            ctrl->get_lang_list(&chooser);
            if (!waitFor([ctrl] { return !ctrl->GOOGLE_APP_ID.isEmpty(); }))
                return failed(QStringLiteral("no start information"));
        }
        ui::ViewNavigator *nav = m_shell.navigator();
        nav->push(loginView::spec());
        nav->processPending();
        if (!waitFor([this] { return m_web->last() && !m_web->last()->requested().isEmpty(); }))
            return failed(QStringLiteral("the sign-in page was not asked for"));
        ui::FakeWebView *view = m_web->last();
        const QUrl auth = view->requested().constLast();
        view->serve(auth, QStringLiteral("Sign in"));
        const QString title = testsupport::approveOnProviderPages(auth, account);
        if (!title.startsWith(QStringLiteral("Success")))
            return failed(QStringLiteral("the provider did not sign in account %1: %2").arg(account).arg(title));
        view->redirect(QUrl(m_base + QStringLiteral("/o/oauth2/approve")));
        view->setPageTitle(title);
        const auto ended = [nav] {
            const auto *login = qobject_cast<loginView *>(nav->top());
            return login && (login->step() == loginView::Step::Deleted || login->step() == loginView::Step::Failed);
        };
        if (!waitFor([nav, ended] { return nav->names() == QStringList{QStringLiteral("chooseSexView")} || ended(); }))
            return failed(QStringLiteral("no main menu; screens: ") + nav->names().join(QLatin1Char(',')));
        if (ended())
            return failed(QStringLiteral("the sign-in ended at %1")
                              .arg(QString::fromLatin1(QMetaEnum::fromType<loginView::Step>().valueToKey(
                                  int(qobject_cast<loginView *>(nav->top())->step())))));
        return ok(screens());
    }

    VirtualTimers *m_timers;
    ui::FakeWebViewFactory *m_web;
    QString m_base;
    vemora_android m_shell;
    QSocketNotifier m_stdin;
    QTimer m_due;
    QByteArray m_pending;
    bool m_busy = false;
    bool m_quitting = false;
    bool m_inputEnded = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString base;
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QStringList rest{args.value(0)};
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--base") && i + 1 < args.size())
            base = args[++i];
        else
            rest << args[i];
    }
    if (base.isEmpty()) {
        std::fprintf(stderr, "chat_peer: --base URL of the stand-in is needed\n");
        return 2;
    }
    QString error;
    Settings settings = Settings::fromArguments(rest, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "chat_peer: %s\n", qPrintable(error));
        return 2;
    }
    QTemporaryDir stores;
    settings.set(QStringLiteral("base_url"), base + QStringLiteral("/"));
    settings.set(QStringLiteral("oauth_auth_url"), base + QStringLiteral("/o/oauth2/auth"));
    settings.set(QStringLiteral("oauth_token_url"), base + QStringLiteral("/o/oauth2/token"));
    settings.set(QStringLiteral("oauth_userinfo_url"), base + QStringLiteral("/oauth2/v1/userinfo"));
    settings.set(QStringLiteral("synthetic_camera"), QStringLiteral("true"));

    auto *timers = new VirtualTimers;
    timers->setWallClock(QDateTime::currentDateTime());
    auto *web = new ui::FakeWebViewFactory;
    Services::provide<Settings>(new Settings(settings));
    Services::provide<Timers>(timers);
    Services::provide<QNetworkAccessManager>(new QNetworkAccessManager);
    Services::provide<LocalStores>(new LocalStores(stores.path()));
    Services::provide<SecureStore>(new MemorySecureStore);
    Services::provide<Browser>(new FunctionBrowser([](const QUrl &) { return true; }));
    Services::provide<Device>(new PeerDevice);
    Services::provide<media::MediaDevices>(media::MediaDevices::fromSettings(settings, timers));
    Services::provide<ui::WebViewFactory>(web);

    int rc;
    {
        Peer peer(timers, web, base);
        rc = app.exec();
    }
    Services::clear();
    return rc;
}

