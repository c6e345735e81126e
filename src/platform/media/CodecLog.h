#pragma once
// Shared by our codecs on libav*: a quiet log (they count errors instead of printing them)
// and the release of a codec's context, frame and packet.

#include <QtGlobal>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace platform::media {
inline void quietCodecLog()
{
    static const bool done = [] {
        av_log_set_level(qEnvironmentVariableIsSet("VEMORA_CODEC_LOG") ? AV_LOG_INFO : AV_LOG_FATAL);
        return true;
    }();
    (void)done;
}

// Frees what is there and leaves the pointers null.
inline void releaseCodec(AVCodecContext *&ctx, AVFrame *&frame, AVPacket *&packet)
{
    avcodec_free_context(&ctx);
    av_frame_free(&frame);
    av_packet_free(&packet);
}
} // namespace platform::media
