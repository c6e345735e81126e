#include "platform/core/Timers.h"

#include <QSignalSpy>
#include <QTest>
#include <memory>

using platform::Timers;
using platform::VirtualTimers;

class tst_timers : public QObject
{
    Q_OBJECT
private slots:
    void firesInDueOrderThenStartOrder();
    void cancelAndCancelledHandle();
    void rearmInsideCallback();
    void repeatingUntilCancelled();
    void contextBound();
    void wallClockMoves();
    void realTimersFire();
    void realTimersLeaveNoLinkOnTheirContext();
};

void tst_timers::firesInDueOrderThenStartOrder()
{
    VirtualTimers t;
    QStringList order;
    t.once(5500, [&] { order << "poll"; });
    t.once(4000, [&] { order << "a"; });
    t.once(4000, [&] { order << "b"; });
    t.once(0, [&] { order << "now"; });
    t.advance(3999);
    QCOMPARE(order, QStringList{"now"});
    QCOMPARE(t.elapsed(), 3999);
    t.advance(1);
    QCOMPARE(order, (QStringList{"now", "a", "b"}));
    t.advance(10000);
    QCOMPARE(order, (QStringList{"now", "a", "b", "poll"}));
    QCOMPARE(t.pendingCount(), 0);
    QCOMPARE(t.nextDue(), -1);
}

void tst_timers::cancelAndCancelledHandle()
{
    VirtualTimers t;
    int fired = 0;
    Timers::Handle h = t.once(100, [&] { ++fired; });
    QVERIFY(t.isPending(h));
    t.cancel(&h);
    QCOMPARE(h, Timers::Handle(0));
    t.cancel(&h); // again: nothing
    t.cancel(Timers::Handle(12345));
    t.advance(1000);
    QCOMPARE(fired, 0);

    // A timer cancelled by an earlier one due at the same moment does not fire.
    Timers::Handle second = 0;
    t.once(50, [&] { t.cancel(&second); });
    second = t.once(50, [&] { ++fired; });
    t.advance(50);
    QCOMPARE(fired, 0);
}

void tst_timers::rearmInsideCallback()
{
    // A poll that re-arms itself after each reply: 25 s first, then every 90 s.
    VirtualTimers t;
    QList<qint64> at;
    Timers::Handle h = 0;
    std::function<void()> poll = [&] {
        at << t.elapsed();
        h = t.once(90000, poll);
    };
    h = t.once(25000, poll);
    t.advance(25000 + 3 * 90000);
    QCOMPARE(at, (QList<qint64>{25000, 115000, 205000, 295000}));
    QVERIFY(t.isPending(h));
    QCOMPARE(t.nextDue(), 385000);
}

void tst_timers::repeatingUntilCancelled()
{
    VirtualTimers t;
    int n = 0;
    Timers::Handle h = 0;
    h = t.repeat(1000, nullptr, [&] {
        if (++n == 3)
            t.cancel(h);
    });
    t.advance(10000);
    QCOMPARE(n, 3);
    QVERIFY(!t.isPending(h));
}

void tst_timers::contextBound()
{
    VirtualTimers t;
    int fired = 0;
    auto ctx = std::make_unique<QObject>();
    Timers::Handle h = t.once(200, ctx.get(), [&] { ++fired; });
    t.repeat(100, ctx.get(), [&] { ++fired; });
    t.advance(100);
    QCOMPARE(fired, 1);
    ctx.reset();
    QVERIFY(!t.isPending(h));
    t.advance(1000);
    QCOMPARE(fired, 1);
    QCOMPARE(t.pendingCount(), 0);
}

void tst_timers::wallClockMoves()
{
    VirtualTimers t;
    const QDateTime pinned(QDate(2030, 6, 1), QTime(8, 0));
    t.setWallClock(pinned);
    QCOMPARE(t.now(), pinned);
    t.advance(90000);
    QCOMPARE(t.now(), pinned.addSecs(90));
}

void tst_timers::realTimersFire()
{
    // The real timers run on the event loop; a cancelled one never fires.
    platform::RealTimers t;
    int a = 0, b = 0;
    t.once(1, [&] { ++a; });
    Timers::Handle h = t.once(1, [&] { ++b; });
    t.cancel(h);
    QTRY_COMPARE(a, 1);
    QCOMPARE(b, 0);
    QVERIFY(!t.isPending(h));
}

namespace {
// A context that tells how many connections its destruction still triggers.
class Context : public QObject
{
public:
    int links() const { return receivers(SIGNAL(destroyed(QObject *))); }
};
} // namespace

void tst_timers::realTimersLeaveNoLinkOnTheirContext()
{
    // A context that outlives its timers must not call back into them when it goes, also
    // when a timer was cancelled or fired just before the timers object was destroyed.
    Context ctx;
    auto timers = std::make_unique<platform::RealTimers>();
    int fired = 0;
    timers->once(1, &ctx, [&] { ++fired; });
    QTRY_COMPARE(fired, 1);
    const Timers::Handle cancelled = timers->once(60000, &ctx, [] {});
    timers->repeat(60000, &ctx, [] {});
    QCOMPARE(ctx.links(), 2);
    timers->cancel(cancelled);
    QCOMPARE(ctx.links(), 1);
    timers.reset();
    QCOMPARE(ctx.links(), 0);
}

QTEST_GUILESS_MAIN(tst_timers)
#include "tst_timers.moc"
