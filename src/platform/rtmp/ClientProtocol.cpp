/*
 * Runs the client half of an RTMP session as a state machine with no socket: feed() takes received
 * bytes, and the Events callbacks carry away bytes to send, decoded messages and errors. The state
 * goes from Idle through the two handshake waits to Open, and fail() moves it to Failed, after
 * which feed() refuses input. Once open, bytes pass through m_reader, which hands whole messages
 * to handle(); replies and the public send methods meet in send(), which chunks them with
 * m_writer. Callbacks may destroy the object, so a false result travels up the call chain without
 * members being touched on the way.
 */
#include "platform/rtmp/ClientProtocol.h"

#include "platform/amf/Amf0.h"

#include <QRandomGenerator>
#include <QtEndian>

namespace platform::rtmp {

namespace {

// The caller must have checked that four bytes are there; p needs no alignment.
quint32 be32(const char *p)
{
    return qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(p));
}

quint32 be24(const char *p)
{
    // Goes through uchar because plain char may be signed, and a byte such as 0x80 would then
    // spread its sign bit into the upper bits. Bytes 01 02 03 give 66051.
    const auto *u = reinterpret_cast<const uchar *>(p);
    return (quint32(u[0]) << 16) | (quint32(u[1]) << 8) | quint32(u[2]);
}

QByteArray u32(quint32 v)
{
    QByteArray b(4, Qt::Uninitialized);
    qToBigEndian(v, reinterpret_cast<uchar *>(b.data()));
    return b;
}

// Commands and data messages are small: a tighter bound than the codec's default keeps what a
// hostile message can make us build small.
constexpr amf::Limits kAmfLimits = amf::kRtmpMessageLimits;

} // namespace

ClientProtocol::ClientProtocol(Events events, ChunkReader::Limits limits)
    : m_ev(std::move(events)), m_reader(limits)
{
}

// Keeps the first error only and reports it once. State and text are set before the callback so
// that a handler can query them; after the callback no member is touched, as the handler may have
// destroyed the object. The result is constantly false, which lets callers write "return
// fail(...)".
bool ClientProtocol::fail(const QString &why)
{
    if (m_state == State::Failed)
        return false;
    m_state = State::Failed;
    m_error = why;
    if (m_ev.error)
        m_ev.error(why);
    return false;
}

// Builds 1537 bytes: version 3, four bytes of time, four zero bytes and 1528 random ones. These
// bytes skip send(), which drops everything before the session is open, so they are counted here
// by hand.
void ClientProtocol::start(quint32 time, const QByteArray &c1Random)
{
    QByteArray out;
    out.reserve(1 + kHandshakeSize);
    out.append(char(3));
    out.append(u32(time));
    out.append(u32(0));
    QByteArray random = c1Random.left(kHandshakeSize - 8);
    while (random.size() < kHandshakeSize - 8) {
        const quint32 r = QRandomGenerator::global()->generate();
        // qMin trims the last draw when c1Random leaves a remainder: with 1526 bytes given, only
        // two of the four new bytes are used.
        random.append(reinterpret_cast<const char *>(&r), qMin<qsizetype>(4, kHandshakeSize - 8 - random.size()));
    }
    out.append(random);
    // Set before the write callback runs, because feed() rejects input while the state is Idle.
    m_state = State::WaitS0S1;
    m_bytesOut += quint64(out.size());
    if (m_ev.write)
        m_ev.write(out);
}

void ClientProtocol::countIn(qsizetype n)
{
    m_bytesIn += quint64(n);
}

// Takes input cut at any point: one call may hold part of the handshake, or its end together with
// the first chunks. Handshake bytes are gathered in m_handshake, and what is left goes to the
// chunk reader.
bool ClientProtocol::feed(QByteArrayView data)
{
    if (m_state == State::Failed || m_state == State::Idle)
        return false;
    countIn(data.size());
    if (m_state == State::WaitS0S1 || m_state == State::WaitS2) {
        // While S1 is awaited this allows for S2 as well, so up to 3073 bytes are taken. If all of
        // them come at once, 1537 are removed after C2, the remaining 1536 are S2, and the next
        // block opens the session in the same call. Bytes beyond that stay in data for the chunk
        // reader.
        const qsizetype need = (m_state == State::WaitS0S1 ? 1 + 2 * kHandshakeSize : kHandshakeSize) - m_handshake.size();
        const qsizetype take = qMin(need, data.size());
        m_handshake.append(data.data(), take);
        data = data.sliced(take);
        // Checked from the first byte on, so a peer that speaks something else is refused without
        // waiting for the full 1537 bytes.
        if (m_state == State::WaitS0S1 && !m_handshake.isEmpty() && m_handshake.at(0) != char(3))
            return fail(QStringLiteral("server handshake version %1 is not 3").arg(uchar(m_handshake.at(0))));
        if (m_state == State::WaitS0S1 && m_handshake.size() >= 1 + kHandshakeSize) {
            // C2 echoes S1, as soon as S1 is in.
            const QByteArray c2 = m_handshake.mid(1, kHandshakeSize);
            m_handshake.remove(0, 1 + kHandshakeSize);
            m_state = State::WaitS2;
            m_bytesOut += quint64(c2.size());
            if (m_ev.write)
                m_ev.write(c2);
        }
        if (m_state == State::WaitS2 && m_handshake.size() >= kHandshakeSize) {
            m_handshake = QByteArray();
            m_state = State::Open;
            if (m_ev.open)
                m_ev.open();
            // The open handler may already have sent something or run into a failure, so the state
            // is read again before chunks are parsed.
            if (m_state != State::Open)
                return false;
        }
        if (data.isEmpty())
            return m_state != State::Failed;
    }
    // A handler that stops the session may have destroyed this object: then touch nothing.
    bool stopped = false;
    // The reader returns false both for its own errors and when the lambda asks it to stop. The
    // local flag tells them apart without reading a member, which matters when the handler has
    // destroyed this object. A failure inside handle() also arrives as a stop, already reported.
    if (!m_reader.feed(data, [this, &stopped](Message &&m) {
            if (handle(std::move(m)))
                return true;
            stopped = true;
            return false;
        })) {
        if (stopped)
            return false;
        fail(m_reader.error());
        return false;
    }
    if (m_state != State::Open)
        return false;
    // Runs after the whole input is handled, so one call sends at most one acknowledgement. With
    // the initial window of 2500000 and 2600000 bytes received, 2600000 is reported and the next
    // one is due at 5100000. A window of 0 turns this off. The sent count is the low 32 bits of
    // the total.
    if (m_window > 0 && m_bytesIn - m_lastAck >= m_window) {
        m_lastAck = m_bytesIn;
        send(Message{msg::Acknowledgement, 0, 0, csid::Control, u32(quint32(m_bytesIn))});
    }
    return true;
}

// Dispatches one complete message. True lets the reader go on; false means that the session failed
// or a handler stopped it. An event without a callback counts as handled.
bool ClientProtocol::handle(Message &&m)
{
    auto need = [&](int n) {
        if (m.body.size() < n)
            return fail(QStringLiteral("control message of type %1 is %2 bytes, needs %3")
                            .arg(m.type)
                            .arg(m.body.size())
                            .arg(n));
        return true;
    };
    switch (m.type) {
    case msg::SetChunkSize: {
        if (!need(4))
            return false;
        // The top bit is masked off before the zero test, so 0x80000000 is refused just like 0.
        const quint32 size = be32(m.body.constData()) & 0x7fffffff;
        if (size == 0)
            return fail(QStringLiteral("chunk size 0"));
        // This runs inside m_reader.feed(), so the reader's chunk size changes while it is still
        // working through its input.
        m_reader.setChunkSize(size);
        return true;
    }
    case msg::Abort:
        if (!need(4))
            return false;
        m_reader.abort(be32(m.body.constData()));
        return true;
    case msg::Acknowledgement:
        return need(4);
    case msg::WindowAckSize:
        if (!need(4))
            return false;
        m_window = be32(m.body.constData());
        return true;
    case msg::SetPeerBandwidth: {
        if (!need(5))
            return false;
        const quint32 size = be32(m.body.constData());
        // Answers only when the value changes, so a server that repeats the same bandwidth gets
        // one reply. m_peerWindow starts at 0, hence a first value of 0 gets none.
        if (size != m_peerWindow) {
            m_peerWindow = size;
            sendWindowAckSize(size);
        }
        return true;
    }
    case msg::UserControl: {
        if (!need(6))
            return false;
        const quint16 event = qFromBigEndian<quint16>(reinterpret_cast<const uchar *>(m.body.constData()));
        const quint32 value = be32(m.body.constData() + 2);
        // Answered before the callback, since the callback may destroy this object.
        if (event == uc::PingRequest)
            sendUserControl(uc::PingResponse, value);
        return m_ev.userControl ? m_ev.userControl(event, value) : true;
    }
    case msg::Audio:
    case msg::Video:
        return m_ev.media ? m_ev.media(m.type, m.streamId, m.body, m.timestamp) : true;
    case msg::Amf0Command:
    case msg::Amf3Command: {
        Command cmd;
        QString why;
        if (!decodeCommand(m.body, m.type == msg::Amf3Command, cmd, &why))
            return fail(QStringLiteral("undecodable command message: %1").arg(why));
        return m_ev.command ? m_ev.command(m.streamId, cmd) : true;
    }
    case msg::Amf0Data:
    case msg::Amf3Data: {
        QString name, why;
        QList<Value> args;
        // A data message that cannot be read is dropped: it comes from the publisher, not
        // from the server's protocol.
        if (!decodeData(m.body, m.type == msg::Amf3Data, name, args, &why))
            return true;
        return m_ev.data ? m_ev.data(m.streamId, name, args, m.timestamp) : true;
    }
    case msg::Amf0SharedObject:
    case msg::Amf3SharedObject:
        return true; // shared objects are not used
    case msg::Aggregate:
        return handleAggregate(m);
    default:
        return fail(QStringLiteral("unknown message type %1").arg(m.type));
    }
}

// Walks a run of sub-messages, each an 11-byte header, a body and a 4-byte trailer that is skipped
// unread, and passes each to handle() as if it had come alone. An empty body is accepted and
// yields nothing.
bool ClientProtocol::handleAggregate(const Message &m)
{
    // handle() calls back into this method, so the depth count limits the recursion to one level.
    if (m_aggregateDepth > 0)
        return fail(QStringLiteral("aggregate message inside an aggregate message"));
    const QByteArray &b = m.body;
    qsizetype pos = 0;
    bool first = true;
    qint64 offset = 0;
    while (pos < b.size()) {
        if (b.size() - pos < 11)
            return fail(QStringLiteral("truncated aggregate message"));
        const char *h = b.constData() + pos;
        Message sub;
        sub.type = quint8(h[0]);
        const quint32 size = be24(h + 1);
        const quint32 ts = be24(h + 4) | (quint32(uchar(h[7])) << 24);
        // 15 is the header plus the trailer. A 5-byte body therefore needs 20 bytes, the same
        // amount by which pos moves on below.
        if (quint64(size) + 15 > quint64(b.size() - pos))
            return fail(QStringLiteral("truncated aggregate message"));
        if (first) {
            // Shifts the inner times so that the first sub-message gets the outer timestamp. With
            // an outer time of 5000 and inner times of 1000 and 1040, the offset is 4000 and the
            // results are 5000 and 5040. The signed 64-bit type allows a negative offset.
            offset = qint64(m.timestamp) - qint64(ts);
            first = false;
        }
        sub.timestamp = quint32(qint64(ts) + offset);
        sub.streamId = m.streamId;
        sub.csid = m.csid;
        sub.body = b.mid(pos + 11, size);
        pos += 11 + size + 4;
        ++m_aggregateDepth;
        const bool ok = handle(std::move(sub));
        if (!ok)
            return false; // this object may be gone
        --m_aggregateDepth;
    }
    return true;
}

// Reads a name, a transaction id, an optional command object and any further arguments. With amf3
// set, one leading byte is dropped without a look at its value. When this returns false, out may
// be partly filled.
bool ClientProtocol::decodeCommand(QByteArrayView body, bool amf3, Command &out, QString *error)
{
    if (amf3) {
        if (body.isEmpty()) {
            if (error)
                *error = QStringLiteral("empty message");
            return false;
        }
        body = body.sliced(1);
    }
    amf::Amf0Reader reader(body, kAmfLimits);
    Value name, txid;
    if (!reader.read(name) || !name.isText()) {
        // An empty reader error means that the value was read but has the wrong type, so a text of
        // our own is needed.
        if (error)
            *error = reader.error().isEmpty() ? QStringLiteral("no command name") : reader.error();
        return false;
    }
    if (reader.atEnd()) {
        if (error)
            *error = QStringLiteral("no transaction id");
        return false;
    }
    if (!reader.read(txid) || !txid.isNumber()) {
        if (error)
            *error = reader.error().isEmpty() ? QStringLiteral("no transaction id") : reader.error();
        return false;
    }
    out.name = name.textValue();
    out.transactionId = txid.doubleValue();
    out.object = Value::null();
    out.args.clear();
    if (reader.atEnd())
        return true;
    if (!reader.read(out.object)) {
        if (error)
            *error = reader.error();
        return false;
    }
    while (!reader.atEnd()) {
        Value v;
        if (!reader.read(v)) {
            if (error)
                *error = reader.error();
            return false;
        }
        out.args.append(v);
    }
    return true;
}

// Same layout as a command but without transaction id and object: whatever follows the name is an
// argument.
bool ClientProtocol::decodeData(QByteArrayView body, bool amf3, QString &name, QList<Value> &args, QString *error)
{
    if (amf3) {
        if (body.isEmpty()) {
            if (error)
                *error = QStringLiteral("empty message");
            return false;
        }
        body = body.sliced(1);
    }
    amf::Amf0Reader reader(body, kAmfLimits);
    Value n;
    if (!reader.read(n) || !n.isText()) {
        if (error)
            *error = reader.error().isEmpty() ? QStringLiteral("no handler name") : reader.error();
        return false;
    }
    name = n.textValue();
    args.clear();
    while (!reader.atEnd()) {
        Value v;
        if (!reader.read(v)) {
            if (error)
                *error = reader.error();
            return false;
        }
        args.append(v);
    }
    return true;
}

// Writes no leading format byte, so with amf3AfterFirst the result is not a complete AMF3 message
// body.
QByteArray ClientProtocol::encodeValues(const QList<Value> &values, bool amf3AfterFirst)
{
    amf::Amf0Writer w;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (amf3AfterFirst && i > 0)
            w.writeAmf3(values.at(i));
        else
            w.write(values.at(i));
    }
    return w.take();
}

void ClientProtocol::send(const Message &m)
{
    // Silently drops the message outside Open, so callers get no sign that nothing was sent.
    if (m_state != State::Open)
        return;
    QByteArray out;
    m_writer.write(m, out);
    m_bytesOut += quint64(out.size());
    if (m_ev.write)
        m_ev.write(out);
}

// Name and transaction id stay plain AMF0 in both modes. The leading zero byte in AMF3 mode is the
// one that decodeCommand skips on the other side.
void ClientProtocol::sendCommand(quint32 streamId, quint32 chunkStream, const QString &name, double transactionId,
                                 const QList<Value> &values, bool amf3)
{
    amf::Amf0Writer w;
    w.write(Value(name));
    w.write(Value(transactionId));
    for (const Value &v : values) {
        // The command object and the arguments; in AMF3 mode behind the switch, except null.
        if (amf3 && !v.isMissing())
            w.writeAmf3(v);
        else
            w.write(v);
    }
    QByteArray body = w.take();
    if (amf3)
        body.prepend(char(0));
    send(Message{amf3 ? msg::Amf3Command : msg::Amf0Command, streamId, 0, chunkStream, body});
}

void ClientProtocol::sendData(quint32 streamId, const QString &name, const QList<Value> &args, quint32 ts)
{
    amf::Amf0Writer w;
    w.write(Value(name));
    for (const Value &v : args)
        w.write(v);
    send(Message{msg::Amf0Data, streamId, ts, csid::Stream, w.take()});
}

void ClientProtocol::sendMedia(quint8 type, quint32 streamId, const QByteArray &body, quint32 ts)
{
    send(Message{type, streamId, ts, type == msg::Audio ? csid::Audio : csid::Video, body});
}

void ClientProtocol::sendUserControl(quint16 event, quint32 value, quint32 extra, bool withExtra)
{
    // Gives 6 bytes, or 10 with the extra value.
    QByteArray body(2, Qt::Uninitialized);
    qToBigEndian(event, reinterpret_cast<uchar *>(body.data()));
    body.append(u32(value));
    if (withExtra)
        body.append(u32(extra));
    send(Message{msg::UserControl, 0, 0, csid::Control, body});
}

// The announcement must leave under the old chunk size, because the peer switches only after
// reading it. Changing m_writer first could split this message in a way the peer does not expect.
void ClientProtocol::sendChunkSize(quint32 size)
{
    send(Message{msg::SetChunkSize, 0, 0, csid::Control, u32(size & 0x7fffffff)});
    m_writer.setChunkSize(size);
}

void ClientProtocol::sendWindowAckSize(quint32 size)
{
    send(Message{msg::WindowAckSize, 0, 0, csid::Control, u32(size)});
}

} // namespace platform::rtmp
