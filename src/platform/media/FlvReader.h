#pragma once
// An incremental FLV file reader: bytes go in as they arrive, whole tags come out in order.
//
//   FlvReader r;
//   r.append(chunk);                 // at most room() bytes at a time
//   while (auto tag = r.take()) ...  // audio (8), video (9) bodies with their timestamps
//   r.finish();                      // the input ended
//
// Bounds: a tag body above kMaxTagSize, and more than kMaxAhead bytes held (unread tags and
// the partial tag together), are refused. A damaged tag (absurd size, unknown type, encrypted,
// a previous-tag size that does not match, the input ending inside it) ends the file there:
// the tags before it stay readable, nothing after it is read, and error() says why.
// Script tags are read through the AMF0 codec: the value of "onMetaData" becomes metadata();
// script tags are not handed out.

#include "platform/core/Value.h"

#include <QByteArray>
#include <QString>
#include <deque>
#include <optional>

namespace platform::media {

class FlvReader
{
public:
    static constexpr qsizetype kMaxTagSize = 4 * 1024 * 1024;
    static constexpr qsizetype kMaxAhead = 16 * 1024 * 1024;
    static constexpr quint8 kAudio = 8, kVideo = 9, kScript = 18;

    struct Tag
    {
        quint8 type = 0;
        quint32 timestampMs = 0;
        QByteArray body;
    };

    // Takes bytes of the file; false (and nothing taken) when they would exceed room() or the
    // reader has ended.
    bool append(const QByteArray &bytes);
    // The input is complete: a partial header or tag left over is damage ("truncated").
    void finish();

    std::optional<Tag> take();
    // The next tag without taking it, null when none is ready.
    const Tag *peek() const { return m_tags.empty() ? nullptr : &m_tags.front(); }
    qsizetype queuedTags() const { return qsizetype(m_tags.size()); }
    // Timestamp span of the unread audio and video tags, in ms.
    qint64 queuedDurationMs() const;

    qsizetype held() const { return m_buf.size() - m_pos + m_queuedBytes; }
    qsizetype room() const { return stopped() ? 0 : kMaxAhead - held(); }

    bool headerRead() const { return m_state > State::Header; }
    bool hasAudio() const { return m_flags & 4; }
    bool hasVideo() const { return m_flags & 1; }
    // No more tags will come: the input finished or the file was damaged.
    bool stopped() const { return m_state == State::Finished || m_state == State::Damaged; }
    // Stopped and every tag taken.
    bool atEnd() const { return stopped() && m_tags.empty(); }
    bool damaged() const { return m_state == State::Damaged; }
    QString error() const { return m_error; }
    // Offset in the file where the damage was found.
    qint64 errorOffset() const { return m_errorOffset; }

    const Value &metadata() const { return m_metadata; }
    // Tags read so far, by type (script tags included), and the file bytes consumed.
    qint64 tagsRead() const { return m_audioTags + m_videoTags + m_scriptTags; }
    qint64 audioTags() const { return m_audioTags; }
    qint64 videoTags() const { return m_videoTags; }
    qint64 scriptTags() const { return m_scriptTags; }
    qint64 bytesRead() const { return m_offset; }

private:
    enum class State { Header, Skip, PreviousSize0, Tags, Finished, Damaged };
    void parse();
    void damage(const QString &why);
    void readScript(const QByteArray &body);

    State m_state = State::Header;
    QByteArray m_buf;       // unparsed input
    qsizetype m_pos = 0;    // read position in m_buf
    qint64 m_offset = 0;    // file offset of m_buf[m_pos]
    qint64 m_skip = 0;      // header bytes past the 9 known ones
    quint8 m_flags = 0;
    std::deque<Tag> m_tags;
    qsizetype m_queuedBytes = 0; // bodies and framing of the unread tags
    QString m_error;
    qint64 m_errorOffset = -1;
    Value m_metadata;
    qint64 m_audioTags = 0, m_videoTags = 0, m_scriptTags = 0;
};

} // namespace platform::media
