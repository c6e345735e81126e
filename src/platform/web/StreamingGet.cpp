/*
 * Fetches one URL and hands its body out piece by piece, holding the download back while nobody
 * reads. start() sends the request and wires the reply's signals; onReadyRead() announces bytes,
 * read() takes them, and onFinished() moves what is left into m_rest and sets m_done. Failures
 * pass through fail(), which sets m_ended before it reports, so a later failure or abort() stays
 * silent. The time-out is restarted by progress and by reading, and drop() is the shared way to
 * let go of timer and reply.
 */
#include "platform/web/StreamingGet.h"

#include "platform/core/Services.h"
#include "platform/core/Settings.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace platform::web {

StreamingGet::StreamingGet(const QUrl &url, QObject *parent) : QObject(parent), m_url(url)
{
    m_manager = Services::tryGet<QNetworkAccessManager>();
    // The fallback manager is a child of this object and dies with it; one from Services is only
    // borrowed.
    if (!m_manager)
        m_manager = new QNetworkAccessManager(this);
    m_timers = Timers::fromRegistry(this);
    if (const Settings *s = Services::tryGet<Settings>())
        m_timeoutMs = s->number(QStringLiteral("request_timeout_ms"), m_timeoutMs);
}

StreamingGet::StreamingGet(QNetworkAccessManager *manager, Timers *timers, const QUrl &url, QObject *parent)
    : QObject(parent), m_manager(manager), m_timers(timers), m_url(url)
{
}

StreamingGet::~StreamingGet()
{
    // A reply belongs to its manager, which may outlive this object, so it is stopped here and not
    // left running.
    m_ended = true;
    drop();
}

void StreamingGet::start()
{
    if (m_reply || m_ended)
        return;
    const QString scheme = m_url.scheme().toLower();
    if (!m_url.isValid() || m_url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        // Queued so that a caller who connects to failed() after start() still hears it. An
        // abort() before the event loop runs sets m_ended, and fail() then does nothing.
        QMetaObject::invokeMethod(this, [this] {
            fail({Failure::Kind::BadAddress, QStringLiteral("not an http or https address: ") + m_url.toString(), 0});
        }, Qt::QueuedConnection);
        return;
    }
    if (!m_manager) {
        QMetaObject::invokeMethod(this, [this] { fail({Failure::Kind::Network, QStringLiteral("no network manager"), 0}); },
                                  Qt::QueuedConnection);
        return;
    }
    QNetworkRequest req(m_url);
    // Redirects are followed, but not from https down to http.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    m_reply = m_manager->get(req);
    m_reply->setReadBufferSize(kReadBuffer);
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &StreamingGet::onMetaData);
    connect(m_reply, &QNetworkReply::readyRead, this, &StreamingGet::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &StreamingGet::onFinished);
    // Counts bytes that came from the network, read or not; onFinished() compares it with the
    // announced length.
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) { m_received = received; });
    armTimeout();
}

void StreamingGet::abort()
{
    m_ended = true;
    drop();
}

qint64 StreamingGet::bytesAvailable() const
{
    return m_rest.size() + (m_reply ? m_reply->bytesAvailable() : 0);
}

QByteArray StreamingGet::read(qint64 max)
{
    QByteArray out;
    if (max <= 0)
        return out;
    // m_rest is filled when the reply is released, so after the end it is the only source.
    if (!m_rest.isEmpty()) {
        out = m_rest.left(max);
        m_rest.remove(0, out.size());
    }
    if (m_reply && out.size() < max)
        out += m_reply->read(max - out.size());
    // Reading made room: the socket is read again, and the reader waits for bytes.
    if (!m_ended && !m_done)
        armTimeout();
    return out;
}

void StreamingGet::onMetaData()
{
    if (m_ended || !m_reply)
        return;
    m_status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    bool ok = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    m_length = ok ? length : -1;
    // Status 0 means no HTTP status is known. The trim removes the blank left by an empty reason
    // phrase: 404 without one gives "HTTP 404".
    if (m_status != 0 && (m_status < 200 || m_status > 299)) {
        const QString reason = m_reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        const Failure f{Failure::Kind::HttpStatus, QStringLiteral("HTTP %1 %2").arg(m_status).arg(reason).trimmed(), m_status};
        // Not from inside the network reply's own signal: aborting there confuses it.
        QMetaObject::invokeMethod(this, [this, f] { fail(f); }, Qt::QueuedConnection);
    }
}

void StreamingGet::onReadyRead()
{
    if (m_ended || !m_reply || m_status >= 300)
        return;
    // With the buffer full no more bytes can arrive, so a running timer would blame the network
    // for a slow reader; read() starts it again.
    if (m_reply->bytesAvailable() >= kReadBuffer && m_timers)
        m_timers->cancel(&m_timeout); // held back by the reader, not by the network
    else
        armTimeout();
    emit readyRead();
}

void StreamingGet::onFinished()
{
    if (m_ended || !m_reply)
        return;
    // Status and length are refreshed before they are judged. An error status may queue fail() a
    // second time, which then finds m_ended set.
    onMetaData();
    if (m_ended || m_status >= 300)
        return;
    QNetworkReply *r = m_reply;
    const QNetworkReply::NetworkError error = r->error();
    // A body of 600 bytes under an announced 1000 fails even when the reply reports no error;
    // length -1 skips this check.
    if (error != QNetworkReply::NoError || (m_length >= 0 && m_received < m_length)) {
        Failure f = Failure::ofTransfer(r, m_status, m_received, m_length);
        if (m_status == 0 && error == QNetworkReply::OperationCanceledError)
            f.kind = Failure::Kind::Timeout; // aborted by the time-out
        fail(f);
        return;
    }
    m_done = true;
    if (m_timers)
        m_timers->cancel(&m_timeout);
    // The bytes not read yet stay readable after the network reply is gone.
    m_rest += r->readAll();
    r->disconnect(this);
    // Deleted later because this runs inside the reply's own signal.
    r->deleteLater();
    m_reply = nullptr;
    emit finished();
}

void StreamingGet::fail(const Failure &f)
{
    if (m_ended)
        return;
    m_ended = true;
    drop();
    emit failed(f);
}

void StreamingGet::armTimeout()
{
    if (!m_timers || m_timeoutMs <= 0)
        return;
    // One timer at most is pending, and every call grants the full m_timeoutMs anew.
    m_timers->cancel(&m_timeout);
    m_timeout = m_timers->once(m_timeoutMs, this, [this] {
        m_timeout = 0;
        fail({Failure::Kind::Timeout, QStringLiteral("no progress within %1 ms").arg(m_timeoutMs), m_status});
    });
}

void StreamingGet::drop()
{
    if (m_timers)
        m_timers->cancel(&m_timeout);
    if (!m_reply)
        return;
    QNetworkReply *r = m_reply;
    // abort() emits finished() at once, so the pointer is cleared and the signals are cut first;
    // otherwise onFinished() would run in the middle of the drop.
    m_reply = nullptr;
    r->disconnect(this);
    if (r->isRunning())
        r->abort();
    r->deleteLater();
}

} // namespace platform::web
