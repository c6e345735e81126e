#pragma once
// A panel that the user drags with the pointer, kept inside its parent. Only a press on the
// panel's own background drags; presses on its controls (buttons, fields, enabled or not) do not.

#include <QFrame>

namespace platform::ui {

class DraggablePanel : public QFrame
{
    Q_OBJECT
public:
    explicit DraggablePanel(QWidget *parent = nullptr);

    bool dragEnabled() const { return m_enabled; }
    void setDragEnabled(bool on) { m_enabled = on; }

signals:
    void dragStarted();
    void moved(const QPoint &topLeft);
    void dragFinished();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPoint bounded(QPoint topLeft) const;

    bool m_enabled = true;
    bool m_dragging = false;
    QPoint m_grab; // press position in parent coordinates minus the panel's position
};

} // namespace platform::ui
