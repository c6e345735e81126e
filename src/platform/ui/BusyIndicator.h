#pragma once
// A spinning busy indicator. It turns while it is shown and running, stepped by the Timers of
// the registry (still when none is provided).

#include "platform/core/Timers.h"

#include <QPointer>
#include <QWidget>

namespace platform::ui {

class BusyIndicator : public QWidget
{
    Q_OBJECT
public:
    explicit BusyIndicator(QWidget *parent = nullptr, Timers *timers = nullptr);
    ~BusyIndicator() override;

    bool isRunning() const { return m_running; }
    void setRunning(bool on);
    int frame() const { return m_frame; }

    QSize sizeHint() const override;

    static constexpr int spokes = 12;
    static constexpr int stepMs = 80;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void sync();

    QPointer<Timers> m_timers;
    Timers::Handle m_tick = 0;
    bool m_running = true;
    int m_frame = 0;
};

} // namespace platform::ui
