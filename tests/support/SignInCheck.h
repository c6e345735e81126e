#pragma once
// The controller's sign-in check of a sample account, its answer taken as the sign-in screen
// takes it. A test target that includes this header lists it among its sources (for moc).

#include "ProviderPages.h"

#include "platform/core/Value.h"

#include <QJsonObject>
#include <QTest>
#include <QVariant>
#include <QWidget>

namespace testsupport {

// Receives the controller's answer to a sign-in check, as the sign-in screen does.
class SignInCatcher : public QWidget
{
    Q_OBJECT
public:
    QList<platform::Value> replies;
public slots:
    void deletedUser() {}
    void showFirstView(const QVariant &reply) { replies << reply.value<platform::Value>(); }
};

// Signs `account` in with a token from the stand-in's provider at `base` and returns the
// controller's first answer (none after 15 s).
template<class Controller>
platform::Value signInReply(Controller *controller, const QString &base, int account)
{
    const QJsonObject tokens = providerTokens(base, account);
    SignInCatcher catcher;
    controller->checkUser(platform::Value::record({{"id", platform::Value(QStringLiteral("g-%1").arg(account))},
                                                   {"access_token", platform::Value(tokens.value("access_token").toString())}}),
                          &catcher);
    (void)QTest::qWaitFor([&] { return !catcher.replies.isEmpty(); }, 15000);
    return catcher.replies.value(0);
}

} // namespace testsupport
