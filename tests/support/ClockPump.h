#pragma once
// Runs a test on the virtual clock beside real sockets: advances the clock in steps and lets
// the event loop run between them, until a condition holds or a real-time limit passes.

#include "platform/core/Timers.h"

#include <QElapsedTimer>
#include <QTest>
#include <functional>

namespace testsupport {

inline bool pumpUntil(platform::VirtualTimers *timers, const std::function<bool()> &cond, int realLimitMs = 30000,
                      int stepMs = 33)
{
    QElapsedTimer t;
    t.start();
    while (!cond()) {
        if (t.elapsed() > realLimitMs)
            return false;
        timers->advance(stepMs);
        QTest::qWait(2);
    }
    return true;
}

} // namespace testsupport
