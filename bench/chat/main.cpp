// The chat start on loopback, in the client's own process: from the menu's chat button to
// the own preview's first frame and to the peer group joined ("NetGroup.Connect.Success"),
// medians over the runs; then the CPU time and resident memory of the client over a stay
// in the chat. Started by bench/chat/run, which provides the media server, the broker and a
// stand-in with fresh data. Then two clients: a second controller and chat screen in the same
// process waits in the chat, and over the runs the first one's chat button, the time to the
// partner's first decoded frame, the time from the partner's Enter to the line shown here and
// the partner's capture-to-display delay (from the capture time stamped in the synthetic
// picture), medians and 95th percentiles; beside them ffmpeg reading the same partner stream
// with its lowest-delay options.
//
//   bench_chat --base URL [--runs 20] [--seconds 30] [--ffmpeg ffmpeg]
#include "components/LPlayer2.h"
#include "components/mClass.h"
#include "ControllerFixture.h"
#include "Figures.h"
#include "platform/core/Browser.h"
#include "platform/core/Device.h"
#include "platform/core/Services.h"
#include "platform/core/Settings.h"
#include "platform/core/Timers.h"
#include "platform/media/MediaDevices.h"
#include "platform/media/TestPattern.h"
#include "platform/media/VideoView.h"
#include "platform/ui/RichTextView.h"
#include "platform/ui/ViewNavigator.h"
#include "com/qiv/red5/RtmpSPlayer.h"
#include "views/chooseSexView.h"
#include "views/mobile_zorvaniHome.h"

#include <QApplication>
#include <QDateTime>
#include <QKeyEvent>
#include <QProcess>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

using namespace platform;

namespace {

using benchfigures::arg;
using benchfigures::median;
using benchfigures::p95;

// The capture-to-now delay of a picture of the synthetic camera, nothing when no stamp reads.
std::optional<double> delayOf(const QImage &image)
{
    const auto stamp = media::TestPattern::read(image);
    if (!stamp)
        return std::nullopt;
    return double(QDateTime::currentMSecsSinceEpoch() - stamp->captureMs);
}

bool transcriptHas(const ui::RichTextView *pane, const QString &text)
{
    for (int i = 0; pane && i < pane->paragraphCount(); ++i)
        if (pane->paragraphText(i).contains(text))
            return true;
    return false;
}

// ffmpeg playing a stream with its lowest-delay options, decoding to small raw pictures read
// here as they arrive: the time from its start to the first picture and each picture's delay.
class FfmpegReader
{
public:
    static constexpr int W = 320, H = 240;
    QList<double> delays;
    double firstAt = -1;

    void start(const QString &program, const QString &url)
    {
        m_clock.start();
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] { take(); });
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                  QStringLiteral("-fflags"), QStringLiteral("nobuffer"), QStringLiteral("-flags"),
                                  QStringLiteral("low_delay"), QStringLiteral("-probesize"), QStringLiteral("32"),
                                  QStringLiteral("-analyzeduration"), QStringLiteral("0"), QStringLiteral("-rtmp_live"),
                                  QStringLiteral("live"), QStringLiteral("-i"), url, QStringLiteral("-an"),
                                  QStringLiteral("-vf"), QStringLiteral("scale=%1:%2").arg(W).arg(H),
                                  QStringLiteral("-pix_fmt"), QStringLiteral("bgra"), QStringLiteral("-f"),
                                  QStringLiteral("rawvideo"), QStringLiteral("-")});
    }
    void stop()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
    ~FfmpegReader() { stop(); }

private:
    void take()
    {
        m_buffer += m_process.readAllStandardOutput();
        constexpr qsizetype size = qsizetype(W) * H * 4;
        while (m_buffer.size() >= size) {
            const QImage image(reinterpret_cast<const uchar *>(m_buffer.constData()), W, H, W * 4, QImage::Format_RGB32);
            if (const auto d = delayOf(image)) {
                if (firstAt < 0)
                    firstAt = double(m_clock.nsecsElapsed()) / 1e6;
                delays << *d;
            }
            m_buffer.remove(0, size);
        }
    }
    QProcess m_process;
    QByteArray m_buffer;
    QElapsedTimer m_clock;
};

double cpuMs()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return (u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000.0 + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1000.0;
}

long rssKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// Runs the event loop until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &cond, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A member of the stand-in's sample data, as the sign-in leaves the record.
components::vipDetailPtr sampleMember(const QString &id, double sex, const QString &nick, const QString &birthYear,
                                      const QString &countryId, double photos)
{
    auto d = components::vipDetailPtr::create();
    d->vip = id;
    d->usex = sex;
    d->lang = QStringLiteral("en");
    d->vip_nick = nick;
    d->birthday = birthYear;
    d->countryId = countryId;
    d->siteId = QStringLiteral("2");
    d->screenshot_num = photos;
    d->screenshot_num_approved = 1;
    d->val = 1;
    return d;
}

// The member who enters the chat (101) and the partner (105).
components::vipDetailPtr member()
{
    return sampleMember(QStringLiteral("101"), 1, QStringLiteral("Anna"), QStringLiteral("1994"), QStringLiteral("223"), 2);
}

components::vipDetailPtr partner()
{
    return sampleMember(QStringLiteral("105"), 0, QStringLiteral("Emil"), QStringLiteral("1991"), QStringLiteral("222"), 1);
}

void printFigure(const char *what, const QList<double> &v)
{
    std::printf("  %-52s median %8.1f ms, p95 %8.1f ms (%d samples)\n", what, median(v), p95(v), int(v.size()));
}

int bench(const QStringList &args)
{
    const QString base = arg(args, QStringLiteral("--base"));
    const int runs = arg(args, QStringLiteral("--runs"), QStringLiteral("20")).toInt();
    const int seconds = arg(args, QStringLiteral("--seconds"), QStringLiteral("30")).toInt();
    if (base.isEmpty() || runs < 1 || seconds < 1) {
        std::fprintf(stderr, "usage: bench_chat --base URL [--runs N] [--seconds N] (bench/chat/run starts the services)\n");
        return 2;
    }

    auto *settings = new Settings;
    settings->set(QStringLiteral("base_url"), base);
    settings->set(QStringLiteral("synthetic_camera"), QStringLiteral("true"));
    auto *timers = new RealTimers;
    Services::provide<Settings>(settings);
    Services::provide<Timers>(timers);
    Services::provide<QNetworkAccessManager>(new QNetworkAccessManager);
    Services::provide<Device>(new Device);
    Services::provide<media::MediaDevices>(media::MediaDevices::fromSettings(*settings, timers));

    components::mClass *ctrl = components::mClass::getInstance();
    ui::ViewNavigator nav;
    nav.resize(480, 800);
    nav.show();
    nav.push(chooseSexView::spec(), ui::Record::of(Value()));
    nav.processPending();
    auto *menu = qobject_cast<chooseSexView *>(nav.top());
    ctrl->vipchat = QStringLiteral("101");
    ctrl->vipDetail = member();

    QList<double> toFrame, toGroup;
    // Enters the chat from the menu; the times from the button to the first preview frame and
    // to the group joined.
    const auto enter = [&](bool stay) -> bool {
        QElapsedTimer t;
        double frameAt = -1, groupAt = -1;
        t.start();
        menu->chatButton->click();
        nav.processPending();
        auto *chat = qobject_cast<mobile_zorvaniHome *>(nav.top());
        if (!chat)
            return false;
        QMetaObject::Connection frames;
        const bool ok = waitFor(
            [&] {
                if (frameAt < 0 && ctrl->player && ctrl->player->video) {
                    if (!frames)
                        frames = QObject::connect(ctrl->player->video, &media::VideoView::frameShown, chat,
                                                  [&] { if (frameAt < 0) frameAt = double(t.nsecsElapsed()) / 1e6; });
                }
                if (groupAt < 0 && ctrl->groupJoined && chat->txt_input->isEnabled())
                    groupAt = double(t.nsecsElapsed()) / 1e6;
                return frameAt >= 0 && groupAt >= 0;
            },
            20000);
        QObject::disconnect(frames);
        if (!ok)
            return false;
        toFrame << frameAt;
        toGroup << groupAt;
        if (stay)
            return true;
        chat->backButton->click();
        return waitFor([&] { return nav.top() == menu && !ctrl->stopChat; }, 5000);
    };

    for (int i = 0; i < runs; ++i) {
        if (!enter(false)) {
            std::fprintf(stderr, "bench_chat: run %d did not get the preview and the group in 20 s\n", i + 1);
            return 1;
        }
    }
    std::printf("chat start over %d runs (median): first preview frame %.1f ms, group joined %.1f ms\n",
                int(toFrame.size()), median(toFrame), median(toGroup));
    std::printf("  (range: preview %.1f..%.1f ms, group %.1f..%.1f ms)\n", *std::min_element(toFrame.begin(), toFrame.end()),
                *std::max_element(toFrame.begin(), toFrame.end()), *std::min_element(toGroup.begin(), toGroup.end()),
                *std::max_element(toGroup.begin(), toGroup.end()));

    if (!enter(true)) {
        std::fprintf(stderr, "bench_chat: the stay did not start\n");
        return 1;
    }
    const double cpuBefore = cpuMs();
    long rssMax = rssKb();
    QElapsedTimer stay;
    stay.start();
    // The event loop runs as in the application; the memory is looked at once a second.
    QEventLoop loop;
    QTimer sample;
    QObject::connect(&sample, &QTimer::timeout, &loop, [&] { rssMax = std::max(rssMax, rssKb()); });
    sample.start(1000);
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double cpu = cpuMs() - cpuBefore;
    std::printf("%d s in the chat (publishing the synthetic camera and tone, group joined): cpu %.0f ms (%.1f%% of one core), "
                "rss at the end %.1f MiB, at most %.1f MiB\n",
                seconds, cpu, 100.0 * cpu / double(stay.elapsed()), rssKb() / 1024.0, rssMax / 1024.0);

    std::fflush(stdout);
    // Two clients: the partner waits in the chat on a screen of its own.
    qobject_cast<mobile_zorvaniHome *>(nav.top())->backButton->click();
    if (!waitFor([&] { return nav.top() == menu && !ctrl->stopChat; }, 5000)) {
        std::fprintf(stderr, "bench_chat: the stay did not end\n");
        return 1;
    }
    std::unique_ptr<components::mClass> second(mClassTestAccess::another());
    second->vipchat = QStringLiteral("105");
    second->vipDetail = partner();
    ui::ViewNavigator nav2;
    nav2.resize(480, 800);
    nav2.show();
    nav2.push(mobile_zorvaniHome::spec(),
              ui::Record::of(components::mobile_zorvaniHomeData{second->vipDetail(), second->Texts(), second.get()}));
    nav2.processPending();
    auto *other = qobject_cast<mobile_zorvaniHome *>(nav2.top());
    if (!other || !waitFor([&] { return other->txt_input->isEnabled(); }, 20000)) {
        std::fprintf(stderr, "bench_chat: the partner did not get into the chat in 20 s\n");
        return 1;
    }

    const QString ffmpeg = arg(args, QStringLiteral("--ffmpeg"), QStringLiteral("ffmpeg"));
    QList<double> toPartnerFrame, lineShown, partnerDelay, ffFirst, ffDelay;
    const int watchMs = 3000;
    int linesLost = 0;
    int partnerNexts = 0;
    QObject::connect(second.get(), &components::mClass::nextRequested, [&] { ++partnerNexts; });
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        menu->chatButton->click();
        nav.processPending();
        auto *chat = qobject_cast<mobile_zorvaniHome *>(nav.top());
        if (!chat) {
            std::fprintf(stderr, "bench_chat: pair run %d: the chat button opened no chat (%s)\n", i + 1,
                         nav.top() ? nav.top()->metaObject()->className() : "nothing");
            return 1;
        }
        double firstAt = -1, firstShownAt = -1;
        QList<double> delays;
        QMetaObject::Connection frames;
        std::unique_ptr<FfmpegReader> reader;
        // Paired both ways, the partner's picture shown here.
        const bool paired = waitFor(
            [&] {
                const media::VideoView *view = chat->oppoPlayer->videoArea();
                if (view && !frames)
                    frames = QObject::connect(view, &media::VideoView::frameShown, chat, [&](const QImage &image) {
                        const auto d = delayOf(image);
                        if (!d)
                            return;
                        if (firstAt < 0) {
                            firstAt = double(t.nsecsElapsed()) / 1e6;
                            firstShownAt = double(t.elapsed());
                        }
                        delays << *d;
                    });
                if (!reader && !ctrl->streamToPlay().isEmpty() && ctrl->oppoNickname() == QLatin1String("Emil")) {
                    reader = std::make_unique<FfmpegReader>();
                    reader->start(ffmpeg, ctrl->streamToPlay());
                }
                return firstAt >= 0 && chat->txt_input->isEnabled() && ctrl->backUserId == second->myChatId()
                    && second->backUserId == ctrl->myChatId() && chat->next_btn->isEnabled() && other->next_btn->isEnabled();
            },
            30000);
        if (!paired) {
            std::fprintf(stderr, "bench_chat: pair run %d: no partner picture in 30 s\n", i + 1);
            return 1;
        }
        toPartnerFrame << firstAt;

        // A line typed by the partner and sent with Enter, until this client's pane shows it.
        // Letters only: the entry holds back what reads as a phone number.
        const QString line = QStringLiteral("hello there ") + QChar(u'a' + i % 26) + QChar(u'a' + i / 26 % 26);
        other->txt_input->setFocus();
        other->txt_input->setText(line);
        QElapsedTimer sent;
        sent.start();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(other->txt_input, &press);
        QApplication::sendEvent(other->txt_input, &release);
        if (waitFor([&] { return transcriptHas(chat->chat_txt, line); }, 2000))
            lineShown << double(sent.nsecsElapsed()) / 1e6;
        else
            ++linesLost;

        // The partner's picture watched for a while, ffmpeg reading the same stream meanwhile.
        waitFor([&] { return double(t.elapsed()) - firstShownAt >= watchMs && reader && reader->firstAt >= 0; }, 10000 + watchMs);
        QObject::disconnect(frames);
        partnerDelay << delays;
        if (reader) {
            if (reader->firstAt >= 0)
                ffFirst << reader->firstAt;
            ffDelay << reader->delays;
            reader->stop();
        }
        const int nextsBefore = partnerNexts;
        chat->backButton->click();
        if (!waitFor([&] { return nav.top() == menu && !ctrl->stopChat; }, 5000)) {
            std::fprintf(stderr, "bench_chat: pair run %d: the chat did not end\n", i + 1);
            return 1;
        }
        // The partner told and back to looking before the next run.
        waitFor([&] { return partnerNexts > nextsBefore; }, 15000);
    }
    std::printf("two clients over %d runs:\n", runs);
    printFigure("chat button -> partner's first decoded frame", toPartnerFrame);
    printFigure("Enter (partner) -> line shown on the other side", lineShown);
    std::printf("  lines that did not arrive within 2 s: %d\n", linesLost);
    printFigure("partner's capture -> display (client)", partnerDelay);
    printFigure("partner's capture -> decoded (ffmpeg, lowest delay)", ffDelay);
    printFigure("ffmpeg start -> first decoded frame", ffFirst);
    nav2.close();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const int rc = bench(app.arguments());
    // Whatever state the bench ended in (an error leaves a chat running), the controller and the
    // services go while the application still runs: a chat's connections and their network
    // threads end before the program does.
    mClassTestAccess::reset();
    Services::clear();
    return rc;
}
