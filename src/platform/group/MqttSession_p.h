#pragma once
// One MQTT 5 client session on libmosquitto. A network thread of the session's own resolves,
// connects (the only connect of the library that carries MQTT 5 properties blocks) and runs
// the library's network loop; the library's callbacks queue what happened (under a mutex) and
// wake the owning thread through an event descriptor watched by a socket notifier, so the
// signals below are emitted on the owning thread's event loop, one after another, never inside
// a call of this class. No Qt object is touched from the network thread.
// Closing never waits for the network thread: a connect in progress, or a loop that still has
// to end (a broker that reads nothing more), is left to finish and free the library's client
// on its own.
// The library's automatic reconnect is never used: a session that ends stays ended.
// A session is opened once; a new connection takes a new session.
// Nothing the broker stored is delivered: the subscription asks for no retained messages, and
// a message flagged retained is dropped all the same.

#include "platform/core/Timers.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <thread>

class QSocketNotifier;

struct mosquitto;
struct mosquitto_message;
typedef struct mqtt5__property mosquitto_property;

namespace platform::group::detail {

struct SessionOptions
{
    QByteArray host;
    int port = 1883;
    QByteArray clientId;
    QByteArray username;           // empty: none
    QByteArray password;           // empty: none
    int keepAliveSeconds = 15;     // also bounds the connect, up to the broker's answer
    platform::Timers *timers = nullptr;   // for that bound; null: the registry's, else real
    qsizetype maxPayload = 0;      // larger incoming payloads are dropped; 0 no bound
    quint32 maxPacket = 0;         // declared to the broker, which then sends nothing larger; 0 none
};

struct SessionLink;
struct SessionEvent;

class MqttSession : public QObject
{
    Q_OBJECT
public:
    enum class State { Idle, Connecting, Open, Ended };

    explicit MqttSession(QObject *parent = nullptr);
    ~MqttSession() override;

    // Starts connecting; the outcome comes as opened(), refused() or failed().
    void open(const SessionOptions &options);
    // QoS 1 subscription that does not deliver the session's own publications.
    bool subscribe(const QByteArray &topic);
    bool publish(const QByteArray &topic, const QByteArray &payload);
    // Ends the session without any signal.
    void close();

    State state() const { return m_state; }

signals:
    void opened();
    void refused(int reasonCode, const QString &reason);
    void failed(const QString &reason);
    void lost(const QString &reason);          // an open session ended
    void subscribed(bool granted);
    void message(const QByteArray &payload);

private:
    void drain();
    void dispatch(const SessionEvent &e);
    void failLater(const QString &reason);
    void stop();

    std::shared_ptr<SessionLink> m_link;   // shared with the network thread
    mosquitto *m_mosq = nullptr;           // the owning thread's while the loop runs
    std::thread m_thread;
    State m_state = State::Idle;
    QSocketNotifier *m_notifier = nullptr;
    QPointer<platform::Timers> m_timers;
    QPointer<platform::Timers> m_defaultTimers;   // real ones are a child, so they outlive the destroyed() signal
    platform::Timers::Handle m_connectTimer = 0;
};

// Payload bytes waiting for the owning thread at most; messages beyond are dropped.
constexpr qsizetype kMaxQueuedBytes = 32 * 1024 * 1024;

} // namespace platform::group::detail
