/*
 * Takes camera frames and microphone samples, encodes them and sends them as FLV tags on one
 * stream clock. A frame travels as a VideoJob to the worker thread and returns as a VideoResult to
 * onEncoded(), which sends it; audio is encoded directly on the publisher's thread. Two flags
 * steer the start of a stream: m_forceKey asks the encoder for a keyframe, and m_headerPending
 * holds video back until the sequence header has gone out with one. Both flags and the in-flight
 * count belong to the publisher's thread.
 */
#include "StreamPublisher.h"
#include "StreamPublisher_p.h"

#include "Camera.h"
#include "FlvTags.h"
#include "Microphone.h"

#include "platform/rtmp/NetStream.h"

namespace platform::media {

StreamPublisher::StreamPublisher(rtmp::NetStream *stream, QObject *parent)
    : QObject(parent), m_stream(stream)
{
    m_worker = new VideoEncodeWorker;
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("video encoder"));
    m_thread.start();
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
    // Detaching first cuts the signal connections and releases both devices, so no new work is
    // queued while the thread shuts down.
    attachCamera(nullptr);
    attachAudio(nullptr);
    // Frames still queued for the worker are dropped; its results posted here die with us.
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

void StreamPublisher::attachCamera(Camera *camera)
{
    // Attaching the same camera again changes nothing, which keeps acquire() and release() paired
    // and avoids a needless keyframe.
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
    // The first frame or audio packet to get here sets the origin for both, which keeps sound and
    // picture on one clock. With an origin of 5000, a capture at 5040 becomes 40 and one at 4990
    // is held at 0.
    if (m_origin < 0)
        m_origin = captureMs;
    return quint32(qMax<qint64>(0, captureMs - m_origin));
}

void StreamPublisher::onFrame(const QImage &image, qint64 captureMs)
{
    if (!m_camera)
        return;
    const bool publishing = m_stream && m_stream->isPublishing();
    // Catches the change to publishing by comparing with the previous frame, besides the status
    // handler in the constructor.
    if (publishing && !m_wasPublishing) {
        m_headerPending = true;
        m_forceKey = true;
    }
    m_wasPublishing = publishing;
    const bool loopback = m_camera->loopback();
    if (!publishing && !loopback)
        return;
    // This comes before m_forceKey is read and cleared, so a dropped frame leaves a keyframe
    // request standing for the next one.
    if (m_inFlight >= kMaxFramesInFlight) {
        ++m_dropped;
        return;
    }
    VideoJob job;
    job.image = image;
    job.captureMs = captureMs;
    job.timestampMs = streamTime(captureMs);
    job.settings = m_wanted;
    job.settings.width = m_camera->width();
    job.settings.height = m_camera->height();
    job.settings.fps = m_camera->fps();
    job.settings.bandwidth = m_camera->bandwidth();
    job.settings.quality = m_camera->quality();
    job.forceKeyframe = m_forceKey;
    job.loopback = loopback;
    m_forceKey = false;
    ++m_inFlight;
    VideoEncodeWorker *worker = m_worker;
    // The job is captured by value, so the worker encodes without reading publisher members that
    // may change meanwhile.
    QMetaObject::invokeMethod(worker, [this, worker, job] {
        const VideoResult result = worker->encode(job);
        QMetaObject::invokeMethod(this, [this, result] { onEncoded(result); }, Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void StreamPublisher::onEncoded(const VideoResult &r)
{
    --m_inFlight;
    if (!r.ok) {
        // The failed job may have been the one that carried the keyframe request, so it is made
        // again.
        m_forceKey = true;
        return;
    }
    if (r.reopened)
        m_headerPending = true;
    const bool publishing = m_stream && m_stream->isPublishing();
    for (const EncodedVideo &e : r.units) {
        // Publishing may have stopped while the frame was being encoded. Its units are then
        // discarded, but the loopback picture below is still delivered.
        if (!publishing)
            break;
        if (e.data.isEmpty())
            continue; // no picture in it: a tag without units is not sent
        if (m_headerPending && e.keyframe) {
            m_stream->sendVideo(flv::videoSequenceHeader(r.configuration), quint32(e.timestampMs));
            m_headerPending = false;
        }
        // Without the header a receiver cannot decode this unit, so it is left out and not counted
        // as sent.
        if (m_headerPending) {
            m_forceKey = true; // the header goes out with the next keyframe
            continue;
        }
        m_stream->sendVideo(flv::videoNalus(e.data, e.keyframe), quint32(e.timestampMs));
        ++m_videoSent;
        if (e.keyframe)
            ++m_keysSent;
        emit videoSent(quint32(e.timestampMs), e.keyframe);
    }
    if (!r.loopbackPicture.isNull() && m_camera && m_camera->loopback())
        m_camera->deliverEncoded(r.loopbackPicture, r.captureMs);
}

VideoResult VideoEncodeWorker::encode(const VideoJob &job)
{
    VideoResult r;
    r.captureMs = job.captureMs;
    const H264Settings &s = job.settings;
    // A change in any of these settings replaces the encoder, since they are applied only in
    // open(). m_opened holds the values of the last successful open.
    const bool same = m_encoder && m_opened.width == s.width && m_opened.height == s.height && m_opened.fps == s.fps
                      && m_opened.bandwidth == s.bandwidth && m_opened.quality == s.quality
                      && m_opened.profile == s.profile && m_opened.level == s.level;
    if (!same) {
        m_encoder = std::make_unique<H264Encoder>();
        if (!m_encoder->open(s)) {
            // With no encoder left, the next job tries to open one again; this result goes back
            // with ok still false.
            m_encoder.reset();
            return r;
        }
        m_opened = s;
        r.reopened = true;
    }
    if (!m_encoder->encode(job.image, job.timestampMs, job.forceKeyframe, &r.units))
        return r;
    r.ok = true;
    r.configuration = m_encoder->decoderConfiguration();
    if (job.loopback) {
        // The loopback decoder gets the current configuration before each job's units, so it
        // follows a reopened encoder. The units share one loopbackPicture, so a job delivers at
        // most one picture.
        m_loopback.configure(r.configuration);
        for (const EncodedVideo &e : r.units)
            m_loopback.decode(e.data, e.timestampMs, &r.loopbackPicture);
    }
    return r;
}

void StreamPublisher::onSamples(const QByteArray &pcm, qint64 captureMs)
{
    if (!m_stream || !m_stream->isPublishing())
        return;
    // Created with the first samples that arrive while publishing. If opening fails, the object is
    // dropped and the next block of samples tries again.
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
        if (a.data.isEmpty())
            continue;
        // The encoder returns capture times; they become stream time only here.
        m_stream->sendAudio(flv::speexAudio(a.data), streamTime(a.timestampMs));
        ++m_audioSent;
    }
}

} // namespace platform::media
