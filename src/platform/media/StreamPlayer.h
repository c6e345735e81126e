#pragma once
// Plays what a NetStream receives: H.264 video tags decoded into a VideoView, Speex audio
// tags decoded to the audio output. Other codecs and undecodable tags are dropped silently.

#include <QImage>
#include <QObject>
#include <QPointer>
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

class StreamPlayer : public QObject
{
    Q_OBJECT
public:
    // Audio goes to the default output unless playAudio is false.
    explicit StreamPlayer(rtmp::NetStream *stream, bool playAudio = true, QObject *parent = nullptr);
    ~StreamPlayer() override;

    void setView(VideoView *view);
    VideoView *view() const { return m_view; }

    qint64 framesDecoded() const { return m_frames; }
    qint64 audioSamplesDecoded() const { return m_samples; }
    int videoErrors() const { return m_decoder.errors(); }

signals:
    void frameDecoded(const QImage &image, quint32 timestampMs);
    void audioDecoded(const QByteArray &pcm, quint32 timestampMs);

private:
    void onVideo(const QByteArray &body, quint32 timestampMs);
    void onAudio(const QByteArray &body, quint32 timestampMs);

    QPointer<rtmp::NetStream> m_stream;
    QPointer<VideoView> m_view;
    VideoDecoder m_decoder;
    std::unique_ptr<SpeexDecoder> m_speex;
    AudioOut *m_out = nullptr;
    bool m_playAudio;
    qint64 m_frames = 0;
    qint64 m_samples = 0;
};

} // namespace platform::media
