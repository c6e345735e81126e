/*
 * Encodes pictures to H.264 with libx264 and repacks the output from start codes to
 * length-prefixed NAL units. open() clamps the settings, sets up rate control and builds the
 * configuration record from the encoder's parameter sets. encode() then scales and converts a
 * picture, decides whether it must be a key frame and collects the packets that are ready. The
 * context, frame, packet and scaler belong to the object; close() frees them and resets the
 * timestamp and key frame state.
 */
#include "H264Encoder.h"

#include <cmath>

#include "CodecLog.h"


extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace platform::media {

H264Encoder::H264Encoder() = default;
H264Encoder::~H264Encoder() { close(); }

void H264Encoder::close()
{
    releaseCodec(m_ctx, m_frame, m_packet);
    if (m_sws) {
        sws_freeContext(m_sws);
        m_sws = nullptr;
    }
    m_config.clear();
    m_first = true;
    m_lastPts = -1;
    m_framesSinceKey = 0;
}

bool H264Encoder::open(const H264Settings &s, QString *error)
{
    quietCodecLog();
    // Reopening drops the previous encoder and its state, so the new stream begins with a key
    // frame.
    close();
    m_settings = s;
    m_settings.width = qBound(16, s.width, 4096) & ~1;
    m_settings.height = qBound(16, s.height, 4096) & ~1;
    m_settings.fps = std::isfinite(s.fps) ? qBound(1.0, s.fps, 60.0) : 15.0;
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) {
        if (error)
            *error = QStringLiteral("libx264 encoder not available");
        return false;
    }
    m_ctx = avcodec_alloc_context3(codec);
    m_ctx->width = m_settings.width;
    m_ctx->height = m_settings.height;
    m_ctx->pix_fmt = AV_PIX_FMT_YUV420P;
    // Ticks are milliseconds, so timestamps can be used as pts unchanged.
    m_ctx->time_base = AVRational{1, 1000};
    m_ctx->framerate = av_d2q(m_settings.fps, 1000);
    // Puts the parameter sets in extradata, where they are read once the encoder is open.
    m_ctx->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // Without B-frames, packets come out in display order, so encode() can use dts as the
    // picture's time.
    m_ctx->max_b_frames = 0;
    m_ctx->thread_count = 1;
    // Rounded down to whole frames, but at least 1: 15 fps and 2 seconds give 30.
    m_keyInterval = qMax(1, int(std::floor(m_settings.fps * s.maxKeyIntervalSeconds)));
    m_ctx->gop_size = m_keyInterval;
    av_opt_set(m_ctx->priv_data, "preset", "veryfast", 0);
    av_opt_set(m_ctx->priv_data, "tune", "zerolatency", 0);
    av_opt_set(m_ctx->priv_data, "profile", m_settings.profile.toUtf8().constData(), 0);
    av_opt_set(m_ctx->priv_data, "level", m_settings.level.toUtf8().constData(), 0);
    // Makes the I-frames that encode() requests IDR frames, from which decoding can start.
    av_opt_set_int(m_ctx->priv_data, "forced-idr", 1, 0);
    if (m_settings.quality > 0) {
        // Quality 1..100 onto the rate factor 40..15.
        const double crf = 40.0 - (m_settings.quality - 1) * 25.0 / 99.0;
        // Quality 1 gives 40, 50 gives about 27.6 and 100 gives 15; a lower factor means a better
        // picture. A bandwidth set as well just caps the peaks.
        av_opt_set_double(m_ctx->priv_data, "crf", crf, 0);
        if (m_settings.bandwidth > 0) {
            m_ctx->rc_max_rate = qint64(m_settings.bandwidth) * 8;
            m_ctx->rc_buffer_size = int(qMin<qint64>(m_ctx->rc_max_rate, INT_MAX));
        }
    } else if (m_settings.bandwidth > 0) {
        // Bytes become bits: 16384 bytes a second is 131072 bit/s. The buffer holds one second at
        // that rate, limited to what an int can store.
        m_ctx->bit_rate = qint64(m_settings.bandwidth) * 8;
        m_ctx->rc_max_rate = m_ctx->bit_rate;
        m_ctx->rc_buffer_size = int(qMin<qint64>(m_ctx->bit_rate, INT_MAX));
    } else {
        av_opt_set_double(m_ctx->priv_data, "crf", 23, 0);
    }
    int rc = avcodec_open2(m_ctx, codec, nullptr);
    if (rc < 0) {
        char buf[128];
        av_strerror(rc, buf, sizeof buf);
        if (error)
            *error = QStringLiteral("cannot open H.264 encoder: %1").arg(QString::fromUtf8(buf));
        // close() has already emptied the other members, so the context is all there is to free. A
        // null m_ctx makes encode() return false.
        avcodec_free_context(&m_ctx);
        return false;
    }
    QByteArray sps, pps;
    const QByteArray extradata(reinterpret_cast<const char *>(m_ctx->extradata), m_ctx->extradata_size);
    // The first SPS (type 7) and first PPS (type 8) are kept, as the record has room for one of
    // each.
    for (const QByteArray &nal : splitAnnexB(extradata)) {
        if (nal.isEmpty())
            continue;
        const int type = nal[0] & 0x1F;
        if (type == 7 && sps.isEmpty())
            sps = nal;
        else if (type == 8 && pps.isEmpty())
            pps = nal;
    }
    // configurationRecord() reads SPS bytes 1 to 3 without checking, so shorter sets must stop
    // here.
    if (sps.size() < 4 || pps.isEmpty()) {
        if (error)
            *error = QStringLiteral("H.264 encoder gave no parameter sets");
        close();
        return false;
    }
    m_config = configurationRecord(sps, pps);
    m_frame = av_frame_alloc();
    m_frame->format = AV_PIX_FMT_YUV420P;
    m_frame->width = m_settings.width;
    m_frame->height = m_settings.height;
    av_frame_get_buffer(m_frame, 0);
    m_packet = av_packet_alloc();
    m_sws = sws_getContext(m_settings.width, m_settings.height, AV_PIX_FMT_BGRA, m_settings.width,
                           m_settings.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
    return true;
}

bool H264Encoder::encode(const QImage &image, qint64 timestampMs, bool forceKeyframe, QList<EncodedVideo> *out)
{
    if (!m_ctx || image.isNull())
        return false;
    // A picture of another size is stretched to fit, not cropped.
    QImage img = image.width() == m_settings.width && image.height() == m_settings.height
                     ? image
                     : image.scaled(m_settings.width, m_settings.height, Qt::IgnoreAspectRatio,
                                    Qt::SmoothTransformation);
    // Both accepted formats are 32 bits per pixel and lie in memory as B, G, R, A on little-endian
    // machines, which is the layout m_sws was set up for.
    if (img.format() != QImage::Format_RGB32 && img.format() != QImage::Format_ARGB32)
        img = img.convertToFormat(QImage::Format_RGB32);
    // The encoder may still hold a reference to the last picture's buffer; this gives the frame
    // its own buffer before it is overwritten.
    if (av_frame_make_writable(m_frame) < 0)
        return false;
    const uint8_t *src[1] = {img.constBits()};
    const int srcStride[1] = {int(img.bytesPerLine())};
    sws_scale(m_sws, src, srcStride, 0, m_settings.height, m_frame->data, m_frame->linesize);
    // The encoder needs rising timestamps, so two pictures at 1000 ms become 1000 and 1001.
    qint64 pts = qMax(timestampMs, m_lastPts + 1);
    m_lastPts = pts;
    m_frame->pts = pts;
    // A key frame sets the counter to 1, so with an interval of 30 the key frames are pictures 0,
    // 30, 60. A forced one restarts the count.
    const bool key = m_first || forceKeyframe || m_framesSinceKey >= m_keyInterval;
    // NONE leaves the choice of type to the encoder.
    m_frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    m_first = false;
    if (avcodec_send_frame(m_ctx, m_frame) < 0)
        return false;
    bool got = false;
    // Takes packets until the encoder has no more to give. The result is true if at least one came
    // out, so false can also mean that none was ready.
    while (avcodec_receive_packet(m_ctx, m_packet) == 0) {
        EncodedVideo ev;
        ev.data = annexBToAvcc(QByteArray(reinterpret_cast<const char *>(m_packet->data), m_packet->size));
        ev.keyframe = (m_packet->flags & AV_PKT_FLAG_KEY) != 0;
        ev.timestampMs = m_packet->dts == AV_NOPTS_VALUE ? pts : m_packet->dts;
        // Counts by what the encoder produced, so a key frame it chose itself restarts the
        // interval too.
        m_framesSinceKey = ev.keyframe ? 1 : m_framesSinceKey + 1;
        if (out)
            out->append(ev);
        av_packet_unref(m_packet);
        got = true;
    }
    return got;
}

// Cuts at each 00 00 01 and ignores anything before the first. In 00 00 00 01 67 42 00 00 00 01 68
// the codes are found at 1 and 7, giving 67 42 and 68. Input without a start code gives an empty
// list, and two adjacent codes give an empty entry, which the callers skip.
QList<QByteArray> H264Encoder::splitAnnexB(const QByteArray &b)
{
    QList<QByteArray> nals;
    const int n = int(b.size());
    int i = 0, start = -1;
    auto push = [&](int end) {
        if (start < 0)
            return;
        int e = end;
        while (e > start && b[e - 1] == 0)
            --e; // trailing zeros belong to the next start code
        nals << b.mid(start, e - start);
    };
    while (i + 2 < n) {
        if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1) {
            push(i);
            i += 3;
            start = i;
        } else {
            ++i;
        }
    }
    if (start >= 0) {
        // The last unit runs to the end of the data and keeps any trailing zeros.
        nals << b.mid(start);
    }
    return nals;
}

QByteArray H264Encoder::annexBToAvcc(const QByteArray &annexB)
{
    QByteArray out;
    for (const QByteArray &nal : splitAnnexB(annexB)) {
        if (nal.isEmpty())
            continue;
        const quint32 len = quint32(nal.size());
        // The length is big-endian and leaves itself out: a 5-byte unit is preceded by 00 00 00
        // 05. Its 4-byte width has to agree with the one declared in configurationRecord().
        out.append(char(len >> 24)).append(char(len >> 16)).append(char(len >> 8)).append(char(len));
        out.append(nal);
    }
    return out;
}

QByteArray H264Encoder::configurationRecord(const QByteArray &sps, const QByteArray &pps)
{
    QByteArray r;
    r.append(char(1));      // configurationVersion
    r.append(sps[1]);        // AVCProfileIndication
    r.append(sps[2]);        // profile_compatibility
    r.append(sps[3]);        // AVCLevelIndication
    r.append(char(0xFF));    // 4-byte NAL lengths
    r.append(char(0xE1));    // one SPS
    // Set lengths are 16 bits, high byte first: 25 bytes is written as 00 19.
    r.append(char(sps.size() >> 8)).append(char(sps.size()));
    r.append(sps);
    r.append(char(1));       // one PPS
    r.append(char(pps.size() >> 8)).append(char(pps.size()));
    r.append(pps);
    return r;
}

} // namespace platform::media
