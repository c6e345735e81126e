#pragma once
// An HTTP stand-in between the client and the service: each request is held until the test
// releases it, then passed to the service (or answered with a body the test dictates), and
// the reply handed back. It tells when the client gave up a request (closed its socket).

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrlQuery>
#include <optional>

namespace chattest {

// The form variables of a held request's body.
inline QUrlQuery formOf(const QByteArray &request)
{
    const int end = request.indexOf("\r\n\r\n");
    QByteArray body = end < 0 ? QByteArray() : request.mid(end + 4);
    body.replace('+', ' ');
    return QUrlQuery(QString::fromUtf8(body));
}

class HoldProxy : public QObject
{
public:
    explicit HoldProxy(quint16 upstreamPort) : m_upstream(upstreamPort)
    {
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                auto *held = new Held;
                held->socket = s;
                m_held.append(held);
                QObject::connect(s, &QTcpSocket::readyRead, this, [s, held] { held->request += s->readAll(); });
                QObject::connect(s, &QTcpSocket::disconnected, this, [held] { held->clientGone = true; });
            }
        });
    }
    ~HoldProxy() override
    {
        // The sockets go first: their handlers use the held requests.
        qDeleteAll(findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly));
        qDeleteAll(m_server.findChildren<QTcpSocket *>());
        qDeleteAll(m_held);
    }

    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path); }
    // Whether the request has come in completely (headers and the announced body).
    int arrived() const
    {
        int n = 0;
        for (const Held *h : m_held)
            n += h->complete() ? 1 : 0;
        return n;
    }
    bool clientGone(int i) const { return i < m_held.size() && m_held[i]->clientGone; }
    QByteArray request(int i) const { return i >= 0 && i < m_held.size() ? m_held[i]->request : QByteArray(); }
    // The form variables of a held request.
    QUrlQuery form(int i) const
    {
        const QByteArray r = request(i);
        const int end = r.indexOf("\r\n\r\n");
        QByteArray body = end < 0 ? QByteArray() : r.mid(end + 4);
        body.replace('+', ' ');
        return QUrlQuery(QString::fromUtf8(body));
    }
    // Closes request i's connection without an answer.
    void drop(int i)
    {
        if (Held *h = m_held.value(i); h && h->socket)
            h->socket->abort();
    }
    // Passes request i on to the service (or answers it with the body) and returns its reply.
    void release(int i, std::optional<QByteArray> dictated = std::nullopt)
    {
        Held *h = m_held.value(i);
        if (!h)
            return;
        if (dictated) {
            answer(h, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: "
                          + QByteArray::number(dictated->size()) + "\r\nConnection: close\r\n\r\n" + *dictated);
            return;
        }
        auto *up = new QTcpSocket(this);
        QObject::connect(up, &QTcpSocket::connected, this, [up, h] { up->write(h->request); });
        QObject::connect(up, &QTcpSocket::readyRead, this, [this, up, h] {
            h->reply += up->readAll();
            if (complete(h->reply)) {
                answer(h, h->reply);
                up->disconnect(this);
                up->deleteLater();
            }
        });
        up->connectToHost(QHostAddress::LocalHost, m_upstream);
    }

private:
    struct Held
    {
        QPointer<QTcpSocket> socket;
        QByteArray request;
        QByteArray reply;
        bool clientGone = false;
        bool complete() const { return HoldProxy::complete(request); }
    };
    // A whole message: its headers and the body they announce.
    static bool complete(const QByteArray &message)
    {
        const int end = message.indexOf("\r\n\r\n");
        if (end < 0)
            return false;
        qsizetype length = 0;
        for (const QByteArray &line : message.left(end).split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        return message.size() >= end + 4 + length;
    }
    void answer(Held *h, const QByteArray &bytes)
    {
        if (h->socket && h->socket->state() == QAbstractSocket::ConnectedState) {
            QByteArray reply = bytes;
            // One request per connection.
            const int end = reply.indexOf("\r\n\r\n");
            if (end >= 0 && !reply.left(end).toLower().contains("connection: close"))
                reply.insert(end, "\r\nConnection: close");
            h->socket->write(reply);
            h->socket->disconnectFromHost();
        }
    }

    QTcpServer m_server;
    quint16 m_upstream;
    QList<Held *> m_held;
};

} // namespace chattest
