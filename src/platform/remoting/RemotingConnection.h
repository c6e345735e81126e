#pragma once
// Remoting over HTTP: each call is one POST of a remoting packet (application/x-amf) to the
// gateway, its parameters as AMF3 values behind the switch; the reply's "/N/onResult" body
// goes to the responder's result, its "/N/onStatus" body to its fault.
//
// A call always ends: an HTTP error, a refused or broken connection, a reply that cannot be
// decoded or that holds no answer, and the time-out each give the connection status
// "NetConnection.Call.Failed" (a record with level, code, description and details) instead
// of a responder callback. A failed TLS handshake is reported as a security error.
// A call is sent at most once: a connection that closes or resets before the reply fails it.
// Calls may overlap; each ends on its own. close() aborts the requests still pending: they
// report nothing. Results, faults and statuses always come from the event loop.

#include "platform/core/Value.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

namespace platform {
class Timers;
}

namespace platform::remoting {

struct Responder
{
    std::function<void(const Value &result)> result;
    std::function<void(const Value &fault)> fault;
    // Optional endings of this one call: its "NetConnection.Call.Failed" status record and
    // its security error. Where one is set, that ending comes here instead of as the
    // connection's signal.
    std::function<void(const Value &status)> failed;
    std::function<void(const QString &text)> security;
};

class RemotingConnection : public QObject
{
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 30000;
    static constexpr qint64 kMaxReplyBytes = 64 * 1024 * 1024;

    RemotingConnection(QNetworkAccessManager *network, Timers *timers, QObject *parent = nullptr);
    ~RemotingConnection() override;

    // Remembers the gateway; HTTP needs no handshake. Only http and https addresses are
    // called: a call on any other ends as "NetConnection.Call.Failed".
    void connect(const QString &gatewayUrl);
    bool connected() const { return m_connected; }
    QString uri() const { return m_url; }
    // Aborts every pending call without a word and forgets the gateway.
    void close();

    // Sends "service.method" with the parameters. A call on a closed connection does nothing.
    void call(const QString &command, const Responder &responder, const QList<Value> &params);

    void setTimeout(int ms) { m_timeoutMs = ms; }
    int timeout() const { return m_timeoutMs; }
    int pendingCalls() const { return int(m_pending.size()); }
    // A reply longer than this ends its call as failed (64 MB by default).
    void setMaxReplyBytes(qint64 bytes) { m_maxReplyBytes = bytes; }

    static Value statusRecord(const QString &code, const QString &description, const QString &details,
                              const QString &level = QStringLiteral("error"));

signals:
    void netStatus(const platform::Value &info);
    void securityError(const QString &text);

private:
    struct Pending
    {
        QPointer<QNetworkReply> reply;
        Responder responder;
        QString responseUri;
        quint64 timer = 0;
    };
    void finish(quint64 id);
    void fail(quint64 id, const QString &description);
    void drop(Pending &p);
    void failLater(const Responder &responder, const QString &description);
    void endFailed(const Responder &responder, const QString &description);
    void endSecurity(const Responder &responder, const QString &text);

    QNetworkAccessManager *m_network;
    Timers *m_timers;
    QString m_url;
    bool m_connected = false;
    int m_timeoutMs = kDefaultTimeoutMs;
    qint64 m_maxReplyBytes = kMaxReplyBytes;
    quint64 m_nextId = 1;
    int m_nextResponse = 1;
    QHash<quint64, Pending> m_pending;
};

} // namespace platform::remoting
