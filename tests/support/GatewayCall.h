#pragma once
// One remoting call to a gateway, waited for: its result, its fault, or the failure status
// ("no reply" when nothing came within 10 s).

#include "platform/core/Timers.h"
#include "platform/core/Value.h"
#include "platform/remoting/RemotingConnection.h"

#include <QNetworkAccessManager>
#include <QTest>

namespace testsupport {

inline platform::Value gatewayCall(const QString &gateway, const QString &method, const QList<platform::Value> &args)
{
    QNetworkAccessManager nam;
    platform::VirtualTimers timers;
    platform::remoting::RemotingConnection connection(&nam, &timers);
    connection.connect(gateway);
    platform::Value result = platform::Value(QStringLiteral("no reply"));
    bool done = false;
    platform::remoting::Responder responder;
    responder.result = [&](const platform::Value &v) { result = v, done = true; };
    responder.fault = [&](const platform::Value &v) { result = v, done = true; };
    responder.failed = [&](const platform::Value &v) { result = v, done = true; };
    // The client's convention: one parameter, the list of the arguments.
    connection.call(method, responder, {platform::Value::array(args)});
    (void)QTest::qWaitFor([&] { return done; }, 10000);
    return result;
}

} // namespace testsupport
