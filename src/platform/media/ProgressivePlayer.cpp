/*
 * Plays a download against a clock. load() starts the transfer, pump() moves bytes into the reader
 * while it has room, and checkBuffer() starts the clock once play() was called and enough is
 * queued. From then on schedule() sets one timer for the next tag, and presentDue() shows what is
 * due, pumps again and sets the timer anew, until the queue runs dry or the media ends. Signal
 * handlers may stop, reload or delete the player, so code that goes on after an emit first checks
 * a QPointer to itself and the state.
 */
#include "ProgressivePlayer.h"

#include "AudioOut.h"
#include "FlvTags.h"
#include "SpeexCodec.h"
#include "VideoDecoder.h"
#include "VideoView.h"
#include "platform/web/StreamingGet.h"

#include <climits>

namespace platform::media {

namespace {
constexpr qint64 kReadChunk = 64 * 1024;
}

ProgressivePlayer::ProgressivePlayer(QObject *parent, bool playAudio) : QObject(parent), m_playAudio(playAudio)
{
    m_timers = Timers::fromRegistry(this);
}

ProgressivePlayer::~ProgressivePlayer()
{
    reset();
}

void ProgressivePlayer::setView(VideoView *view)
{
    m_view = view;
}

void ProgressivePlayer::setBufferTime(double seconds)
{
    m_bufferMs = qBound(qint64(0), qint64(seconds * 1000), qint64(3600 * 1000));
}

const Value &ProgressivePlayer::metadata() const
{
    static const Value none;
    return m_reader ? m_reader->metadata() : none;
}

void ProgressivePlayer::dropDownload()
{
    if (m_get) {
        m_get->abort();
        // Deleted later because this can run inside one of the object's own signals, through
        // pump() or onFailed().
        m_get->deleteLater();
    }
    m_get = nullptr;
}

// The frame, sample and skip counters are not cleared, so they run on across loads; the view,
// buffer time and audio output are kept too.
void ProgressivePlayer::reset()
{
    if (m_timers)
        m_timers->cancel(&m_timer);
    dropDownload();
    m_reader.reset();
    m_video.reset();
    m_speex.reset();
    m_speexOpen = false;
    if (m_out)
        m_out->stop();
    m_state = State::Idle;
    m_wantPlay = false;
    m_endReason.clear();
    m_notFoundReason.clear();
    m_firstTs = -1;
    m_position = 0;
}

void ProgressivePlayer::load(const QUrl &url)
{
    reset();
    m_url = url;
    m_state = State::Loaded;
    m_reader = std::make_unique<FlvReader>();
    m_video = std::make_unique<VideoDecoder>();
    m_get = new web::StreamingGet(url, this);
    connect(m_get, &web::StreamingGet::readyRead, this, &ProgressivePlayer::pump);
    connect(m_get, &web::StreamingGet::finished, this, &ProgressivePlayer::pump);
    connect(m_get, &web::StreamingGet::failed, this, &ProgressivePlayer::onFailed);
    m_get->start();
}

void ProgressivePlayer::play(const QUrl &url)
{
    load(url);
    play();
}

void ProgressivePlayer::play()
{
    // m_wantPlay stays set until reset(), so a second play() does nothing, even after the media
    // has ended.
    if (m_state == State::Idle || m_wantPlay)
        return;
    m_wantPlay = true;
    QPointer<ProgressivePlayer> self(this);
    status(QStringLiteral("NetStream.Play.Start"), QStringLiteral("status"), QStringLiteral("Started playing ") + m_url.toString());
    if (!self || !m_wantPlay)
        return;
    // The download failed before play() was called; notFound() kept the reason to report here.
    if (m_state == State::NotFound) {
        status(QStringLiteral("NetStream.Play.StreamNotFound"), QStringLiteral("error"), m_notFoundReason);
        return;
    }
    if (m_state == State::Loaded)
        m_state = State::Buffering;
    checkBuffer();
}

void ProgressivePlayer::stop()
{
    reset();
}

void ProgressivePlayer::pump()
{
    if (!m_reader || !m_get || m_state == State::NotFound || m_state == State::Idle)
        return;
    // Stopping at a full reader leaves the rest in the download; presentDue() pumps again once
    // tags were taken.
    while (m_get && m_reader->room() > 0 && m_get->bytesAvailable() > 0) {
        m_reader->append(m_get->read(qMin(m_reader->room(), kReadChunk)));
        if (m_reader->damaged()) {
            inputEnded(m_reader->error());
            return;
        }
    }
    if (m_get && m_get->atEnd()) {
        m_reader->finish();
        inputEnded(m_reader->damaged() ? m_reader->error() : QString());
        return;
    }
    checkBuffer();
}

void ProgressivePlayer::onFailed(const web::Failure &failure)
{
    if (!m_reader)
        return;
    // Without a header there is nothing to play; after it, the tags already received still play
    // and the failure becomes the reason in the Stop record.
    if (!m_reader->headerRead()) {
        notFound(failure.text);
        return;
    }
    m_reader->finish();
    inputEnded(QStringLiteral("the download failed: ") + failure.text);
}

void ProgressivePlayer::inputEnded(const QString &why)
{
    m_endReason = why;
    dropDownload();
    if (!m_reader->headerRead() || (m_reader->tagsRead() == 0 && m_reader->damaged())) {
        notFound(why.isEmpty() ? QStringLiteral("no tags") : why);
        return;
    }
    checkBuffer();
}

void ProgressivePlayer::notFound(const QString &why)
{
    if (m_timers)
        m_timers->cancel(&m_timer);
    dropDownload();
    m_state = State::NotFound;
    m_notFoundReason = why;
    if (m_wantPlay)
        status(QStringLiteral("NetStream.Play.StreamNotFound"), QStringLiteral("error"), why);
}

void ProgressivePlayer::checkBuffer()
{
    if (!m_reader)
        return;
    if (m_state == State::Buffering) {
        // A full reader counts as enough, since no more is read until tags are taken and a long
        // buffer time could never be reached. The tag count matters for a buffer time of 0, which
        // an empty queue could otherwise meet.
        const bool enough = (m_reader->queuedTags() > 0 && m_reader->queuedDurationMs() >= m_bufferMs) || m_reader->stopped()
                            || m_reader->room() <= 0;
        if (!enough)
            return;
        m_state = State::Playing;
        // Puts media time m_position at the present moment: with the clock at 5000 and the
        // position at 2000 the origin is 3000, so a tag 2040 ms after the first is due at 5040.
        // After running dry, playback thus resumes where it stopped.
        m_clockOrigin = m_timers->elapsed() - m_position;
        QPointer<ProgressivePlayer> self(this);
        status(QStringLiteral("NetStream.Buffer.Full"), QStringLiteral("status"));
        if (!self || m_state != State::Playing)
            return;
        schedule();
    } else if (m_state == State::Playing && !m_timers->isPending(m_timer)) {
        schedule();
    }
}

void ProgressivePlayer::schedule()
{
    m_timers->cancel(&m_timer);
    const FlvReader::Tag *next = m_reader->peek();
    if (!next) {
        if (m_reader->atEnd())
            endOfMedia();
        else
            m_state = State::Buffering; // ran dry: wait for the buffer again
        return;
    }
    // Times count from the first tag: if it is stamped 40000, a tag at 40500 has media time 500.
    if (m_firstTs < 0)
        m_firstTs = next->timestampMs;
    // A late tag gets delay 0; the upper bound keeps the cast to int in range.
    const qint64 delay = qBound(qint64(0), dueAt(*next) - m_timers->elapsed(), qint64(INT_MAX));
    m_timer = m_timers->once(int(delay), this, [this] {
        m_timer = 0;
        presentDue();
    });
}

void ProgressivePlayer::presentDue()
{
    QPointer<ProgressivePlayer> self(this);
    while (self && m_reader && m_state == State::Playing) {
        const FlvReader::Tag *next = m_reader->peek();
        if (!next || dueAt(*next) > m_timers->elapsed())
            break;
        // Copied because a handler called from present() may stop the player, which destroys the
        // reader.
        const FlvReader::Tag tag = *m_reader->take();
        m_position = qMax(m_position, qint64(tag.timestampMs) - m_firstTs);
        present(tag);
    }
    if (!self || m_state != State::Playing)
        return;
    pump(); // presenting made room
    // pump() may have set the timer already, and does nothing once the download is gone, hence the
    // check.
    if (self && m_state == State::Playing && !m_timers->isPending(m_timer))
        schedule();
}

void ProgressivePlayer::present(const FlvReader::Tag &tag)
{
    if (tag.type == FlvReader::kAudio) {
        const auto audio = flv::parseAudio(tag.body);
        if (!audio || audio->soundFormat != flv::kSoundSpeex) {
            ++m_skipped;
            return;
        }
        if (!m_speex) {
            m_speex = std::make_unique<SpeexDecoder>();
            // A failed open is remembered, so it is not retried for each tag until reset().
            m_speexOpen = m_speex->open();
        }
        if (!m_speexOpen)
            return;
        const QByteArray pcm = m_speex->decode(audio->payload);
        m_samples += pcm.size() / 2;
        if (m_playAudio && !pcm.isEmpty()) {
            if (!m_out)
                m_out = new AudioOut(this);
            m_out->play(pcm);
        }
        return;
    }
    const auto video = flv::parseVideo(tag.body);
    if (!video || video->codec != flv::kCodecAvc) {
        ++m_skipped;
        return;
    }
    if (video->packetType == flv::AvcPacket::SequenceHeader) {
        m_video->configure(video->payload);
        return;
    }
    // Pictures need the sequence header first; those before it are dropped and not counted as
    // skipped.
    if (video->packetType != flv::AvcPacket::Nalu || !m_video->isConfigured())
        return;
    QImage picture;
    if (!m_video->decode(video->payload, tag.timestampMs, &picture))
        return;
    ++m_frames;
    if (m_view)
        m_view->showFrame(picture);
    emit frameDecoded(picture, tag.timestampMs);
}

void ProgressivePlayer::endOfMedia()
{
    m_state = State::Ended;
    QPointer<ProgressivePlayer> self(this);
    status(QStringLiteral("NetStream.Play.Stop"), QStringLiteral("status"),
           m_endReason.isEmpty() ? QStringLiteral("Stopped playing ") + m_url.toString() : m_endReason);
    // A handler of the Stop record may have loaded another file; Complete then no longer applies.
    if (self && m_state == State::Ended)
        emit playStatus(Value::record({{QStringLiteral("level"), QStringLiteral("status")},
                                       {QStringLiteral("code"), QStringLiteral("NetStream.Play.Complete")}}));
}

void ProgressivePlayer::status(const QString &code, const QString &level, const QString &description)
{
    emit netStatus(Value::record({{QStringLiteral("level"), level},
                                  {QStringLiteral("code"), code},
                                  {QStringLiteral("description"), description}}));
}

} // namespace platform::media
