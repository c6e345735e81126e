/*
 * Turns publish, play, send and media requests into RTMP messages for one server stream. The
 * constructor asks for that stream; until its id arrives through created(), operations wait in a
 * queue that then runs in call order. The state decides what may be sent, and live() ties it to
 * the connection session the stream was made in. The connection's `playing` pointer is shared by
 * its streams, so play, publish and close keep it current.
 */
#include "platform/rtmp/NetStream.h"

#include "platform/rtmp/NetConnection_p.h"

namespace platform::rtmp {

using State = NetStreamPrivate::State;

// Operations are dropped without notice when the stream is Dead or Closed. A queued one runs
// later, when things may have changed, so each lambda checks live() or the state again itself.
void NetStreamPrivate::run(std::function<void()> op)
{
    if (state == State::Creating)
        queued.append(std::move(op));
    else if (state == State::Ready || state == State::Publishing || state == State::Playing)
        op();
}

void NetStreamPrivate::created(quint32 streamId)
{
    // An answer that arrives after lost() finds the state Dead and is ignored.
    if (state != State::Creating)
        return;
    id = streamId;
    state = State::Ready;
    // The earlier close() had no id to delete. With the id and Ready set, this second call can
    // send deleteStream.
    if (closeWhenCreated) {
        q->close();
        return;
    }
    // The queue is emptied before it runs, so an operation that appends to it or clears it cannot
    // disturb the loop.
    const auto ops = std::exchange(queued, {});
    for (const auto &op : ops)
        op();
}

void NetStreamPrivate::lost()
{
    state = State::Dead;
    queued.clear();
    queuedBytes = 0;
}

NetStream::NetStream(NetConnection *connection, QObject *parent) : QObject(parent), d(std::make_unique<NetStreamPrivate>())
{
    d->q = this;
    d->connection = connection;
    if (!connection)
        return;
    connection->d->streams.append(this);
    if (connection->connected()) {
        d->session = connection->d->session;
        d->state = State::Creating;
        // The transaction is registered before the command leaves, because its number is what
        // matches the server's answer to this stream.
        const qint64 txid = connection->d->track(Responder{}, this);
        connection->d->sendCommand(0, QStringLiteral("createStream"), double(txid), {Value::null()});
    }
}

NetStream::~NetStream()
{
    close();
    if (d->connection)
        d->connection->d->streams.removeAll(this);
}

// A NetConnection can be reconnected, and stream ids from the earlier session mean nothing in the
// new one. Comparing sessions keeps an old stream from sending there.
bool NetStreamPrivate::live() const
{
    return connection && connection->connected() && connection->d->session == session;
}

void NetStream::publish(const QString &name, const QString &type)
{
    d->run([this, name, type] {
        if (!d->live())
            return;
        // Gives up the playing slot, so messages on stream id 0 no longer reach a stream that now
        // publishes.
        if (d->state == State::Playing && d->connection->d->playing == this)
            d->connection->d->playing = nullptr;
        d->name = name;
        d->state = State::Publishing;
        d->videoWaitsForKeyframe = false;
        d->connection->d->sendCommand(d->id, QStringLiteral("publish"), 0, {Value::null(), name, type});
    });
}

void NetStream::unpublish()
{
    d->run([this] {
        if (!d->live() || d->state != State::Publishing)
            return;
        d->state = State::Ready;
        d->connection->d->sendCommand(d->id, QStringLiteral("closeStream"), 0, {Value::null()});
    });
}

void NetStream::play(const QString &name, double start)
{
    d->run([this, name, start] {
        if (!d->live())
            return;
        auto *c = d->connection->d.get();
        // A second play() ends the current one on the server first, reusing the same stream id.
        if (d->state == State::Playing)
            c->sendCommand(d->id, QStringLiteral("closeStream"), 0, {Value::null()});
        d->name = name;
        d->state = State::Playing;
        // Takes the slot from whichever stream held it; the latest play() wins.
        c->playing = this;
        c->sendCommand(d->id, QStringLiteral("play"), 0, {Value::null(), name, start});
        if (c->protocol)
            c->protocol->sendUserControl(uc::SetBufferLength, d->id, 1000, true);
    });
}

void NetStream::close()
{
    if (d->state == State::Creating) {
        d->queued.clear();
        d->queuedBytes = 0;
        d->closeWhenCreated = true;
        return;
    }
    const bool hadStream = d->state == State::Ready || d->state == State::Publishing || d->state == State::Playing;
    d->queued.clear();
    d->queuedBytes = 0;
    if (d->connection && d->connection->d->playing == this)
        d->connection->d->playing = nullptr;
    // deleteStream travels on stream id 0 and names the stream in its argument, unlike
    // closeStream, which is sent on the stream itself.
    if (hadStream && d->live())
        d->connection->d->sendCommand(0, QStringLiteral("deleteStream"), 0, {Value::null(), double(d->id)});
    if (hadStream)
        d->state = State::Closed;
}

void NetStreamPrivate::sendMedia(quint8 type, const QByteArray &body, quint32 ts)
{
    // A zero-length media message carries nothing, and a relaying server can lose its
    // framing after one: it is never sent.
    if (body.isEmpty())
        return;
    if (state == State::Creating) {
        // Held until the server has created the stream, within a bound.
        if (queuedBytes + body.size() > kMaxQueuedBytes)
            return;
        queuedBytes += body.size();
        queued.append([this, type, body, ts] {
            // The bytes are released before the body goes through sendMedia() again, where it is
            // sent only if a publish queued earlier has made the state Publishing.
            queuedBytes -= body.size();
            sendMedia(type, body, ts);
        });
        return;
    }
    if (state != State::Publishing || !live() || !connection->d->protocol)
        return;
    const auto byte = [&](int i) { return body.size() > i ? uchar(body.at(i)) : uchar(0); };
    // Codec configuration is recognised from the first two bytes: video 0x17 0x00 has codec 7
    // (AVC) and packet type 0, audio 0xAF 0x00 has format 10 (AAC) and type 0. It skips the
    // backlog check, since later frames cannot be decoded without it.
    const bool config = type == msg::Video ? (byte(0) & 0x0f) == 7 && byte(1) == 0
                                           : (byte(0) >> 4) == 10 && byte(1) == 0;
    if (!config) {
        const QTcpSocket *socket = connection->d->socket;
        if (socket && socket->bytesToWrite() > connection->d->limits.maxSendBacklog) {
            if (type == msg::Video)
                videoWaitsForKeyframe = true;
            return;
        }
        if (type == msg::Video && videoWaitsForKeyframe) {
            // The high nibble is the frame type: 0x17 gives 1, a keyframe, and ends the wait; 0x27
            // gives 2, which depends on dropped frames and is dropped too.
            if ((byte(0) >> 4) != 1)
                return;
            videoWaitsForKeyframe = false;
        }
    }
    connection->d->protocol->sendMedia(type, id, body, ts);
}

void NetStream::sendAudio(const QByteArray &body, quint32 timestampMs)
{
    d->sendMedia(msg::Audio, body, timestampMs);
}

void NetStream::sendVideo(const QByteArray &body, quint32 timestampMs)
{
    d->sendMedia(msg::Video, body, timestampMs);
}

void NetStream::send(const QString &handlerName, const QList<Value> &args)
{
    d->run([this, handlerName, args] {
        if (d->state == State::Publishing && d->live() && d->connection->d->protocol)
            d->connection->d->protocol->sendData(d->id, handlerName, args, 0);
    });
}

void NetStream::setClient(Client *client)
{
    // Keeps the shared handle instead of the pointer, so client() reads null once the client is
    // destroyed.
    d->client = client ? client->handle() : nullptr;
}

Client *NetStream::client() const
{
    return d->client ? *d->client : nullptr;
}

NetConnection *NetStream::connection() const
{
    return d->connection;
}

quint32 NetStream::streamId() const
{
    return d->id;
}

bool NetStream::isPublishing() const
{
    return d->state == State::Publishing;
}

bool NetStream::isPlaying() const
{
    return d->state == State::Playing;
}

QString NetStream::name() const
{
    return d->name;
}

} // namespace platform::rtmp
