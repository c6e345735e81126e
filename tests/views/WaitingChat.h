#pragma once
// Anna's chat screen on a screens fixture whose chat start the test has made to fail: the
// start waits for its retry (virtual time, never advanced), so no connection of it changes
// the screen under the test.

#include "ScreensFixture.h"

#include "components/mClass.h"
#include "platform/ui/RichTextView.h"
#include "views/mobile_zorvaniHome.h"

#include <QTest>

namespace testsupport {

// The newest line of the chat pane, which stands on top.
inline QString newestChatLine(mobile_zorvaniHome *screen)
{
    auto *pane = screen->findChild<platform::ui::RichTextView *>(QStringLiteral("chat_txt"));
    return pane && pane->paragraphCount() > 0 ? pane->paragraphText(0) : QString();
}

// Anna (member 101) entering the chat: her screen once the failed start showed its
// connection-problem line, else null.
inline mobile_zorvaniHome *openWaitingChat(ScreensFixture &f)
{
    components::mClass *c = f.controller();
    auto d = components::vipDetailPtr::create();
    d->vip = QStringLiteral("101");
    d->vip_nick = QStringLiteral("Anna");
    d->val = 1;
    f.nav->push(mobile_zorvaniHome::spec(),
                platform::ui::Record::of(components::mobile_zorvaniHomeData{d, c->Texts(), c}));
    f.settle();
    auto *screen = qobject_cast<mobile_zorvaniHome *>(f.nav->top());
    if (!screen || !QTest::qWaitFor([&] { return newestChatLine(screen) == c->Texts()->connProblem(); }, 10000))
        return nullptr;
    return screen;
}

} // namespace testsupport
