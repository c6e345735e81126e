#pragma once
// The publisher's video encoder on a thread of its own.

#include <QImage>
#include <QObject>
#include <memory>

#include "H264Encoder.h"
#include "VideoDecoder.h"

namespace platform::media {

struct VideoJob
{
    QImage image;
    qint64 captureMs = 0;
    quint32 timestampMs = 0;
    H264Settings settings;
    bool forceKeyframe = false;
    bool loopback = false;
};

struct VideoResult
{
    bool ok = false;
    bool reopened = false;       // a new encoder: its sequence header goes first
    QByteArray configuration;    // AVC decoder configuration record
    QList<EncodedVideo> units;
    QImage loopbackPicture;      // the encoded picture decoded again, when asked for
    qint64 captureMs = 0;
};

class VideoEncodeWorker : public QObject
{
    Q_OBJECT
public:
    VideoResult encode(const VideoJob &job);

private:
    std::unique_ptr<H264Encoder> m_encoder;
    H264Settings m_opened;
    VideoDecoder m_loopback;
};

} // namespace platform::media
