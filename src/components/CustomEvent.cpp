#include "components/CustomEvent.h"

#include <QCoreApplication>
#include <QPointer>

namespace components {

namespace {

class Listener : public QObject
{
public:
    Listener(QObject *frame, QObject *context, std::function<void(const CustomEvent &)> fn)
        : QObject(context), m_frame(frame), m_fn(std::move(fn))
    {
        frame->installEventFilter(this);
        connect(frame, &QObject::destroyed, this, &QObject::deleteLater);
    }
    ~Listener() override
    {
        if (m_frame)
            m_frame->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_frame && event->type() == CustomEvent::eventType()) {
            // The call runs on a copy: the callback may delete this listener (closing what it
            // listens to), and its captures must last until it returns.
            const std::function<void(const CustomEvent &)> fn = m_fn;
            fn(*static_cast<CustomEvent *>(event));
        }
        return false;
    }

private:
    QPointer<QObject> m_frame;
    std::function<void(const CustomEvent &)> m_fn;
};

} // namespace

CustomEvent::CustomEvent(const QString &type, const platform::Value &data, bool bubbles, bool cancelable)
    : QEvent(eventType()), data(data), m_type(type), m_bubbles(bubbles), m_cancelable(cancelable)
{
}

QEvent::Type CustomEvent::eventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void CustomEvent::dispatch(QObject *target)
{
    // Each step holds a guard: a listener may delete what the event travels through.
    QPointer<QObject> at(target);
    while (at) {
        QPointer<QObject> parent(at->parent());
        QCoreApplication::sendEvent(at, this);
        if (!m_bubbles)
            break;
        at = parent;
    }
}

QObject *CustomEvent::listen(QObject *frame, QObject *context, std::function<void(const CustomEvent &)> fn)
{
    return new Listener(frame, context, std::move(fn));
}

} // namespace components
