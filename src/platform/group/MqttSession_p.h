#pragma once
// One MQTT client session on libmosquitto. The library's network loop runs on its own thread;
// every callback is handed to the thread that owns the session as a queued call, so the
// signals below are emitted there, one after another, never inside a call of this class.
// The library's automatic reconnect is never used: a session that ends stays ended.

#include <QByteArray>
#include <QObject>
#include <QString>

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

    void handleConnect(int rc);
    void handleDisconnect(int rc);
    void handleSubscribe(bool granted);
    void handleMessage(const QByteArray &payload);
    void failLater(const QString &reason);
    void stop();

    mosquitto *m_mosq = nullptr;
    State m_state = State::Idle;
    bool m_loopRunning = false;
    qsizetype m_maxPayload = 0;    // read by the network thread; set before it starts
};

} // namespace platform::group::detail
