#pragma once
// The stack of screens. Screens are QWidgets built by a factory from their data record, so a
// covered screen can be destroyed and rebuilt later.
//
//   nav.push(ViewSpec::of<menuView>("menuView", WhenCovered::KeepAlive), Record::of(menuData{...}));
//   nav.pop(Record::of(menuReturn{3}));          // the screen below receives the record
//
// Every change of the stack is queued and runs after the code that asked for it has returned:
// a screen may replace itself from its constructor or from a reply handler. Changes asked for
// while the queue runs (by a screen being created) run after it, in order. When the queue is
// empty the top screen is activated: View::viewActivated() with the return record of the screen
// popped above it (empty after a push).

#include "platform/ui/Record.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <deque>
#include <functional>
#include <type_traits>

class QStackedLayout;

namespace platform::ui {

class ViewNavigator;

// What happens to a screen while another covers it.
enum class WhenCovered {
    KeepAlive, // stays alive, hidden
    Rebuild,   // destroyed; built again from its data record when uncovered
};

// Optional interface of a screen, found with dynamic_cast.
class View
{
public:
    virtual ~View() = default;
    // The screen became the top of the stack: after its creation (empty record) or when the
    // screen above it was popped (that screen's return record, possibly empty).
    virtual void viewActivated(const Record &returned) { Q_UNUSED(returned); }
    // Another screen covered this kept-alive screen.
    virtual void viewDeactivated() {}
};

struct ViewSpec
{
    using Factory = std::function<QWidget *(ViewNavigator &, const Record &)>;

    QString name;
    Factory create;
    WhenCovered whenCovered = WhenCovered::Rebuild;

    bool isNull() const { return !create; }

    // A screen class W with a constructor W(ViewNavigator &, const Record &), or
    // W(ViewNavigator &, const W::Data &) for a typed data record (a record of another
    // type gives a default-built W::Data).
    template<class W>
    static ViewSpec of(const QString &name, WhenCovered policy = WhenCovered::Rebuild)
    {
        ViewSpec s;
        s.name = name;
        s.whenCovered = policy;
        s.create = [](ViewNavigator &nav, const Record &data) -> QWidget * {
            if constexpr (std::is_constructible_v<W, ViewNavigator &, const Record &>)
                return new W(nav, data);
            else
                return new W(nav, data.value<typename W::Data>());
        };
        return s;
    }
};

class ViewNavigator : public QWidget
{
    Q_OBJECT
public:
    explicit ViewNavigator(QWidget *parent = nullptr);
    ~ViewNavigator() override;

    void push(const ViewSpec &spec, const Record &data = {});
    // Pops the top screen; the screen below receives the return record when it is on top again.
    void pop(const Record &returned = {});
    // Replaces the top screen (a push on an empty stack).
    void replace(const ViewSpec &spec, const Record &data = {});
    void popAll();
    void popAllAndPush(const ViewSpec &spec, const Record &data = {});

    // Runs the queued changes now, unless they are already running. The event loop does this
    // by itself; tests call it to settle the stack without spinning the loop.
    void processPending();
    bool hasPending() const { return !m_queue.empty(); }

    // The stack as it stands (the queued changes not yet applied). Index 0 is the bottom.
    int depth() const { return int(m_stack.size()); }
    QWidget *top() const;
    QWidget *viewAt(int index) const;
    Record dataAt(int index) const;
    QStringList names() const;

    // The navigator holding a screen (walks up the parents).
    static ViewNavigator *of(const QWidget *w);

signals:
    // The active top screen changed (null when the stack became empty).
    void topChanged(QWidget *top);

private:
    struct Entry
    {
        ViewSpec spec;
        Record data;
        QPointer<QWidget> widget;
        Record returned;
        bool hasReturned = false;
    };
    struct Op
    {
        enum Kind { Push, Pop, Replace, PopAll } kind;
        ViewSpec spec;
        Record record;
    };

    void enqueue(Op op);
    void schedule();
    void apply(const Op &op);
    void pushEntry(const ViewSpec &spec, const Record &data);
    void removeTop();
    void cover(Entry &e);
    void discard(QWidget *w);
    QWidget *build(Entry &e);
    void settle();

    QStackedLayout *m_layout;
    std::deque<Entry> m_stack;
    std::deque<Op> m_queue;
    QPointer<QWidget> m_active;
    bool m_scheduled = false;
    bool m_running = false;
    bool m_hadTop = false;
};

} // namespace platform::ui
