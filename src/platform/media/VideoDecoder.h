#pragma once
// H.264 decoding through libavcodec from an AVC decoder configuration record and AVCC
// access units, to RGB32 pictures. Undecodable input gives no picture and no error beyond
// the counter; a new configuration record reopens the decoder.

#include <QByteArray>
#include <QImage>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace platform::media {

class VideoDecoder
{
public:
    VideoDecoder();
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder &) = delete;
    VideoDecoder &operator=(const VideoDecoder &) = delete;

    // Largest picture side accepted from a stream.
    static constexpr int kMaxSide = 4096;

    bool configure(const QByteArray &avcDecoderConfiguration);
    bool isConfigured() const { return m_ctx != nullptr; }
    // Decodes one access unit; true with a picture in *image when one came out.
    bool decode(const QByteArray &avcc, qint64 timestampMs, QImage *image);
    int errors() const { return m_errors; }
    void reset();

private:
    AVCodecContext *m_ctx = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    SwsContext *m_sws = nullptr;
    QByteArray m_config;
    int m_errors = 0;
};

} // namespace platform::media
