// Test build only: gateway methods that echo, dictate or fault, and a raw HTTP server for
// the replies a well-behaved server never sends (slow, none, hand-written bytes, HTTP
// errors, a reset connection), which also counts the requests that the client abandoned
// before their answer.
#ifdef VEMORA_TEST_ROUTES

#include "Service.h"
#include "gateway.h"
#include "platform/amf/Packet.h"

#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <stdexcept>
#include <sys/socket.h>

namespace service {
namespace {

using platform::Value;

struct RawStats
{
    int requests = 0;   // complete requests read
    int answered = 0;   // replies written
    int abandoned = 0;  // connections the client closed before the answer
};

RawStats &stats()
{
    static RawStats s;
    return s;
}

constexpr qsizetype kMaxRequest = 16 * 1024 * 1024;

QByteArray statusLine(int code)
{
    switch (code) {
    case 200: return "200 OK";
    case 404: return "404 Not Found";
    case 500: return "500 Internal Server Error";
    case 503: return "503 Service Unavailable";
    default: return QByteArray::number(code) + " Status";
    }
}

// One client connection of the raw server: reads one request, then acts as its path says.
class RawSession : public QObject
{
public:
    RawSession(QTcpSocket *socket, Service &s) : QObject(socket), m_socket(socket), m_service(s)
    {
        connect(socket, &QTcpSocket::readyRead, this, [this] { read(); });
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            if (m_received && !m_answered)
                ++stats().abandoned;
            m_socket->deleteLater();
        });
    }

private:
    void read()
    {
        m_buffer += m_socket->readAll();
        if (m_received)
            return;
        if (m_buffer.size() > kMaxRequest) {
            m_socket->abort();
            return;
        }
        const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        qsizetype length = 0;
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        if (length < 0 || length > kMaxRequest) {
            m_socket->abort();
            return;
        }
        if (m_buffer.size() < headEnd + 4 + length)
            return;
        m_received = true;
        ++stats().requests;
        act(QUrl(QString::fromLatin1(requestLine.value(1))), m_buffer.mid(headEnd + 4, length));
    }

    // announced: -1 the body's length, -2 no length (the body ends with the connection).
    void reply(int code, const QByteArray &body, qsizetype announced = -1)
    {
        m_answered = true;
        ++stats().answered;
        QByteArray out = "HTTP/1.1 " + statusLine(code) + "\r\nContent-Type: application/x-amf\r\nConnection: close\r\n";
        if (announced != -2)
            out += "Content-Length: " + QByteArray::number(announced >= 0 ? announced : body.size()) + "\r\n";
        out += "\r\n";
        m_socket->write(out + body);
        m_socket->disconnectFromHost();
    }

    void act(const QUrl &url, const QByteArray &body)
    {
        const QUrlQuery query(url);
        const QString path = url.path();
        if (path == QLatin1String("/slow")) {
            // The gateway's own answer, after the delay the request names: the query's "ms"
            // (only for calls of the query's "method" when it names one, and only for those
            // whose first argument is the query's "arg" when it names one), else the first
            // argument of a "test.slow" call.
            int ms = query.queryItemValue(QStringLiteral("ms")).toInt();
            platform::amf::Packet packet;
            const bool decoded = platform::amf::decodePacket(body, packet) && !packet.messages.isEmpty();
            const QString target = decoded ? packet.messages.first().target : QString();
            if (query.hasQueryItem(QStringLiteral("method")) && target != query.queryItemValue(QStringLiteral("method")))
                ms = 0;
            else if (query.hasQueryItem(QStringLiteral("arg"))
                     && (!decoded
                         || packet.messages.first().body.at(0).at(0).toText() != query.queryItemValue(QStringLiteral("arg"))))
                ms = 0;
            else if (!query.hasQueryItem(QStringLiteral("ms")) && target == QLatin1String("test.slow"))
                ms = packet.messages.first().body.at(0).at(0).toInt();
            ms = qBound(0, ms, 10000);
            QTimer::singleShot(ms, this, [this, body] {
                QByteArray answer;
                if (Gateway::answer(body, m_service, answer))
                    reply(200, answer);
                else
                    reply(400, QByteArray());
            });
        } else if (path == QLatin1String("/reset")) {
            // The request was read whole; the connection is reset instead of answered.
            m_answered = true;
            const linger hard{1, 0};
            ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
            m_socket->abort();
        } else if (path == QLatin1String("/hold")) {
            // Never answered.
        } else if (path == QLatin1String("/raw")) {
            // Bytes the test wrote by hand; "announce" claims another length ("none": no
            // length at all) and the connection closes after the bytes.
            const QByteArray bytes = QByteArray::fromHex(query.queryItemValue(QStringLiteral("hex")).toLatin1());
            const QString announce = query.queryItemValue(QStringLiteral("announce"));
            bool ok = false;
            const qsizetype announced = announce.toLongLong(&ok);
            reply(200, bytes, announce == QLatin1String("none") ? -2 : ok ? announced : -1);
        } else if (path == QLatin1String("/status")) {
            reply(qBound(100, query.queryItemValue(QStringLiteral("code")).toInt(), 599), QByteArrayLiteral("error"));
        } else {
            reply(404, QByteArray());
        }
    }

    QTcpSocket *m_socket;
    Service &m_service;
    QByteArray m_buffer;
    bool m_received = false;
    bool m_answered = false;
};

Module gatewayTestRoutes("gateway_test_routes", 50, [](Service &s) {
    // Arguments back as the result.
    Gateway::registerMethod(QStringLiteral("test.echo"), [](const Value &args, Service &) { return args; });
    // The first argument as the result (a text, "", null, a record...).
    Gateway::registerMethod(QStringLiteral("test.reply"), [](const Value &args, Service &) { return args.at(0); });
    // A handler that fails unexpectedly.
    Gateway::registerMethod(QStringLiteral("test.throw"), [](const Value &, Service &) -> Value {
        throw std::runtime_error("handler failed");
    });
    // The arguments back, for the raw server's /slow (its first argument is the delay).
    Gateway::registerMethod(QStringLiteral("test.slow"), [](const Value &args, Service &) { return args; });
    // A fault whose description is the first argument.
    Gateway::registerMethod(QStringLiteral("test.fault"), [](const Value &args, Service &) -> Value {
        throw GatewayFault{QStringLiteral("Test.Fault"), args.at(0).toText()};
    });

    auto *raw = new QTcpServer(&s.http());
    raw->listen(QHostAddress::LocalHost, 0);
    QObject::connect(raw, &QTcpServer::newConnection, raw, [raw, &s] {
        while (QTcpSocket *socket = raw->nextPendingConnection())
            new RawSession(socket, s);
    });
    const quint16 port = raw->serverPort();
    s.http().route(QStringLiteral("/test/amf/raw"), [port] { return QString::number(port); });
    s.http().route(QStringLiteral("/test/amf/stats"), [] {
        const QJsonObject o{{QStringLiteral("requests"), stats().requests},
                            {QStringLiteral("answered"), stats().answered},
                            {QStringLiteral("abandoned"), stats().abandoned}};
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    });
});

} // namespace
} // namespace service

#endif // VEMORA_TEST_ROUTES
