#pragma once
// FLV tag bodies, as RTMP audio and video messages carry them, and an FLV file writer.
//   video: frame type (1 key, 2 inter) << 4 | codec 7 (AVC), AVC packet type
//          (0 sequence header, 1 NAL units, 2 end of sequence), composition time (SI24), data
//   audio: sound format 11 (Speex) << 4 | rate 0 | size 1 (16 bits) | mono, data

#include "platform/media/FlvReader.h"

#include <QByteArray>
#include <QFile>
#include <optional>

namespace platform::media::flv {

constexpr quint8 kCodecAvc = 7;
constexpr quint8 kSoundSpeex = 11;

enum class AvcPacket : quint8 { SequenceHeader = 0, Nalu = 1, EndOfSequence = 2 };

QByteArray videoSequenceHeader(const QByteArray &avcDecoderConfiguration);
QByteArray videoNalus(const QByteArray &avcc, bool keyframe, qint32 compositionTime = 0);
QByteArray speexAudio(const QByteArray &speexFrame);

struct VideoTag
{
    quint8 frameType = 0; // 1 key, 2 inter, ...
    quint8 codec = 0;
    AvcPacket packetType = AvcPacket::Nalu;
    qint32 compositionTime = 0;
    QByteArray payload;
};
// Nothing for a body too short for its header; codecs other than AVC are read as their
// first byte with the rest as payload.
std::optional<VideoTag> parseVideo(const QByteArray &body);

struct AudioTag
{
    quint8 soundFormat = 0;
    quint8 soundRate = 0;
    quint8 soundSize = 0;
    quint8 soundType = 0;
    QByteArray payload;
};
std::optional<AudioTag> parseAudio(const QByteArray &body);

// Writes an FLV file: header, then tags with their previous-tag sizes.
class FileWriter
{
public:
    explicit FileWriter(const QString &path);
    bool open(bool hasAudio, bool hasVideo);
    bool writeTag(quint8 type, quint32 timestampMs, const QByteArray &body);
    bool writeVideo(quint32 timestampMs, const QByteArray &body) { return writeTag(FlvReader::kVideo, timestampMs, body); }
    bool writeAudio(quint32 timestampMs, const QByteArray &body) { return writeTag(FlvReader::kAudio, timestampMs, body); }
    void close() { m_file.close(); }

private:
    QFile m_file;
};

} // namespace platform::media::flv
