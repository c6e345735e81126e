// A NetConnection against a server on loopback that plays the input. The server does the
// handshake, then sends what the input describes, one record after another:
//
//   kind, stream, length, body[length]
//
// kind % 10: 0 an AMF0 command, 1 the same as an AMF3 command, 2 an AMF0 data message, each
// with a name picked by the body's first byte (_result, _error, onStatus, close, a whitelisted
// server call, another name), a transaction id from the second (0 to 4) and the rest of the
// body as the AMF0 values after the command object; 3 a ping; 4 a window acknowledgement size;
// 5 a peer bandwidth; 6 a chunk size (the server's writer follows it); 7 audio, 8 video; 9 the
// body as raw bytes. Stream % 3 picks message stream id 0, 1 or 2. A last ping with a marker
// value ends the script.
//
// On the client: a server-call whitelist on the connection; once connected, a call (id 2) and
// a played stream (createStream, id 3) with a data whitelist of its own. Checked: what the
// client sends reads as well-formed chunks of control messages and commands, connect first;
// pings are answered with their values, in order, when nothing raw came between; a server
// call is answered only for a transaction the server used; connectedChanged alternates, and
// after the connection's end nothing more is reported; nothing is left behind once the
// connection is deleted.
#include "FuzzLoopback.h"
#include "platform/rtmp/ClientProtocol.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSet>
#include <QTcpSocket>
#include <QtEndian>

using namespace platform::rtmp;
using platform::Value;

namespace {

constexpr quint32 kMarker = 0x5ca1ab1e;
constexpr int kHs = ClientProtocol::kHandshakeSize;

QByteArray u32(quint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, reinterpret_cast<uchar *>(b.data()));
    return b;
}

quint32 be32(const char *p)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(p));
}

struct Script
{
    QByteArray bytes;
    QList<quint32> pings;
    QSet<double> callIds; // transaction ids of server calls sent
    bool raw = false;
};

Script script(const uint8_t *data, size_t size)
{
    static const char *const names[] = {"_result", "_error", "onStatus", "close", "onBWDone", "recieveNotice", "other"};
    Script s;
    ChunkWriter w;
    s.bytes += char(3);
    s.bytes += QByteArray(kHs, '\0');
    s.bytes += QByteArray(kHs, '\0');
    size_t at = 0;
    while (at + 3 <= size) {
        const uint8_t kind = data[at] % 10;
        const quint32 streamId = data[at + 1] % 3;
        const size_t len = qMin<size_t>(data[at + 2], size - at - 3);
        const QByteArray body(reinterpret_cast<const char *>(data + at + 3), qsizetype(len));
        at += 3 + len;
        Message m;
        m.streamId = streamId;
        m.csid = streamId == 0 ? 3 : 5;
        switch (kind) {
        case 0:
        case 1:
        case 2: {
            const QString name = QString::fromLatin1(names[(body.isEmpty() ? 0 : uchar(body.at(0))) % 7]);
            const double txid = body.size() > 1 ? uchar(body.at(1)) % 5 : 0;
            m.type = kind == 0 ? msg::Amf0Command : kind == 1 ? msg::Amf3Command : msg::Amf0Data;
            if (kind == 1)
                m.body += char(0);
            m.body += ClientProtocol::encodeValues(
                kind == 2 ? QList<Value>{Value(name)} : QList<Value>{Value(name), Value(txid), Value::null()});
            m.body += body.mid(2);
            if (kind != 2 && (name == QLatin1String("onBWDone") || name == QLatin1String("recieveNotice")
                              || name == QLatin1String("other")))
                s.callIds.insert(txid);
            break;
        }
        case 3: {
            const quint32 v = body.size() >= 4 ? be32(body.constData()) : 0;
            m.type = msg::UserControl;
            m.csid = 2;
            m.streamId = 0;
            m.body = QByteArray(1, '\0') + char(uc::PingRequest) + u32(v);
            s.pings.append(v);
            break;
        }
        case 4:
        case 5:
        case 6:
            m.type = kind == 4 ? msg::WindowAckSize : kind == 5 ? msg::SetPeerBandwidth : msg::SetChunkSize;
            m.csid = 2;
            m.streamId = 0;
            m.body = body.left(kind == 5 ? 5 : 4);
            break;
        case 7:
        case 8:
            m.type = kind == 7 ? msg::Audio : msg::Video;
            m.body = body;
            break;
        case 9:
            s.bytes += body;
            s.raw = true;
            continue;
        }
        w.write(m, s.bytes);
        if (m.type == msg::SetChunkSize && m.body.size() >= 4 && (be32(m.body.constData()) & 0x7fffffff) != 0)
            w.setChunkSize(qMin<quint32>(be32(m.body.constData()) & 0x7fffffff, 1 << 20));
    }
    w.write(Message{msg::UserControl, 0, 0, 2, QByteArray(1, '\0') + char(uc::PingRequest) + u32(kMarker)}, s.bytes);
    return s;
}

// What the client sent, read on the server's side.
struct Seen
{
    QByteArray handshake;
    ChunkReader reader{ChunkReader::Limits{}};
    QList<Message> messages;
    bool marker = false;

    void take(const QByteArray &bytes)
    {
        QByteArrayView rest(bytes);
        const qsizetype hs = 1 + 2 * kHs;
        if (handshake.size() < hs) {
            const qsizetype n = qMin(hs - handshake.size(), rest.size());
            handshake.append(rest.first(n));
            rest = rest.sliced(n);
        }
        if (rest.isEmpty())
            return;
        fuzzcheck::require(reader.feed(rest, [this](Message &&m) {
            if (m.type == msg::SetChunkSize && m.body.size() >= 4)
                reader.setChunkSize(be32(m.body.constData()) & 0x7fffffff);
            if (m.type == msg::UserControl && m.body.size() >= 6 && be32(m.body.constData() + 2) == kMarker)
                marker = true;
            messages.append(std::move(m));
            return true;
        }), "the client writes chunks that do not read", reader.error());
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    auto &h = fuzzcheck::loopback<fuzzcheck::Loopback>("fuzz_netconnection");
    const Script s = script(data, size);

    auto *nc = new NetConnection;
    NetConnection::Limits limits;
    limits.maxMessageSize = 64 * 1024;
    limits.maxBuffered = 256 * 1024;
    limits.maxChunkStreams = 16;
    limits.connectTimeoutMs = 0;
    nc->setLimits(limits);
    nc->setTimers(&h.timers);
    HandlerClient calls;
    calls.on(QStringLiteral("onBWDone"), [](const QList<Value> &) {});
    calls.on(QStringLiteral("recieveNotice"), [](const QList<Value> &args) { return args.value(0); });
    nc->setClient(&calls);
    HandlerClient streamCalls;
    int streamData = 0;
    streamCalls.on(QStringLiteral("recieveNotice"), [&](const QList<Value> &) { ++streamData; });

    QList<bool> connectedChanges;
    QStringList statuses;
    bool ended = false;
    QPointer<NetStream> stream;
    QObject::connect(nc, &NetConnection::connectedChanged, [&](bool on) { connectedChanges.append(on); });
    QObject::connect(nc, &NetConnection::netStatus, [&](const Value &info) {
        const QString code = info.field(QStringLiteral("code")).toText();
        fuzzcheck::require(!ended, "a status after the connection ended", code);
        statuses.append(code);
        if (code == QLatin1String("NetConnection.Connect.Closed") || code == QLatin1String("NetConnection.Connect.Failed"))
            ended = true;
        if (code.startsWith(QLatin1String("NetConnection.Connect.Success")) && nc->connected() && !stream) {
            nc->call(QStringLiteral("check"), Responder{[](const Value &) {}, [](const Value &) {}});
            stream = new NetStream(nc, nc);
            stream->setClient(&streamCalls);
            stream->play(QStringLiteral("live"));
        }
    });

    nc->connect(QStringLiteral("rtmp://127.0.0.1:%1/app").arg(h.server.serverPort()));
    Seen seen;
    QTcpSocket *peer = nullptr;
    QElapsedTimer idle;
    idle.start();
    qsizetype written = 0;
    while (idle.elapsed() < 20) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        if (!peer && h.server.hasPendingConnections()) {
            peer = h.server.nextPendingConnection();
            idle.restart();
        }
        if (!peer)
            continue;
        if (written < s.bytes.size() && peer->state() == QAbstractSocket::ConnectedState) {
            written += peer->write(s.bytes.mid(written, 64 * 1024));
            idle.restart();
        }
        if (peer->bytesAvailable() > 0) {
            seen.take(peer->readAll());
            idle.restart();
        }
        if (seen.marker || peer->state() != QAbstractSocket::ConnectedState || (ended && written >= s.bytes.size()))
            break;
    }

    // Connect first, then only control messages and commands.
    for (qsizetype i = 0; i < seen.messages.size(); ++i) {
        const Message &m = seen.messages.at(i);
        fuzzcheck::require(m.type == msg::SetChunkSize || m.type == msg::Acknowledgement || m.type == msg::UserControl
                               || m.type == msg::WindowAckSize || m.type == msg::Amf0Command
                               || m.type == msg::Amf3Command,
                           "the client sends a message of another type", QString::number(m.type));
        if (m.type == msg::Amf0Command || m.type == msg::Amf3Command) {
            Command c;
            QString why;
            fuzzcheck::require(ClientProtocol::decodeCommand(m.body, m.type == msg::Amf3Command, c, &why),
                               "the client sends a command that does not read", why);
            if (i == 0 || c.name == QLatin1String("connect"))
                fuzzcheck::require(i == 0 && c.name == QLatin1String("connect") && c.transactionId == 1,
                                   "connect is not the first message", c.name);
            if (c.name == QLatin1String("_result"))
                fuzzcheck::require(s.callIds.contains(c.transactionId), "an answer to a call the server did not make",
                                   QString::number(c.transactionId));
        }
    }
    if (seen.marker && !s.raw) {
        QList<quint32> pongs;
        for (const Message &m : std::as_const(seen.messages))
            if (m.type == msg::UserControl && m.body.size() >= 6 && m.body.at(1) == char(uc::PingResponse))
                pongs.append(be32(m.body.constData() + 2));
        QList<quint32> want = s.pings;
        want.append(kMarker);
        fuzzcheck::require(pongs == want, "the pings are not answered each with its value, in order");
    }
    for (qsizetype i = 0; i < connectedChanges.size(); ++i)
        fuzzcheck::require(connectedChanges.at(i) == (i % 2 == 0), "connectedChanged does not alternate");
    fuzzcheck::require(nc->connected() == (!connectedChanges.isEmpty() && connectedChanges.last()),
                       "connected() differs from what connectedChanged said");
    if (ended)
        fuzzcheck::require(!nc->connected(), "connected after the connection ended");

    delete nc;
    if (peer) {
        peer->abort();
        delete peer;
    }
    h.timers.advance(60000);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
