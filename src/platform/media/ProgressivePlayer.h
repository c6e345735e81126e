#pragma once
// Plays an FLV file from an http(s) address while it downloads: a StreamingGet feeds an
// FlvReader, whose H.264 video tags go through VideoDecoder into a VideoView and whose Speex
// audio tags go through the Speex decoder to the audio output. Tags are presented by their
// timestamps on the Timers clock; other codecs are skipped.
//
//   auto *p = new ProgressivePlayer(this);
//   p->setView(view);
//   p->setBufferTime(10);        // seconds of media held before the picture starts
//   p->load(url);                // downloads without starting
//   p->play();                   // or play(url)
//
// netStatus records (`code`, `level`, `description`):
//   "NetStream.Play.Start"           play() was called
//   "NetStream.Buffer.Full"          buffer time reached (or the file ended): the clock runs
//   "NetStream.Play.Stop"            the last tag was presented (the end of media)
//   "NetStream.Play.StreamNotFound"  no file there: an HTTP error, no connection, not an FLV
//                                    file, or an empty one (level "error")
// At the end of media playStatus reports "NetStream.Play.Complete", once. A file damaged or
// cut off after its header plays up to the damage, then ends as above with the reason in the
// Stop record's description. stop() ends everything without a status.
//
// The reader holds at most FlvReader::kMaxAhead bytes ahead of the picture: the download is
// read only while there is room, so a long file is never held whole.

#include "FlvReader.h"
#include "platform/core/Timers.h"
#include "platform/core/Value.h"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <memory>

namespace platform::web {
class StreamingGet;
struct Failure;
}

namespace platform::media {

class AudioOut;
class SpeexDecoder;
class VideoDecoder;
class VideoView;

class ProgressivePlayer : public QObject
{
    Q_OBJECT
public:
    // Timers from Services (else the real clock); audio goes to the default output unless
    // playAudio is false.
    explicit ProgressivePlayer(QObject *parent = nullptr, bool playAudio = true);
    ~ProgressivePlayer() override;

    void setView(VideoView *view);
    VideoView *view() const { return m_view; }
    void setBufferTime(double seconds);
    double bufferTime() const { return m_bufferMs / 1000.0; }

    // Starts the download of url (a new one replaces the old); nothing is shown yet.
    void load(const QUrl &url);
    void play();
    void play(const QUrl &url);
    void stop();

    QUrl url() const { return m_url; }
    bool isPlaying() const { return m_state == State::Playing || m_state == State::Buffering; }
    bool ended() const { return m_state == State::Ended; }
    // Media time of the last presented tag, ms from the first one.
    qint64 time() const { return m_position; }
    qint64 framesDecoded() const { return m_frames; }
    qint64 audioSamplesDecoded() const { return m_samples; }
    qint64 tagsSkipped() const { return m_skipped; }
    const FlvReader *reader() const { return m_reader.get(); }
    const Value &metadata() const;

signals:
    void netStatus(const platform::Value &info);
    void playStatus(const platform::Value &info);
    void frameDecoded(const QImage &image, quint32 timestampMs);

private:
    enum class State { Idle, Loaded, Buffering, Playing, Ended, NotFound };
    void pump();
    void onFailed(const web::Failure &failure);
    void inputEnded(const QString &why);
    void checkBuffer();
    void schedule();
    void presentDue();
    // Clock time at which the tag is presented.
    qint64 dueAt(const FlvReader::Tag &tag) const { return m_clockOrigin + (qint64(tag.timestampMs) - m_firstTs); }
    void present(const FlvReader::Tag &tag);
    void endOfMedia();
    void notFound(const QString &why);
    void status(const QString &code, const QString &level, const QString &description = QString());
    void reset();
    void dropDownload();

    QPointer<Timers> m_timers;
    QPointer<VideoView> m_view;
    QUrl m_url;
    State m_state = State::Idle;
    bool m_wantPlay = false;
    std::unique_ptr<FlvReader> m_reader;
    QPointer<web::StreamingGet> m_get;
    QString m_endReason;
    QString m_notFoundReason;
    qint64 m_bufferMs = 100;
    Timers::Handle m_timer = 0;
    qint64 m_clockOrigin = 0;  // clock time at media time 0
    qint64 m_firstTs = -1;     // timestamp of the first presented tag
    qint64 m_position = 0;
    std::unique_ptr<VideoDecoder> m_video;
    std::unique_ptr<SpeexDecoder> m_speex;
    bool m_speexOpen = false;
    AudioOut *m_out = nullptr;
    bool m_playAudio;
    qint64 m_frames = 0, m_samples = 0, m_skipped = 0;
};

} // namespace platform::media
