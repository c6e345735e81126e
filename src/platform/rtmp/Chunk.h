#pragma once
// RTMP chunk streams: splitting messages into chunks and putting them back together.
//
// Reader: all four header types, 1- to 3-byte chunk stream ids, little-endian message stream
// ids, extended timestamps (also on continuation chunks, whether or not the writer repeats
// them there), chunk size changes taking effect from the next chunk, abort. Bounded: a
// message's declared length, the bytes held in partial messages and the number of chunk
// streams with state are limited; going past a limit is an error, never an allocation.
//
// Writer: header compression per chunk stream (type 0 for a new stream id or a timestamp that
// goes back, 1 or 2 for deltas, 3 for continuations), extended timestamps repeated on each
// continuation chunk.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <map>

namespace platform::rtmp {

namespace msg {
enum Type : quint8 {
    SetChunkSize = 1,
    Abort = 2,
    Acknowledgement = 3,
    UserControl = 4,
    WindowAckSize = 5,
    SetPeerBandwidth = 6,
    Audio = 8,
    Video = 9,
    Amf3Data = 15,
    Amf3SharedObject = 16,
    Amf3Command = 17,
    Amf0Data = 18,
    Amf0SharedObject = 19,
    Amf0Command = 20,
    Aggregate = 22,
};
}

struct Message
{
    quint8 type = 0;
    quint32 streamId = 0;
    quint32 timestamp = 0; // milliseconds, 32-bit wrap-around
    quint32 csid = 0;
    QByteArray body;
};

struct ChunkLimits
{
    int maxMessageSize = 4 * 1024 * 1024;
    qsizetype maxBuffered = 16 * 1024 * 1024;
    int maxChunkStreams = 256;
};

class ChunkReader
{
public:
    using Limits = ChunkLimits;

    // Called for each complete message; return false to stop reading at once (the reader may
    // then be gone; feed() touches nothing more and returns false).
    using Sink = std::function<bool(Message &&)>;

    explicit ChunkReader(Limits limits = {}) : m_limits(limits) {}

    // Reads what it can; false on a protocol error (error() says which) or when the sink
    // stopped. After an error the reader reads nothing more; after a stop, feed no more.
    bool feed(QByteArrayView data, const Sink &sink);

    // Chunk size of the peer's chunks (from the next chunk on); 1 to 2^31-1.
    void setChunkSize(quint32 size) { m_chunkSize = size; }
    quint32 chunkSize() const { return m_chunkSize; }
    // Drops the partial message of a chunk stream.
    void abort(quint32 csid);

    bool failed() const { return !m_error.isEmpty(); }
    QString error() const { return m_error; }
    qsizetype buffered() const { return m_buffered + m_input.size(); }

private:
    struct Stream
    {
        quint32 timestamp = 0;
        quint32 delta = 0;
        quint32 length = 0;
        quint8 type = 0;
        quint32 streamId = 0;
        bool extended = false;     // the last header of types 0-2 carried an extended timestamp
        quint32 extendedValue = 0; // its value
        bool inMessage = false;
        QByteArray payload;
    };
    bool fail(const QString &why);
    // Parses a chunk header at m_input[m_pos]; -1 error, 0 need more, 1 parsed.
    int readHeader();

    Limits m_limits;
    quint32 m_chunkSize = 128;
    std::map<quint32, Stream> m_streams;
    QByteArray m_input;
    qsizetype m_pos = 0;
    Stream *m_current = nullptr;
    quint32 m_currentCsid = 0;
    quint32 m_chunkLeft = 0; // payload bytes left in the current chunk
    qsizetype m_buffered = 0;
    QString m_error;
};

class ChunkWriter
{
public:
    void setChunkSize(quint32 size) { m_chunkSize = size; }
    quint32 chunkSize() const { return m_chunkSize; }
    // Appends the chunks of the message (sent on m.csid) to out.
    void write(const Message &m, QByteArray &out);
    QByteArray write(const Message &m)
    {
        QByteArray out;
        write(m, out);
        return out;
    }

private:
    struct Stream
    {
        quint32 timestamp = 0;
        quint32 length = 0;
        quint8 type = 0;
        quint32 streamId = 0;
    };
    quint32 m_chunkSize = 128;
    std::map<quint32, Stream> m_streams;
};

} // namespace platform::rtmp
