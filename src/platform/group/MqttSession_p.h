#pragma once
// One MQTT client session on libmosquitto. The library's network loop runs on its own thread;
// its callbacks queue what happened (under a mutex) and wake the owning thread through an
// event descriptor watched by a socket notifier, so the signals below are emitted on the
// owning thread's event loop, one after another, never inside a call of this class. No Qt
// object is touched from the network thread.
// The library's automatic reconnect is never used: a session that ends stays ended.
// A session is opened once; a new connection takes a new session.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <deque>
#include <mutex>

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
    int keepAliveSeconds = 15;     // also bounds the wait for the broker's answer to connect
    qsizetype maxPayload = 0;      // larger incoming payloads are dropped; 0 no bound
};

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
    static void onConnect(mosquitto *, void *self, int rc, int flags, const mosquitto_property *);
    static void onDisconnect(mosquitto *, void *self, int rc, const mosquitto_property *);
    static void onSubscribe(mosquitto *, void *self, int mid, int count, const int *granted,
                            const mosquitto_property *);
    static void onMessage(mosquitto *, void *self, const mosquitto_message *msg,
                          const mosquitto_property *);

    struct Event
    {
        enum Kind { Connect, Disconnect, Subscribe, Message, Fail } kind;
        int rc = 0;
        QByteArray payload;
        QString reason;
    };
    // Network thread (and failLater): queue an event and wake the owning thread.
    void push(Event e);
    // Owning thread.
    void drain();
    void dispatch(const Event &e);
    void failLater(const QString &reason);
    void stop();

    mosquitto *m_mosq = nullptr;
    State m_state = State::Idle;
    bool m_loopRunning = false;
    qsizetype m_maxPayload = 0;    // read by the network thread; set before it starts
    int m_wakeFd = -1;
    QSocketNotifier *m_notifier = nullptr;
    std::mutex m_mutex;
    std::deque<Event> m_events;    // guarded by m_mutex
    qsizetype m_queuedBytes = 0;   // payload bytes in m_events, guarded by m_mutex
};

// Payload bytes waiting for the owning thread at most; messages beyond are dropped.
constexpr qsizetype kMaxQueuedBytes = 32 * 1024 * 1024;

} // namespace platform::group::detail
