#pragma once
// For the tests that run this process's client beside the second one (ChatPeer): the member's
// chat screen entered, both virtual clocks run together, the partner's video seen to play.

#include "ChatHost.h"
#include "ChatPeer.h"
#include "ClockPump.h"

#include <QPushButton>
#include <functional>
#include <memory>

namespace chattest {

// The member's chat screen on a phone-sized navigator, in the chat with its entry open and
// the settings panel it opens with closed; null when the screen or its entry did not come.
inline mobile_zorvaniHome *enterChat(platform::ui::ViewNavigator &nav, mClass *controller, platform::VirtualTimers *timers,
                                     const QString &memberId, const QString &nick, double sex)
{
    nav.setFixedSize(480, 800);
    nav.show();
    mobile_zorvaniHome *screen = pushChatScreen(nav, controller, memberId, nick, sex);
    if (!screen || !testsupport::pumpUntil(timers, [&] { return screen->txt_input->isEnabled(); }))
        return nullptr;
    QTest::mouseClick(screen->userListCloseButton, Qt::LeftButton);
    return screen;
}

// Anna (member 101) entering the chat so.
inline mobile_zorvaniHome *enterAnnasChat(platform::ui::ViewNavigator &nav, mClass *anna, platform::VirtualTimers *timers)
{
    return enterChat(nav, anna, timers, QStringLiteral("101"), QStringLiteral("Anna"), 1);
}

// Runs this process's clock and the second client's, 100 ms at a time, until done holds
// (at most 60 s of real time); whether it held.
inline bool bothClocks(platform::VirtualTimers *timers, testsupport::ChatPeer &peer, const std::function<bool()> &done)
{
    return testsupport::pumpUntil(timers, [&] { return done() || !peer.advance(100); }, 60000, 100) && done();
}

// A condition that holds once the frame number that `frame` reads has moved past its first
// reading (-1, no picture yet, starts nothing).
inline std::function<bool()> framesAdvance(std::function<qint64()> frame)
{
    auto seen = std::make_shared<qint64>(-1);
    return [frame = std::move(frame), seen] {
        const qint64 f = frame();
        if (*seen < 0)
            *seen = f;
        return *seen >= 0 && f > *seen;
    };
}

} // namespace chattest
