// vemora_service: the local stand-in of the web service.
//   vemora_service --port N [--db FILE] [--data sample-data.json] [--parent-pid PID]
// Prints "listening on http://127.0.0.1:PORT" once it answers; stops cleanly on SIGTERM.
// With --parent-pid (the tests' launcher passes its own) it is killed when that parent ends,
// however it ends, so a crashed test leaves no service behind.

#include "Service.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int signalPipe[2] = {-1, -1};
void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}
} // namespace

int main(int argc, char **argv)
{
    // A GUI application without a display: the generated pictures are drawn with fonts.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("vemora_service"));
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({QStringLiteral("port"), QStringLiteral("Port (0 = any free port)."), QStringLiteral("N"), QStringLiteral("0")});
    p.addOption({QStringLiteral("db"), QStringLiteral("SQLite database file (created when missing)."), QStringLiteral("FILE")});
    p.addOption({QStringLiteral("data"), QStringLiteral("Sample data file."), QStringLiteral("FILE"),
                 QStringLiteral(VEMORA_SAMPLE_DATA)});
    p.addOption({QStringLiteral("parent-pid"), QStringLiteral("End when this process, the parent, ends."),
                 QStringLiteral("PID")});
    p.process(app);

    if (p.isSet(QStringLiteral("parent-pid"))) {
        bool pidOk = false;
        const qint64 parent = p.value(QStringLiteral("parent-pid")).toLongLong(&pidOk);
        if (!pidOk || parent <= 0) {
            std::fprintf(stderr, "vemora_service: bad parent pid\n");
            return 2;
        }
        // The signal comes when the thread that started this process ends; the check after
        // arming it covers a parent that is already gone.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != pid_t(parent))
            return 1;
    }

    service::Service::Options o;
    bool ok = false;
    const uint port = p.value(QStringLiteral("port")).toUInt(&ok);
    if (!ok || port > 65535) {
        std::fprintf(stderr, "vemora_service: bad port\n");
        return 2;
    }
    o.port = quint16(port);
    o.databasePath = p.value(QStringLiteral("db"));
    o.sampleDataPath = p.value(QStringLiteral("data"));
#ifdef VEMORA_TEST_ROUTES
    o.testRoutes = true;
#endif

    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return 1;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [] { QCoreApplication::quit(); });
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);

    service::Service s(o);
    QString error;
    if (!s.start(&error)) {
        std::fprintf(stderr, "vemora_service: %s\n", qPrintable(error));
        return 1;
    }
    std::printf("listening on %s\n", qPrintable(s.baseUrl()));
    std::fflush(stdout);
    return app.exec();
}
