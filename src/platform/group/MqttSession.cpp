#include "platform/group/MqttSession_p.h"

#include <mosquitto.h>
#include <mqtt_protocol.h>

#include <QMetaObject>
#include <QPointer>
#include <QSocketNotifier>
#include <sys/eventfd.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <system_error>
#include <utility>

namespace platform::group::detail {

struct SessionEvent
{
    enum Kind { Connect, Disconnect, Subscribe, Message, Fail } kind;
    int rc = 0;
    QByteArray payload;
    QString reason;
};

// What the owning thread and the network thread share. The network thread keeps it alive
// for as long as it runs, so a session closed in the middle of a connect frees nothing the
// thread still uses.
struct SessionLink
{
    enum class Phase { Connecting, Looping, Done };

    std::mutex mutex;
    std::deque<SessionEvent> events;   // guarded by mutex
    qsizetype queuedBytes = 0;         // payload bytes in events, guarded by mutex
    Phase phase = Phase::Connecting;   // guarded by mutex
    bool abandoned = false;            // the owner is gone; guarded by mutex
    // Between the owner's last call into a running client and the thread freeing it. Never
    // taken inside the library's callbacks.
    std::mutex clientMutex;
    bool clientFreed = false;          // guarded by clientMutex
    int wakeFd = -1;
    qsizetype maxPayload = 0;          // set before the thread starts

    ~SessionLink()
    {
        if (wakeFd >= 0)
            ::close(wakeFd);
    }

    // Network thread (and failLater): queue an event and wake the owning thread.
    void push(SessionEvent e)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (abandoned)
                return;
            if (e.kind == SessionEvent::Message) {
                // An owning thread that does not keep up loses messages, not memory.
                if (queuedBytes + e.payload.size() > kMaxQueuedBytes)
                    return;
                queuedBytes += e.payload.size();
            }
            events.push_back(std::move(e));
        }
        const quint64 one = 1;
        ssize_t n;
        do {
            n = ::write(wakeFd, &one, sizeof one);
        } while (n < 0 && errno == EINTR);
    }
};

namespace {

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

const QString kNoAnswer = QStringLiteral("The group service did not answer within the keep-alive time.");

QString errorText(int rc)
{
    // The library has no text of its own for these.
    switch (rc) {
    case MOSQ_ERR_KEEPALIVE:
        return kNoAnswer;
    case MOSQ_ERR_PROTOCOL:
        return QStringLiteral("The group service broke the protocol.");
    default:
        break;
    }
    const QString text = QString::fromUtf8(mosquitto_strerror(rc));
    if (text.isEmpty() || text == QLatin1String("Unknown error."))
        return QStringLiteral("Group connection error %1.").arg(rc);
    return text;
}

SessionLink *linkOf(void *obj) { return static_cast<SessionLink *>(obj); }

// Network thread. Every ending of the connection is made final at once: the loop then stops
// instead of reconnecting.

void onConnect(mosquitto *mosq, void *obj, int rc, int, const mosquitto_property *)
{
    if (rc != 0)
        mosquitto_disconnect(mosq);
    linkOf(obj)->push({SessionEvent::Connect, rc, {}, {}});
}

void onDisconnect(mosquitto *mosq, void *obj, int rc, const mosquitto_property *)
{
    mosquitto_disconnect(mosq);
    linkOf(obj)->push({SessionEvent::Disconnect, rc, {}, {}});
}

void onSubscribe(mosquitto *, void *obj, int, int count, const int *granted, const mosquitto_property *)
{
    const bool ok = count >= 1 && granted && granted[0] >= 0 && granted[0] <= 2;
    linkOf(obj)->push({SessionEvent::Subscribe, ok ? 1 : 0, {}, {}});
}

void onMessage(mosquitto *, void *obj, const mosquitto_message *msg, const mosquitto_property *)
{
    SessionLink *link = linkOf(obj);
    if (!msg || msg->retain || msg->payloadlen < 0
        || (link->maxPayload > 0 && msg->payloadlen > link->maxPayload))
        return;
    link->push({SessionEvent::Message, 0, QByteArray(static_cast<const char *>(msg->payload), msg->payloadlen), {}});
}

struct ConnectArgs
{
    QByteArray host;
    int port;
    int keepAlive;
    quint32 maxPacket;
};

void runNetwork(std::shared_ptr<SessionLink> link, mosquitto *mosq, ConnectArgs a)
{
    mosquitto_property *props = nullptr;
    int rc = MOSQ_ERR_SUCCESS;
    if (a.maxPacket > 0)
        rc = mosquitto_property_add_int32(&props, MQTT_PROP_MAXIMUM_PACKET_SIZE, a.maxPacket);
    if (rc == MOSQ_ERR_SUCCESS) {
        errno = 0;
        rc = mosquitto_connect_bind_v5(mosq, a.host.constData(), a.port, a.keepAlive, nullptr, props);
    }
    const int err = errno;
    mosquitto_property_free_all(&props);
    bool abandoned;
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        abandoned = link->abandoned;
        if (!abandoned)
            link->phase = rc == MOSQ_ERR_SUCCESS ? SessionLink::Phase::Looping : SessionLink::Phase::Done;
    }
    if (abandoned) {
        // The owner left during the connect: the client is this thread's to free.
        mosquitto_destroy(mosq);
        return;
    }
    if (rc != MOSQ_ERR_SUCCESS) {
        link->push({SessionEvent::Fail, rc, {},
                    rc == MOSQ_ERR_ERRNO && err ? QString::fromLocal8Bit(strerror(err)) : errorText(rc)});
        return;
    }
    mosquitto_loop_forever(mosq, -1, 1);
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        link->phase = SessionLink::Phase::Done;
        abandoned = link->abandoned;
    }
    if (abandoned) {
        // The owner left while the loop ran; its last call into the client may still run.
        std::lock_guard<std::mutex> lock(link->clientMutex);
        link->clientFreed = true;
        mosquitto_destroy(mosq);
    }
}

} // namespace

MqttSession::MqttSession(QObject *parent) : QObject(parent)
{
    initLibrary();
}

MqttSession::~MqttSession()
{
    stop();
}

void MqttSession::drain()
{
    if (!m_link)
        return;
    quint64 count;
    while (::read(m_link->wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    std::deque<SessionEvent> events;
    {
        std::lock_guard<std::mutex> lock(m_link->mutex);
        events.swap(m_link->events);
        m_link->queuedBytes = 0;
    }
    QPointer<MqttSession> alive(this);
    for (const SessionEvent &e : events) {
        dispatch(e);
        if (!alive || m_state == State::Ended)
            return;
    }
}

void MqttSession::failLater(const QString &reason)
{
    m_state = State::Connecting;
    if (m_link) {
        m_link->push({SessionEvent::Fail, 0, {}, reason});
        return;
    }
    // Without a way to hear from a network thread, report through the event loop.
    QMetaObject::invokeMethod(this, [this, reason] {
        if (m_state != State::Connecting)
            return;
        m_state = State::Ended;
        emit failed(reason);
    }, Qt::QueuedConnection);
}

void MqttSession::open(const SessionOptions &o)
{
    stop();
    auto link = std::make_shared<SessionLink>();
    link->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (link->wakeFd < 0) {
        failLater(QStringLiteral("cannot create an event descriptor"));
        return;
    }
    link->maxPayload = o.maxPayload;
    m_link = link;
    m_notifier = new QSocketNotifier(link->wakeFd, QSocketNotifier::Read, this);
    QObject::connect(m_notifier, &QSocketNotifier::activated, this, &MqttSession::drain);

    m_mosq = mosquitto_new(o.clientId.isEmpty() ? nullptr : o.clientId.constData(), true, link.get());
    if (!m_mosq) {
        failLater(QStringLiteral("cannot create a client"));
        return;
    }
    mosquitto_threaded_set(m_mosq, true);
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_v5_callback_set(m_mosq, &onConnect);
    mosquitto_disconnect_v5_callback_set(m_mosq, &onDisconnect);
    mosquitto_subscribe_v5_callback_set(m_mosq, &onSubscribe);
    mosquitto_message_v5_callback_set(m_mosq, &onMessage);
    if (!o.username.isEmpty()) {
        const int rc = mosquitto_username_pw_set(m_mosq, o.username.constData(),
                                                 o.password.isEmpty() ? nullptr : o.password.constData());
        if (rc != MOSQ_ERR_SUCCESS) {
            failLater(errorText(rc));
            return;
        }
    }
    m_state = State::Connecting;
    // The library's own keep-alive check starts only once the connection is made: a host that
    // never completes the TCP handshake would keep the connect for the system's time-out.
    const int keepAlive = qMax(5, o.keepAliveSeconds);
    m_timers = o.timers ? o.timers : platform::Timers::fromRegistry(m_defaultTimers, this);
    m_connectTimer = m_timers->once(keepAlive * 1000, this, [this] {
        m_connectTimer = 0;
        if (m_state != State::Connecting)
            return;
        stop();
        emit failed(kNoAnswer);
    });
    try {
        m_thread = std::thread(runNetwork, link, m_mosq,
                               ConnectArgs{o.host, o.port, keepAlive, o.maxPacket});
    } catch (const std::system_error &) {
        failLater(QStringLiteral("cannot start the network thread"));
    }
}

bool MqttSession::subscribe(const QByteArray &topic)
{
    if (m_state != State::Open)
        return false;
    return mosquitto_subscribe_v5(m_mosq, nullptr, topic.constData(), 1,
                                  MQTT_SUB_OPT_NO_LOCAL | MQTT_SUB_OPT_SEND_RETAIN_NEVER,
                                  nullptr) == MOSQ_ERR_SUCCESS;
}

bool MqttSession::publish(const QByteArray &topic, const QByteArray &payload)
{
    if (m_state != State::Open)
        return false;
    return mosquitto_publish_v5(m_mosq, nullptr, topic.constData(), int(payload.size()),
                                payload.constData(), 1, false, nullptr) == MOSQ_ERR_SUCCESS;
}

void MqttSession::close() { stop(); }

void MqttSession::stop()
{
    if (m_state != State::Idle)
        m_state = State::Ended;
    if (m_timers)
        m_timers->cancel(&m_connectTimer);
    delete m_notifier;
    m_notifier = nullptr;
    const std::shared_ptr<SessionLink> link = std::exchange(m_link, {});
    mosquitto *mosq = std::exchange(m_mosq, nullptr);
    if (!m_thread.joinable()) {
        if (mosq)
            mosquitto_destroy(mosq);
        return;
    }
    SessionLink::Phase phase;
    {
        std::lock_guard<std::mutex> lock(link->mutex);
        link->abandoned = true;
        link->events.clear();
        link->queuedBytes = 0;
        phase = link->phase;
    }
    if (phase == SessionLink::Phase::Done) {
        m_thread.join();   // the thread is ending, or has ended, and left the client to us
        mosquitto_destroy(mosq);
        return;
    }
    if (phase == SessionLink::Phase::Looping) {
        // Marks the client disconnected, so that the network loop ends instead of
        // reconnecting. It may take until the keep-alive to end (a broker that does not read
        // what is queued), so the thread frees the client then; closing never waits for it.
        std::lock_guard<std::mutex> lock(link->clientMutex);
        if (!link->clientFreed)
            mosquitto_disconnect(mosq);
    }
    // Connecting: the thread frees the client once its connect returns.
    m_thread.detach();
}

// Owning thread.

void MqttSession::dispatch(const SessionEvent &e)
{
    switch (e.kind) {
    case SessionEvent::Fail:
        if (m_state != State::Connecting)
            return;
        stop();
        emit failed(e.reason);
        return;
    case SessionEvent::Connect:
        if (m_state != State::Connecting)
            return;
        if (e.rc == 0) {
            m_state = State::Open;
            if (m_timers)
                m_timers->cancel(&m_connectTimer);
            emit opened();
            return;
        }
        stop();
        emit refused(e.rc, QString::fromUtf8(mosquitto_reason_string(e.rc)));
        return;
    case SessionEvent::Disconnect: {
        const State was = m_state;
        if (was != State::Connecting && was != State::Open)
            return;
        stop();
        const QString why = e.rc == 0 ? QStringLiteral("disconnected") : errorText(e.rc);
        if (was == State::Connecting)
            emit failed(why);
        else
            emit lost(why);
        return;
    }
    case SessionEvent::Subscribe:
        if (m_state == State::Open)
            emit subscribed(e.rc != 0);
        return;
    case SessionEvent::Message:
        if (m_state == State::Open)
            emit message(e.payload);
        return;
    }
}

} // namespace platform::group::detail
