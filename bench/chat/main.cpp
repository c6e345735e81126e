// The chat start on loopback, in the client's own process: from the menu's chat button to
// the own preview's first frame and to the peer group joined ("NetGroup.Connect.Success"),
// medians over the runs; then the CPU time and resident memory of the client over a stay
// in the chat. Started by bench/chat/run, which provides the media server, the broker and a
// stand-in with fresh data.
//
//   bench_chat --base URL [--runs 20] [--seconds 30]
#include "components/LPlayer2.h"
#include "components/mClass.h"
#include "platform/core/Browser.h"
#include "platform/core/Device.h"
#include "platform/core/Services.h"
#include "platform/core/Settings.h"
#include "platform/core/Timers.h"
#include "platform/media/MediaDevices.h"
#include "platform/media/VideoView.h"
#include "platform/ui/ViewNavigator.h"
#include "views/chooseSexView.h"
#include "views/mobile_zorvaniHome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

using namespace platform;

namespace {

QString arg(const QStringList &args, const QString &name, const QString &fallback = {})
{
    const int i = int(args.indexOf(name));
    return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

double median(QList<double> v)
{
    if (v.isEmpty())
        return -1;
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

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

// The member the stand-in knows as 101, as the sign-in leaves the record.
components::vipDetailPtr member()
{
    auto d = components::vipDetailPtr::create();
    d->vip = QStringLiteral("101");
    d->usex = 1;
    d->lang = QStringLiteral("en");
    d->vip_nick = QStringLiteral("Anna");
    d->birthday = QStringLiteral("1994");
    d->countryId = QStringLiteral("223");
    d->siteId = QStringLiteral("2");
    d->screenshot_num = 2;
    d->screenshot_num_approved = 1;
    d->val = 1;
    return d;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString base = arg(args, QStringLiteral("--base"));
    const int runs = arg(args, QStringLiteral("--runs"), QStringLiteral("20")).toInt();
    const int seconds = arg(args, QStringLiteral("--seconds"), QStringLiteral("30")).toInt();
    if (base.isEmpty()) {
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
    return 0;
}
