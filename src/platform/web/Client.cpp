/*
 * Runs HTTP requests and turns each network reply into one parsed Reply or one Failure.
 * Client::post(), get() and upload() go through begin(), which copies the client's limits into a
 * new Request and queues a failure when the address is rejected; otherwise start() wires the
 * network reply to the Request. Body bytes gather in m_body until onFinished() checks status,
 * transfer error and length, then parses. Outcomes leave through finish(), where m_active lets the
 * first one out and drops the rest.
 */
#include "platform/web/Client.h"

#include "platform/core/Services.h"
#include "platform/core/Settings.h"
#include "platform/web/Json.h"
#include "platform/web/SendOnceBody.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace platform::web {

QString Failure::kindName(Kind k)
{
    switch (k) {
    case Kind::BadAddress: return QStringLiteral("bad address");
    case Kind::Refused: return QStringLiteral("refused");
    case Kind::Unreachable: return QStringLiteral("unreachable");
    case Kind::Network: return QStringLiteral("network");
    case Kind::Security: return QStringLiteral("security");
    case Kind::HttpStatus: return QStringLiteral("http status");
    case Kind::Timeout: return QStringLiteral("timeout");
    case Kind::Truncated: return QStringLiteral("truncated");
    case Kind::TooLarge: return QStringLiteral("too large");
    case Kind::Malformed: return QStringLiteral("malformed");
    case Kind::File: return QStringLiteral("file");
    }
    return {};
}

// The order of the tests matters: a status means that headers arrived, so the body was cut short
// whatever error Qt gives. Without a status the error alone picks the kind, and one not listed
// stays Network with Qt's own text. For 40 bytes received and a length of 100 the text is "the
// body ended after 40 of 100 bytes"; a length of -1 puts Qt's error text there instead.
Failure Failure::ofTransfer(QNetworkReply *r, int status, qint64 received, qint64 length)
{
    const QNetworkReply::NetworkError error = r->error();
    Failure f{Kind::Network, r->errorString(), status};
    if (status != 0) {
        // The headers came: the connection ended inside the body.
        f.kind = Kind::Truncated;
        f.text = length >= 0 ? QStringLiteral("the body ended after %1 of %2 bytes").arg(received).arg(length)
                             : QStringLiteral("the body ended after %1 bytes: %2").arg(received).arg(r->errorString());
    } else if (error == QNetworkReply::ConnectionRefusedError) {
        f.kind = Kind::Refused;
    } else if (error == QNetworkReply::HostNotFoundError || error == QNetworkReply::TemporaryNetworkFailureError
               || error == QNetworkReply::NetworkSessionFailedError) {
        f.kind = Kind::Unreachable;
    } else if (error == QNetworkReply::SslHandshakeFailedError || error == QNetworkReply::InsecureRedirectError) {
        f.kind = Kind::Security;
    } else if (error == QNetworkReply::ProtocolFailure) {
        f.kind = Kind::Malformed;
        f.text = QStringLiteral("not an HTTP reply: ") + r->errorString();
    } else if (SendOnceBody::isResendRefusal(error)) {
        f.text = SendOnceBody::resendRefusalText();
    }
    return f;
}

// The first match wins, so of a header listed twice only the first value is given.
QByteArray Reply::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

// ---- Request ----

Request::Request(Client *client, const QUrl &url, Format format)
    : QObject(client), m_client(client), m_url(url), m_format(format)
{
}

// Emits no outcome. The timer and the network reply can outlive this object, so both are let go
// here.
Request::~Request()
{
    m_active = false;
    if (m_timers)
        m_timers->cancel(&m_timeout);
    detachReply();
}

Request *Request::onReply(QObject *context, std::function<void(const Reply &)> fn)
{
    connect(this, &Request::replied, context ? context : this, std::move(fn));
    return this;
}

Request *Request::onFailure(QObject *context, std::function<void(const Failure &)> fn)
{
    connect(this, &Request::failed, context ? context : this, std::move(fn));
    return this;
}

Request *Request::onUploadProgress(QObject *context, std::function<void(qint64, qint64)> fn)
{
    connect(this, &Request::uploadProgress, context ? context : this, std::move(fn));
    return this;
}

void Request::abort()
{
    if (!m_active)
        return;
    end();
}

void Request::start(QNetworkReply *reply)
{
    m_reply = reply;
    connect(reply, &QNetworkReply::readyRead, this, &Request::onReadyRead);
    connect(reply, &QNetworkReply::metaDataChanged, this, &Request::onMetaData);
    connect(reply, &QNetworkReply::finished, this, &Request::onFinished);
    connect(reply, &QNetworkReply::uploadProgress, this, [this](qint64 sent, qint64 total) {
        if (!m_active)
            return;
        armTimeout();
        // The network reply ends with a report of 0 of 0 bytes, which is no progress.
        if (sent == 0 && total == 0 && m_uploadTotal > 0)
            return;
        m_uploadTotal = total;
        emit uploadProgress(sent, total);
    });
    connect(reply, &QNetworkReply::downloadProgress, this, [this] {
        if (m_active)
            armTimeout();
    });
    // Deleting the manager deletes its replies too. QPointers are cleared before destroyed is
    // emitted, so m_reply is null by now and detachReply() leaves the dying reply alone.
    connect(reply, &QObject::destroyed, this, [this] {
        if (m_active)
            fail({Failure::Kind::Network, QStringLiteral("the request was dropped"), 0});
    });
    armTimeout();
}

// The queued call is bound to this object: deleting the request drops it, and an abort() before it
// runs leaves fail() nothing to do.
void Request::failLater(Failure::Kind kind, const QString &text)
{
    // Delivered from the event loop, so that the caller has connected its listeners.
    QMetaObject::invokeMethod(this, [this, kind, text] { fail({kind, text, 0}); }, Qt::QueuedConnection);
}

// Restarts the wait at each sign of progress, so the limit is on the silence between two events
// and not on the whole transfer: with 30000 ms, a reply that brings some bytes every 20 seconds
// can run for minutes. Without timers, or with 0 or less, nothing is armed.
void Request::armTimeout()
{
    if (!m_timers || m_timeoutMs <= 0)
        return;
    m_timers->cancel(&m_timeout);
    m_timeout = m_timers->once(m_timeoutMs, this, [this] {
        // This timer has fired, so its handle is cleared before finish() gets to cancel().
        m_timeout = 0;
        fail({Failure::Kind::Timeout, QStringLiteral("no progress within %1 ms").arg(m_timeoutMs), 0});
    });
}

// Ends an oversized reply on its announced length, before the body is collected. Without a
// readable Content-Length, the count in onReadyRead() is what holds the limit.
void Request::onMetaData()
{
    if (!m_active || !m_reply)
        return;
    bool ok = false;
    const qint64 length = m_reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&ok);
    if (ok && length > m_maxBytes)
        fail({Failure::Kind::TooLarge,
              QStringLiteral("the reply announces %1 bytes, more than the %2 accepted").arg(length).arg(m_maxBytes),
              m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()});
}

void Request::onReadyRead()
{
    if (!m_active || !m_reply)
        return;
    // Asks for one byte more than the limit leaves, which is enough to notice an excess without
    // buffering it all. With a limit of 10 and 8 bytes held, it reads at most 3; a size of 11 then
    // fails, while exactly 10 is accepted.
    m_body += m_reply->read(m_maxBytes + 1 - m_body.size());
    if (m_body.size() > m_maxBytes) {
        fail({Failure::Kind::TooLarge, QStringLiteral("the reply is larger than the %1 bytes accepted").arg(m_maxBytes),
              m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt()});
        return;
    }
    armTimeout();
}

void Request::onFinished()
{
    if (!m_active || !m_reply)
        return;
    // Collects bytes that are still buffered in the reply, so that the length check below counts
    // them. This can itself fail the request as too large, hence the second look at m_active.
    onReadyRead();
    if (!m_active)
        return;
    QNetworkReply *r = m_reply;
    const int status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QNetworkReply::NetworkError error = r->error();
    bool hasLength = false;
    const qint64 length = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&hasLength);

    // Tested before the transfer error because Qt also reports statuses such as 404 as errors, and
    // those should come out as HttpStatus. trimmed() drops the trailing space when the server sent
    // no reason phrase.
    if (status != 0 && (status < 200 || status > 299)) {
        const QString reason = r->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        fail({Failure::Kind::HttpStatus, QStringLiteral("HTTP %1 %2").arg(status).arg(reason).trimmed(), status});
        return;
    }
    // A body shorter than its announced length fails even when Qt reports no error. Without a
    // usable length, -1 is passed on.
    if (error != QNetworkReply::NoError || (hasLength && m_body.size() < length)) {
        fail(Failure::ofTransfer(r, status, m_body.size(), hasLength ? length : -1));
        return;
    }

    Reply reply;
    reply.status = status;
    reply.format = m_format;
    reply.headers = r->rawHeaderPairs();
    reply.body = m_body;
    QString why;
    switch (m_format) {
    case Format::Text:
        break;
    case Format::Xml:
        if (auto root = XmlElement::parse(m_body, &why)) {
            reply.xml = *root;
        } else {
            fail({Failure::Kind::Malformed, QStringLiteral("malformed XML: ") + why, status});
            return;
        }
        break;
    case Format::Variables:
        reply.variables = Variables::decode(m_body.trimmed(), &why);
        if (!why.isEmpty()) {
            fail({Failure::Kind::Malformed, QStringLiteral("malformed variables: ") + why, status});
            return;
        }
        break;
    case Format::Json:
        if (auto v = parseJson(m_body, &why)) {
            reply.json = *v;
        } else {
            fail({Failure::Kind::Malformed, QStringLiteral("malformed JSON: ") + why, status});
            return;
        }
        break;
    }
    succeed(reply);
}

void Request::fail(const Failure &f)
{
    finish(&Request::failed, f);
}

void Request::succeed(const Reply &r)
{
    finish(&Request::replied, r);
}

// The state is settled before the signal goes out: with m_active false, a listener that calls
// abort() changes nothing, and no timer or network event can bring a second outcome. A listener
// may also delete the request, so the QPointer is checked before end() touches it. The listeners
// are disconnected only after the emit, or the outcome would reach nobody.
template<class Outcome>
void Request::finish(void (Request::*signal)(const Outcome &), const Outcome &outcome)
{
    if (!m_active)
        return;
    m_active = false;
    if (m_timers)
        m_timers->cancel(&m_timeout);
    detachReply();
    QPointer<Request> self(this);
    emit(this->*signal)(outcome);
    if (self)
        end();
}

// Shared by abort() and finish(), so the steps that finish() has already done must be harmless to
// repeat. Deletion is deferred because this can run inside a signal of the request or of its
// network reply.
void Request::end()
{
    m_active = false;
    if (m_timers)
        m_timers->cancel(&m_timeout);
    detachReply();
    disconnect(this, &Request::replied, nullptr, nullptr);
    disconnect(this, &Request::failed, nullptr, nullptr);
    disconnect(this, &Request::uploadProgress, nullptr, nullptr);
    deleteLater();
}

// Disconnecting comes before abort(), since QNetworkReply::abort() emits finished itself and would
// call back into onFinished(). Clearing m_reply first makes a second call return at once.
void Request::detachReply()
{
    if (!m_reply)
        return;
    QNetworkReply *r = m_reply;
    m_reply = nullptr;
    disconnect(r, nullptr, this, nullptr);
    if (r->isRunning())
        r->abort();
    r->deleteLater();
}

// ---- Client ----

Client::Client(QObject *parent) : QObject(parent)
{
    auto *manager = Services::tryGet<QNetworkAccessManager>();
    init(manager ? manager : new QNetworkAccessManager(this), Timers::fromRegistry(this));
    if (const Settings *s = Services::tryGet<Settings>())
        m_timeoutMs = s->number(QStringLiteral("request_timeout_ms"), m_timeoutMs);
}

// Reads no settings, so the time-out stays at its default until setTimeoutMs(). The client does
// not take ownership of either pointer: with a null manager requests fail from begin(), with null
// timers they have no time-out.
Client::Client(QNetworkAccessManager *manager, Timers *timers, QObject *parent) : QObject(parent)
{
    init(manager, timers);
}

void Client::init(QNetworkAccessManager *manager, Timers *timers)
{
    m_manager = manager;
    m_timers = timers;
}

Client::~Client()
{
    // End the requests before the owned manager takes their network replies with it.
    const auto requests = findChildren<Request *>(Qt::FindDirectChildrenOnly);
    for (Request *r : requests)
        r->abort();
}

// Both halves of the query are already escaped, so they are joined as text and set in StrictMode.
// An address ending in ?a=1 with variables that encode to b=2 ends in ?a=1&b=2.
QUrl Client::withQuery(const QUrl &url, const Variables &variables)
{
    if (variables.isEmpty())
        return url;
    QString query = url.query(QUrl::FullyEncoded);
    if (!query.isEmpty())
        query += QLatin1Char('&');
    query += QString::fromLatin1(variables.encoded());
    QUrl out(url);
    out.setQuery(query, QUrl::StrictMode);
    return out;
}

// Removing without regard to case first keeps one entry per name, so "authorization" replaces
// "Authorization".
void Client::setRequestHeader(const QByteArray &name, const QByteArray &value)
{
    m_headers.removeIf([&](const QPair<QByteArray, QByteArray> &h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    if (!value.isEmpty())
        m_headers.append({name, value});
}

QNetworkRequest Client::networkRequest(const QUrl &url) const
{
    QNetworkRequest req(url);
    for (const auto &h : m_headers)
        req.setRawHeader(h.first, h.second);
    // Redirects are followed, except from https down to http.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    return req;
}

// Gives back a request in either case. When *ok is false its failure is already queued, and the
// caller must return it without calling start(). Limits are copied here, so later changes to the
// client affect only later requests; a negative size limit becomes 0, which accepts only an empty
// body.
Request *Client::begin(const QUrl &url, Format format, bool *ok)
{
    *ok = false;
    auto *r = new Request(this, url, format);
    r->m_timers = m_timers;
    r->m_timeoutMs = m_timeoutMs;
    r->m_maxBytes = qMax<qint64>(0, m_maxBytes);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        r->failLater(Failure::Kind::BadAddress, QStringLiteral("not an http or https address: ") + url.toString());
        return r;
    }
    if (!m_manager) {
        r->failLater(Failure::Kind::Network, QStringLiteral("no network manager"));
        return r;
    }
    *ok = true;
    return r;
}

Request *Client::post(const QUrl &url, const Variables &variables, Format format)
{
    bool ok = false;
    Request *r = begin(url, format, &ok);
    if (!ok)
        return r;
    QNetworkRequest req = networkRequest(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    r->start(SendOnceBody::post(m_manager, req, variables.encoded()));
    return r;
}

Request *Client::get(const QUrl &url, const Variables &variables, Format format)
{
    const QUrl full = withQuery(url, variables);
    bool ok = false;
    Request *r = begin(full, format, &ok);
    if (!ok)
        return r;
    r->start(m_manager->get(networkRequest(full)));
    return r;
}

// The request is the body's parent until SendOnceBody::post() hands it to the network reply. A
// file that cannot be opened fails the request before anything is sent.
Request *Client::upload(const QUrl &url, const Multipart &parts, Format format)
{
    bool ok = false;
    Request *r = begin(url, format, &ok);
    if (!ok)
        return r;
    QString error;
    QByteArray type;
    SendOnceBody *body = parts.build(r, &type, &error);
    if (!body) {
        r->failLater(Failure::Kind::File, error);
        return r;
    }
    QNetworkRequest req = networkRequest(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, type);
    r->start(SendOnceBody::post(m_manager, req, body));
    return r;
}

} // namespace platform::web
