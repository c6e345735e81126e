/*
 * Hooks the filter onto the application object for as long as it lives; eventFilter puts each
 * event to the static isBackEvent and either ends its delivery or hands it on to QObject.
 */
#include "platform/ui/BackKeyFilter.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

namespace platform::ui {

BackKeyFilter::BackKeyFilter(QObject *parent) : QObject(parent)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

BackKeyFilter::~BackKeyFilter()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool BackKeyFilter::isBackEvent(const QEvent *e)
{
    switch (e->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    // Qt sends ShortcutOverride ahead of the KeyPress, so without this case a focused widget would
    // still see the key.
    case QEvent::ShortcutOverride:
        return static_cast<const QKeyEvent *>(e)->key() == Qt::Key_Back;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
        return static_cast<const QMouseEvent *>(e)->button() == Qt::BackButton;
    default:
        return false;
    }
}

bool BackKeyFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (isBackEvent(event)) {
        event->accept();
        // Counts events, not presses: one click of the mouse's back button adds two, its press and
        // its release.
        ++m_swallowed;
        return true;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace platform::ui
