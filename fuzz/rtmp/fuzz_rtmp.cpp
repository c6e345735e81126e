// The client side of RTMP on buffers. The first input byte picks what the rest is:
//
//   top bit clear: what a server sends. Bits 0-5 pick how it is cut into reads; bit 6 whether
//   the server's handshake comes from the input as it is, or is made from the next byte
//   (bit 0: S0 gives another version, bit 1: S2 does not echo C1, bits 2-7: the time in S1)
//   and comes first. Checked: the reader never holds more than its limit; every ping is
//   answered before it is reported; acknowledgements carry the received byte count and come
//   whenever a window of bytes has passed; whatever the client sends back reads as well-formed
//   chunks of control messages and commands; commands and data messages hold no more than
//   their bytes can say (see FuzzChecks.h).
//
//   top bit set: messages written by the chunk writer (chunk size from the next two bytes,
//   then per message: type, two bytes of chunk stream id, stream id, timestamp, length,
//   body) and read back by the chunk reader must come back the same, in order.
#include "FuzzChecks.h"
#include "platform/rtmp/ClientProtocol.h"

#include <QtEndian>

using namespace platform::rtmp;

namespace {

quint32 be32(const char *p)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(p));
}

// Reads what the client writes after its handshake.
struct ClientOutput
{
    qsizetype handshakeLeft = 1 + ClientProtocol::kHandshakeSize + ClientProtocol::kHandshakeSize; // C0 C1 C2
    QByteArray handshake;
    ChunkReader reader;
    QList<Message> messages;

    QByteArray c1() const { return handshake.mid(1, ClientProtocol::kHandshakeSize); }

    void take(const QByteArray &bytes)
    {
        QByteArrayView rest(bytes);
        if (handshakeLeft > 0) {
            const qsizetype n = qMin(handshakeLeft, rest.size());
            handshake.append(rest.first(n));
            handshakeLeft -= n;
            rest = rest.sliced(n);
        }
        if (rest.isEmpty())
            return;
        const bool ok = reader.feed(rest, [this](Message &&m) {
            if (m.type == msg::SetChunkSize && m.body.size() >= 4)
                reader.setChunkSize(be32(m.body.constData()) & 0x7fffffff);
            messages.append(std::move(m));
            return true;
        });
        fuzzcheck::require(ok, "the client writes chunks that do not read", reader.error());
    }
};

void serverInput(const uint8_t *data, size_t size)
{
    ChunkReader::Limits limits;
    limits.maxMessageSize = 256 * 1024;
    limits.maxBuffered = 1024 * 1024;
    limits.maxChunkStreams = 64;

    ClientOutput out;
    int pings = 0;
    ClientProtocol::Events ev;
    ev.write = [&](const QByteArray &b) { out.take(b); };
    // What a command or data message decodes to stays within what the input can say.
    auto bounded = [size](const QList<platform::Value> &values) {
        for (const auto &v : values)
            fuzzcheck::requireBounded(v, qsizetype(size), platform::amf::kRtmpMessageLimits);
    };
    ev.command = [&](quint32, const Command &c) {
        bounded({c.object});
        bounded(c.args);
        return true;
    };
    ev.data = [&](quint32, const QString &, const QList<platform::Value> &args, quint32) {
        bounded(args);
        return true;
    };
    ev.media = [](quint8 type, quint32, const QByteArray &, quint32) {
        fuzzcheck::require(type == msg::Audio || type == msg::Video, "media of another type");
        return true;
    };
    ev.userControl = [&](quint16 event, quint32 value) {
        if (event == uc::PingRequest) {
            ++pings;
            fuzzcheck::require(!out.messages.isEmpty() && out.messages.last().type == msg::UserControl
                                   && out.messages.last().body.size() >= 6
                                   && qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(out.messages.last().body.constData())) == uc::PingResponse
                                   && be32(out.messages.last().body.constData() + 2) == value,
                               "a ping is not answered with its value");
        }
        return true;
    };
    ClientProtocol p(ev, limits);
    p.start(0x01020304);
    fuzzcheck::require(out.c1().size() == ClientProtocol::kHandshakeSize, "C1 is not whole");

    const uint8_t mode = data[0];
    qsizetype i = 1;
    if (!(mode & 0x40)) {
        const uint8_t hs = size > 1 ? data[1] : 0;
        i = 2;
        QByteArray s(1, (hs & 1) ? char(hs | 0x80) : char(3));
        QByteArray s1(ClientProtocol::kHandshakeSize, '\0');
        s1[3] = char(hs >> 2);
        s += s1;
        s += (hs & 2) ? QByteArray(ClientProtocol::kHandshakeSize, '\x5a') : out.c1();
        p.feed(s);
        if (!(hs & 1))
            fuzzcheck::require(p.isOpen(), "a proper server handshake does not open the session");
        else
            fuzzcheck::require(p.failed() && !p.error().isEmpty(), "another handshake version is taken");
    }

    const size_t step = 1 + (mode & 0x3f) % 61;
    for (size_t at = size_t(i); at < size && !p.failed(); at += step) {
        const size_t n = at + step <= size ? step : size - at;
        const bool open = p.feed(QByteArrayView(reinterpret_cast<const char *>(data + at), qsizetype(n)));
        fuzzcheck::require(p.reader().buffered() <= limits.maxBuffered + 64, "the reader holds more than its limit");
        if (!open || !p.isOpen())
            continue;
        quint64 lastAck = 0;
        for (const Message &m : out.messages) {
            if (m.type != msg::Acknowledgement)
                continue;
            fuzzcheck::require(m.body.size() == 4 && be32(m.body.constData()) >= lastAck
                                   && be32(m.body.constData()) <= quint32(p.bytesIn()),
                               "an acknowledgement of bytes not received");
            lastAck = be32(m.body.constData());
        }
        if (p.windowAckSize() > 0)
            fuzzcheck::require(p.bytesIn() - lastAck < p.windowAckSize(), "a window passed without acknowledgement",
                               QStringLiteral("%1 in, %2 acknowledged, window %3")
                                   .arg(p.bytesIn()).arg(lastAck).arg(p.windowAckSize()));
    }
    if (p.failed())
        fuzzcheck::require(!p.error().isEmpty(), "a failed session gives no reason");
    int pongs = 0;
    for (const Message &m : out.messages) {
        fuzzcheck::require(m.type == msg::SetChunkSize || m.type == msg::Acknowledgement || m.type == msg::UserControl
                               || m.type == msg::WindowAckSize || m.type == msg::Amf0Command,
                           "the client sends a message of another type", QString::number(m.type));
        if (m.type == msg::UserControl)
            ++pongs;
    }
    fuzzcheck::require(pongs == pings, "pings and answers differ in number");
}

void writerRoundTrip(const uint8_t *data, size_t size)
{
    if (size < 3)
        return;
    const quint32 chunkSize = 1 + ((quint32(data[1]) << 8 | data[2]) % 8192);
    ChunkWriter writer;
    writer.setChunkSize(chunkSize);
    QList<Message> sent;
    QByteArray wire;
    size_t at = 3;
    while (at + 12 <= size && sent.size() < 64) {
        Message m;
        m.type = data[at] ? data[at] : 1;
        m.csid = 2 + ((quint32(data[at + 1]) << 8 | data[at + 2]) * 7) % 65598;
        m.streamId = qFromLittleEndian<quint32>(data + at + 3) % 16;
        m.timestamp = qFromBigEndian<quint32>(data + at + 7);
        const size_t len = data[at + 11];
        at += 12;
        const size_t n = qMin(len, size - at);
        m.body = QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(n));
        at += n;
        writer.write(m, wire);
        sent.append(m);
    }
    ChunkReader reader;
    reader.setChunkSize(chunkSize);
    QList<Message> got;
    fuzzcheck::require(reader.feed(wire, [&](Message &&m) {
        got.append(std::move(m));
        return true;
    }), "written chunks do not read", reader.error());
    fuzzcheck::require(got.size() == sent.size(), "written messages read back in another number",
                       QStringLiteral("%1 of %2").arg(got.size()).arg(sent.size()));
    for (qsizetype k = 0; k < sent.size(); ++k) {
        const Message &a = sent.at(k);
        const Message &b = got.at(k);
        fuzzcheck::require(a.type == b.type && a.csid == b.csid && a.streamId == b.streamId
                               && a.timestamp == b.timestamp && a.body == b.body,
                           "a written message reads back different",
                           QStringLiteral("#%1: type %2/%3 csid %4/%5 stream %6/%7 time %8/%9 body %10/%11")
                               .arg(k).arg(a.type).arg(b.type).arg(a.csid).arg(b.csid).arg(a.streamId)
                               .arg(b.streamId).arg(a.timestamp).arg(b.timestamp).arg(a.body.size())
                               .arg(b.body.size()));
    }
    fuzzcheck::require(reader.buffered() == 0, "the reader keeps bytes of whole messages");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    if (data[0] & 0x80)
        writerRoundTrip(data, size);
    else
        serverInput(data, size);
    return 0;
}
