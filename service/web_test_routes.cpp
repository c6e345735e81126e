// Routes that the web request tests talk to: echoes of what the server decoded, replies the
// test dictates, requests that are never answered, a multipart receiver, and a raw socket
// server for replies that an HTTP server library will not send (truncated bodies, garbage,
// a connection reset after the whole request was read).
#ifdef VEMORA_TEST_ROUTES

#include "Forms.h"
#include "Service.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QHttpServerResponse>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QXmlStreamWriter>
#include <memory>
#include <sys/socket.h>
#include <vector>

namespace {

using service::FormVariables;

// Header names are matched without regard to case and the first match wins. A missing header and
// an empty one both give an empty result.
QByteArray header(const QHttpServerRequest &req, const QByteArray &name)
{
    for (const auto &h : req.headers())
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QByteArray rawQuery(const QHttpServerRequest &req)
{
    // Kept percent-encoded so that the form parser does the decoding: in a fully decoded query,
    // %26 inside a value would have become a separator and split it.
    return req.url().query(QUrl::FullyEncoded).toUtf8();
}

QString methodName(const QHttpServerRequest &req)
{
    switch (req.method()) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    default: return QStringLiteral("OTHER");
    }
}

bool isForm(const QHttpServerRequest &req)
{
    // Only the start is compared, so a type followed by "; charset=..." still counts as a form.
    return header(req, "Content-Type").startsWith("application/x-www-form-urlencoded");
}

QHttpServerResponse xmlResponse(const QByteArray &xml)
{
    return QHttpServerResponse(QByteArrayLiteral("text/xml; charset=utf-8"), xml);
}

// <echo method= contentType= query= body=><var source= name= value=/>...</echo>
QHttpServerResponse echo(const QHttpServerRequest &req)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("echo"));
    w.writeAttribute(QStringLiteral("method"), methodName(req));
    w.writeAttribute(QStringLiteral("contentType"), QString::fromUtf8(header(req, "Content-Type")));
    w.writeAttribute(QStringLiteral("query"), QString::fromUtf8(rawQuery(req)));
    // The body is shown as text whatever its type; bytes that are not valid UTF-8 turn into
    // replacement characters, so this attribute is no exact copy of a binary body.
    w.writeAttribute(QStringLiteral("body"), QString::fromUtf8(req.body()));
    auto write = [&w](const QString &source, const FormVariables &vars) {
        for (const auto &p : vars) {
            w.writeEmptyElement(QStringLiteral("var"));
            w.writeAttribute(QStringLiteral("source"), source);
            w.writeAttribute(QStringLiteral("name"), p.first);
            w.writeAttribute(QStringLiteral("value"), p.second);
        }
    };
    // Query variables come first, then those of the body, and the source attribute tells apart
    // equal names from the two.
    write(QStringLiteral("query"), service::parseForm(rawQuery(req)));
    if (isForm(req))
        write(QStringLiteral("body"), service::parseForm(req.body()));
    w.writeEndElement();
    w.writeEndDocument();
    return xmlResponse(out);
}

// Replies with the variables `status` (default 200), `type` (default text/plain) and the body
// `hex` (its bytes in hexadecimal, for bodies that are not UTF-8) or `body`.
QHttpServerResponse dictated(const QHttpServerRequest &req)
{
    const FormVariables vars = service::requestVariables(req);
    // The presence of `hex` decides, not its content: an empty `hex` gives an empty body even when
    // `body` is set. For example, hex=ff00 sends the two bytes FF and 00.
    const QByteArray body = service::hasVariable(vars, QStringLiteral("hex"))
        ? QByteArray::fromHex(service::variable(vars, QStringLiteral("hex")).toLatin1())
        : service::variable(vars, QStringLiteral("body")).toUtf8();
    bool ok = false;
    int status = service::variable(vars, QStringLiteral("status")).toInt(&ok);
    // Text that is no number, 99 and 600 all fall back to 200; 100 and 599 are the outermost codes
    // accepted.
    if (!ok || status < 100 || status > 599)
        status = 200;
    QByteArray type = service::variable(vars, QStringLiteral("type")).toUtf8();
    if (type.isEmpty())
        type = "text/plain; charset=utf-8";
    // The cast lets through codes that the enum has no name for, such as 299.
    return QHttpServerResponse(type, body, static_cast<QHttpServerResponse::StatusCode>(status));
}

// multipart/form-data as a receiving script sees it:
// <upload><field name= value=/><file field= filename= type= size= sha1=/></upload>
QHttpServerResponse receiveUpload(const QHttpServerRequest &req)
{
    QList<service::MultipartPart> parts;
    // The Content-Type header is passed along because it carries the boundary that separates the
    // parts.
    if (!service::parseMultipart(header(req, "Content-Type"), req.body(), &parts))
        return QHttpServerResponse(QByteArrayLiteral("text/plain"), QByteArrayLiteral("malformed multipart body"),
                                   QHttpServerResponse::StatusCode::BadRequest);
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("upload"));
    for (const service::MultipartPart &p : parts) {
        // A part counts as a file only if its file name is not empty; one sent with filename="" is
        // listed as a field.
        if (!p.fileName.isEmpty()) {
            w.writeEmptyElement(QStringLiteral("file"));
            w.writeAttribute(QStringLiteral("field"), p.name);
            w.writeAttribute(QStringLiteral("filename"), p.fileName);
            w.writeAttribute(QStringLiteral("type"), p.contentType);
            w.writeAttribute(QStringLiteral("size"), QString::number(p.data.size()));
            // Size and hash let a test compare a file's content without the bytes, which XML could
            // not carry as they are.
            w.writeAttribute(QStringLiteral("sha1"),
                             QString::fromLatin1(QCryptographicHash::hash(p.data, QCryptographicHash::Sha1).toHex()));
        } else {
            w.writeEmptyElement(QStringLiteral("field"));
            w.writeAttribute(QStringLiteral("name"), p.name);
            w.writeAttribute(QStringLiteral("value"), QString::fromUtf8(p.data));
        }
    }
    w.writeEndElement();
    w.writeEndDocument();
    return xmlResponse(out);
}

// Requests that are never answered. The responders are kept for the life of the process (and
// deliberately never destroyed: their sockets may be gone by the time it ends).
std::vector<QHttpServerResponder *> &held()
{
    static auto *list = new std::vector<QHttpServerResponder *>;
    return *list;
}

// Speaks just enough HTTP/1.1 to send broken replies, chosen by the request path.
class RawServer : public QTcpServer
{
public:
    RawServer(service::Service &service, QObject *parent) : QTcpServer(parent), m_service(service)
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal may stand for several waiting connections, so the queue is emptied each
            // time.
            while (QTcpSocket *s = nextPendingConnection())
                serve(s);
        });
    }

private:
    static constexpr qint64 streamLimit = 256 * 1024 * 1024; // never stream more than this

    void serve(QTcpSocket *s)
    {
        // The socket is also the context of the handler below, so deleting it on disconnect drops
        // that handler and its buffer as well.
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        // A request may arrive in pieces, so the bytes are gathered across readyRead signals; the
        // shared pointer keeps them as long as the handler exists.
        auto buffer = std::make_shared<QByteArray>();
        connect(s, &QTcpSocket::readyRead, s, [this, s, buffer] {
            buffer->append(s->readAll());
            // The limit covers head and body together. A larger request is cut off without a reply
            // and, on /reset, without being counted.
            if (buffer->size() > 64 * 1024) {
                s->abort();
                return;
            }
            // Tested before the search for the end of the head, because a handshake need not
            // contain a blank line and would otherwise wait forever.
            if (buffer->startsWith('\x16') && !s->property("answered").toBool()) {
                // A TLS handshake: answer in plain text, as a server without TLS would.
                s->setProperty("answered", true);
                s->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                s->disconnectFromHost();
                return;
            }
            const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
            // Waits until the head is complete. Once a reply was chosen, further bytes on the
            // connection are ignored, so each connection gets one answer.
            if (headEnd < 0 || s->property("answered").toBool())
                return;
            // "GET /huge?x=1 HTTP/1.1" splits into three pieces, of which the second is the path
            // with its query.
            const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
            const QByteArray path = line.size() > 1 ? line.at(1) : QByteArray();
            const qsizetype q = path.indexOf('?');
            if ((q < 0 ? path : path.left(q)) == "/reset") {
                // Read the whole request (its body too), count it, then reset the connection.
                if (buffer->size() < headEnd + 4 + contentLength(buffer->left(headEnd)))
                    return;
                s->setProperty("answered", true);
                // Reached only when the body has arrived in full, so the number is one of whole
                // requests.
                m_service.count(QStringLiteral("raw-reset"));
                // Lingering switched on with a time of zero makes closing the socket send a reset
                // instead of the normal end of a connection. It has to be set before abort()
                // closes the descriptor.
                const linger hard{1, 0};
                ::setsockopt(int(s->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
                s->abort();
                return;
            }
            // Paths other than /reset are answered as soon as the head is there, without waiting
            // for a body. The mark is set first so that body bytes arriving later cannot start a
            // second answer.
            s->setProperty("answered", true);
            answer(s, q < 0 ? path : path.left(q), q < 0 ? QByteArray() : path.mid(q + 1));
        });
    }

    static qint64 contentLength(const QByteArray &head)
    {
        // Splitting at the line feed leaves a carriage return at the end of each line, which
        // trimmed() removes. The first matching header counts; without one, or with an unreadable
        // number, the length is 0.
        for (const QByteArray &line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == "content-length")
                return line.mid(colon + 1).trimmed().toLongLong();
        }
        return 0;
    }

    static void answer(QTcpSocket *s, const QByteArray &path, const QByteArray &query)
    {
        if (path == "/deflate") {
            // The body of the query's hex=..., sent compressed with its compressed length.
            const QByteArray plain = QByteArray::fromHex(query.startsWith("hex=") ? query.mid(4) : QByteArray());
            // What remains is a zlib stream, the format that HTTP means by "deflate".
            const QByteArray zlib = qCompress(plain).mid(4); // without Qt's length prefix
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Encoding: deflate\r\n"
                     "Content-Length: " + QByteArray::number(zlib.size()) + "\r\nConnection: close\r\n\r\n" + zlib);
            s->disconnectFromHost();
        } else if (path == "/truncated") {
            // Promises 1000 bytes and sends 25, so the connection ends in the middle of the body.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n"
                     "<reply status=\"ok\" a=\"1\">");
            // disconnectFromHost() first sends what is still queued, so the client does get the
            // partial reply; abort() would discard it.
            s->disconnectFromHost();
        } else if (path == "/truncated-chunked") {
            // The chunk itself is whole, hexadecimal 19 being its 25 bytes, but the closing chunk
            // of size 0 never comes.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n"
                     "19\r\n<reply status=\"ok\" a=\"1\">\r\n");
            s->disconnectFromHost();
        } else if (path == "/close") {
            // The connection ends without a single byte of reply.
            s->disconnectFromHost();
        } else if (path == "/garbage") {
            s->write("this is not an HTTP reply\r\n\r\n");
            s->disconnectFromHost();
        } else if (path == "/absurd-chunk") {
            // The size is the largest signed 64-bit number: it can be parsed, but adding anything
            // to it overflows.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n"
                     "7FFFFFFFFFFFFFFF\r\n<reply status=\"ok\">\r\n");
            s->disconnectFromHost();
        } else if (path == "/unreadable-chunk") {
            // This size has more than sixteen hexadecimal digits and so does not fit in 64 bits.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nTransfer-Encoding: chunked\r\n\r\n"
                     "FFFFFFFFFFFFFFFFFF\r\n<reply/>\r\n");
            s->disconnectFromHost();
        } else if (path == "/bad-status-line") {
            // The status line lacks its number; the length of 8 does match the body, so the status
            // line is the only fault.
            s->write("HTTP/1.1 OK\r\nContent-Length: 8\r\n\r\n<reply/>");
            s->disconnectFromHost();
        } else if (path == "/huge") {
            // Announces 10^12 bytes, far above streamLimit, so the body stays incomplete even for
            // a client that reads to the end.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: 1000000000000\r\n\r\n");
            stream(s);
        } else if (path == "/endless") {
            // With neither a length nor chunks, the body lasts until the connection closes, so the
            // client cannot know its size beforehand.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n\r\n");
            stream(s);
        } else {
            s->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            s->disconnectFromHost();
        }
    }

    // Writes data for as long as the peer reads it, up to streamLimit.
    static void stream(QTcpSocket *s)
    {
        // Shared because the lambda is copied into the connection below, and both copies must add
        // to the same total.
        auto sent = std::make_shared<qint64>(0);
        auto more = [s, sent] {
            // Writing pauses while more than 256 KiB are queued, so a slow reader cannot make
            // memory grow: with one more chunk the queue holds 320 KiB at most.
            if (s->state() != QAbstractSocket::ConnectedState || s->bytesToWrite() > 256 * 1024)
                return;
            // In full chunks of 64 KiB the limit is reached after 4096 of them.
            if (*sent >= streamLimit) {
                s->disconnectFromHost();
                return;
            }
            const QByteArray chunk(64 * 1024, 'x');
            *sent += s->write(chunk);
        };
        connect(s, &QTcpSocket::bytesWritten, s, more);
        // The first chunk starts the cycle; after it, each bytesWritten signal calls the lambda
        // again.
        more();
    }

    service::Service &m_service;
};

service::Module webTestRoutes("web_test_routes", 900, [](service::Service &s) {
    auto &http = s.http();
    http.route("/test/web/echo", [](const QHttpServerRequest &req) { return echo(req); });
    http.route("/test/web/reply", [](const QHttpServerRequest &req) { return dictated(req); });
    http.route("/test/web/upload", [](const QHttpServerRequest &req) { return receiveUpload(req); });
    http.route("/test/web/hold", [](const QHttpServerRequest &, QHttpServerResponder &&responder) {
        // Moving the responder into an object that is kept leaves the request open after this
        // handler returns. Entries are not removed, so /test/web/held reports all requests held
        // since the process started.
        held().push_back(new QHttpServerResponder(std::move(responder)));
    });
    http.route("/test/web/held", [] { return QString::number(held().size()); });

    auto *raw = new RawServer(s, QCoreApplication::instance());
    // Port 0 lets the system pick a free port, so the number can be read only after listen().
    // Tests ask for it at /test/web/raw.
    raw->listen(QHostAddress::LocalHost, 0);
    const quint16 rawPort = raw->serverPort();
    http.route("/test/web/raw", [rawPort] { return QString::number(rawPort); });
});

} // namespace

#endif // VEMORA_TEST_ROUTES
