// The client: settings from the command line, the real services, the shell.

#include "vemora_android.h"

#include "platform/core/Device.h"
#include "platform/core/LocalStore.h"
#include "platform/core/SecureStore.h"
#include "platform/core/Services.h"
#include "platform/core/Settings.h"
#include "platform/core/Timers.h"
#include "platform/media/MediaDevices.h"
#include "platform/ui/DeviceSources.h"
#include "platform/ui/DesktopBrowser.h"
#include "views/chooseLangView.h"
#ifdef WITH_WEBENGINE
#include "platform/ui/WebEngineView.h"
#endif

#include <QApplication>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTimer>
#include <cstdio>
#include <memory>

namespace {

// --startup-probe (for the start-up benchmark): once the first screen has been painted,
// prints "first-paint rss_kb=N" with the resident memory at that moment, and quits.
class FirstPaintProbe : public QObject
{
public:
    // The filter sits on the application, so it sees the events of every widget in the main
    // thread. The QApplication must therefore exist before a probe is made.
    explicit FirstPaintProbe(vemora_android *shell) : m_shell(shell) { qApp->installEventFilter(this); }

protected:
    // Watches for the first paint and returns false on every path, so no event is held back from
    // its receiver.
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (m_painted || e->type() != QEvent::Paint)
            return false;
        QWidget *screen = m_shell->navigator()->top();
        auto *w = qobject_cast<QWidget *>(o);
        // Paints outside the top screen do not count; the screen itself or any widget inside it
        // does.
        if (!screen || !w || (w != screen && !screen->isAncestorOf(w)))
            return false;
        // Set before the timer fires, so further paints in between do not schedule a second
        // report.
        m_painted = true;
        // Runs after the paint pass that this event belongs to has been flushed.
        QTimer::singleShot(0, this, [] {
            QFile status(QStringLiteral("/proc/self/status"));
            // Stays "0" if the status file cannot be opened or has no VmRSS line. A line "VmRSS:
            // 51234 kB" is cut after the colon, trimmed and split at the blank, which gives
            // "51234".
            QByteArray rss = "0";
            if (status.open(QIODevice::ReadOnly))
                for (const QByteArray &line : status.readAll().split('\n'))
                    if (line.startsWith("VmRSS:"))
                        rss = line.mid(6).trimmed().split(' ').value(0);
            std::printf("first-paint rss_kb=%s\n", rss.constData());
            // The output is flushed by hand so that a reader on a pipe has the line before the
            // program ends.
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
        return false;
    }

private:
    vemora_android *m_shell;
    bool m_painted = false;
};

} // namespace

// Reads the settings, registers the services, runs the shell and then takes things down in
// reverse. Returns 2 for bad arguments, otherwise the exit code of the event loop.
int main(int argc, char **argv)
{
    using namespace platform;
    QStringList args;
    // The arguments are copied before QApplication is built, because it removes the options it
    // recognises from argv.
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QString error;
    const Settings settings = Settings::fromArguments(args, &error);
    if (!error.isEmpty()) {
        std::fprintf(stderr, "vemora_android: %s\n", qPrintable(error));
        return 2;
    }
#ifdef WITH_WEBENGINE
    // Comes before the QApplication, as Qt WebEngine needs its set-up done by then.
    ui::prepareWebEngine();
#endif
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vemora_android"));
    QApplication::setApplicationVersion(QStringLiteral("1.0.3"));

    Services::provide<Settings>(new Settings(settings));
    // The same timers object is registered as a service and handed to the media devices below, so
    // both use one source of time.
    auto *timers = new RealTimers;
    Services::provide<Timers>(timers);
    Services::provide<LocalStores>(new LocalStores(settings.text(QStringLiteral("store_dir"))));
    Services::provide<SecureStore>(new KeychainSecureStore(QStringLiteral("vemora_android")));
    Services::provide<Browser>(new ui::DesktopBrowser);
    Services::provide<Device>(new Device);
    Services::provide<QNetworkAccessManager>(new QNetworkAccessManager);
    auto *mediaDevices = media::MediaDevices::fromSettings(settings, timers);
    Services::provide<media::MediaDevices>(mediaDevices);
    Services::provide<ui::DeviceSources>(new ui::DesktopDeviceSources(mediaDevices));
#ifdef WITH_WEBENGINE
    Services::provide<ui::WebViewFactory>(new ui::WebEngineViewFactory);
#endif

    int rc;
    {
        // The block ends the shell's life before Services::clear(), so the services are still
        // there while its views are destroyed. The probe is declared after the shell and so goes
        // first, while its shell pointer is still valid.
        vemora_android shell(chooseLangView::spec());
        std::unique_ptr<FirstPaintProbe> probe;
        if (args.contains(QStringLiteral("--startup-probe")))
            probe = std::make_unique<FirstPaintProbe>(&shell);
        shell.show();
        rc = app.exec();
    }
    // Runs while app still exists, since app is destroyed only when main returns.
    Services::clear();
    return rc;
}
