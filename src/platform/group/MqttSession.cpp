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
#include <mutex>

namespace platform::group::detail {

namespace {

void initLibrary()
{
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

QString errorText(int rc)
{
    return QString::fromUtf8(mosquitto_strerror(rc));
}

} // namespace

MqttSession::MqttSession(QObject *parent) : QObject(parent)
{
    initLibrary();
    m_wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd >= 0) {
        m_notifier = new QSocketNotifier(m_wakeFd, QSocketNotifier::Read, this);
        QObject::connect(m_notifier, &QSocketNotifier::activated, this, &MqttSession::drain);
    }
}

MqttSession::~MqttSession()
{
    stop();
    delete m_notifier;
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
}

void MqttSession::push(Event e)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (e.kind == Event::Message) {
            // An owning thread that does not keep up loses messages, not memory.
            if (m_queuedBytes + e.payload.size() > kMaxQueuedBytes)
                return;
            m_queuedBytes += e.payload.size();
        }
        m_events.push_back(std::move(e));
    }
    const quint64 one = 1;
    ssize_t n;
    do {
        n = ::write(m_wakeFd, &one, sizeof one);
    } while (n < 0 && errno == EINTR);
}

void MqttSession::drain()
{
    quint64 count;
    while (::read(m_wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    std::deque<Event> events;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        events.swap(m_events);
        m_queuedBytes = 0;
    }
    QPointer<MqttSession> alive(this);
    for (const Event &e : events) {
        dispatch(e);
        if (!alive || m_state == State::Ended)
            return;
    }
}

void MqttSession::failLater(const QString &reason)
{
    m_state = State::Connecting;
    Event e{Event::Fail, 0, {}, {}};
    e.reason = reason;
    push(std::move(e));
}

void MqttSession::open(const SessionOptions &o)
{
    stop();
    if (m_wakeFd < 0) {
        // Without a way to hear from the network thread, nothing can be run.
        m_state = State::Connecting;
        QMetaObject::invokeMethod(this, [this] {
            if (m_state != State::Connecting)
                return;
            m_state = State::Ended;
            emit failed(QStringLiteral("cannot create an event descriptor"));
        }, Qt::QueuedConnection);
        return;
    }
    m_maxPayload = o.maxPayload;
    m_mosq = mosquitto_new(o.clientId.isEmpty() ? nullptr : o.clientId.constData(), true, this);
    if (!m_mosq) {
        failLater(QStringLiteral("cannot create a client"));
        return;
    }
    mosquitto_int_option(m_mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V5);
    mosquitto_int_option(m_mosq, MOSQ_OPT_TCP_NODELAY, 1);
    mosquitto_connect_v5_callback_set(m_mosq, &MqttSession::onConnect);
    mosquitto_disconnect_v5_callback_set(m_mosq, &MqttSession::onDisconnect);
    mosquitto_subscribe_v5_callback_set(m_mosq, &MqttSession::onSubscribe);
    mosquitto_message_v5_callback_set(m_mosq, &MqttSession::onMessage);
    if (!o.username.isEmpty()) {
        const int rc = mosquitto_username_pw_set(m_mosq, o.username.constData(),
                                                 o.password.isEmpty() ? nullptr : o.password.constData());
        if (rc != MOSQ_ERR_SUCCESS) {
            failLater(errorText(rc));
            return;
        }
    }
    int rc = mosquitto_connect_async(m_mosq, o.host.constData(), o.port, qMax(5, o.keepAliveSeconds));
    if (rc != MOSQ_ERR_SUCCESS) {
        failLater(rc == MOSQ_ERR_ERRNO ? QString::fromLocal8Bit(strerror(errno)) : errorText(rc));
        return;
    }
    m_state = State::Connecting;
    rc = mosquitto_loop_start(m_mosq);
    if (rc != MOSQ_ERR_SUCCESS) {
        failLater(errorText(rc));
        return;
    }
    m_loopRunning = true;
}

bool MqttSession::subscribe(const QByteArray &topic)
{
    if (m_state != State::Open)
        return false;
    return mosquitto_subscribe_v5(m_mosq, nullptr, topic.constData(), 1, MQTT_SUB_OPT_NO_LOCAL,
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
    if (!m_mosq)
        return;
    if (m_loopRunning) {
        // Marks the client disconnected, so that the network loop ends instead of reconnecting.
        mosquitto_disconnect(m_mosq);
        mosquitto_loop_stop(m_mosq, false);
        m_loopRunning = false;
    }
    mosquitto_destroy(m_mosq);
    m_mosq = nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.clear();
    m_queuedBytes = 0;
}

// Network thread. Every ending of the connection is made final at once: the loop then stops
// instead of reconnecting.

void MqttSession::onConnect(mosquitto *mosq, void *obj, int rc, int, const mosquitto_property *)
{
    if (rc != 0)
        mosquitto_disconnect(mosq);
    static_cast<MqttSession *>(obj)->push({Event::Connect, rc, {}, {}});
}

void MqttSession::onDisconnect(mosquitto *mosq, void *obj, int rc, const mosquitto_property *)
{
    mosquitto_disconnect(mosq);
    static_cast<MqttSession *>(obj)->push({Event::Disconnect, rc, {}, {}});
}

void MqttSession::onSubscribe(mosquitto *, void *obj, int, int count, const int *granted,
                              const mosquitto_property *)
{
    const bool ok = count >= 1 && granted && granted[0] >= 0 && granted[0] <= 2;
    static_cast<MqttSession *>(obj)->push({Event::Subscribe, ok ? 1 : 0, {}, {}});
}

void MqttSession::onMessage(mosquitto *, void *obj, const mosquitto_message *msg, const mosquitto_property *)
{
    auto *self = static_cast<MqttSession *>(obj);
    if (!msg || msg->payloadlen < 0 || (self->m_maxPayload > 0 && msg->payloadlen > self->m_maxPayload))
        return;
    self->push({Event::Message, 0, QByteArray(static_cast<const char *>(msg->payload), msg->payloadlen), {}});
}

// Owning thread.

void MqttSession::dispatch(const Event &e)
{
    switch (e.kind) {
    case Event::Fail:
        if (m_state != State::Connecting)
            return;
        stop();
        emit failed(e.reason);
        return;
    case Event::Connect:
        if (m_state != State::Connecting)
            return;
        if (e.rc == 0) {
            m_state = State::Open;
            emit opened();
            return;
        }
        stop();
        emit refused(e.rc, QString::fromUtf8(mosquitto_reason_string(e.rc)));
        return;
    case Event::Disconnect: {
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
    case Event::Subscribe:
        if (m_state == State::Open)
            emit subscribed(e.rc != 0);
        return;
    case Event::Message:
        if (m_state == State::Open)
            emit message(e.payload);
        return;
    }
}

} // namespace platform::group::detail
