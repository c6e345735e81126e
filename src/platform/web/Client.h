#pragma once
// Web requests on QNetworkAccessManager: form POSTs and GETs, multipart uploads with progress.
//
//   web::Client client;                         // manager, timers and time-out from Services
//   auto *r = client.post(url, {{"status", "update"}, {"myId", 7}}, web::Format::Xml);
//   r->onReply(this, [](const web::Reply &reply) { reply.xml.attribute("status"); });
//   r->onFailure(this, [](const web::Failure &f) { qWarning() << f.text; });
//
// Every request ends exactly once: with a reply whose body was read completely and parsed in
// the format asked for, or with a failure. Its listeners are disconnected when it ends, and the
// request deletes itself afterwards. abort() ends it silently: nothing more is delivered.
// A request that makes no progress (nothing sent, nothing received) for the time-out fails.
// POSTs and uploads are sent at most once: a connection that closes or resets before their
// reply fails them (Failure::Kind::Network); the network layer never sends them again.
// A chunked body whose connection closes before the last chunk is Truncated when Qt's network
// layer reports the close; at times it hands over the chunks so far as the whole body instead.

#include "platform/core/Timers.h"
#include "platform/core/Value.h"
#include "platform/web/Multipart.h"
#include "platform/web/Variables.h"
#include "platform/web/Xml.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <functional>

class QNetworkRequest;

namespace platform::web {

// How the body of a reply is read.
enum class Format {
    Text,      // as it is (UTF-8 text, and the raw bytes)
    Xml,       // a whole XML document; the root element in Reply::xml
    Variables, // name=value&...; in Reply::variables
    Json,      // an object or array; in Reply::json
};

struct Failure
{
    enum class Kind {
        BadAddress,  // not an http or https address
        Refused,     // nobody listens there
        Unreachable, // the host is not found or cannot be reached
        Network,     // the connection failed or closed before a reply
        Security,    // the secure connection could not be made, or a redirect would lower it
        HttpStatus,  // the server answered with an error status
        Timeout,     // no progress within the time-out
        Truncated,   // the connection ended before the whole body arrived
        TooLarge,    // the body is larger than the client accepts
        Malformed,   // the body does not read in the format asked for
        File,        // a file to upload cannot be read
    };
    Kind kind = Kind::Network;
    QString text;
    int status = 0; // the HTTP status when the server answered

    static QString kindName(Kind k);
    // What a reply that ended in a network error or short of its announced length (-1: none)
    // failed of, after `received` bytes of body; `status` 0 when no headers came.
    static Failure ofTransfer(QNetworkReply *reply, int status, qint64 received, qint64 length);
};

struct Reply
{
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Format format = Format::Text;
    XmlElement xml;      // Format::Xml
    Variables variables; // Format::Variables
    Value json;          // Format::Json

    QString text() const { return QString::fromUtf8(body); }
    QByteArray header(const QByteArray &name) const; // case-insensitive, "" when absent
};

class Client;

class Request : public QObject
{
    Q_OBJECT
public:
    ~Request() override;

    QUrl url() const { return m_url; }
    Format format() const { return m_format; }
    bool isActive() const { return m_active; }
    // Ends the request at once; no reply, failure or progress is delivered after it.
    void abort();

    // Listeners bound to a context object: they go with the context, and all of them go when
    // the request ends. Without a context they live as long as the request.
    Request *onReply(QObject *context, std::function<void(const Reply &)> fn);
    Request *onFailure(QObject *context, std::function<void(const Failure &)> fn);
    Request *onUploadProgress(QObject *context, std::function<void(qint64 sent, qint64 total)> fn);

signals:
    void replied(const platform::web::Reply &reply);
    void failed(const platform::web::Failure &failure);
    void uploadProgress(qint64 sent, qint64 total);

private:
    friend class Client;
    Request(Client *client, const QUrl &url, Format format);
    void start(QNetworkReply *reply);
    void failLater(Failure::Kind kind, const QString &text);
    void armTimeout();
    void onReadyRead();
    void onMetaData();
    void onFinished();
    void fail(const Failure &f);
    void succeed(const Reply &r);
    // Ends the request once with its outcome, then drops the listeners.
    template<class Outcome>
    void finish(void (Request::*signal)(const Outcome &), const Outcome &outcome);
    void end();   // disconnects the listeners, drops the network reply, deletes this later
    void detachReply();

    QPointer<Client> m_client;
    QUrl m_url;
    Format m_format;
    QPointer<QNetworkReply> m_reply;
    QPointer<Timers> m_timers;
    Timers::Handle m_timeout = 0;
    int m_timeoutMs = 0;
    qint64 m_maxBytes = 0;
    QByteArray m_body;
    qint64 m_uploadTotal = 0;
    bool m_active = true;
};

class Client : public QObject
{
    Q_OBJECT
public:
    // The manager and timers from Services where provided, else owned ones; the time-out from
    // the setting request_timeout_ms.
    explicit Client(QObject *parent = nullptr);
    Client(QNetworkAccessManager *manager, Timers *timers, QObject *parent = nullptr);
    ~Client() override;

    int timeoutMs() const { return m_timeoutMs; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; } // 0 or less: no time-out
    qint64 maxReplyBytes() const { return m_maxBytes; }
    void setMaxReplyBytes(qint64 bytes) { m_maxBytes = bytes; }
    // A header that every later request of this client carries (an empty value removes it),
    // for example "Authorization".
    void setRequestHeader(const QByteArray &name, const QByteArray &value);
    static constexpr qint64 defaultMaxReplyBytes = 32 * 1024 * 1024;

    // application/x-www-form-urlencoded body with the variables in order.
    Request *post(const QUrl &url, const Variables &variables, Format format = Format::Xml);
    // The variables appended to the address's own query, in order.
    Request *get(const QUrl &url, const Variables &variables = {}, Format format = Format::Xml);
    // multipart/form-data POST; progress through Request::uploadProgress.
    Request *upload(const QUrl &url, const Multipart &parts, Format format = Format::Text);

    QNetworkAccessManager *manager() const { return m_manager; }
    // The address with the variables added to its query, escaped as form bodies are.
    static QUrl withQuery(const QUrl &url, const Variables &variables);

private:
    Request *begin(const QUrl &url, Format format, bool *ok);
    QNetworkRequest networkRequest(const QUrl &url) const;
    void init(QNetworkAccessManager *manager, Timers *timers);

    QPointer<QNetworkAccessManager> m_manager;
    QPointer<Timers> m_timers;
    int m_timeoutMs = 30000;
    qint64 m_maxBytes = defaultMaxReplyBytes;
    QList<QPair<QByteArray, QByteArray>> m_headers;
};

} // namespace platform::web

Q_DECLARE_METATYPE(platform::web::Reply)
Q_DECLARE_METATYPE(platform::web::Failure)
