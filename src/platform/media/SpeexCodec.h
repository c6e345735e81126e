#pragma once
// Speex wideband (16 kHz mono) through libavcodec, one 20 ms frame (320 samples) per packet,
// as FLV carries it.

#include <QByteArray>
#include <QList>
#include <QString>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace platform::media {

struct EncodedAudio
{
    QByteArray data;
    qint64 timestampMs = 0;
};

class SpeexEncoder
{
public:
    SpeexEncoder();
    ~SpeexEncoder();
    SpeexEncoder(const SpeexEncoder &) = delete;
    SpeexEncoder &operator=(const SpeexEncoder &) = delete;

    bool open(QString *error = nullptr);
    void close();
    int frameSamples() const { return m_frameSamples; }
    // Takes 16-bit mono samples at 16 kHz captured at captureMs (the first sample's time);
    // appends each full frame's packet with its timestamp.
    void encode(const QByteArray &pcm, qint64 captureMs, QList<EncodedAudio> *out);

private:
    AVCodecContext *m_ctx = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    QByteArray m_pending;
    qint64 m_pendingMs = 0;
    qint64 m_nextPts = 0;
    int m_frameSamples = 320;
};

class SpeexDecoder
{
public:
    SpeexDecoder();
    ~SpeexDecoder();
    SpeexDecoder(const SpeexDecoder &) = delete;
    SpeexDecoder &operator=(const SpeexDecoder &) = delete;

    // A packet gives at most this many samples (one second); the rest is dropped.
    static constexpr int kMaxSamplesPerPacket = 16000;

    bool open(QString *error = nullptr);
    // 16-bit mono samples at 16 kHz; empty when the packet cannot be decoded.
    QByteArray decode(const QByteArray &packet);
    int errors() const { return m_errors; }

private:
    AVCodecContext *m_ctx = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    int m_errors = 0;
};

} // namespace platform::media
