/*
 * Turns an RTMP byte stream into whole messages and messages back into chunks. feed() alternates
 * between readHeader(), which selects a chunk stream and sets how many payload bytes follow, and
 * copying that payload until a message is complete and goes to the sink. m_current points at the
 * stream being filled and is null while bytes are skipped. Reader and writer both remember the
 * last header of each chunk stream, because shorter headers are differences from it, so chunks
 * have to be handled in order.
 */
#include "platform/rtmp/Chunk.h"

namespace platform::rtmp {

namespace {

quint32 be24(const uchar *p)
{
    return (quint32(p[0]) << 16) | (quint32(p[1]) << 8) | quint32(p[2]);
}

quint32 be32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

quint32 le32(const uchar *p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

void putBe24(QByteArray &out, quint32 v)
{
    out.append(char((v >> 16) & 0xff));
    out.append(char((v >> 8) & 0xff));
    out.append(char(v & 0xff));
}

void putBe32(QByteArray &out, quint32 v)
{
    out.append(char((v >> 24) & 0xff));
    putBe24(out, v & 0xffffff);
}

void putLe32(QByteArray &out, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((v >> (8 * i)) & 0xff));
}

// The low six bits hold ids 2 to 63 directly; 0 and 1 there announce one or two more id bytes, so
// csid must be at least 2. Id 400 with fmt 0 gives 400 - 64 = 336 = 0x150, written as 01 50 01,
// low byte first.
void putBasicHeader(QByteArray &out, int fmt, quint32 csid)
{
    if (csid >= 64 + 256) {
        out.append(char((fmt << 6) | 1));
        out.append(char((csid - 64) & 0xff));
        out.append(char(((csid - 64) >> 8) & 0xff));
    } else if (csid >= 64) {
        out.append(char(fmt << 6));
        out.append(char(csid - 64));
    } else {
        out.append(char((fmt << 6) | csid));
    }
}

// A 24-bit timestamp field with this value means that the real 32-bit value follows the header.
constexpr quint32 kExtended = 0xffffff;
// Bytes after the basic header for types 0 to 3. Timestamp takes 3, length 3, type 1 and stream id
// 4, and each higher type leaves out more of them.
constexpr int kHeaderSize[4] = {11, 7, 3, 0};

} // namespace

// Keeps the first reason and drops all partial data. m_current points into m_streams, so the two
// are cleared together.
bool ChunkReader::fail(const QString &why)
{
    if (m_error.isEmpty())
        m_error = why;
    m_input.clear();
    m_pos = 0;
    m_streams.clear();
    m_current = nullptr;
    m_buffered = 0;
    return false;
}

// Timestamp, length and type stay, since later compressed headers on this stream still build on
// them.
void ChunkReader::abort(quint32 csid)
{
    auto it = m_streams.find(csid);
    if (it == m_streams.end())
        return;
    Stream &s = it->second;
    m_buffered -= s.payload.size();
    s.payload = QByteArray();
    s.inMessage = false;
    if (m_current == &s) {
        // The rest of the current chunk still has to be skipped: it belongs to no message.
        m_current = nullptr;
    }
}

// m_pos and the stored stream change only once the whole header is there. A return of 0 therefore
// leaves no trace, and the same header is parsed again from its first byte when more data arrives.
int ChunkReader::readHeader()
{
    const qsizetype avail = m_input.size() - m_pos;
    const auto *p = reinterpret_cast<const uchar *>(m_input.constData()) + m_pos;
    if (avail < 1)
        return 0;
    const int fmt = p[0] >> 6;
    quint32 csid = p[0] & 0x3f;
    int basic = 1;
    if (csid == 0) {
        if (avail < 2)
            return 0;
        csid = 64 + p[1];
        basic = 2;
    } else if (csid == 1) {
        if (avail < 3)
            return 0;
        csid = 64 + p[1] + 256 * quint32(p[2]);
        basic = 3;
    }
    int need = basic + kHeaderSize[fmt];
    if (avail < need)
        return 0;

    auto it = m_streams.find(csid);
    if (it == m_streams.end()) {
        // Types 1 to 3 take missing fields from an earlier header, so a stream has to begin with
        // type 0.
        if (fmt != 0)
            return fail(QStringLiteral("chunk header of type %1 for unknown chunk stream %2").arg(fmt).arg(csid)), -1;
        if (int(m_streams.size()) >= m_limits.maxChunkStreams)
            return fail(QStringLiteral("too many chunk streams")), -1;
    }
    // Work on a copy, so an incomplete header cannot add a delta to the timestamp twice.
    Stream probe = it == m_streams.end() ? Stream() : it->second;
    if (probe.inMessage && fmt != 3)
        return fail(QStringLiteral("new message header on chunk stream %1 inside a message").arg(csid)), -1;

    const uchar *h = p + basic;
    bool continuation = false;
    quint32 field = 0;
    switch (fmt) {
    case 0:
        field = be24(h);
        probe.length = be24(h + 3);
        probe.type = h[6];
        probe.streamId = le32(h + 7);
        break;
    case 1:
        field = be24(h);
        probe.length = be24(h + 3);
        probe.type = h[6];
        break;
    case 2:
        field = be24(h);
        break;
    case 3:
        // Type 3 inside a message continues it. Outside one it starts a new message that reuses
        // the previous length, type and delta.
        continuation = probe.inMessage;
        break;
    }

    if (fmt <= 2) {
        probe.extended = field == kExtended;
        if (probe.extended) {
            if (avail < need + 4)
                return 0;
            field = be32(p + need);
            probe.extendedValue = field;
            need += 4;
        }
        if (fmt == 0) {
            probe.timestamp = field;
            // A type 3 header that starts the next message adds this value again as its delta.
            probe.delta = field;
        } else {
            probe.delta = field;
            // Unsigned addition wraps at 32 bits, as the message timestamp does.
            probe.timestamp += field;
        }
    } else if (probe.extended) {
        if (continuation) {
            // Writers differ: some repeat the extended timestamp on continuation chunks,
            // some do not. Take the four bytes only when they repeat it.
            if (avail < need + 4)
                return 0;
            if (be32(p + need) == probe.extendedValue)
                need += 4;
        } else {
            if (avail < need + 4)
                return 0;
            probe.delta = be32(p + need);
            probe.extendedValue = probe.delta;
            need += 4;
            probe.timestamp += probe.delta;
        }
    } else if (!continuation) {
        probe.timestamp += probe.delta;
    }

    if (!continuation) {
        // Checked before anything is reserved. The reservation below is capped at 64 KB too, so a
        // large declared length alone does not claim that much memory.
        if (probe.length > quint32(m_limits.maxMessageSize))
            return fail(QStringLiteral("message of %1 bytes on chunk stream %2 exceeds the limit")
                            .arg(probe.length)
                            .arg(csid)),
                   -1;
        probe.inMessage = true;
        probe.payload = QByteArray();
        probe.payload.reserve(qMin<qsizetype>(probe.length, 64 * 1024));
    }

    // References to std::map elements stay valid when others are inserted, so m_current can point
    // at this one across calls.
    Stream &s = m_streams[csid];
    s = std::move(probe);
    m_current = &s;
    m_currentCsid = csid;
    // A 300-byte message with chunk size 128 arrives as 128, 128 and 44 bytes. The size is read
    // here, so a change made by the sink applies from the next header.
    m_chunkLeft = qMin<quint32>(m_chunkSize, s.length - quint32(s.payload.size()));
    m_pos += need;
    return 1;
}

bool ChunkReader::feed(QByteArrayView data, const Sink &sink)
{
    if (failed())
        return false;
    // Everything but an incomplete chunk header (at most 18 bytes) is consumed below.
    m_input.append(data.data(), data.size());

    // The stream is reset and the counters are settled before the sink runs, because the sink may
    // call abort() or destroy the reader. Nothing of the reader is touched after it returns.
    auto deliver = [&](Stream &s) {
        Message m;
        m.type = s.type;
        m.streamId = s.streamId;
        m.timestamp = s.timestamp;
        m.csid = m_currentCsid;
        m.body = std::exchange(s.payload, QByteArray());
        m_buffered -= m.body.size();
        s.inMessage = false;
        m_current = nullptr;
        return sink(std::move(m));
    };

    // A sink that returns false may have destroyed this reader: return at once.
    while (true) {
        if (m_chunkLeft == 0) {
            const int r = readHeader();
            if (r < 0)
                return false;
            if (r == 0)
                break;
            // An empty message has no payload bytes to complete it below, so it is delivered
            // straight after its header.
            if (m_current->length == 0 && !deliver(*m_current))
                return false;
            continue;
        }
        const qsizetype avail = m_input.size() - m_pos;
        if (avail <= 0)
            break;
        const qsizetype take = qMin<qsizetype>(avail, m_chunkLeft);
        // After an abort() in mid-chunk there is no current message, and the remaining bytes are
        // only counted off.
        if (m_current) {
            if (m_buffered + take > m_limits.maxBuffered)
                return fail(QStringLiteral("partial messages exceed the limit"));
            m_current->payload.append(m_input.constData() + m_pos, take);
            m_buffered += take;
        }
        m_pos += take;
        m_chunkLeft -= quint32(take);
        if (m_chunkLeft == 0 && m_current && quint32(m_current->payload.size()) >= m_current->length
            && !deliver(*m_current))
            return false;
    }
    if (failed())
        return false;
    // Compact what has been read.
    if (m_pos > 0) {
        m_input.remove(0, m_pos);
        m_pos = 0;
    }
    return true;
}

// Uses the shortest header the previous message on this chunk stream allows. After timestamp 1000,
// a message at 1040 with equal length and type gets type 2 and delta 40, and a different length or
// type makes it type 1. A new stream id or an earlier timestamp needs type 0 with the absolute
// time.
void ChunkWriter::write(const Message &m, QByteArray &out)
{
    auto it = m_streams.find(m.csid);
    const quint32 length = quint32(m.body.size());
    int fmt = 0;
    quint32 field = m.timestamp;
    if (it != m_streams.end() && it->second.streamId == m.streamId && m.timestamp >= it->second.timestamp) {
        field = m.timestamp - it->second.timestamp;
        fmt = (it->second.length == length && it->second.type == m.type) ? 2 : 1;
    }
    // A value of exactly 0xffffff must be extended as well, since the reader takes that field as
    // the marker.
    const bool extended = field >= kExtended;
    putBasicHeader(out, fmt, m.csid);
    putBe24(out, extended ? kExtended : field);
    if (fmt <= 1) {
        putBe24(out, length);
        out.append(char(m.type));
    }
    if (fmt == 0)
        putLe32(out, m.streamId);
    if (extended)
        putBe32(out, field);

    qsizetype pos = 0;
    // At least one byte per chunk, or a size of 0 would keep the loop from advancing.
    const quint32 chunk = qMax<quint32>(1, m_chunkSize);
    while (true) {
        const qsizetype n = qMin<qsizetype>(chunk, m.body.size() - pos);
        out.append(m.body.constData() + pos, n);
        pos += n;
        // Tested before the continuation header is written, so 256 bytes at chunk size 128 give
        // two chunks with no empty third. An empty body ends here after its header alone.
        if (pos >= m.body.size())
            break;
        putBasicHeader(out, 3, m.csid);
        if (extended)
            putBe32(out, field);
    }
    // Stores the absolute timestamp even when a delta was sent, because the next delta is computed
    // from it.
    m_streams[m.csid] = Stream{m.timestamp, length, m.type, m.streamId};
}

} // namespace platform::rtmp
