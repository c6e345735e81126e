/*
 * Runs delayed and repeating callbacks behind one interface, either on QTimer or on a clock moved
 * by hand. Both versions keep a map from handle to timer, hand out rising handles from 1, and drop
 * a timer whose context is gone. In the real one each QTimer's timeout runs the callback; in the
 * virtual one advance() picks the due entries one by one and calls them.
 */
#include "platform/core/Timers.h"

#include "platform/core/Services.h"

#include <QElapsedTimer>
#include <QTimer>

namespace platform {

namespace {
qint64 monotonicMs()
{
    // Started on the first call and shared by the RealTimers objects, which subtract their own
    // m_origin to count from their creation.
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return t.elapsed();
}
} // namespace

Timers *Timers::fromRegistry(QObject *owner)
{
    if (auto *t = Services::tryGet<Timers>())
        return t;
    return new RealTimers(owner);
}

RealTimers::RealTimers(QObject *parent) : Timers(parent), m_origin(monotonicMs()) {}

RealTimers::~RealTimers()
{
    // The QTimers have no parent, so they are deleted here; that also drops their timeout
    // connections.
    for (auto &[h, slot] : m_timers) {
        QObject::disconnect(slot.contextGone);
        delete slot.timer;
    }
}

void RealTimers::release(std::map<Handle, Slot>::iterator it)
{
    // A timer may be released from its own timeout: delete it later, but cut the context's
    // link now, so a context that outlives this object never calls back into it.
    QObject::disconnect(it->second.contextGone);
    it->second.timer->stop();
    it->second.timer->deleteLater();
    m_timers.erase(it);
}

Timers::Handle RealTimers::start(int ms, QObject *context, Callback fn, bool repeating)
{
    const Handle h = m_next++;
    auto *t = new QTimer;
    t->setSingleShot(!repeating);
    t->setInterval(qMax(0, ms));
    t->setTimerType(Qt::PreciseTimer);
    QPointer<QObject> ctx(context);
    const bool bound = context != nullptr;
    QMetaObject::Connection gone;
    // The QTimer is the receiver, so this connection also ends with it.
    if (bound)
        gone = connect(context, &QObject::destroyed, t, [this, h] { cancel(h); });
    m_timers[h] = Slot{t, gone};
    connect(t, &QTimer::timeout, this, [this, h, repeating, ctx, bound, fn = std::move(fn)] {
        if (bound && !ctx) {
            cancel(h);
            return;
        }
        if (!repeating) {
            // Released before the callback runs, so inside it isPending() is already false for
            // this handle.
            auto it = m_timers.find(h);
            if (it != m_timers.end())
                release(it);
        }
        // Copy: the callback may cancel its own timer, which destroys the lambda.
        Callback call = fn;
        call();
    });
    t->start();
    return h;
}

Timers::Handle RealTimers::once(int ms, QObject *context, Callback fn)
{
    return start(ms, context, std::move(fn), false);
}

Timers::Handle RealTimers::repeat(int ms, QObject *context, Callback fn)
{
    return start(ms, context, std::move(fn), true);
}

void RealTimers::cancel(Handle h)
{
    auto it = m_timers.find(h);
    if (it != m_timers.end())
        release(it);
}

bool RealTimers::isPending(Handle h) const
{
    return m_timers.count(h) != 0;
}

qint64 RealTimers::elapsed() const
{
    return monotonicMs() - m_origin;
}

QDateTime RealTimers::now() const
{
    return QDateTime::currentDateTime();
}

VirtualTimers::VirtualTimers(QObject *parent)
    : Timers(parent), m_wallOrigin(QDateTime(QDate(2026, 1, 15), QTime(12, 0)))
{
}

Timers::Handle VirtualTimers::start(int ms, QObject *context, Callback fn, bool repeating)
{
    const Handle h = m_next++;
    // A negative delay counts as 0. A period is at least 1, or advance() would fire the same entry
    // forever at one moment.
    Entry e{m_now + qMax(0, ms), repeating ? qMax(1, ms) : 0, context != nullptr, context, std::move(fn)};
    m_entries.emplace(h, std::move(e));
    return h;
}

Timers::Handle VirtualTimers::once(int ms, QObject *context, Callback fn)
{
    return start(ms, context, std::move(fn), false);
}

Timers::Handle VirtualTimers::repeat(int ms, QObject *context, Callback fn)
{
    return start(ms, context, std::move(fn), true);
}

void VirtualTimers::cancel(Handle h)
{
    m_entries.erase(h);
}

bool VirtualTimers::isPending(Handle h) const
{
    auto it = m_entries.find(h);
    // An entry whose context is gone stays in the map until advance() sweeps it, so it is
    // discounted here.
    return it != m_entries.end() && (!it->second.hasContext || it->second.context);
}

QDateTime VirtualTimers::now() const
{
    // With the wall clock set when m_now was 500, a read at 1700 gives that time plus 1200 ms.
    return m_wallOrigin.addMSecs(m_now - m_wallAt);
}

int VirtualTimers::pendingCount() const
{
    int n = 0;
    for (const auto &[h, e] : m_entries)
        if (!e.hasContext || e.context)
            ++n;
    return n;
}

qint64 VirtualTimers::nextDue() const
{
    qint64 best = -1;
    for (const auto &[h, e] : m_entries)
        if ((!e.hasContext || e.context) && (best < 0 || e.due < best))
            best = e.due;
    return best;
}

void VirtualTimers::advance(qint64 ms)
{
    const qint64 target = m_now + qMax<qint64>(0, ms);
    // The map is scanned afresh for each firing, because a callback may start or cancel timers and
    // so invalidate the iterators.
    for (;;) {
        // The earliest due entry; ties go to the older handle (map order).
        auto best = m_entries.end();
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it->second.hasContext && !it->second.context) {
                it = m_entries.erase(it);
                continue;
            }
            if (it->second.due <= target && (best == m_entries.end() || it->second.due < best->second.due))
                best = it;
            ++it;
        }
        if (best == m_entries.end())
            break;
        m_now = qMax(m_now, best->second.due);
        // The callback is copied and the entry rescheduled or erased before the call, so it may
        // cancel its own timer. A period of 10 started at 0 and advanced by 25 fires at 10 and 20
        // and is next due at 30.
        Callback fn = best->second.fn;
        if (best->second.period > 0)
            best->second.due += best->second.period;
        else
            m_entries.erase(best);
        fn();
    }
    m_now = target;
}

} // namespace platform
