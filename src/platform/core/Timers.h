#pragma once
// Every delay and period goes through Timers, so that tests can run them on a virtual clock.

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <functional>
#include <map>

class QTimer;

namespace platform {

class Timers : public QObject
{
    Q_OBJECT
public:
    using Handle = quint64; // 0 is no timer
    using Callback = std::function<void()>;

    // One-shot timer. When a context is given the timer dies with it.
    virtual Handle once(int ms, QObject *context, Callback fn) = 0;
    Handle once(int ms, Callback fn) { return once(ms, nullptr, std::move(fn)); }
    // Repeating timer, until cancelled or its context goes.
    virtual Handle repeat(int ms, QObject *context, Callback fn) = 0;
    // Cancels a pending timer; a zero or finished handle is ignored.
    virtual void cancel(Handle h) = 0;
    // Cancels and sets the handle to 0.
    void cancel(Handle *h)
    {
        if (h && *h) {
            cancel(*h);
            *h = 0;
        }
    }
    virtual bool isPending(Handle h) const = 0;
    // Monotonic milliseconds.
    virtual qint64 elapsed() const = 0;
    // Wall-clock time of the system (pinned in tests).
    virtual QDateTime now() const = 0;

    // The registry's timers, else real ones made as a child of owner.
    static Timers *fromRegistry(QObject *owner);
    // Those of fromRegistry(owner), looked up on first use and held in held (again once the
    // held ones are gone).
    static Timers *fromRegistry(QPointer<Timers> &held, QObject *owner)
    {
        if (!held)
            held = fromRegistry(owner);
        return held;
    }

protected:
    using QObject::QObject;
};

// Timers on QTimer and the system clock.
class RealTimers : public Timers
{
    Q_OBJECT
public:
    explicit RealTimers(QObject *parent = nullptr);
    ~RealTimers() override;
    using Timers::cancel;
    using Timers::once;
    Handle once(int ms, QObject *context, Callback fn) override;
    Handle repeat(int ms, QObject *context, Callback fn) override;
    void cancel(Handle h) override;
    bool isPending(Handle h) const override;
    qint64 elapsed() const override;
    QDateTime now() const override;

private:
    struct Slot
    {
        QTimer *timer;
        QMetaObject::Connection contextGone; // dropped with the timer
    };
    Handle start(int ms, QObject *context, Callback fn, bool repeating);
    void release(std::map<Handle, Slot>::iterator it);
    std::map<Handle, Slot> m_timers;
    Handle m_next = 1;
    qint64 m_origin;
};

// A clock that moves only when a test advances it. Timers due at the same moment fire in
// the order they were started; a timer started from a callback with a delay that falls
// within the advanced span fires within the same advance.
class VirtualTimers : public Timers
{
    Q_OBJECT
public:
    explicit VirtualTimers(QObject *parent = nullptr);
    using Timers::cancel;
    using Timers::once;
    Handle once(int ms, QObject *context, Callback fn) override;
    Handle repeat(int ms, QObject *context, Callback fn) override;
    void cancel(Handle h) override;
    bool isPending(Handle h) const override;
    qint64 elapsed() const override { return m_now; }
    QDateTime now() const override;

    void advance(qint64 ms);          // moves the clock, firing what falls due
    void runDue() { advance(0); }     // fires what is due now (zero-delay timers)
    int pendingCount() const;
    qint64 nextDue() const;           // -1 when nothing is pending
    void setWallClock(const QDateTime &t) { m_wallOrigin = t; m_wallAt = m_now; }

private:
    struct Entry
    {
        qint64 due;
        int period; // 0 for one-shot
        bool hasContext;
        QPointer<QObject> context;
        Callback fn;
    };
    Handle start(int ms, QObject *context, Callback fn, bool repeating);
    std::map<Handle, Entry> m_entries;
    Handle m_next = 1;
    qint64 m_now = 0;
    QDateTime m_wallOrigin;
    qint64 m_wallAt = 0;
};

} // namespace platform
