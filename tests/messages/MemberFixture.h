#pragma once
// A member signed in on a stand-in through its real provider and sign-in check, with the main
// menu open on a phone-sized screen stack (the screen fixture's controller, clock and stack).

#include "../views/ScreensFixture.h"
#include "SignInCheck.h"

#include "views/chooseSexView.h"

namespace testsupport {

struct MemberFixture : ScreensFixture
{
    chooseSexView *menu = nullptr;
    platform::Value loginReply;

    MemberFixture(const QString &base, int account) : ScreensFixture(base)
    {
        loginReply = signInReply(controller(), base, account);
        if (!loginReply.isArray())
            return;
        nav->push(chooseSexView::spec(), platform::ui::Record::of(loginReply));
        settle();
        menu = qobject_cast<chooseSexView *>(nav->top());
    }

    template<class W>
    W *top() { return qobject_cast<W *>(nav->top()); }
};

} // namespace testsupport
