/*
 * Runs on Qt socket signals, so nothing here moves unless the test spins the event loop. Bytes
 * from the client enter through onData, gather in m_pending, fill c0c1 and then c2, and the rest
 * feeds the chunk reader, whose callback records each message, sends the automatic answers and
 * calls onMessage last. Messages going out are cut into chunks by m_writer and end in sendRaw,
 * which a test may also call directly. The behaviour switches are read when the matching bytes
 * arrive, so a test sets them before that moment.
 */
#pragma once
// A byte-level RTMP server for tests: one client at a time on a loopback port. It does the
// server side of the plain handshake (or misbehaves in it, as asked), reads the client's
// chunks and records its messages and commands, answers connect and createStream when told
// to, and sends whatever bytes or messages a test gives it.

#include "platform/rtmp/Chunk.h"
#include "platform/rtmp/ClientProtocol.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <functional>

namespace rtmptest {

using platform::Value;
using platform::rtmp::ChunkReader;
using platform::rtmp::ChunkWriter;
using platform::rtmp::ClientProtocol;
using platform::rtmp::Command;
using platform::rtmp::Message;

class ScriptedServer : public QObject
{
public:
    enum class Handshake { Normal, CloseAfterC0C1, SilentAfterC0C1, Garbage };

    struct Received
    {
        Message message;
        bool isCommand = false;
        Command command;
    };

    ScriptedServer()
    {
        // Port 0 lets the system pick a free port, so tests running side by side do not collide;
        // port() then tells which one it was.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // m_socket stays set after its peer has left, because the socket object is kept,
                // so a later connection to the same server object is aborted too.
                if (m_socket) {
                    s->abort();
                    s->deleteLater();
                    continue;
                }
                m_socket = s;
                // Moves ownership from m_server to this object, which keeps the socket until it is
                // destroyed itself.
                s->setParent(this);
                QObject::connect(s, &QTcpSocket::readyRead, this, [this] { onData(); });
                QObject::connect(s, &QTcpSocket::disconnected, this, [this] { disconnected = true; });
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString url(const QString &app = QStringLiteral("app")) const
    {
        return QStringLiteral("rtmp://127.0.0.1:%1/%2").arg(port()).arg(app);
    }

    Handshake handshake = Handshake::Normal;
    bool answerConnect = true;       // _result Success to connect
    bool answerCreateStream = true;  // _result with the next stream id
    quint32 nextStreamId = 1;
    // Runs for every message, command or not, after it was recorded and after any automatic answer
    // was sent.
    std::function<void(const Received &)> onMessage;

    // What the client sent.
    QByteArray c0c1;
    QByteArray s1;
    QByteArray c2;
    bool handshakeDone = false;
    bool disconnected = false;
    QList<Received> received;
    quint64 bytesIn = 0;

    // An empty name matches every command; the copies come in order of arrival.
    QList<Command> commands(const QString &name = {}) const
    {
        QList<Command> out;
        for (const auto &r : received)
            if (r.isCommand && (name.isEmpty() || r.command.name == name))
                out.append(r.command);
        return out;
    }
    QList<Message> messages(quint8 type) const
    {
        QList<Message> out;
        for (const auto &r : received)
            if (r.message.type == type)
                out.append(r.message);
        return out;
    }
    // The pointer leads into received, so it holds only until the next message is appended; use it
    // before the event loop runs again.
    const Received *find(const QString &commandName) const
    {
        for (const auto &r : received)
            if (r.isCommand && r.command.name == commandName)
                return &r;
        return nullptr;
    }

    void sendRaw(const QByteArray &bytes)
    {
        if (m_socket)
            m_socket->write(bytes);
    }
    void send(const Message &m) { sendRaw(m_writer.write(m)); }
    void sendCommand(quint32 streamId, const QString &name, double txid, const QList<Value> &values)
    {
        // A command body starts with its name and transaction id; values supplies the rest,
        // beginning with the command object or null.
        QList<Value> all{Value(name), Value(txid)};
        all.append(values);
        send(Message{20, streamId, 0, streamId ? 5u : 3u, ClientProtocol::encodeValues(all)});
    }
    void sendData(quint32 streamId, const QString &name, const QList<Value> &args, quint32 ts = 0)
    {
        QList<Value> all{Value(name)};
        all.append(args);
        send(Message{18, streamId, ts, 5, ClientProtocol::encodeValues(all)});
    }
    void sendStatus(quint32 streamId, const QString &code, const QString &level = QStringLiteral("status"))
    {
        // Transaction id 0 asks for no answer, and the null stands where the command object goes.
        sendCommand(streamId, QStringLiteral("onStatus"), 0,
                    {Value::null(), Value::record({{QStringLiteral("level"), level},
                                                   {QStringLiteral("code"), code},
                                                   {QStringLiteral("description"), QStringLiteral("scripted")}})});
    }
    void sendControl(quint8 type, const QByteArray &body) { send(Message{type, 0, 0, 2, body}); }
    // Our writer's chunk size, announced to the client first.
    void setChunkSize(quint32 size)
    {
        // The order matters: the announcement still goes out in chunks of the old size, and the
        // client's reader switches when it has read it.
        sendControl(1, be32(size));
        m_writer.setChunkSize(size);
    }
    // Stops taking bytes from the client (its sends back up).
    void pauseReading()
    {
        m_paused = true;
        // With a full, bounded buffer the socket stops reading from the kernel, and the client's
        // writes then back up.
        if (m_socket)
            m_socket->setReadBufferSize(64 * 1024);
    }
    void resumeReading()
    {
        m_paused = false;
        if (m_socket) {
            m_socket->setReadBufferSize(0);
            // Bytes already buffered may bring no new readyRead, so onData is queued by hand to
            // pick them up.
            QMetaObject::invokeMethod(this, [this] { onData(); }, Qt::QueuedConnection);
        }
    }
    void closeClient()
    {
        if (m_socket)
            m_socket->disconnectFromHost();
    }
    static QByteArray be32(quint32 v)
    {
        QByteArray b(4, Qt::Uninitialized);
        qToBigEndian(v, reinterpret_cast<uchar *>(b.data()));
        return b;
    }
    static QByteArray be16(quint16 v)
    {
        QByteArray b(2, Qt::Uninitialized);
        qToBigEndian(v, reinterpret_cast<uchar *>(b.data()));
        return b;
    }
    static Value successRecord()
    {
        return Value::record({{QStringLiteral("level"), QStringLiteral("status")},
                              {QStringLiteral("code"), QStringLiteral("NetConnection.Connect.Success")},
                              {QStringLiteral("description"), QStringLiteral("Connection succeeded.")},
                              {QStringLiteral("objectEncoding"), 0}});
    }

private:
    void onData()
    {
        // While paused the bytes stay in the socket and are not counted in bytesIn.
        if (m_paused)
            return;
        const QByteArray data = m_socket->readAll();
        bytesIn += quint64(data.size());
        m_pending += data;
        if (!handshakeDone && c0c1.size() < 1 + 1536) {
            const qsizetype take = qMin<qsizetype>(1 + 1536 - c0c1.size(), m_pending.size());
            c0c1 += m_pending.left(take);
            m_pending.remove(0, take);
            if (c0c1.size() < 1 + 1536)
                return;
            switch (handshake) {
            case Handshake::CloseAfterC0C1:
                m_socket->disconnectFromHost();
                return;
            case Handshake::SilentAfterC0C1:
                return;
            case Handshake::Garbage:
                // One reply is 47 bytes, so 100 make 4700, more than the 3073 bytes of a full S0,
                // S1 and S2; the client is not left waiting for more.
                sendRaw(QByteArray("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n").repeated(100));
                return;
            case Handshake::Normal:
                break;
            }
            // Eight zero bytes and 1528 patterned ones make the 1536 of S1; the varied pattern
            // makes a wrong echo in C2 visible.
            s1 = be32(0) + be32(0);
            for (int i = 0; i < 1528; ++i)
                s1.append(char((i * 7 + 3) & 0xff));
            // S0 is version 3, and S2 is C1 sent back without the C0 byte in front of it.
            sendRaw(QByteArray(1, char(3)) + s1 + c0c1.mid(1));
        }
        if (!handshakeDone) {
            // Takes at most the missing part of C2, since the client's first chunks may arrive in
            // the same read.
            const qsizetype take = qMin<qsizetype>(1536 - c2.size(), m_pending.size());
            c2 += m_pending.left(take);
            m_pending.remove(0, take);
            if (c2.size() < 1536)
                return;
            handshakeDone = true;
        }
        if (m_pending.isEmpty())
            return;
        const QByteArray chunk = std::exchange(m_pending, QByteArray());
        m_reader.feed(chunk, [this](Message &&m) {
            Received r;
            r.message = m;
            // Set inside the callback, so the client's new chunk size already holds for the next
            // chunk of this same buffer.
            if (m.type == 1 && m.body.size() >= 4)
                m_reader.setChunkSize(qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(m.body.constData())));
            if (m.type == 20 || m.type == 17) {
                QString why;
                // Type 17 is the AMF3 form. A body that fails to decode is still recorded, with
                // isCommand false.
                r.isCommand = ClientProtocol::decodeCommand(m.body, m.type == 17, r.command, &why);
            }
            received.append(r);
            if (r.isCommand && r.command.name == QLatin1String("connect") && answerConnect)
                sendCommand(0, QStringLiteral("_result"), r.command.transactionId,
                            {Value::record({{QStringLiteral("fmsVer"), QStringLiteral("FMS/3,0,1,123")},
                                            {QStringLiteral("capabilities"), 31}}),
                             successRecord()});
            if (r.isCommand && r.command.name == QLatin1String("createStream") && answerCreateStream)
                sendCommand(0, QStringLiteral("_result"), r.command.transactionId,
                            {Value::null(), Value(double(nextStreamId++))});
            if (onMessage)
                onMessage(r);
            return true;
        });
    }

    QTcpServer m_server;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_pending;
    bool m_paused = false;
    ChunkReader m_reader;
    // Compresses headers against earlier messages on the same chunk stream; bytes given straight
    // to sendRaw are unknown to it.
    ChunkWriter m_writer;
};

} // namespace rtmptest
