// Live video on loopback through Node-Media-Server: the delay from capture to decoded frame
// (read from the synthetic camera's pattern), the time from play() to the first decoded frame,
// and the CPU time and memory of one publisher and one player, each in a process of its own.
//
//   bench_live [--seconds 30] [--joins 5]
//
// Uses the server on VEMORA_NMS_PORT when set, else starts service/media/server.js itself.
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTextStream>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

#include "platform/core/Services.h"
#include "platform/core/Timers.h"
#include "platform/media/MediaDevices.h"
#include "platform/media/StreamPlayer.h"
#include "platform/media/StreamPublisher.h"
#include "platform/media/TestPattern.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"

using namespace platform;

namespace {

// Returns the word after the first occurrence of name. A missing option, or one that is the last
// word with nothing after it, gives the fallback.
QString arg(const QStringList &args, const QString &name, const QString &fallback = {})
{
    const int i = int(args.indexOf(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// Sums user and system time of the whole process so far, start-up included: 1 s 200000 us of user
// time and 50000 us of system time give cpu_ms=1250. The result is key=value pairs split by one
// space, the form field() takes apart in the coordinator.
QString usage()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const double cpuMs = (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
    return QStringLiteral("cpu_ms=%1 maxrss_kb=%2").arg(cpuMs, 0, 'f', 0).arg(u.ru_maxrss);
}

// Picks a measured value by rounded rank, without interpolating. Ten values and p 0.95 give 0.95 *
// 9 + 0.5 = 9.05, so index 9; four values and p 0.5 give index 2, the upper of the middle two.
// Sorting works on a copy, so the caller's order stays, and an empty list gives -1, which is then
// printed as the figure.
double percentile(QList<double> v, double p)
{
    if (v.isEmpty())
        return -1;
    std::sort(v.begin(), v.end());
    const qsizetype i = qMin(v.size() - 1, qsizetype(p * double(v.size() - 1) + 0.5));
    return v[i];
}

// Publishes the synthetic camera and microphone for the given time, then prints its usage.
int runPublisher(const QString &url, const QString &name, int seconds)
{
    auto *timers = new RealTimers;
    Services::provide<Timers>(timers);
    auto *devices = new media::MediaDevices(true, timers);
    auto *nc = new rtmp::NetConnection;
    rtmp::NetStream *ns = nullptr;
    media::StreamPublisher *pub = nullptr;
    QObject::connect(nc, &rtmp::NetConnection::netStatus, [&](const Value &info) {
        const QString code = info.field(QStringLiteral("code")).toText();
        if (code == QStringLiteral("NetConnection.Connect.Success")) {
            ns = new rtmp::NetStream(nc);
            ns->publish(name);
            pub = new media::StreamPublisher(ns);
            pub->setH264(QStringLiteral("baseline"), QStringLiteral("2.1"));
            media::Camera *cam = devices->camera(QStringLiteral("0"));
            cam->setMode(320, 240, 15);
            cam->setQuality(0, 81);
            pub->attachCamera(cam);
            media::Microphone *mic = devices->microphone();
            mic->setGain(50);
            pub->attachAudio(mic);
            // The coordinator reads this as the first line on stdout and starts the player only
            // after it, so nothing else may be printed to stdout earlier. Qt::endl flushes it into
            // the pipe at once.
            QTextStream(stdout) << "ready" << Qt::endl;
        } else if (code != QStringLiteral("NetConnection.Connect.Success")) {
            QTextStream(stderr) << "publisher: " << code << Qt::endl;
        }
    });
    nc->connect(url);
    // The time counts from here, connecting included. Without a connection pub is still null and
    // the line reports frames=0.
    QTimer::singleShot(seconds * 1000, qApp, [&] {
        QTextStream(stdout) << "publisher " << usage() << " frames=" << (pub ? pub->videoFramesSent() : 0) << Qt::endl;
        qApp->quit();
    });
    return qApp->exec();
}

// Plays the stream: for the first join, the whole time; the delay of every frame, and the
// time from play() to the first frame of each of `joins` plays.
int runPlayer(const QString &url, const QString &name, int seconds, int joins)
{
    auto *nc = new rtmp::NetConnection;
    rtmp::NetStream *ns = nullptr;
    media::StreamPlayer *player = nullptr;
    QList<double> delays, firstFrame;
    QElapsedTimer sincePlay;
    // Wall-clock time, because the capture time in the pattern comes from another process. The
    // time to the first frame has both ends in this process, so it uses the monotonic sincePlay.
    qint64 playWallMs = 0;
    qint64 cached = 0; // frames captured before their play() (the server's replay of the last GOP)
    bool gotFirst = false;
    int joined = 0;
    std::function<void()> startPlay = [&] {
        delete ns; // also drops its player
        ns = new rtmp::NetStream(nc);
        player = new media::StreamPlayer(ns, false, ns);
        gotFirst = false;
        QObject::connect(player, &media::StreamPlayer::frameDecoded, [&](const QImage &img, quint32) {
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            if (!gotFirst) {
                gotFirst = true;
                firstFrame << double(sincePlay.nsecsElapsed()) / 1e6;
            }
            // A frame whose pattern cannot be read still counts as the first frame above, but
            // gives no delay.
            if (auto s = media::TestPattern::read(img)) {
                // With play() at 5000, a frame captured at 5200 and decoded at 5260 adds a delay
                // of 60. One captured at 4700 is only counted in cached, as its age would measure
                // the replay and not the live path.
                if (s->captureMs >= playWallMs)
                    delays << double(now - s->captureMs);
                else
                    ++cached;
            }
        });
        // Both clocks are set before play(), so that the request itself is part of the first-frame
        // time and a frame captured after the request counts as live.
        sincePlay.start();
        playWallMs = QDateTime::currentMSecsSinceEpoch();
        ns->play(name);
        ++joined;
    };
    QObject::connect(nc, &rtmp::NetConnection::netStatus, [&](const Value &info) {
        const QString code = info.field(QStringLiteral("code")).toText();
        if (code == QStringLiteral("NetConnection.Connect.Success"))
            startPlay();
        else
            QTextStream(stderr) << "player: " << code << Qt::endl;
    });
    // The first play comes from the status handler; the later ones are timed from here, one second
    // apart. With 30 seconds and 5 joins they start at 26, 27, 28 and 29 s, and each one ends the
    // play before it.
    nc->connect(url);
    // Later joins: a new play every few seconds near the end.
    for (int j = 1; j < joins; ++j)
        QTimer::singleShot((seconds - joins + j) * 1000, qApp, [&] { startPlay(); });
    // The last join starts one second before the period ends, so the extra 1500 ms leave it 2.5 s
    // to show a picture.
    QTimer::singleShot(seconds * 1000 + 1500, qApp, [&] {
        // Here frames counts the live frames with a readable pattern, and joins counts the plays
        // that gave a picture, which can be fewer than were asked for.
        QTextStream(stdout) << "player " << usage() << " frames=" << delays.size()
                            << QStringLiteral(" delay_median_ms=%1 delay_p95_ms=%2 delay_max_ms=%3")
                                   .arg(percentile(delays, 0.5)).arg(percentile(delays, 0.95)).arg(percentile(delays, 1.0))
                            << " cached=" << cached
                            << QStringLiteral(" first_frame_median_ms=%1 first_frame_max_ms=%2 joins=%3")
                                   .arg(percentile(firstFrame, 0.5), 0, 'f', 1)
                                   .arg(percentile(firstFrame, 1.0), 0, 'f', 1)
                                   .arg(firstFrame.size())
                            << Qt::endl;
        qApp->quit();
    });
    return qApp->exec();
}

// Finds one figure in a child's line: key cpu_ms in "player cpu_ms=812 maxrss_kb=90000" gives 812.
// The added = keeps a key from matching a longer one that begins with it, and a missing key shows
// as ? in the report.
QString field(const QString &line, const QString &key)
{
    for (const QString &part : line.split(QLatin1Char(' ')))
        if (part.startsWith(key + QLatin1Char('=')))
            return part.mid(key.size() + 1);
    return QStringLiteral("?");
}

} // namespace

int main(int argc, char **argv)
{
    // Must come before QGuiApplication, whose constructor loads the platform plugin; offscreen
    // needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds = arg(args, QStringLiteral("--seconds"), QStringLiteral("30")).toInt();
    const int joins = qMax(1, arg(args, QStringLiteral("--joins"), QStringLiteral("5")).toInt());
    const QString role = arg(args, QStringLiteral("--role"));
    if (role == QStringLiteral("publisher"))
        return runPublisher(arg(args, QStringLiteral("--url")), arg(args, QStringLiteral("--name")), seconds);
    if (role == QStringLiteral("player"))
        return runPlayer(arg(args, QStringLiteral("--url")), arg(args, QStringLiteral("--name")), seconds, joins);

    // Coordinator.
    QProcess server;
    int port = qEnvironmentVariableIntValue("VEMORA_NMS_PORT");
    if (!port) {
        // Listening on port 0 makes the system choose a free port; the probe is closed again so
        // that node can bind it.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        port = probe.serverPort();
        probe.close();
        server.start(QStringLiteral("node"), {QStringLiteral(VEMORA_SOURCE_DIR "/service/media/server.js"), QStringLiteral("--port"),
                                              QString::number(port)});
        if (!server.waitForStarted(5000)) {
            fprintf(stderr, "bench_live: cannot start node service/media/server.js\n");
            return 1;
        }
        // A started process is not yet a listening one, so connections are tried until one
        // succeeds, for about 10 s.
        QElapsedTimer t;
        t.start();
        bool up = false;
        while (!up && t.elapsed() < 10000) {
            QTcpSocket s;
            s.connectToHost(QHostAddress::LocalHost, quint16(port));
            up = s.waitForConnected(200);
            if (!up)
                QThread::msleep(100);
        }
        if (!up) {
            fprintf(stderr, "bench_live: the media server did not answer\n");
            return 1;
        }
    }
    const QString url = QStringLiteral("rtmp://127.0.0.1:%1/live").arg(port);
    // The process id keeps runs apart that share one server through VEMORA_NMS_PORT.
    const QString name = QStringLiteral("bench%1").arg(QCoreApplication::applicationPid());
    printf("live: publisher and player through %s for %d s, %d plays\n", qPrintable(url), seconds, joins);
    fflush(stdout);
    QProcess publisher, player;
    // The publisher's clock starts first, so it gets 3 s more: for 30 seconds it stops at 33 s and
    // the player at 31.5 s, each by its own clock, which leaves 1.5 s for connecting and for
    // starting the player.
    publisher.start(app.applicationFilePath(), {QStringLiteral("--role"), QStringLiteral("publisher"), QStringLiteral("--url"), url,
                                                QStringLiteral("--name"), name, QStringLiteral("--seconds"),
                                                QString::number(seconds + 3)});
    publisher.waitForReadyRead(10000);
    if (!publisher.readLine().startsWith("ready")) {
        fprintf(stderr, "bench_live: the publisher did not start: %s\n", publisher.readAllStandardError().constData());
        return 1;
    }
    player.start(app.applicationFilePath(), {QStringLiteral("--role"), QStringLiteral("player"), QStringLiteral("--url"), url,
                                             QStringLiteral("--name"), name, QStringLiteral("--seconds"), QString::number(seconds),
                                             QStringLiteral("--joins"), QString::number(joins)});
    player.waitForFinished(seconds * 1000 + 20000);
    publisher.waitForFinished(20000);
    const QString pl = QString::fromUtf8(player.readAllStandardOutput()).trimmed();
    // Only the last line holds the figures. Splitting an empty text still gives one empty item, so
    // last() is valid even without output.
    const QString pu = QString::fromUtf8(publisher.readAllStandardOutput()).trimmed().split(QLatin1Char('\n')).last();
    // Holds only for a server started here; one named by VEMORA_NMS_PORT is left running.
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        server.waitForFinished(3000);
    }
    if (!pl.startsWith(QStringLiteral("player")) || !pu.startsWith(QStringLiteral("publisher"))) {
        fprintf(stderr, "bench_live: no figures\nplayer: %s\n%s\npublisher: %s\n%s\n", qPrintable(pl),
                player.readAllStandardError().constData(), qPrintable(pu), publisher.readAllStandardError().constData());
        return 1;
    }
    printf("capture to decoded frame: median %s ms, 95th percentile %s ms, max %s ms over %s live frames"
           " (%s frames replayed from before a play left out)\n",
           qPrintable(field(pl, QStringLiteral("delay_median_ms"))), qPrintable(field(pl, QStringLiteral("delay_p95_ms"))),
           qPrintable(field(pl, QStringLiteral("delay_max_ms"))), qPrintable(field(pl, QStringLiteral("frames"))),
           qPrintable(field(pl, QStringLiteral("cached"))));
    printf("play() to first decoded frame: median %s ms, max %s ms over %s plays\n",
           qPrintable(field(pl, QStringLiteral("first_frame_median_ms"))), qPrintable(field(pl, QStringLiteral("first_frame_max_ms"))),
           qPrintable(field(pl, QStringLiteral("joins"))));
    // The seconds + 3 repeats the time given to the publisher above; the two must change together.
    printf("publisher: CPU %s ms over %d s, peak memory %s kB, %s frames sent\n",
           qPrintable(field(pu, QStringLiteral("cpu_ms"))), seconds + 3, qPrintable(field(pu, QStringLiteral("maxrss_kb"))),
           qPrintable(field(pu, QStringLiteral("frames"))));
    printf("player: CPU %s ms over %d s, peak memory %s kB\n", qPrintable(field(pl, QStringLiteral("cpu_ms"))), seconds,
           qPrintable(field(pl, QStringLiteral("maxrss_kb"))));
    return 0;
}
