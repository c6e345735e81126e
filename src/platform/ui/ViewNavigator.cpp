/*
 * Push, pop and the other stack calls only append to m_queue, and schedule() posts one
 * processPending() for them. settle() drains the queue through apply(), which changes the stack,
 * and then builds the top screen if it has no widget and activates it. m_active is the screen last
 * activated and still alive; cover() and removeTop() clear it before they discard its widget, so a
 * discarded screen gets no viewDeactivated().
 */
#include "platform/ui/ViewNavigator.h"

#include <QStackedLayout>

namespace platform::ui {

ViewNavigator::ViewNavigator(QWidget *parent) : QWidget(parent), m_layout(new QStackedLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

// The screens are deleted here, while the navigator's members still exist. Left to the QWidget
// destructor they would outlive m_stack and m_queue, and a screen that calls its navigator while
// dying would find those gone.
ViewNavigator::~ViewNavigator()
{
    m_queue.clear();
    for (Entry &e : m_stack)
        delete e.widget.data();
}

void ViewNavigator::push(const ViewSpec &spec, const Record &data)
{
    enqueue({Op::Push, spec, data});
}

void ViewNavigator::pop(const Record &returned)
{
    enqueue({Op::Pop, {}, returned});
}

void ViewNavigator::replace(const ViewSpec &spec, const Record &data)
{
    enqueue({Op::Replace, spec, data});
}

void ViewNavigator::popAll()
{
    enqueue({Op::PopAll, {}, {}});
}

// Both changes are applied in the same drain of the queue, so no screen is activated and
// topChanged(nullptr) is not emitted between them.
void ViewNavigator::popAllAndPush(const ViewSpec &spec, const Record &data)
{
    enqueue({Op::PopAll, {}, {}});
    enqueue({Op::Push, spec, data});
}

void ViewNavigator::enqueue(Op op)
{
    if ((op.kind == Op::Push || op.kind == Op::Replace) && op.spec.isNull()) {
        qWarning("ViewNavigator: a screen without a factory was ignored");
        return;
    }
    m_queue.push_back(std::move(op));
    schedule();
}

void ViewNavigator::schedule()
{
    // Several changes in a row share one posted call: a pop() followed by a push() finds
    // m_scheduled set and posts nothing more.
    if (m_scheduled || m_running)
        return;
    m_scheduled = true;
    QMetaObject::invokeMethod(this, [this] {
        m_scheduled = false;
        processPending();
    }, Qt::QueuedConnection);
}

void ViewNavigator::processPending()
{
    // A nested run would change m_stack under the Entry references that the outer run holds.
    if (m_running)
        return;
    m_running = true;
    settle();
    m_running = false;
}

// Applies the queue, then materialises and activates the top screen. Building or activating a
// screen may queue more changes; they are applied before anything else is activated.
void ViewNavigator::settle()
{
    for (;;) {
        while (!m_queue.empty()) {
            const Op op = std::move(m_queue.front());
            m_queue.pop_front();
            apply(op);
        }
        if (m_stack.empty()) {
            // m_hadTop makes the null signal come once per emptying, and not at all if no screen
            // was ever activated.
            if (m_hadTop) {
                m_hadTop = false;
                m_active = nullptr;
                emit topChanged(nullptr);
            }
            return;
        }
        Entry &top = m_stack.back();
        if (!top.widget) {
            build(top);
            // A screen that replaced itself while being built goes before it is activated or
            // shown.
            if (!m_queue.empty())
                continue;
        }
        QWidget *w = top.widget;
        if (!w) { // the factory gave nothing: drop the entry
            m_stack.pop_back();
            continue;
        }
        // A return record activates even the screen that is active already. With a kept-alive A on
        // top, push(B) and pop(r) in one queue leave m_active at A, which then gets
        // viewActivated(r) without viewDeactivated() or topChanged().
        if (m_active == w && !top.hasReturned)
            return;
        if (m_active && m_active != w) {
            if (View *old = dynamic_cast<View *>(m_active.data()))
                old->viewDeactivated();
        }
        m_layout->setCurrentWidget(w);
        // Taken out before the call, so that another pass of the loop cannot deliver the same
        // record twice.
        const Record returned = top.returned;
        top.returned = Record();
        top.hasReturned = false;
        const bool changed = m_active != w;
        m_active = w;
        m_hadTop = true;
        if (View *v = dynamic_cast<View *>(w))
            v->viewActivated(returned);
        if (changed)
            emit topChanged(w);
        if (m_queue.empty())
            return;
    }
}

void ViewNavigator::apply(const Op &op)
{
    switch (op.kind) {
    case Op::Push:
        pushEntry(op.spec, op.record);
        break;
    case Op::Pop:
        if (m_stack.empty())
            return;
        removeTop();
        // The record waits in the entry, not the widget, because a Rebuild screen has no widget
        // yet; settle() builds it and then hands the record over.
        if (!m_stack.empty()) {
            m_stack.back().returned = op.record;
            m_stack.back().hasReturned = true;
        }
        break;
    case Op::Replace:
        if (!m_stack.empty())
            removeTop();
        pushEntry(op.spec, op.record);
        break;
    case Op::PopAll:
        while (!m_stack.empty())
            removeTop();
        break;
    }
}

void ViewNavigator::pushEntry(const ViewSpec &spec, const Record &data)
{
    if (!m_stack.empty())
        cover(m_stack.back());
    Entry e;
    e.spec = spec;
    e.data = data;
    m_stack.push_back(std::move(e));
    build(m_stack.back());
}

// Also drops a return record not yet delivered: after pop(r) and push(C) in one queue, the screen
// between them never sees r.
void ViewNavigator::cover(Entry &e)
{
    if (e.spec.whenCovered == WhenCovered::Rebuild && e.widget) {
        QWidget *w = e.widget;
        e.widget = nullptr;
        if (m_active == w)
            m_active = nullptr;
        discard(w);
    }
    e.returned = Record();
    e.hasReturned = false;
}

void ViewNavigator::removeTop()
{
    Entry e = std::move(m_stack.back());
    m_stack.pop_back();
    if (e.widget) {
        if (m_active == e.widget)
            m_active = nullptr;
        discard(e.widget);
    }
}

void ViewNavigator::discard(QWidget *w)
{
    // Out of the layout the widget is still a child of the navigator, so it is hidden until the
    // event loop deletes it.
    m_layout->removeWidget(w);
    w->hide();
    w->deleteLater();
}

QWidget *ViewNavigator::build(Entry &e)
{
    // The factory may call push() or pop() on this navigator; they only queue, so the stack stays
    // put and e remains valid.
    QWidget *w = e.spec.create(*this, e.data);
    if (!w)
        return nullptr;
    e.widget = w;
    m_layout->addWidget(w);
    // Building must not bring a screen to the front; settle() does that on activation.
    if (m_layout->currentWidget() != m_active && m_active)
        m_layout->setCurrentWidget(m_active);
    return w;
}

QWidget *ViewNavigator::top() const
{
    return m_stack.empty() ? nullptr : m_stack.back().widget.data();
}

// Null for an index out of range and also for a covered Rebuild screen, whose entry still counts
// in depth().
QWidget *ViewNavigator::viewAt(int index) const
{
    if (index < 0 || index >= depth())
        return nullptr;
    return m_stack[size_t(index)].widget.data();
}

Record ViewNavigator::dataAt(int index) const
{
    if (index < 0 || index >= depth())
        return {};
    return m_stack[size_t(index)].data;
}

QStringList ViewNavigator::names() const
{
    QStringList out;
    for (const Entry &e : m_stack)
        out << e.spec.name;
    return out;
}

// The search starts at the parent, so for a navigator nested in another it gives the outer one.
ViewNavigator *ViewNavigator::of(const QWidget *w)
{
    for (QObject *p = w ? w->parent() : nullptr; p; p = p->parent()) {
        if (auto *nav = qobject_cast<ViewNavigator *>(p))
            return nav;
    }
    return nullptr;
}

} // namespace platform::ui
