/*
 * Makes remoting connections that share one network manager, timer service and time-out. get()
 * returns the registered transport or builds and registers a default one, and callers then use
 * create().
 */
#include "platform/remoting/RemotingTransport.h"

#include "platform/core/Services.h"
#include "platform/core/Settings.h"
#include "platform/core/Timers.h"

#include <QNetworkAccessManager>

namespace platform::remoting {

RemotingTransport::RemotingTransport(QNetworkAccessManager *network, Timers *timers, int timeoutMs)
    : m_network(network), m_timers(timers), m_timeoutMs(timeoutMs)
{
}

RemotingTransport::~RemotingTransport() = default;

RemotingConnection *RemotingTransport::create(QObject *parent)
{
    auto *c = new RemotingConnection(m_network, m_timers, parent);
    // The time-out is copied into the connection, which can change its own afterwards.
    c->setTimeout(m_timeoutMs);
    return c;
}

RemotingTransport *RemotingTransport::get()
{
    if (auto *t = Services::tryGet<RemotingTransport>())
        return t;
    // The setting is read once, when the default transport is built, so changing it later does not
    // affect that transport.
    int timeout = RemotingConnection::kDefaultTimeoutMs;
    if (auto *settings = Services::tryGet<Settings>())
        timeout = settings->number(QStringLiteral("remoting_timeout_ms"), timeout);
    auto *t = new RemotingTransport(Services::get<QNetworkAccessManager>(), Services::get<Timers>(), timeout);
    Services::provide<RemotingTransport>(t);
    return t;
}

} // namespace platform::remoting
