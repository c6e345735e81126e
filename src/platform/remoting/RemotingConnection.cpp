/*
 * Sends each remoting call as its own HTTP POST and routes the outcome to that call's responder or
 * to a connection signal. call() files a Pending entry under a fresh id, and the reply's signals
 * and the timer carry only that id. Whichever ending comes first, finish(), fail() or close(),
 * takes the entry out of m_pending, so later events for the id find nothing and a call cannot end
 * twice. connect() must come before call().
 */
#include "platform/remoting/RemotingConnection.h"

#include "platform/amf/Packet.h"
#include "platform/core/Timers.h"
#include "platform/web/SendOnceBody.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace platform::remoting {

namespace {
const QString kCallFailed = QStringLiteral("NetConnection.Call.Failed");

bool isSecurityError(QNetworkReply::NetworkError e)
{
    return e == QNetworkReply::SslHandshakeFailedError;
}
} // namespace

RemotingConnection::RemotingConnection(QNetworkAccessManager *network, Timers *timers, QObject *parent)
    : QObject(parent), m_network(network), m_timers(timers)
{
}

RemotingConnection::~RemotingConnection()
{
    close();
}

Value RemotingConnection::statusRecord(const QString &code, const QString &description, const QString &details,
                                       const QString &level)
{
    return Value::record({{QStringLiteral("level"), level},
                          {QStringLiteral("code"), code},
                          {QStringLiteral("description"), description},
                          {QStringLiteral("details"), details}});
}

void RemotingConnection::connect(const QString &gatewayUrl)
{
    // Calls still waiting on the previous gateway are aborted before the address changes.
    close();
    m_url = gatewayUrl;
    m_connected = true;
}

void RemotingConnection::close()
{
    m_connected = false;
    // The table is emptied before any request is aborted, so nothing set off by the aborts can
    // find an entry or disturb the iteration.
    const auto pending = std::exchange(m_pending, {});
    for (auto p : pending)
        drop(p);
}

// Disconnecting comes before abort(), because abort() emits finished() and would otherwise lead
// back into finish(). The reply is deleted later since this can run inside one of its own signals.
void RemotingConnection::drop(Pending &p)
{
    if (m_timers && p.timer)
        m_timers->cancel(p.timer);
    if (QNetworkReply *reply = p.reply.data()) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

// The responder is captured by copy because the caller's may be gone by then. With this as the
// context object, the queued call is discarded if the connection is destroyed first.
void RemotingConnection::failLater(const Responder &responder, const QString &description)
{
    // Statuses come from the event loop, never from inside call().
    QMetaObject::invokeMethod(
        this, [this, responder, description] { endFailed(responder, description); }, Qt::QueuedConnection);
}

// The status carries the gateway address as its details and the default level "error".
void RemotingConnection::endFailed(const Responder &responder, const QString &description)
{
    const Value status = statusRecord(kCallFailed, description, m_url);
    if (responder.failed)
        responder.failed(status);
    else
        emit netStatus(status);
}

void RemotingConnection::endSecurity(const Responder &responder, const QString &text)
{
    if (responder.security)
        responder.security(text);
    else
        emit securityError(text);
}

void RemotingConnection::call(const QString &command, const Responder &responder, const QList<Value> &params)
{
    if (!m_connected)
        return;
    const QUrl url(m_url);
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        || url.host().isEmpty()) {
        failLater(responder, QStringLiteral("not an http or https gateway: %1").arg(m_url));
        return;
    }

    Pending p;
    p.responder = responder;
    // The number ties the answer to the call: the first call sends "/1" and expects a message for
    // "/1/onResult" or "/1/onStatus".
    p.responseUri = QStringLiteral("/%1").arg(m_nextResponse++);

    amf::Packet packet;
    amf::PacketMessage m;
    m.target = command;
    m.response = p.responseUri;
    m.body = Value::array(params);
    m.form = amf::PacketMessage::Form::Arguments;
    packet.messages.append(m);

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-amf"));
    // Redirects are not followed: a 302 reply reaches finish() without a network error and fails
    // there on its HTTP status.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    QNetworkReply *reply = web::SendOnceBody::post(m_network, request, amf::encodePacket(packet));
    p.reply = reply;

    const quint64 id = m_nextId++;
    QObject::connect(reply, &QNetworkReply::finished, this, [this, id] { finish(id); });
    // Nothing is read from the reply before finish(), so bytesAvailable() is the total received so
    // far and works as a cap on memory. A reply of exactly m_maxReplyBytes is still accepted.
    QObject::connect(reply, &QNetworkReply::readyRead, this, [this, id, reply] {
        if (reply->bytesAvailable() > m_maxReplyBytes)
            fail(id, QStringLiteral("reply larger than %1 bytes").arg(m_maxReplyBytes));
    });
    // Ends an oversized reply as soon as its headers arrive. Without a usable Content-Length, ok
    // is false and the check on received bytes does the work.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, this, [this, id, reply] {
        bool ok = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
        if (ok && announced > m_maxReplyBytes)
            fail(id, QStringLiteral("reply of %1 bytes announced").arg(announced));
    });
    // Without a timer service, or with a time-out of zero or less, the call has no time limit
    // here.
    if (m_timers && m_timeoutMs > 0)
        p.timer = m_timers->once(m_timeoutMs, this, [this, id] {
            // This timer has already fired, so its handle is zeroed to keep drop() from cancelling
            // it.
            auto it = m_pending.find(id);
            if (it != m_pending.end())
                it->timer = 0;
            fail(id, QStringLiteral("no reply within %1 ms").arg(m_timeoutMs));
        });
    // The handlers above look the call up by id, so they have an effect only once this entry
    // exists.
    m_pending.insert(id, p);
}

// The entry is copied and erased before the responder runs, since the responder may start another
// call or close the connection and so change m_pending.
void RemotingConnection::fail(quint64 id, const QString &description)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    Pending p = *it;
    m_pending.erase(it);
    drop(p);
    endFailed(p.responder, description);
}

void RemotingConnection::finish(quint64 id)
{
    auto it = m_pending.find(id);
    if (it == m_pending.end())
        return;
    Pending p = *it;
    m_pending.erase(it);
    if (m_timers && p.timer)
        m_timers->cancel(p.timer);
    QNetworkReply *reply = p.reply.data();
    if (!reply)
        return;
    // No further signals are wanted from this reply. deleteLater() keeps it alive for the reads
    // below.
    reply->disconnect(this);
    reply->deleteLater();

    const QNetworkReply::NetworkError error = reply->error();
    const int httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (isSecurityError(error)) {
        endSecurity(p.responder, QStringLiteral("Security error: %1").arg(reply->errorString()));
        return;
    }
    // A refusal to resend the request gets its own text, and other network errors use the text Qt
    // gives.
    if (error != QNetworkReply::NoError) {
        endFailed(p.responder, web::SendOnceBody::isResendRefusal(error) ? web::SendOnceBody::resendRefusalText()
                                                                         : reply->errorString());
        return;
    }
    if (httpStatus != 200) {
        endFailed(p.responder, QStringLiteral("HTTP status %1").arg(httpStatus));
        return;
    }
    const QByteArray body = reply->readAll();
    amf::Packet packet;
    QString why;
    if (!amf::decodePacket(body, packet, &why)) {
        endFailed(p.responder, QStringLiteral("undecodable reply: %1").arg(why));
        return;
    }
    // The first message that answers this call ends it, and messages for other targets are passed
    // over. If the responder has no matching callback, the answer is dropped silently and does not
    // count as a failure.
    for (const auto &m : std::as_const(packet.messages)) {
        if (m.target == p.responseUri + QLatin1String("/onResult")) {
            if (p.responder.result)
                p.responder.result(m.body);
            return;
        }
        if (m.target == p.responseUri + QLatin1String("/onStatus")) {
            if (p.responder.fault)
                p.responder.fault(m.body);
            return;
        }
    }
    endFailed(p.responder, QStringLiteral("the reply holds no answer for %1").arg(p.responseUri));
}

} // namespace platform::remoting
