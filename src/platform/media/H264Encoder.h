#pragma once
// H.264 through libavcodec's libx264: Baseline profile, level 2.1 by default, no B-frames and
// no frame delay, a keyframe on the first picture, on request and at least every 2 s.
// Output is AVCC (4-byte lengths), with the AVC decoder configuration record for the
// sequence header.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace platform::media {

struct EncodedVideo
{
    QByteArray data; // AVCC NAL units
    bool keyframe = false;
    qint64 timestampMs = 0;
};

struct H264Settings
{
    int width = 320;
    int height = 240;
    double fps = 15;
    int bandwidth = 0; // bytes per second, 0 = no limit
    int quality = 0;   // 0..100, 0 = as the bandwidth allows
    QString profile = QStringLiteral("baseline");
    QString level = QStringLiteral("2.1");
    double maxKeyIntervalSeconds = 2.0;
};

class H264Encoder
{
public:
    H264Encoder();
    ~H264Encoder();
    H264Encoder(const H264Encoder &) = delete;
    H264Encoder &operator=(const H264Encoder &) = delete;

    bool open(const H264Settings &settings, QString *error = nullptr);
    void close();
    bool isOpen() const { return m_ctx != nullptr; }
    const H264Settings &settings() const { return m_settings; }
    // Frames between forced keyframes (at most maxKeyIntervalSeconds of frames).
    int keyInterval() const { return m_keyInterval; }
    // AVCDecoderConfigurationRecord from the encoder's SPS and PPS.
    QByteArray decoderConfiguration() const { return m_config; }

    // Encodes one picture (scaled to the settings' size); timestamps must not go back.
    // Appends what the encoder gives (zero or one access unit).
    bool encode(const QImage &image, qint64 timestampMs, bool forceKeyframe, QList<EncodedVideo> *out);

    // Annex B byte stream to AVCC and the configuration record from SPS/PPS.
    static QByteArray annexBToAvcc(const QByteArray &annexB);
    static QList<QByteArray> splitAnnexB(const QByteArray &annexB);
    static QByteArray configurationRecord(const QByteArray &sps, const QByteArray &pps);

private:
    H264Settings m_settings;
    AVCodecContext *m_ctx = nullptr;
    AVFrame *m_frame = nullptr;
    AVPacket *m_packet = nullptr;
    SwsContext *m_sws = nullptr;
    QByteArray m_config;
    int m_keyInterval = 30;
    qint64 m_framesSinceKey = 0;
    qint64 m_lastPts = -1;
    bool m_first = true;
};

} // namespace platform::media
