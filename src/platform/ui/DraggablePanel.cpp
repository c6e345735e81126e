/*
 * Turns a left-button press on the panel's background into a move of the panel within its parent.
 * The press stores the grab offset and sets m_dragging, moves follow the pointer through
 * bounded(), and the left button's release ends the drag. Events that play no part in a drag go on
 * to QFrame.
 */
#include "platform/ui/DraggablePanel.h"

#include <QMouseEvent>

namespace platform::ui {

DraggablePanel::DraggablePanel(QWidget *parent) : QFrame(parent)
{
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
}

void DraggablePanel::mousePressEvent(QMouseEvent *event)
{
    // Only the panel's own background drags: a press that reaches the panel from a control
    // under it (a disabled one passes its presses on) does not.
    const bool onControl = childAt(event->position().toPoint()) != nullptr;
    if (!m_enabled || event->button() != Qt::LeftButton || !parentWidget() || onControl) {
        QFrame::mousePressEvent(event);
        return;
    }
    m_dragging = true;
    // A panel at (100, 50) pressed at its own point (10, 5) gives (110, 55) - (100, 50) = (10, 5).
    // Subtracting this offset during moves keeps the same point under the pointer.
    m_grab = mapToParent(event->position().toPoint()) - pos();
    raise();
    event->accept();
    emit dragStarted();
}

void DraggablePanel::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging) {
        QFrame::mouseMoveEvent(event);
        return;
    }
    const QPoint to = bounded(mapToParent(event->position().toPoint()) - m_grab);
    event->accept();
    // Pushing on against an edge leaves the bounded position unchanged, so moved is not emitted.
    if (to != pos()) {
        move(to);
        emit moved(to);
    }
}

void DraggablePanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_dragging || event->button() != Qt::LeftButton) {
        QFrame::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    event->accept();
    emit dragFinished();
}

QPoint DraggablePanel::bounded(QPoint p) const
{
    const QWidget *parent = parentWidget();
    if (!parent)
        return p;
    // A panel 80 wide in a parent 300 wide gets x from 0 to 220. If the panel is the larger, the
    // limit is 0 and it stays at the edge.
    const int maxX = qMax(0, parent->width() - width());
    const int maxY = qMax(0, parent->height() - height());
    return {qBound(0, p.x(), maxX), qBound(0, p.y(), maxY)};
}

} // namespace platform::ui
