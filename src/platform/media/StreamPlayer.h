#pragma once
// Plays what a NetStream receives: H.264 video tags decoded into a VideoView, Speex audio
// tags decoded to the audio output. Other codecs and undecodable tags are dropped silently.
// Video is decoded on a worker thread; pictures come back to the player's thread as queued
// calls. When the worker falls kMaxFramesInFlight units behind, units are dropped up to the
// next keyframe.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QThread>
#include <memory>

#include "AudioOut.h"
#include "VideoView.h"
#include "SpeexCodec.h"
#include "VideoDecoder.h"

namespace platform::rtmp {
class NetStream;
}

namespace platform::media {

class VideoView;
class VideoDecodeWorker;

class StreamPlayer : public QObject
{
    Q_OBJECT
public:
    // Audio goes to the default output unless playAudio is false.
    explicit StreamPlayer(rtmp::NetStream *stream, bool playAudio = true, QObject *parent = nullptr);
    ~StreamPlayer() override;

    void setView(VideoView *view);
    VideoView *view() const { return m_view; }

    static constexpr int kMaxFramesInFlight = 30;

    qint64 framesDecoded() const { return m_frames; }
    qint64 audioSamplesDecoded() const { return m_samples; }
    int videoErrors() const { return m_videoErrors; }
    // Units handed to the decoder whose result has not come back yet.
    int pendingFrames() const { return m_inFlight; }
    qint64 framesDropped() const { return m_dropped; }

signals:
    void frameDecoded(const QImage &image, quint32 timestampMs);
    void audioDecoded(const QByteArray &pcm, quint32 timestampMs);

private:
    void onVideo(const QByteArray &body, quint32 timestampMs);
    void onAudio(const QByteArray &body, quint32 timestampMs);
    void onDecoded(const QImage &picture, quint32 timestampMs, int errors);

    QPointer<rtmp::NetStream> m_stream;
    QPointer<VideoView> m_view;
    QThread m_thread;
    VideoDecodeWorker *m_worker = nullptr;
    int m_inFlight = 0;
    bool m_waitKeyframe = false;
    qint64 m_dropped = 0;
    int m_videoErrors = 0;
    std::unique_ptr<SpeexDecoder> m_speex;
    AudioOut *m_out = nullptr;
    bool m_playAudio;
    qint64 m_frames = 0;
    qint64 m_samples = 0;
};

} // namespace platform::media
