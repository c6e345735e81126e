#pragma once
// Where remoting connections come from. The system's remoting clients ask the registry:
//
//   auto *c = RemotingTransport::get()->create(parent);
//
// main() or a test may provide a transport of its own (Services::provide<RemotingTransport>);
// otherwise the first get() makes one on the registry's QNetworkAccessManager and Timers with
// the time-out of the setting "remoting_timeout_ms" (30000 when no Settings are provided).

#include "platform/remoting/RemotingConnection.h"

class QNetworkAccessManager;

namespace platform {
class Timers;
}

namespace platform::remoting {

class RemotingTransport
{
public:
    RemotingTransport(QNetworkAccessManager *network, Timers *timers, int timeoutMs = RemotingConnection::kDefaultTimeoutMs);
    virtual ~RemotingTransport();

    virtual RemotingConnection *create(QObject *parent = nullptr);
    int timeoutMs() const { return m_timeoutMs; }

    static RemotingTransport *get();

private:
    QNetworkAccessManager *m_network;
    Timers *m_timers;
    int m_timeoutMs;
};

} // namespace platform::remoting
