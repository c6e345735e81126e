/*
 * Parses FLV input of any chunk size with a state machine that keeps its place between calls.
 * append() adds to m_buf and runs parse(), which goes through the file header, its extra bytes and
 * the first size field, then loops over tags. Audio and video tags wait in m_tags for take(),
 * while script tags are used for metadata at once. m_pos is the place in the buffer and m_offset
 * the place in the file, so both must advance together. Damage is final, but tags already queued
 * can still be taken.
 */
#include "FlvReader.h"

#include "platform/amf/Amf0.h"

namespace platform::media {

namespace {
constexpr qsizetype kFileHeader = 9;
constexpr qsizetype kTagHeader = 11;
constexpr qint64 kMaxHeaderExtra = 1024; // a data offset past this is not a file we read

quint32 be24(const char *p)
{
    return quint32(quint8(p[0])) << 16 | quint32(quint8(p[1])) << 8 | quint8(p[2]);
}
quint32 be32(const char *p)
{
    return quint32(quint8(p[0])) << 24 | be24(p + 1);
}
} // namespace

bool FlvReader::append(const QByteArray &bytes)
{
    // A chunk is taken whole or not at all; the caller has to split it to fit room().
    if (stopped() || bytes.size() > room())
        return false;
    if (bytes.isEmpty())
        return true;
    // Consumed bytes are removed once they make up half the buffer, which avoids shifting the rest
    // on each small append.
    if (m_pos > 0 && m_pos >= m_buf.size() / 2) {
        m_buf.remove(0, m_pos);
        m_pos = 0;
    }
    m_buf += bytes;
    parse();
    return true;
}

void FlvReader::finish()
{
    if (stopped())
        return;
    parse();
    if (stopped())
        return;
    const qsizetype left = m_buf.size() - m_pos;
    if (m_state == State::Header && m_offset == 0 && left == 0) {
        damage(QStringLiteral("empty file"));
        return;
    }
    // Ending between tags is the one valid end. A file of just the 9 header bytes has no bytes
    // left over but is still waiting for the first size field, so it counts as truncated.
    if (left > 0 || m_state != State::Tags) {
        damage(QStringLiteral("truncated: the file ends inside %1").arg(m_state == State::Tags ? QStringLiteral("a tag")
                                                                                                 : QStringLiteral("the header")));
        return;
    }
    m_state = State::Finished;
    m_buf.clear();
    m_pos = 0;
}

std::optional<FlvReader::Tag> FlvReader::take()
{
    if (m_tags.empty())
        return std::nullopt;
    Tag t = std::move(m_tags.front());
    m_tags.pop_front();
    // This must match what parse() adds, 11 header and 4 trailer bytes per tag, or held() and
    // room() drift.
    m_queuedBytes -= t.body.size() + kTagHeader + 4;
    return t;
}

qint64 FlvReader::queuedDurationMs() const
{
    if (m_tags.empty())
        return 0;
    // Widening before subtracting lets timestamps that run backwards give a negative span instead
    // of a huge one.
    return qint64(m_tags.back().timestampMs) - qint64(m_tags.front().timestampMs);
}

void FlvReader::damage(const QString &why)
{
    m_state = State::Damaged;
    m_error = why;
    // For a bad tag this is the tag's first byte, because m_offset moves only after the checks
    // pass.
    m_errorOffset = m_offset;
    m_buf.clear();
    m_pos = 0;
}

void FlvReader::parse()
{
    for (;;) {
        const qsizetype left = m_buf.size() - m_pos;
        // Taken anew on each pass, as m_pos has moved. After damage() the buffer is gone, so those
        // branches return at once.
        const char *p = m_buf.constData() + m_pos;
        switch (m_state) {
        case State::Header: {
            if (left < kFileHeader)
                return;
            if (p[0] != 'F' || p[1] != 'L' || p[2] != 'V') {
                damage(QStringLiteral("not an FLV file"));
                return;
            }
            if (quint8(p[3]) != 1) {
                damage(QStringLiteral("FLV version %1 is not read").arg(quint8(p[3])));
                return;
            }
            m_flags = quint8(p[4]);
            const quint32 dataOffset = be32(p + 5);
            // Accepts 9 to 1033. The lower bound comes first so that the subtraction cannot wrap.
            if (dataOffset < kFileHeader || dataOffset - kFileHeader > kMaxHeaderExtra) {
                damage(QStringLiteral("absurd header size %1").arg(dataOffset));
                return;
            }
            m_skip = dataOffset - kFileHeader;
            m_pos += kFileHeader;
            m_offset += kFileHeader;
            m_state = State::Skip;
            break;
        }
        case State::Skip: {
            // Extra header bytes are dropped as they come, even in part; the other states wait
            // until their unit is complete. An offset of 9 passes straight through.
            const qsizetype n = qMin<qint64>(left, m_skip);
            m_pos += n;
            m_offset += n;
            m_skip -= n;
            if (m_skip > 0)
                return;
            m_state = State::PreviousSize0;
            break;
        }
        case State::PreviousSize0:
            if (left < 4)
                return;
            if (be32(p) != 0) {
                damage(QStringLiteral("the first previous-tag size is %1, not 0").arg(be32(p)));
                return;
            }
            m_pos += 4;
            m_offset += 4;
            m_state = State::Tags;
            break;
        case State::Tags: {
            if (left < kTagHeader)
                return;
            const quint8 type = quint8(p[0]);
            const quint32 size = be24(p + 1);
            if (type & 0x20) {
                damage(QStringLiteral("encrypted tag"));
                return;
            }
            if ((type & 0x1F) != kAudio && (type & 0x1F) != kVideo && (type & 0x1F) != kScript) {
                damage(QStringLiteral("unknown tag type %1").arg(type & 0x1F));
                return;
            }
            // Checked before waiting for the body, so an oversized tag is refused as soon as its
            // header is in.
            if (size > kMaxTagSize) {
                damage(QStringLiteral("absurd tag size %1").arg(size));
                return;
            }
            if (left < kTagHeader + qsizetype(size) + 4)
                return;
            const quint32 previous = be32(p + kTagHeader + size);
            // The trailer counts header and body but not itself: a 100-byte body needs 111 here
            // and takes up 115 bytes.
            if (previous != kTagHeader + size) {
                damage(QStringLiteral("tag size mismatch: %1 bytes, trailer says %2").arg(kTagHeader + size).arg(previous));
                return;
            }
            Tag t;
            t.type = type & 0x1F;
            // The fourth byte holds the top 8 bits: 00 00 01 followed by 01 is 16777217 ms.
            t.timestampMs = be24(p + 4) | quint32(quint8(p[7])) << 24;
            // A deep copy, since m_buf is shifted and cleared while the tag waits.
            t.body = QByteArray(p + kTagHeader, size);
            m_pos += kTagHeader + size + 4;
            m_offset += kTagHeader + size + 4;
            if (t.type == kScript) {
                ++m_scriptTags;
                readScript(t.body);
            } else {
                ++(t.type == kAudio ? m_audioTags : m_videoTags);
                m_queuedBytes += t.body.size() + kTagHeader + 4;
                m_tags.push_back(std::move(t));
            }
            break;
        }
        case State::Finished:
        case State::Damaged:
            return;
        }
    }
}

void FlvReader::readScript(const QByteArray &body)
{
    amf::Amf0Reader in(body);
    Value name, value;
    // A script body that cannot be read leaves the metadata as it was and does not end the file; a
    // later onMetaData replaces an earlier one.
    if (in.read(name) && name.toText() == QLatin1String("onMetaData") && in.read(value))
        m_metadata = value;
}

} // namespace platform::media
