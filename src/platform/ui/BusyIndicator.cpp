/*
 * Draws a ring of spokes whose opacity fades behind a rotating head. setRunning, showEvent and
 * hideEvent all end in sync, which starts or cancels the repeating tick to suit the current state.
 * The tick advances m_frame and asks for a repaint, and paintEvent derives the opacity of each
 * spoke from that frame.
 */
#include "platform/ui/BusyIndicator.h"

#include "platform/core/Services.h"
#include "platform/ui/Density.h"

#include <QPainter>
#include <QtMath>

namespace platform::ui {

BusyIndicator::BusyIndicator(QWidget *parent, Timers *timers)
    : QWidget(parent), m_timers(timers ? timers : Services::tryGet<Timers>())
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

BusyIndicator::~BusyIndicator()
{
    if (m_timers)
        m_timers->cancel(&m_tick);
}

void BusyIndicator::setRunning(bool on)
{
    m_running = on;
    sync();
    update();
}

void BusyIndicator::sync()
{
    const bool turn = m_running && isVisible() && m_timers;
    // A non-zero handle means a tick is already scheduled, so repeated calls do not start a second
    // one.
    if (turn && !m_tick) {
        m_tick = m_timers->repeat(stepMs, this, [this] {
            m_frame = (m_frame + 1) % spokes;
            update();
        });
    } else if (!turn && m_timers) {
        m_timers->cancel(&m_tick);
    }
}

void BusyIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    sync();
}

void BusyIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    sync();
}

QSize BusyIndicator::sizeHint() const
{
    return {px(40), px(40)};
}

void BusyIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal side = qMin(width(), height());
    p.translate(width() / 2.0, height() / 2.0);
    const QColor base = palette().color(QPalette::WindowText);
    for (int i = 0; i < spokes; ++i) {
        QColor c = base;
        // Age is how many steps ago the head passed spoke i. With m_frame 3, spoke 3 has age 0 and
        // alpha 1.0, spoke 2 age 1 and about 0.93, spoke 4 age 11 and about 0.27. Adding spokes
        // keeps the remainder from going negative.
        const int age = (m_frame - i + spokes) % spokes;
        c.setAlphaF(m_running ? 1.0 - 0.8 * age / spokes : 0.3);
        QPen pen(c, qMax<qreal>(2.0, side / 12.0), Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.save();
        p.rotate(360.0 * i / spokes);
        p.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
        p.restore();
    }
}

} // namespace platform::ui
