/*
 * Turns H.264 access units into RGB32 images with libavcodec and libswscale. configure() must
 * succeed first: it opens a decoder for the given record, and decode() then sends one packet at a
 * time and converts the pictures that come out. The codec context, frame, packet and scaler are
 * kept between calls and replaced when a different record arrives. Rejected input adds to an error
 * count and gives no picture.
 */
#include "VideoDecoder.h"

#include "CodecLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

namespace platform::media {

VideoDecoder::VideoDecoder() = default;
VideoDecoder::~VideoDecoder() { reset(); }

// The error count survives a reset. Clearing m_config makes the next configure() open a decoder
// even for the same bytes.
void VideoDecoder::reset()
{
    releaseCodec(m_ctx, m_frame, m_packet);
    if (m_sws) {
        sws_freeContext(m_sws);
        m_sws = nullptr;
    }
    m_config.clear();
}

bool VideoDecoder::configure(const QByteArray &config)
{
    quietCodecLog();
    // A repeated record keeps the open decoder, and with it the reference pictures that later
    // frames depend on.
    if (config == m_config && m_ctx)
        return true;
    reset();
    // configurationVersion 1, at least one SPS header.
    if (config.size() < 7 || config[0] != 1) {
        ++m_errors;
        return false;
    }
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    if (!codec)
        return false;
    m_ctx = avcodec_alloc_context3(codec);
    // libavcodec may read past the end of extradata, so zeroed padding follows the record. The
    // context owns this buffer and frees it, which is why it comes from libavutil's allocator.
    m_ctx->extradata = static_cast<uint8_t *>(av_mallocz(size_t(config.size()) + AV_INPUT_BUFFER_PADDING_SIZE));
    memcpy(m_ctx->extradata, config.constData(), size_t(config.size()));
    m_ctx->extradata_size = int(config.size());
    m_ctx->thread_count = 1;
    m_ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    // A stream cannot make the decoder allocate pictures larger than this.
    m_ctx->max_pixels = qint64(kMaxSide) * kMaxSide / 2;
    if (avcodec_open2(m_ctx, codec, nullptr) < 0) {
        avcodec_free_context(&m_ctx);
        ++m_errors;
        return false;
    }
    m_frame = av_frame_alloc();
    m_packet = av_packet_alloc();
    // Stored only after a successful open, so a record that failed is tried again next time.
    m_config = config;
    return true;
}

bool VideoDecoder::decode(const QByteArray &avcc, qint64 timestampMs, QImage *image)
{
    if (!m_ctx || avcc.isEmpty())
        return false;
    if (av_new_packet(m_packet, int(avcc.size())) < 0)
        return false;
    memcpy(m_packet->data, avcc.constData(), size_t(avcc.size()));
    m_packet->pts = m_packet->dts = timestampMs;
    const int sent = avcodec_send_packet(m_ctx, m_packet);
    // The decoder holds its own reference to the data by now, so the packet can be emptied for
    // reuse whether or not sending worked.
    av_packet_unref(m_packet);
    if (sent < 0) {
        ++m_errors;
        return false;
    }
    bool got = false;
    // One packet may release no picture or several. The loop runs until the decoder has nothing
    // ready, and the last picture converted is the one left in *image.
    while (avcodec_receive_frame(m_ctx, m_frame) == 0) {
        const int w = m_frame->width, h = m_frame->height;
        if (w <= 0 || h <= 0 || w > kMaxSide || h > kMaxSide || m_frame->format < 0) {
            ++m_errors;
            av_frame_unref(m_frame);
            continue;
        }
        // Reuses the scaler while size and pixel format stay the same. Otherwise the old one is
        // freed inside the call, so the result must replace m_sws even when it is null.
        m_sws = sws_getCachedContext(m_sws, w, h, AVPixelFormat(m_frame->format), w, h, AV_PIX_FMT_BGRA,
                                     SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_sws) {
            ++m_errors;
            av_frame_unref(m_frame);
            continue;
        }
        // RGB32 pixels lie in memory as B, G, R, A on a little-endian machine, which matches the
        // BGRA output of the scaler.
        QImage out(w, h, QImage::Format_RGB32);
        uint8_t *dst[1] = {out.bits()};
        const int dstStride[1] = {int(out.bytesPerLine())};
        sws_scale(m_sws, m_frame->data, m_frame->linesize, 0, h, dst, dstStride);
        if (image)
            *image = out;
        got = true;
        av_frame_unref(m_frame);
    }
    return got;
}

} // namespace platform::media
