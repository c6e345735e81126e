#pragma once
// A member signed in on a stand-in through its real provider and sign-in check, with the main
// menu open on a phone-sized screen stack (the screen fixture's controller, clock and stack).

#include "../views/ScreensFixture.h"

#include "views/chooseSexView.h"

#include <QTest>
#include <QWidget>

namespace testsupport {

// Takes the sign-in check's answer as the sign-in screen does.
class SignInCatcher : public QWidget
{
    Q_OBJECT
public:
    QList<platform::Value> replies;
public slots:
    void deletedUser() {}
    void showFirstView(const QVariant &reply) { replies << reply.value<platform::Value>(); }
};

struct MemberFixture : ScreensFixture
{
    chooseSexView *menu = nullptr;
    platform::Value loginReply;

    MemberFixture(const QString &base, int account) : ScreensFixture(base)
    {
        const QJsonObject tokens = providerTokens(base, account);
        SignInCatcher catcher;
        controller()->checkUser(platform::Value::record({{"id", platform::Value(QStringLiteral("g-%1").arg(account))},
                                                         {"access_token", platform::Value(tokens.value("access_token").toString())}}),
                                &catcher);
        for (int i = 0; i < 750 && catcher.replies.isEmpty(); ++i)
            QTest::qWait(20);
        loginReply = catcher.replies.value(0);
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
