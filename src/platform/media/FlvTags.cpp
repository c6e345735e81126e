/*
 * Builds and takes apart the small headers in front of audio and video data, and writes complete
 * tags to a file. The builders return bodies that writeTag() can frame, and the parsers reverse
 * the same bit layout. FileWriter needs a successful open() before any tag, since that writes the
 * file header.
 */
#include "FlvTags.h"

namespace platform::media::flv {
namespace {
void put24(QByteArray &b, quint32 v)
{
    b.append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}
} // namespace

QByteArray videoSequenceHeader(const QByteArray &config)
{
    QByteArray b;
    b.append(char(0x10 | kCodecAvc)).append(char(AvcPacket::SequenceHeader));
    put24(b, 0);
    return b + config;
}

QByteArray videoNalus(const QByteArray &avcc, bool keyframe, qint32 cts)
{
    QByteArray b;
    b.append(char((keyframe ? 0x10 : 0x20) | kCodecAvc)).append(char(AvcPacket::Nalu));
    // The mask keeps the low 24 bits in two's complement, so -1 is stored as FF FF FF.
    put24(b, quint32(cts) & 0xFFFFFF);
    return b + avcc;
}

QByteArray speexAudio(const QByteArray &frame)
{
    QByteArray b;
    // Gives 0xB2: format 11 in the high four bits, then the 16-bit flag.
    b.append(char(kSoundSpeex << 4 | 0 << 2 | 1 << 1 | 0));
    return b + frame;
}

std::optional<VideoTag> parseVideo(const QByteArray &body)
{
    if (body.isEmpty())
        return std::nullopt;
    VideoTag t;
    const quint8 first = quint8(body[0]);
    t.frameType = first >> 4;
    t.codec = first & 0x0F;
    if (t.codec != kCodecAvc) {
        t.payload = body.mid(1);
        return t;
    }
    // An AVC body needs its 5 header bytes; the payload after them may be empty.
    if (body.size() < 5)
        return std::nullopt;
    t.packetType = AvcPacket(quint8(body[1]));
    qint32 cts = (quint8(body[2]) << 16) | (quint8(body[3]) << 8) | quint8(body[4]);
    // Extends the sign of the 24-bit value: FF FF FF is 16777215, less 16777216 gives -1.
    if (cts & 0x800000)
        cts -= 0x1000000;
    t.compositionTime = cts;
    t.payload = body.mid(5);
    return t;
}

std::optional<AudioTag> parseAudio(const QByteArray &body)
{
    if (body.isEmpty())
        return std::nullopt;
    AudioTag t;
    const quint8 first = quint8(body[0]);
    t.soundFormat = first >> 4;
    t.soundRate = (first >> 2) & 3;
    t.soundSize = (first >> 1) & 1;
    t.soundType = first & 1;
    t.payload = body.mid(1);
    return t;
}

FileWriter::FileWriter(const QString &path) : m_file(path) {}

bool FileWriter::open(bool hasAudio, bool hasVideo)
{
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QByteArray h("FLV");
    h.append(char(1)).append(char((hasAudio ? 4 : 0) | (hasVideo ? 1 : 0)));
    h.append(QByteArray::fromHex("00000009"));
    h.append(QByteArray(4, 0)); // previous tag size 0
    return m_file.write(h) == h.size();
}

bool FileWriter::writeTag(quint8 type, quint32 ts, const QByteArray &body)
{
    QByteArray t;
    t.append(char(type));
    put24(t, quint32(body.size()));
    // The low 24 bits go first and the top 8 bits after them, the order FlvReader puts back
    // together.
    put24(t, ts & 0xFFFFFF);
    t.append(char(ts >> 24));
    put24(t, 0);
    t.append(body);
    // Taken before the trailer is added, so it covers the 11 header bytes and the body.
    const quint32 size = quint32(t.size());
    t.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
    return m_file.write(t) == t.size();
}

} // namespace platform::media::flv
