/*
 * Sorts incoming FLV tags by codec and turns them into pictures and PCM. AVC units go to the
 * worker thread as queued calls and come back through onDecoded(), while Speex is decoded directly
 * on the player's thread. The counters and the keyframe wait are touched only on the player's
 * thread, so they need no lock. The worker's decoder is used only from calls queued to the worker.
 */
#include "StreamPlayer.h"

#include "FlvTags.h"
#include "StreamPlayer_p.h"
#include "VideoView.h"

#include "platform/rtmp/NetStream.h"

namespace platform::media {

StreamPlayer::StreamPlayer(rtmp::NetStream *stream, bool playAudio, QObject *parent)
    : QObject(parent), m_stream(stream), m_playAudio(playAudio)
{
    // Created without a parent, because Qt does not move an object that has one to another thread;
    // the destructor deletes it.
    m_worker = new VideoDecodeWorker;
    m_worker->moveToThread(&m_thread);
    m_thread.setObjectName(QStringLiteral("video decoder"));
    m_thread.start();
    if (!stream)
        return;
    connect(stream, &rtmp::NetStream::videoMessage, this, &StreamPlayer::onVideo);
    connect(stream, &rtmp::NetStream::audioMessage, this, &StreamPlayer::onAudio);
}

StreamPlayer::~StreamPlayer()
{
    m_thread.quit();
    // A decode may still be running, so the worker can be deleted only after its thread has ended.
    m_thread.wait();
    delete m_worker;
}

void StreamPlayer::setView(VideoView *view) { m_view = view; }

void StreamPlayer::onVideo(const QByteArray &body, quint32 timestampMs)
{
    const auto tag = flv::parseVideo(body);
    if (!tag || tag->codec != flv::kCodecAvc)
        return;
    VideoDecodeWorker *worker = m_worker;
    // The configuration goes through the same queue as the units, so it takes effect exactly
    // between those before and after it. It is not counted as in flight.
    if (tag->packetType == flv::AvcPacket::SequenceHeader) {
        const QByteArray config = tag->payload;
        QMetaObject::invokeMethod(worker, [worker, config] { worker->configure(config); }, Qt::QueuedConnection);
        return;
    }
    if (tag->packetType != flv::AvcPacket::Nalu)
        return;
    const bool keyframe = tag->frameType == 1;
    if (m_inFlight >= kMaxFramesInFlight)
        m_waitKeyframe = true;
    // Units after a gap refer to pictures that were never decoded, so only a keyframe ends the
    // wait, and only when there is room: one arriving with 30 in flight is dropped too, one
    // arriving with 29 is taken.
    if (m_waitKeyframe && !(keyframe && m_inFlight < kMaxFramesInFlight)) {
        ++m_dropped;
        return;
    }
    m_waitKeyframe = false;
    ++m_inFlight;
    const QByteArray unit = tag->payload;
    QMetaObject::invokeMethod(worker, [this, worker, unit, timestampMs] {
        const QImage pic = worker->decode(unit, timestampMs);
        const int errors = worker->errors();
        QMetaObject::invokeMethod(this, [this, pic, timestampMs, errors] { onDecoded(pic, timestampMs, errors); },
                                  Qt::QueuedConnection);
    }, Qt::QueuedConnection);
}

void StreamPlayer::onDecoded(const QImage &pic, quint32 timestampMs, int errors)
{
    // Runs for units without a picture as well; otherwise the count would stay high and block
    // later video.
    --m_inFlight;
    m_videoErrors = errors;
    if (pic.isNull())
        return;
    ++m_frames;
    if (m_view)
        m_view->showFrame(pic);
    emit frameDecoded(pic, timestampMs);
}

void StreamPlayer::onAudio(const QByteArray &body, quint32 timestampMs)
{
    const auto tag = flv::parseAudio(body);
    if (!tag || tag->soundFormat != flv::kSoundSpeex)
        return;
    if (!m_speex) {
        // The object is kept even if open() fails; later tags then get empty PCM from decode() and
        // opening is not tried again.
        m_speex = std::make_unique<SpeexDecoder>();
        if (!m_speex->open())
            return;
    }
    const QByteArray pcm = m_speex->decode(tag->payload);
    if (pcm.isEmpty())
        return;
    m_samples += pcm.size() / 2;
    if (m_playAudio) {
        if (!m_out)
            m_out = new AudioOut(this);
        m_out->play(pcm);
    }
    emit audioDecoded(pcm, timestampMs);
}

} // namespace platform::media
