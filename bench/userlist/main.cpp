// The chat's users list: from a list reply to the list painted on the chat screen, with 20,
// 200 and 1000 rows held after it, and a page of 20 appended to 1000 rows held; medians and
// 95th percentiles over repeated runs. The replies are the stand-in's own (a crowd of synthetic
// chat users registered on a stand-in of this program's), recorded once and handed to the
// controller's reply step: the real parsing, rows, model and row list of the real chat screen,
// painted offscreen.
//
//   bench_userlist [--runs 30]
#include "ControllerFixture.h"
#include "Figures.h"
#include "GatewayScript.h"
#include "StandIn.h"

#include "platform/ui/RichTextView.h"
#include "platform/ui/RowList.h"
#include "platform/ui/ViewNavigator.h"
#include "views/mobile_zorvaniHome.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>
#include <cstdio>

using namespace platform;

namespace {

using benchfigures::arg;
using benchfigures::median;
using benchfigures::p95;

QByteArray post(QNetworkAccessManager &nam, const QUrl &url, const QByteArray &body)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *reply = nam.post(request, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    const QByteArray out = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    reply->deleteLater();
    return out;
}

// Notes a paint of the list or of anything in it, once armed.
class PaintWatch : public QObject
{
public:
    explicit PaintWatch(QWidget *list) : m_list(list) {}
    bool painted = false;
    bool eventFilter(QObject *o, QEvent *e) override
    {
        if (e->type() == QEvent::Paint && o->isWidgetType()
            && (o == m_list || m_list->isAncestorOf(static_cast<QWidget *>(o))))
            painted = true;
        return false;
    }

private:
    QWidget *m_list;
};

// Lets deferred deletes, layouts and paints run until nothing is left.
void settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

int bench(const QStringList &args)
{
    const int runs = arg(args, QStringLiteral("--runs"), QStringLiteral("30")).toInt();
    if (runs < 1) {
        std::fprintf(stderr, "usage: bench_userlist [--runs N]\n");
        return 2;
    }
    testsupport::StandIn standIn;
    QString error;
    if (!standIn.start(&error)) {
        std::fprintf(stderr, "bench_userlist: the stand-in did not start: %s\n", qPrintable(error));
        return 1;
    }
    QNetworkAccessManager nam;
    const QByteArray crowd = post(nam, QUrl(standIn.url(QStringLiteral("/test/chat/crowd?count=1020&prefix=Bench"))), {});
    if (QJsonDocument::fromJson(crowd).array().size() != 1020) {
        std::fprintf(stderr, "bench_userlist: the crowd was not registered\n");
        return 1;
    }
    // The recorded replies: pages of kind "0" for the chat id 1 of member 101.
    const auto page = [&](int from, int limit) {
        QUrlQuery q;
        for (const auto &[name, value] : QList<QPair<QString, QString>>{{"getUsersListMobile", "1"},
                                                                      {"value", "0"},
                                                                      {"myVipId", "101"},
                                                                      {"id", "1"},
                                                                      {"from", QString::number(from)},
                                                                      {"limit", QString::number(limit)},
                                                                      {"userSearchByNick", "Bench"}})
            q.addQueryItem(name, value);
        return post(nam, QUrl(standIn.url(QStringLiteral("/res/pellaro.php"))), q.query(QUrl::FullyEncoded).toUtf8());
    };
    const QByteArray rows20 = page(0, 20), rows200 = page(0, 200), rows1000 = page(0, 1000), next20 = page(1000, 20);
    for (const QByteArray *reply : {&rows20, &rows200, &rows1000, &next20})
        if (!reply->contains("<User ")) {
            std::fprintf(stderr, "bench_userlist: the stand-in gave no users list\n");
            return 1;
        }

    // The chat screen, its chat start held back: the start data fail and their retry waits on
    // a clock that never moves, so nothing of the chat closes the list meanwhile.
    if (!testsupport::GatewayScript(standIn.baseUrl()).fault(QStringLiteral("morvessa.startMobile"), QStringLiteral("HELD"))) {
        std::fprintf(stderr, "bench_userlist: the start data could not be held back\n");
        return 1;
    }
    testsupport::ControllerFixture fixture(standIn.baseUrl() + QStringLiteral("/"));
    components::mClass *c = fixture.controller();
    ui::ViewNavigator nav;
    nav.setFixedSize(480, 800);
    nav.show();
    auto member = components::vipDetailPtr::create();
    member->vip = QStringLiteral("101");
    member->vip_nick = QStringLiteral("Anna");
    member->val = 1;
    nav.push(mobile_zorvaniHome::spec(), ui::Record::of(components::mobile_zorvaniHomeData{member, c->Texts(), c}));
    nav.processPending();
    auto *screen = qobject_cast<mobile_zorvaniHome *>(nav.top());
    if (!screen) {
        std::fprintf(stderr, "bench_userlist: no chat screen\n");
        return 1;
    }
    QElapsedTimer startWait;
    startWait.start();
    const auto held = [&] {
        return screen->chat_txt->paragraphCount() > 0 && screen->chat_txt->paragraphText(0) == c->Texts()->connProblem();
    };
    while (!held() && startWait.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!held()) {
        std::fprintf(stderr, "bench_userlist: the chat start was not held back\n");
        return 1;
    }
    settle();
    c->app = screen;
    c->vipchat = QStringLiteral("101");
    c->myChatId = QStringLiteral("1");

    PaintWatch watch(screen->user_list);
    qApp->installEventFilter(&watch);
    // One run: the rows held before (not timed), then the reply until the list is painted.
    const auto once = [&](const QByteArray *before, const QByteArray &reply, int expect, double *ms) {
        c->close_user_list();
        if (before)
            mClassTestAccess::getUserListLoaded(c, *before);
        settle();
        watch.painted = false;
        QElapsedTimer t;
        t.start();
        mClassTestAccess::getUserListLoaded(c, reply);
        while (!watch.painted && t.elapsed() < 30000)
            QCoreApplication::processEvents();
        *ms = double(t.nsecsElapsed()) / 1e6;
        if (!watch.painted || screen->user_list->count() != expect || !screen->user_list->isVisible())
            std::fprintf(stderr, "bench_userlist: painted %d, rows %d, list shown %d\n", int(watch.painted),
                         screen->user_list->count(), int(screen->user_list->isVisible()));
        return watch.painted && screen->user_list->count() == expect && screen->user_list->isVisible();
    };

    struct Case
    {
        const char *what;
        const QByteArray *before;
        const QByteArray *reply;
        int rows;
    };
    const QList<Case> cases{{"reply of 20 -> painted, 20 rows held", nullptr, &rows20, 20},
                            {"reply of 200 -> painted, 200 rows held", nullptr, &rows200, 200},
                            {"reply of 1000 -> painted, 1000 rows held", nullptr, &rows1000, 1000},
                            {"page of 20 appended to 1000 -> painted, 1020 rows held", &rows1000, &next20, 1020}};
    std::printf("users list, reply to painted list, %d runs each (offscreen, 480x800 screen):\n", runs);
    for (const Case &k : cases) {
        QList<double> times;
        double ms = 0;
        // One run first to warm the caches and the fonts; it is not counted.
        if (!once(k.before, *k.reply, k.rows, &ms)) {
            std::fprintf(stderr, "bench_userlist: %s: the list was not painted with %d rows\n", k.what, k.rows);
            return 1;
        }
        for (int i = 0; i < runs; ++i) {
            if (!once(k.before, *k.reply, k.rows, &ms)) {
                std::fprintf(stderr, "bench_userlist: %s: the list was not painted with %d rows\n", k.what, k.rows);
                return 1;
            }
            times << ms;
        }
        std::printf("  %-56s median %8.2f ms, p95 %8.2f ms\n", k.what, median(times), p95(times));
    }
    c->close_user_list();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return bench(app.arguments());
}
