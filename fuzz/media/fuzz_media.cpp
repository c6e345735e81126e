// Media messages of a played stream, fed as the player feeds them: each record is a kind byte
// (bit 0: video, else audio), a 16-bit length and the message body. Video bodies go through
// the FLV tag reader; an AVC sequence header configures the H.264 decoder, AVC units are
// decoded. Audio bodies go through the tag reader; Speex frames are decoded.
//
// Checked: what the tag readers read writes again (with the writers of the publisher) to a
// body that reads the same; a decoded picture is not empty and no larger than the decoder's
// largest side; decoded audio is whole 16-bit samples, no more than one packet may give.
#include "FuzzChecks.h"
#include "platform/media/FlvTags.h"
#include "platform/media/SpeexCodec.h"
#include "platform/media/VideoDecoder.h"

#include <QImage>

using namespace platform::media;

namespace {

void checkVideoTag(const flv::VideoTag &t)
{
    if (t.codec != flv::kCodecAvc)
        return;
    QByteArray again;
    if (t.packetType == flv::AvcPacket::SequenceHeader && t.frameType == 1 && t.compositionTime == 0)
        again = flv::videoSequenceHeader(t.payload);
    else if (t.packetType == flv::AvcPacket::Nalu && (t.frameType == 1 || t.frameType == 2))
        again = flv::videoNalus(t.payload, t.frameType == 1, t.compositionTime);
    else
        return;
    const auto back = flv::parseVideo(again);
    fuzzcheck::require(back && back->frameType == t.frameType && back->codec == t.codec
                           && back->packetType == t.packetType && back->compositionTime == t.compositionTime
                           && back->payload == t.payload,
                       "a video tag writes to a body that reads different");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    VideoDecoder video;
    SpeexDecoder speex;
    bool speexOpen = false;
    size_t at = 0;
    int records = 0;
    while (at + 3 <= size && records++ < 64) {
        const bool isVideo = data[at] & 1;
        const size_t len = qMin<size_t>(size_t(data[at + 1]) << 8 | data[at + 2], size - at - 3);
        const QByteArray body(reinterpret_cast<const char *>(data + at + 3), qsizetype(len));
        at += 3 + len;
        if (isVideo) {
            const auto tag = flv::parseVideo(body);
            fuzzcheck::require(tag.has_value() == (body.size() >= 5 || (!body.isEmpty() && (uchar(body.at(0)) & 0x0f) != flv::kCodecAvc)),
                               "a video body read or refused against its length");
            if (!tag || tag->codec != flv::kCodecAvc)
                continue;
            checkVideoTag(*tag);
            if (tag->packetType == flv::AvcPacket::SequenceHeader) {
                video.configure(tag->payload);
            } else if (tag->packetType == flv::AvcPacket::Nalu) {
                QImage pic;
                if (video.decode(tag->payload, 0, &pic)) {
                    fuzzcheck::require(!pic.isNull() && pic.width() > 0 && pic.height() > 0, "an empty picture");
                    fuzzcheck::require(pic.width() <= VideoDecoder::kMaxSide && pic.height() <= VideoDecoder::kMaxSide,
                                       "a picture larger than the largest side",
                                       QStringLiteral("%1x%2").arg(pic.width()).arg(pic.height()));
                }
            }
        } else {
            const auto tag = flv::parseAudio(body);
            fuzzcheck::require(tag.has_value() == !body.isEmpty(), "an audio body read or refused against its length");
            if (!tag || tag->soundFormat != flv::kSoundSpeex)
                continue;
            if (tag->soundRate == 0 && tag->soundSize == 1 && tag->soundType == 0) {
                const auto back = flv::parseAudio(flv::speexAudio(tag->payload));
                fuzzcheck::require(back && back->soundFormat == flv::kSoundSpeex && back->payload == tag->payload,
                                   "a Speex tag writes to a body that reads different");
            }
            if (!speexOpen && !(speexOpen = speex.open()))
                fuzzcheck::fail("the Speex decoder does not open");
            const QByteArray pcm = speex.decode(tag->payload);
            fuzzcheck::require(pcm.size() % 2 == 0 && pcm.size() <= 2 * SpeexDecoder::kMaxSamplesPerPacket,
                               "decoded audio is not whole samples or more than a packet gives",
                               QString::number(pcm.size()));
        }
    }
    return 0;
}
