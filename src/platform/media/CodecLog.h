#pragma once
// libav* print decoding complaints on stderr; our codecs count errors instead.

#include <QtGlobal>

extern "C" {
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
} // namespace platform::media
