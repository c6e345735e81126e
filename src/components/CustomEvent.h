#pragma once
// The users-list rows' event: a type name and one data value. It bubbles: dispatch() hands it
// to the object it is raised on and then to each parent in turn, so that a listener on a
// frame that holds the list hears the rows inside it.
//
//   CustomEvent::listen(frame, controller, [](const CustomEvent &e) { ... e.data ... });
//   CustomEvent(CustomEvent::OPEN_IM, record).dispatch(row);

#include "platform/core/Value.h"

#include <QEvent>
#include <QObject>
#include <QString>
#include <functional>

namespace components {

class CustomEvent : public QEvent
{
public:
    static inline const QString Comments = QStringLiteral("Comments");
    static inline const QString Delete = QStringLiteral("Delete");
    static inline const QString Result = QStringLiteral("Result");
    static inline const QString SHOW = QStringLiteral("Show");
    static inline const QString OPEN_IM = QStringLiteral("openIm");

    CustomEvent(const QString &type, const platform::Value &data, bool bubbles = true, bool cancelable = false);

    static QEvent::Type eventType();
    QString type() const { return m_type; }
    platform::Value data;
    bool bubbles() const { return m_bubbles; }
    bool cancelable() const { return m_cancelable; }

    // Delivers the event to the target and, when it bubbles, to every ancestor after it.
    void dispatch(QObject *target);

    // Calls fn for every CustomEvent that reaches the frame, for as long as both the frame
    // and the context live. Deleting the returned object stops listening; fn may do so itself.
    static QObject *listen(QObject *frame, QObject *context, std::function<void(const CustomEvent &)> fn);

private:
    QString m_type;
    bool m_bubbles;
    bool m_cancelable;
};

} // namespace components
