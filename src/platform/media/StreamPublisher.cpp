#include "StreamPublisher.h"

#include "Camera.h"
#include "FlvTags.h"
#include "Microphone.h"

#include "platform/rtmp/NetStream.h"

namespace platform::media {

StreamPublisher::StreamPublisher(rtmp::NetStream *stream, QObject *parent)
    : QObject(parent), m_stream(stream)
{
    if (stream) {
        connect(stream, &rtmp::NetStream::netStatus, this, [this](const Value &info) {
            // A new publish on the stream starts with the sequence header and a keyframe.
            if (info.field(QStringLiteral("code")).toText() == QStringLiteral("NetStream.Publish.Start")) {
                m_headerPending = true;
                m_forceKey = true;
            }
        });
    }
}

StreamPublisher::~StreamPublisher()
{
    attachCamera(nullptr);
    attachAudio(nullptr);
}

void StreamPublisher::attachCamera(Camera *camera)
{
    if (camera == m_camera)
        return;
    disconnect(m_frameConn);
    if (m_camera)
        m_camera->release();
    m_camera = camera;
    m_forceKey = true;
    if (!camera)
        return;
    camera->acquire();
    m_frameConn = connect(camera, &Camera::frame, this, &StreamPublisher::onFrame);
}

void StreamPublisher::attachAudio(Microphone *microphone)
{
    if (microphone == m_microphone)
        return;
    disconnect(m_audioConn);
    if (m_microphone)
        m_microphone->release();
    m_microphone = microphone;
    if (!microphone)
        return;
    microphone->acquire();
    m_audioConn = connect(microphone, &Microphone::samples, this, &StreamPublisher::onSamples);
}

void StreamPublisher::setH264(const QString &profile, const QString &level)
{
    m_wanted.profile = profile;
    m_wanted.level = level;
}

quint32 StreamPublisher::streamTime(qint64 captureMs)
{
    if (m_origin < 0)
        m_origin = captureMs;
    return quint32(qMax<qint64>(0, captureMs - m_origin));
}

bool StreamPublisher::ensureEncoder()
{
    H264Settings s = m_wanted;
    s.width = m_camera->width();
    s.height = m_camera->height();
    s.fps = m_camera->fps();
    s.bandwidth = m_camera->bandwidth();
    s.quality = m_camera->quality();
    if (m_video && m_video->isOpen()) {
        const H264Settings &o = m_video->settings();
        if (o.width == s.width && o.height == s.height && o.fps == s.fps && o.bandwidth == s.bandwidth
            && o.quality == s.quality && o.profile == s.profile && o.level == s.level)
            return true;
    }
    m_video = std::make_unique<H264Encoder>();
    if (!m_video->open(s)) {
        m_video.reset();
        return false;
    }
    m_headerPending = true;
    m_forceKey = true;
    return true;
}

void StreamPublisher::onFrame(const QImage &image, qint64 captureMs)
{
    if (!m_camera || !ensureEncoder())
        return;
    const bool publishing = m_stream && m_stream->isPublishing();
    if (publishing && !m_wasPublishing) {
        m_headerPending = true;
        m_forceKey = true;
    }
    m_wasPublishing = publishing;
    const bool loopback = m_camera->loopback();
    if (!publishing && !loopback)
        return;
    const quint32 ts = streamTime(captureMs);
    QList<EncodedVideo> out;
    const bool forced = m_forceKey;
    if (!m_video->encode(image, ts, forced, &out))
        return;
    m_forceKey = false;
    for (const EncodedVideo &e : out) {
        if (publishing) {
            if (m_headerPending && e.keyframe) {
                m_stream->sendVideo(flv::videoSequenceHeader(m_video->decoderConfiguration()), quint32(e.timestampMs));
                m_headerPending = false;
            }
            if (!m_headerPending) {
                m_stream->sendVideo(flv::videoNalus(e.data, e.keyframe), quint32(e.timestampMs));
                ++m_videoSent;
                if (e.keyframe)
                    ++m_keysSent;
                emit videoSent(quint32(e.timestampMs), e.keyframe);
            } else {
                m_forceKey = true; // the header goes out with the next keyframe
            }
        }
        if (loopback) {
            if (!m_loopback)
                m_loopback = std::make_unique<VideoDecoder>();
            m_loopback->configure(m_video->decoderConfiguration());
            QImage pic;
            if (m_loopback->decode(e.data, e.timestampMs, &pic) && m_camera)
                m_camera->deliverEncoded(pic, captureMs);
        }
    }
}

void StreamPublisher::onSamples(const QByteArray &pcm, qint64 captureMs)
{
    if (!m_stream || !m_stream->isPublishing())
        return;
    if (!m_audio) {
        m_audio = std::make_unique<SpeexEncoder>();
        if (!m_audio->open()) {
            m_audio.reset();
            return;
        }
    }
    QList<EncodedAudio> out;
    m_audio->encode(pcm, captureMs, &out);
    for (const EncodedAudio &a : out) {
        m_stream->sendAudio(flv::speexAudio(a.data), streamTime(a.timestampMs));
        ++m_audioSent;
    }
}

} // namespace platform::media
