/*
 * Converts 16 kHz mono PCM to Speex packets and back through libavcodec. The encoder takes blocks
 * of any length, cuts them into whole codec frames and keeps the remainder, with its capture time,
 * for the next call. The decoder takes one packet per call and returns 16-bit samples, converting
 * when the codec delivers floats. Both give nothing until open() has succeeded, and both reuse a
 * single frame and packet for all calls.
 */
#include "SpeexCodec.h"

#include "CodecLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
}

namespace platform::media {

SpeexEncoder::SpeexEncoder() = default;
SpeexEncoder::~SpeexEncoder() { close(); }

// Samples short of a full frame are discarded here, not padded and encoded. open() calls this
// first, so reopening starts with an empty buffer and pts 0.
void SpeexEncoder::close()
{
    releaseCodec(m_ctx, m_frame, m_packet);
    m_pending.clear();
    m_nextPts = 0;
}

bool SpeexEncoder::open(QString *error)
{
    quietCodecLog();
    close();
    const AVCodec *codec = avcodec_find_encoder_by_name("libspeex");
    if (!codec) {
        if (error)
            *error = QStringLiteral("libspeex encoder not available");
        return false;
    }
    m_ctx = avcodec_alloc_context3(codec);
    m_ctx->sample_rate = 16000;
    m_ctx->sample_fmt = AV_SAMPLE_FMT_S16;
    av_channel_layout_default(&m_ctx->ch_layout, 1);
    m_ctx->time_base = AVRational{1, 16000};
    // With one frame in each packet, encode() can give a packet the capture time of a single
    // frame.
    av_opt_set_int(m_ctx->priv_data, "frames_per_packet", 1, 0);
    if (avcodec_open2(m_ctx, codec, nullptr) < 0) {
        if (error)
            *error = QStringLiteral("cannot open the Speex encoder");
        avcodec_free_context(&m_ctx);
        return false;
    }
    // Falls back to 320 samples (20 ms at 16 kHz) when the codec reports no frame size; a size of
    // zero would keep the loop in encode() from ever ending.
    m_frameSamples = m_ctx->frame_size > 0 ? m_ctx->frame_size : 320;
    m_frame = av_frame_alloc();
    m_frame->format = AV_SAMPLE_FMT_S16;
    m_frame->nb_samples = m_frameSamples;
    av_channel_layout_copy(&m_frame->ch_layout, &m_ctx->ch_layout);
    m_frame->sample_rate = 16000;
    av_frame_get_buffer(m_frame, 0);
    m_packet = av_packet_alloc();
    return true;
}

void SpeexEncoder::encode(const QByteArray &pcm, qint64 captureMs, QList<EncodedAudio> *out)
{
    if (!m_ctx)
        return;
    // captureMs counts only when nothing is left over; otherwise the time runs on from the earlier
    // samples. For example, 500 samples at 1000 ms give a frame stamped 1000 and leave 180 samples
    // at 1020, whatever time the next block brings.
    if (m_pending.isEmpty())
        m_pendingMs = captureMs;
    m_pending.append(pcm);
    const int frameBytes = m_frameSamples * 2;
    while (m_pending.size() >= frameBytes) {
        // The codec may still hold a reference to the buffer sent last time; this gives the frame
        // a buffer of its own before it is overwritten.
        if (av_frame_make_writable(m_frame) < 0)
            return;
        memcpy(m_frame->data[0], m_pending.constData(), size_t(frameBytes));
        m_pending.remove(0, frameBytes);
        const qint64 frameMs = m_pendingMs;
        m_pendingMs += qint64(m_frameSamples) * 1000 / 16000;
        // pts counts samples, matching the 1/16000 time base, and is independent of the capture
        // time handed out with the packet.
        m_frame->pts = m_nextPts;
        m_nextPts += m_frameSamples;
        if (avcodec_send_frame(m_ctx, m_frame) < 0)
            return;
        // A sent frame may yield no packet yet, so the codec is drained until it has none; what
        // comes out gets the time of the frame just sent.
        while (avcodec_receive_packet(m_ctx, m_packet) == 0) {
            if (out)
                out->append({QByteArray(reinterpret_cast<const char *>(m_packet->data), m_packet->size), frameMs});
            av_packet_unref(m_packet);
        }
    }
}

SpeexDecoder::SpeexDecoder() = default;

SpeexDecoder::~SpeexDecoder()
{
    releaseCodec(m_ctx, m_frame, m_packet);
}

bool SpeexDecoder::open(QString *error)
{
    quietCodecLog();
    // libavcodec's own decoder reads each packet afresh; libspeex's wrapper carries undecoded
    // bits of a damaged packet into the next ones.
    const AVCodec *codec = avcodec_find_decoder_by_name("speex");
    if (!codec)
        codec = avcodec_find_decoder(AV_CODEC_ID_SPEEX);
    if (!codec) {
        if (error)
            *error = QStringLiteral("no Speex decoder");
        return false;
    }
    m_ctx = avcodec_alloc_context3(codec);
    m_ctx->sample_rate = 16000;
    av_channel_layout_default(&m_ctx->ch_layout, 1);
    m_ctx->request_sample_fmt = AV_SAMPLE_FMT_S16;
    if (avcodec_open2(m_ctx, codec, nullptr) < 0) {
        if (error)
            *error = QStringLiteral("cannot open the Speex decoder");
        avcodec_free_context(&m_ctx);
        return false;
    }
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    return true;
}

QByteArray SpeexDecoder::decode(const QByteArray &packet)
{
    QByteArray out;
    if (!m_ctx || packet.isEmpty())
        return out;
    // libavcodec needs padding bytes after the packet data, which av_new_packet adds; hence the
    // copy instead of pointing at the QByteArray.
    if (av_new_packet(m_packet, int(packet.size())) < 0)
        return out;
    memcpy(m_packet->data, packet.constData(), size_t(packet.size()));
    const int sent = avcodec_send_packet(m_ctx, m_packet);
    av_packet_unref(m_packet);
    if (sent < 0) {
        ++m_errors;
        return out;
    }
    while (avcodec_receive_frame(m_ctx, m_frame) == 0) {
        const int n = m_frame->nb_samples;
        // A frame that would pass the limit is dropped whole: 15900 samples plus 320 exceed 16000.
        // The loop goes on so that the codec is drained before the next packet.
        if (out.size() / 2 + n > kMaxSamplesPerPacket) {
            ++m_errors;
            av_frame_unref(m_frame);
            continue;
        }
        if (m_frame->format == AV_SAMPLE_FMT_S16) {
            out.append(reinterpret_cast<const char *>(m_frame->data[0]), n * 2);
        } else if (m_frame->format == AV_SAMPLE_FMT_FLT || m_frame->format == AV_SAMPLE_FMT_FLTP) {
            // With one channel, plane 0 holds all samples in both the packed and the planar
            // layout. Scaling 1.0 gives 32768, one more than a qint16 holds, so the value is
            // clamped first.
            const float *f = reinterpret_cast<const float *>(m_frame->data[0]);
            QByteArray block(n * 2, Qt::Uninitialized);
            qint16 *s = reinterpret_cast<qint16 *>(block.data());
            for (int i = 0; i < n; ++i)
                s[i] = qint16(qBound(-32768.0f, f[i] * 32768.0f, 32767.0f));
            out.append(block);
        } else {
            ++m_errors;
        }
        av_frame_unref(m_frame);
    }
    return out;
}

} // namespace platform::media
