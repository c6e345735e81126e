#pragma once
// The client side of an RTMP session without a socket: bytes in, bytes and events out.
// NetConnection runs it over a QTcpSocket; the fuzz target and the tests run it on buffers.
//
// It does the plain handshake (C0+C1, then C2 once S1 is in; the session is open once S2 is
// in), reads chunk streams, answers protocol control (chunk size, abort, window
// acknowledgement size, peer bandwidth: acknowledgements are sent each time the received
// byte count passes the window) and user control (ping answered), splits aggregate messages,
// and decodes AMF0 command and data messages (AMF3 ones too: a format byte, then AMF0 with
// switches). What it cannot read ends the session with an error.

#include "platform/core/Value.h"
#include "platform/rtmp/Chunk.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <functional>

namespace platform::rtmp {

namespace uc {
enum Event : quint16 {
    StreamBegin = 0,
    StreamEof = 1,
    StreamDry = 2,
    SetBufferLength = 3,
    StreamIsRecorded = 4,
    PingRequest = 6,
    PingResponse = 7,
};
}

// Chunk stream ids of what we send.
namespace csid {
constexpr quint32 Control = 2;
constexpr quint32 Command = 3;
constexpr quint32 Audio = 4;
constexpr quint32 Video = 6;
constexpr quint32 Stream = 8; // stream commands and data
}

struct Command
{
    QString name;
    double transactionId = 0;
    Value object;       // the command object (null when absent)
    QList<Value> args;  // what follows it
};

class ClientProtocol
{
public:
    static constexpr int kHandshakeSize = 1536;
    static constexpr quint32 kOutChunkSize = 4096;

    struct Events
    {
        std::function<void(const QByteArray &bytes)> write;
        std::function<void()> open;  // handshake done: commands may be sent
        // Each returns false when the session was stopped (the protocol object may be gone).
        std::function<bool(quint32 streamId, const Command &cmd)> command;
        std::function<bool(quint32 streamId, const QString &name, const QList<Value> &args, quint32 ts)> data;
        std::function<bool(quint8 type, quint32 streamId, const QByteArray &body, quint32 ts)> media;
        std::function<bool(quint16 event, quint32 value)> userControl;
        std::function<void(const QString &why)> error;
    };

    explicit ClientProtocol(Events events, ChunkReader::Limits limits = {});

    // Sends C0+C1. c1 overrides the 1528 random bytes after time and zero (tests).
    void start(quint32 time = 0, const QByteArray &c1Random = {});
    // Feeds received bytes; false once the session failed or stopped.
    bool feed(QByteArrayView data);

    bool isOpen() const { return m_state == State::Open; }
    bool failed() const { return m_state == State::Failed; }
    QString error() const { return m_error; }

    // Sending (only once open).
    void sendCommand(quint32 streamId, quint32 chunkStream, const QString &name, double transactionId,
                     const QList<Value> &values, bool amf3 = false);
    void sendData(quint32 streamId, const QString &name, const QList<Value> &args, quint32 ts);
    void sendMedia(quint8 type, quint32 streamId, const QByteArray &body, quint32 ts);
    void sendUserControl(quint16 event, quint32 value, quint32 extra = 0, bool withExtra = false);
    void sendChunkSize(quint32 size);
    void sendWindowAckSize(quint32 size);

    quint64 bytesIn() const { return m_bytesIn; }
    quint64 bytesOut() const { return m_bytesOut; }
    quint32 inChunkSize() const { return m_reader.chunkSize(); }
    quint32 windowAckSize() const { return m_window; }
    const ChunkReader &reader() const { return m_reader; }

    // Decoders, also used on their own by the fuzz target.
    static bool decodeCommand(QByteArrayView body, bool amf3, Command &out, QString *error);
    static bool decodeData(QByteArrayView body, bool amf3, QString &name, QList<Value> &args, QString *error);
    static QByteArray encodeValues(const QList<Value> &values, bool amf3AfterFirst = false);

private:
    enum class State { Idle, WaitS0S1, WaitS2, Open, Failed };
    bool handle(Message &&m);
    bool handleAggregate(const Message &m);
    bool fail(const QString &why);
    void send(const Message &m);
    void countIn(qsizetype n);

    Events m_ev;
    ChunkReader m_reader;
    ChunkWriter m_writer;
    State m_state = State::Idle;
    QByteArray m_handshake;
    QString m_error;
    quint64 m_bytesIn = 0;
    quint64 m_bytesOut = 0;
    quint32 m_window = 2500000;
    quint64 m_lastAck = 0;
    quint32 m_peerWindow = 0;
    int m_aggregateDepth = 0;
};

} // namespace platform::rtmp
