// Start-up of the real client: from starting the process to its first screen painted (the
// language chooser, against the stand-in service), and the client's resident memory at that
// moment. Prints every run and the medians.
//
//   bench_startup [--runs N] [--client PATH] [--service PATH]
//
// The client runs on the current display; where there is none, on an Xvfb display of its own
// (QT_QPA_PLATFORM, when set, chooses the platform instead).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Works on its own copy. An odd count gives the middle value, an even one the mean of the middle
// two: 1, 2, 4, 10 give (2 + 4) / 2 = 3. An empty list gives 0.
double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Reads lines of a process until one starts with the prefix; empty on timeout or exit.
QByteArray lineStarting(QProcess &p, const QByteArray &prefix, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        while (p.canReadLine()) {
            const QByteArray line = p.readLine().trimmed();
            if (line.startsWith(prefix))
                return line;
        }
        // An exited process may still have lines in the buffer, so giving up needs both
        // conditions.
        if (p.state() == QProcess::NotRunning && !p.canReadLine())
            return {};
        // No event loop runs here; this wait is what takes in new output and notices an exit. It
        // returns early when data arrives, so the 50 ms do not round the measured time.
        p.waitForReadyRead(50);
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int runs = 9;
    QString client = QStringLiteral(VEMORA_CLIENT);
    QString service = QStringLiteral(VEMORA_SERVICE);
    const QStringList args = app.arguments();
    // Options come in pairs of name and value: an unknown name is skipped with its value, a last
    // name without one is ignored, and a --runs value that is no number becomes 1.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == QLatin1String("--runs"))
            runs = qMax(1, args[i + 1].toInt());
        else if (args[i] == QLatin1String("--client"))
            client = args[i + 1];
        else if (args[i] == QLatin1String("--service"))
            service = args[i + 1];
    }

    // Declared before the processes so that it is destroyed after them: the directory with the
    // service's database and the client's store is removed once they have ended.
    QTemporaryDir dir;
    QProcess standIn;
    standIn.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    standIn.start(service, {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"),
                            dir.filePath(QStringLiteral("standin.sqlite"))});
    const QByteArray listening = lineStarting(standIn, "listening on ", 20000);
    if (listening.isEmpty()) {
        std::fprintf(stderr, "bench_startup: the stand-in service did not start (%s)\n", qPrintable(service));
        return 1;
    }
    // The prefix "listening on " is 13 characters long; the rest of the line is the address.
    QString base = QString::fromUtf8(listening.mid(13));
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    QProcess xvfb;
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")) && !env.contains(QStringLiteral("DISPLAY"))
        && !env.contains(QStringLiteral("WAYLAND_DISPLAY"))) {
        xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // With -displayfd 1 Xvfb chooses a free display number itself and writes it to its stdout:
        // 99 becomes DISPLAY=:99 below.
        xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                            QStringLiteral("0"), QStringLiteral("1280x1024x24"), QStringLiteral("-nolisten"),
                                            QStringLiteral("tcp")});
        QByteArray display;
        if (xvfb.waitForStarted(5000))
            for (int i = 0; i < 200 && display.isEmpty(); ++i) {
                xvfb.waitForReadyRead(50);
                if (xvfb.canReadLine())
                    display = xvfb.readLine().trimmed();
            }
        if (display.isEmpty()) {
            std::fprintf(stderr, "bench_startup: no display and no Xvfb\n");
            return 1;
        }
        env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(display));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    std::printf("client: %s\nplatform: %s%s, %d runs\n", qPrintable(client),
                qPrintable(env.value(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("default"))),
                xvfb.state() == QProcess::Running ? " on Xvfb" : "", runs);

    QList<double> times, memory;
    for (int r = 0; r < runs; ++r) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer t;
        // Started before the process, so that creating it is part of the time; read again right
        // after the line arrives, before any parsing.
        t.start();
        p.start(client, {QStringLiteral("--base_url=") + base, QStringLiteral("--store_dir=") + dir.path(),
                         QStringLiteral("--startup-probe")});
        const QByteArray line = lineStarting(p, "first-paint", 30000);
        const double ms = t.nsecsElapsed() / 1e6;
        if (line.isEmpty()) {
            std::fprintf(stderr, "bench_startup: run %d painted nothing\n", r + 1);
            p.kill();
            p.waitForFinished();
            return 1;
        }
        const double mb = line.mid(line.indexOf("rss_kb=") + 7).toDouble() / 1024.0;
        // Lets this client end before the next run starts, so that two of them do not compete for
        // the machine; if it is still running after 10 s, the QProcess destructor kills it.
        p.waitForFinished(10000);
        times << ms;
        memory << mb;
        std::printf("run %d: first screen painted after %.0f ms, resident %.1f MB\n", r + 1, ms, mb);
    }
    std::printf("median: first screen painted after %.0f ms, resident %.1f MB\n", median(times), median(memory));
    standIn.terminate();
    standIn.waitForFinished(5000);
    // Does nothing when Xvfb was never started.
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    return 0;
}
