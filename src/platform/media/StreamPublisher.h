#pragma once
// Feeds a camera and a microphone through the encoders into a NetStream: H.264 video tags
// (the sequence header first and again whenever the encoder is reopened, a keyframe at the
// start, after every camera switch and at least every 2 s) and Speex audio tags. Timestamps
// are milliseconds since the first captured sample. While the camera's loopback is on, the
// encoded picture is decoded again and handed to the camera for its previews.
// Video is encoded on a worker thread of the publisher; the results come back to the
// publisher's thread as queued calls, where they are sent. Frames that arrive while the
// worker is kMaxFramesInFlight frames behind are dropped.

#include <QObject>
#include <QPointer>
#include <QThread>
#include <memory>

#include "Camera.h"
#include "H264Encoder.h"
#include "Microphone.h"
#include "SpeexCodec.h"
#include "VideoDecoder.h"

namespace platform::rtmp {
class NetStream;
}

namespace platform::media {

class Camera;
class Microphone;
class VideoEncodeWorker;
struct VideoResult;

class StreamPublisher : public QObject
{
    Q_OBJECT
public:
    explicit StreamPublisher(rtmp::NetStream *stream, QObject *parent = nullptr);
    ~StreamPublisher() override;

    // Replaces the camera (null detaches); the next frame is a keyframe.
    void attachCamera(Camera *camera);
    void attachAudio(Microphone *microphone);
    Camera *camera() const { return m_camera; }
    Microphone *microphone() const { return m_microphone; }
    // "baseline", "2.1"; applies from the next frame.
    void setH264(const QString &profile, const QString &level);

    qint64 videoFramesSent() const { return m_videoSent; }
    qint64 audioFramesSent() const { return m_audioSent; }
    qint64 keyframesSent() const { return m_keysSent; }
    qint64 framesDropped() const { return m_dropped; }
    static constexpr int kMaxFramesInFlight = 4;

signals:
    // A frame went out (for measurements): its timestamp and whether it was a keyframe.
    void videoSent(quint32 timestampMs, bool keyframe);

private:
    void onFrame(const QImage &image, qint64 captureMs);
    void onSamples(const QByteArray &pcm, qint64 captureMs);
    void onEncoded(const VideoResult &result);
    quint32 streamTime(qint64 captureMs);

    QPointer<rtmp::NetStream> m_stream;
    QPointer<Camera> m_camera;
    QPointer<Microphone> m_microphone;
    QMetaObject::Connection m_frameConn, m_audioConn;
    H264Settings m_wanted;
    QThread m_thread;
    VideoEncodeWorker *m_worker = nullptr;
    int m_inFlight = 0;
    qint64 m_dropped = 0;
    std::unique_ptr<SpeexEncoder> m_audio;
    bool m_forceKey = true;
    bool m_headerPending = true;
    bool m_wasPublishing = false;
    qint64 m_origin = -1;
    qint64 m_videoSent = 0, m_audioSent = 0, m_keysSent = 0;
};

} // namespace platform::media
