/*
 * Runs an RTMP client connection on a QTcpSocket and turns what ClientProtocol decodes into
 * signals, client calls and answers to pending calls. connect() retires the previous session, and
 * start() wires a new socket and protocol; when the handshake is done, onOpen() sends the connect
 * command, whose answer decides between Connected and Rejected. Each session has a shared token
 * that retire() sets to false, and callbacks hold a copy so that late ones do nothing. Signals and
 * client code may close or delete the connection, so methods check both the token and a QPointer
 * after calling out.
 */
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetConnection_p.h"

#include <QCoreApplication>
#include <QUrl>
#include <cmath>

namespace platform::rtmp {

Value statusRecord(const QString &code, const QString &level, const QString &description)
{
    return Value::record({{QStringLiteral("level"), level},
                          {QStringLiteral("code"), code},
                          {QStringLiteral("description"), description}});
}

namespace {

// Deletes what is handed over once the event loop is back, so that a socket or protocol can
// be dropped from inside its own callbacks.
template<class T>
void disposeLater(T thing)
{
    // The queued lambda owns the object and clears it when the event loop runs it. Without an
    // application object there is no loop to wait for, and the argument is released as the call
    // ends.
    if (auto *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, [t = std::move(thing)]() mutable { t = T(); }, Qt::QueuedConnection);
}

// How long a closing socket may take to send its queued bytes before it is aborted.
constexpr int kLingerMs = 5000;

// The bound lies just under 2^53 (about 9.007e15), up to which a double holds whole numbers
// exactly, so the later cast to qint64 loses nothing. 3.0 passes; 3.5, NaN and infinity do not.
bool isIntegral(double d)
{
    return std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15;
}

} // namespace

// ---- HandlerClient ----

Value HandlerClient::invoke(const QString &name, const QList<Value> &args)
{
    // An unknown name gives a default Value, the same as a handler that returns one.
    const auto it = m_handlers.constFind(name);
    return it == m_handlers.constEnd() ? Value() : it.value()(args);
}

// ---- RtmpAddress ----

RtmpAddress RtmpAddress::parse(const QString &url)
{
    RtmpAddress a;
    const QUrl u(url, QUrl::StrictMode);
    if (!u.isValid() || u.scheme().compare(QLatin1String("rtmp"), Qt::CaseInsensitive) != 0 || u.host().isEmpty()
        || !u.userInfo().isEmpty() || !u.fragment().isEmpty())
        return a;
    const int port = u.port(1935);
    if (port <= 0 || port > 65535)
        return a;
    a.host = u.host();
    a.port = quint16(port);
    QString path = u.path(QUrl::FullyEncoded);
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    a.app = path;
    if (u.hasQuery())
        a.app += QLatin1Char('?') + u.query(QUrl::FullyEncoded);
    QString tc = url.trimmed();
    if (!u.hasQuery())
        while (tc.endsWith(QLatin1Char('/')))
            tc.chop(1);
    a.tcUrl = tc;
    a.valid = true;
    return a;
}

// ---- NetConnectionPrivate ----

Timers *NetConnectionPrivate::clock()
{
    // Timers given through setTimers() win over the registry's.
    return timers ? timers : Timers::fromRegistry(defaultTimers, q);
}

void NetConnectionPrivate::postStatus(const Value &info)
{
    // Delivery is queued, so the receiver never runs inside the caller. The session number drops
    // the status if connect() has been called in the meantime; close() leaves the number alone, so
    // its own status still arrives.
    const quint64 s = session;
    QPointer<NetConnection> guard(q);
    QMetaObject::invokeMethod(
        q,
        [guard, s, info] {
            if (guard && guard->d->session == s)
                emit guard->netStatus(info);
        },
        Qt::QueuedConnection);
}

// Tears the session down to Idle and may be called when nothing is running. It posts no status;
// that is left to end().
void NetConnectionPrivate::retire()
{
    // Comes first, so that whatever the socket or protocol triggers during the teardown finds its
    // token false.
    if (token)
        *token = false;
    token.reset();
    if (timeout)
        clock()->cancel(&timeout);
    if (socket) {
        // Cuts the handlers installed by start() before the socket closes, otherwise its
        // disconnected signal would report a second end. From here on the socket deletes itself.
        socket->disconnect(q);
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (socket->state() == QAbstractSocket::ConnectedState) {
            // Writes what is queued, then closes; a peer that does not take it is cut off
            // after a while, or when this connection object goes, whichever comes first.
            socket->disconnectFromHost();
            // The close may finish at once when nothing is queued, and then no timer is needed.
            // The QPointer covers a socket that goes before the timer fires.
            if (socket->state() != QAbstractSocket::UnconnectedState) {
                QPointer<QTcpSocket> s = socket;
                clock()->once(kLingerMs, socket, [s] {
                    if (s) {
                        s->abort();
                        s->deleteLater();
                    }
                });
            }
        } else {
            socket->abort();
        }
        // Covers a socket that never connected or has already closed, for which waiting on the
        // disconnected signal would be in vain.
        if (socket->state() == QAbstractSocket::UnconnectedState)
            socket->deleteLater();
        socket = nullptr;
    }
    if (protocol)
        disposeLater(std::move(protocol));
    protocol.reset();
    // Read before the phase is overwritten. The signal goes out last, when streams and pending
    // calls have been dealt with, and a session that never got past Connecting emits none.
    const bool wasConnected = phase == Phase::Connected;
    phase = Phase::Idle;
    playing = nullptr;
    for (const auto &s : streams)
        if (s)
            s->d->lost();
    failCalls();
    if (wasConnected)
        emit q->connectedChanged(false);
}

void NetConnectionPrivate::failCalls()
{
    // Empties the table before working through it. The status handlers are queued rather than
    // called, so they cannot interfere with the teardown. Calls without a status handler vanish
    // silently.
    auto calls = std::exchange(pending, {});
    for (auto &[id, p] : calls) {
        if (p.responder.status) {
            const Value info = statusRecord(QStringLiteral("NetConnection.Call.Failed"), QStringLiteral("error"),
                                            QStringLiteral("the connection ended before the answer"));
            auto fn = p.responder.status;
            QMetaObject::invokeMethod(q, [fn, info] { fn(info); }, Qt::QueuedConnection);
        }
    }
}

// Retires first, so by the time the status is delivered the connection is idle and the receiver
// may connect again.
void NetConnectionPrivate::end(const QString &code, const QString &level, const QString &description)
{
    retire();
    postStatus(statusRecord(code, level, description));
}

void NetConnectionPrivate::start()
{
    // A fresh token per session: lambdas of an earlier one still hold theirs, which retire() has
    // set to false.
    token = std::make_shared<bool>(true);
    const auto t = token;
    phase = Phase::Connecting;
    // Id 1 belongs to the connect command sent by onOpen(), and onCommand() recognises the answer
    // by it.
    nextTransaction = 2;

    ClientProtocol::Events ev;
    ev.write = [this, t](const QByteArray &bytes) {
        if (alive(t) && socket)
            socket->write(bytes);
    };
    ev.open = [this, t] {
        if (alive(t))
            onOpen();
    };
    // Here and in the next callbacks a dead token gives false, which makes ClientProtocol stop
    // without touching itself again.
    ev.command = [this, t](quint32 id, const Command &c) { return alive(t) && onCommand(id, c); };
    ev.data = [this, t](quint32 id, const QString &name, const QList<Value> &args, quint32) {
        return alive(t) && onData(id, name, args);
    };
    ev.media = [this, t](quint8 type, quint32 id, const QByteArray &body, quint32 ts) {
        return alive(t) && onMedia(type, id, body, ts);
    };
    ev.userControl = [this, t](quint16, quint32) { return alive(t); };
    ev.error = [this, t](const QString &why) {
        if (alive(t))
            onError(why);
    };
    ChunkReader::Limits rl;
    rl.maxMessageSize = limits.maxMessageSize;
    rl.maxBuffered = limits.maxBuffered;
    rl.maxChunkStreams = limits.maxChunkStreams;
    protocol = std::make_shared<ClientProtocol>(std::move(ev), rl);

    socket = new QTcpSocket(q);
    QObject::connect(socket, &QTcpSocket::connected, q, [this, t] {
        if (alive(t))
            protocol->start(quint32(clock()->elapsed()));
    });
    QObject::connect(socket, &QTcpSocket::readyRead, q, [this, t] {
        if (alive(t))
            onSocketData();
    });
    // A closed link can raise both this signal and errorOccurred. The first to arrive ends the
    // session, and the other then does nothing, so one status is posted. The phase picks the code:
    // Failed before the server has accepted, Closed afterwards.
    QObject::connect(socket, &QTcpSocket::disconnected, q, [this, t] {
        if (!alive(t))
            return;
        if (phase == Phase::Connecting)
            end(QStringLiteral("NetConnection.Connect.Failed"), QStringLiteral("error"),
                QStringLiteral("the server closed the connection"));
        else
            end(QStringLiteral("NetConnection.Connect.Closed"), QStringLiteral("status"),
                QStringLiteral("the server closed the connection"));
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, q, [this, t](QAbstractSocket::SocketError) {
        if (!alive(t))
            return;
        const QString why = socket ? socket->errorString() : QString();
        if (phase == Phase::Connecting)
            end(QStringLiteral("NetConnection.Connect.Failed"), QStringLiteral("error"), why);
        else
            end(QStringLiteral("NetConnection.Connect.Closed"), QStringLiteral("status"), why);
    });
    // Covers the TCP connect, the handshake and the wait for the connect answer, which cancels it.
    // Zero or less means no limit.
    if (limits.connectTimeoutMs > 0) {
        timeout = clock()->once(limits.connectTimeoutMs, q, [this, t] {
            // Cleared first, so that retire() does not try to cancel a timer that has already
            // fired.
            timeout = 0;
            if (alive(t) && phase == Phase::Connecting)
                end(QStringLiteral("NetConnection.Connect.Failed"), QStringLiteral("error"),
                    QStringLiteral("no answer from the server in time"));
        });
    }
    // Comes after all handlers are connected, so no signal of the attempt can be missed.
    socket->connectToHost(address.host, address.port);
}

void NetConnectionPrivate::onSocketData()
{
    // Both are held on the stack because handling the data may end this session, start another or
    // delete the connection together with this private object.
    const auto t = token;
    QPointer<NetConnection> guard(q);
    while (alive(t) && socket && socket->bytesAvailable() > 0) {
        const QByteArray data = socket->read(64 * 1024);
        // Keep the protocol alive through its own callbacks.
        const std::shared_ptr<ClientProtocol> p = protocol;
        // False needs no report here: a protocol error has already gone through onError(), and a
        // stop was caused by a handler.
        if (!p->feed(data))
            return;
        // Must precede the loop condition, which reads members of this object.
        if (!guard)
            return;
    }
}

void NetConnectionPrivate::onError(const QString &why)
{
    if (phase == Phase::Connecting)
        end(QStringLiteral("NetConnection.Connect.Failed"), QStringLiteral("error"), why);
    else
        end(QStringLiteral("NetConnection.Connect.Closed"), QStringLiteral("status"), why);
}

void NetConnectionPrivate::onOpen()
{
    Value obj = Value::object();
    obj.set(QStringLiteral("app"), address.app);
    obj.set(QStringLiteral("flashVer"), QStringLiteral("LNX 9,0,124,2"));
    obj.set(QStringLiteral("tcUrl"), address.tcUrl);
    obj.set(QStringLiteral("fpad"), false);
    obj.set(QStringLiteral("capabilities"), 15);
    obj.set(QStringLiteral("audioCodecs"), 4071);
    obj.set(QStringLiteral("videoCodecs"), 252);
    obj.set(QStringLiteral("videoFunction"), 1);
    // Tells the server the encoding that sendCommand() uses once connected.
    obj.set(QStringLiteral("objectEncoding"), int(objectEncoding));
    QList<Value> values{obj};
    values.append(args);
    // connect always travels as AMF0; the object encoding applies from then on.
    protocol->sendCommand(0, csid::Command, QStringLiteral("connect"), 1, values, false);
}

NetStream *NetConnectionPrivate::streamById(quint32 id) const
{
    // Id 0 stands for the connection itself. Dead and closed streams are passed over, so messages
    // still on their way to them are dropped by the callers.
    if (id == 0)
        return nullptr;
    for (const auto &s : streams)
        if (s && s->d->id == id && s->d->state != NetStreamPrivate::State::Dead
            && s->d->state != NetStreamPrivate::State::Closed)
            return s;
    return nullptr;
}

NetStream *NetConnectionPrivate::target(quint32 streamId) const
{
    // Data and media on stream id 0 go to the stream held in playing, if there is one.
    if (streamId == 0)
        return playing;
    return streamById(streamId);
}

void NetConnectionPrivate::sendCommand(quint32 streamId, const QString &name, double txid, const QList<Value> &values)
{
    // Outside Connected the command is dropped without notice. The connect command itself goes
    // straight to the protocol, as the phase is still Connecting then.
    if (protocol && phase == Phase::Connected)
        protocol->sendCommand(streamId, streamId == 0 ? csid::Command : csid::Stream, name, txid, values,
                              objectEncoding == 3);
}

qint64 NetConnectionPrivate::track(const Responder &r, NetStream *stream)
{
    const qint64 id = nextTransaction++;
    // The last field records that a stream was asked for, because the stream pointer can be null
    // by the time the answer comes.
    pending[id] = Pending{r, stream, stream != nullptr};
    return id;
}

// Sorts a command into an answer to one of our calls, a status, a close or a call from the server.
// Returns false once the session or the connection object is gone, which stops the protocol.
bool NetConnectionPrivate::onCommand(quint32 streamId, const Command &cmd)
{
    const auto t = token;
    QPointer<NetConnection> guard(q);
    const Value first = cmd.args.value(0);
    const bool isResult = cmd.name == QLatin1String("_result");
    const bool isError = cmd.name == QLatin1String("_error");

    if ((isResult || isError) && isIntegral(cmd.transactionId)) {
        const qint64 txid = qint64(cmd.transactionId);
        // Valid only while connecting. A later answer with id 1 matches nothing below, since
        // tracked ids start at 2.
        if (txid == 1 && phase == Phase::Connecting) {
            clock()->cancel(&timeout);
            Value info = first;
            if (isResult) {
                // A result without a usable record still counts as success: the record made here
                // passes the test below.
                if (!info.isObject() || !info.has(QStringLiteral("code")))
                    info = statusRecord(QStringLiteral("NetConnection.Connect.Success"), QStringLiteral("status"),
                                        QStringLiteral("Connection succeeded."));
                if (info.field(QStringLiteral("level")).textValue() == QLatin1String("error")
                    || !info.field(QStringLiteral("code")).textValue().startsWith(
                        QLatin1String("NetConnection.Connect.Success"))) {
                    // A result that reports a failure is a refusal.
                    phase = Phase::Rejected;
                } else {
                    phase = Phase::Connected;
                    // Sent before the signals, so commands issued from their slots already travel
                    // in the larger chunks.
                    protocol->sendChunkSize(ClientProtocol::kOutChunkSize);
                    emit q->connectedChanged(true);
                    if (!guard || !alive(t))
                        return false;
                    emit q->netStatus(info);
                    return guard && alive(t);
                }
            } else {
                if (!info.isObject() || !info.has(QStringLiteral("code")))
                    info = statusRecord(QStringLiteral("NetConnection.Connect.Rejected"), QStringLiteral("error"),
                                        QStringLiteral("The server refused the connection."));
                phase = Phase::Rejected;
            }
            // Refused: report the server's record, then the close.
            emit q->netStatus(info);
            if (!guard || !alive(t))
                return false;
            end(QStringLiteral("NetConnection.Connect.Closed"), QStringLiteral("status"),
                QStringLiteral("the server refused the connection"));
            return false;
        }
        const auto it = pending.find(txid);
        if (it == pending.end())
            return true;
        // Copied and erased before any handler runs. A handler that closes the connection would
        // otherwise have this call answered again by failCalls().
        Pending p = it->second;
        pending.erase(it);
        if (p.createsStream && !p.stream) {
            // The stream went away meanwhile: the server's stream is not needed.
            if (isResult && first.isNumber())
                sendCommand(0, QStringLiteral("deleteStream"), 0, {Value::null(), first});
        } else if (p.stream) {
            // A stream id must fit 32 bits and not be 0, which means the connection. A result of 1
            // leads to created(1); a result of 0 or an error marks the stream Dead and reports
            // NetStream.Failed.
            if (isResult && first.isNumber() && first.toNumber() >= 1 && first.toNumber() <= 0xffffffffu) {
                p.stream->d->created(quint32(first.toNumber()));
            } else {
                NetStream *s = p.stream;
                s->d->state = NetStreamPrivate::State::Dead;
                s->d->queued.clear();
                emit s->netStatus(statusRecord(QStringLiteral("NetStream.Failed"), QStringLiteral("error"),
                                               QStringLiteral("the server did not create the stream")));
            }
        } else if (isResult && p.responder.result) {
            // Each outcome needs its own handler; if only the other one was given, the answer is
            // dropped.
            p.responder.result(first);
        } else if (isError && p.responder.status) {
            p.responder.status(first);
        }
        return guard && alive(t);
    }
    // Answers with a fractional or oversized id match no call and are ignored.
    if (isResult || isError)
        return true;

    if (cmd.name == QLatin1String("onStatus")) {
        if (streamId != 0) {
            // The stream id picks the receiver, and a status for an unknown stream is dropped
            // rather than passed to the connection.
            if (NetStream *s = streamById(streamId)) {
                emit s->netStatus(first);
                return guard && alive(t);
            }
            return true;
        }
        emit q->netStatus(first);
        return guard && alive(t);
    }
    if (streamId == 0 && cmd.name == QLatin1String("close")) {
        end(QStringLiteral("NetConnection.Connect.Closed"), QStringLiteral("status"),
            QStringLiteral("the server closed the connection"));
        return false;
    }

    // A server call: to the client of the connection (stream id 0) or of the stream.
    std::shared_ptr<Client *> handle = client;
    if (streamId != 0) {
        NetStream *s = streamById(streamId);
        handle = s ? s->d->client : nullptr;
    }
    Client *c = handle ? *handle : nullptr;
    // A call that no client handles is ignored and gets no reply, even if the server asked for
    // one.
    if (!c || !c->handles(cmd.name))
        return true;
    const Value ret = c->invoke(cmd.name, cmd.args);
    if (!guard || !alive(t))
        return false;
    // A transaction id of 0 means that the server wants no answer. The reply keeps the stream id
    // of the call and puts null in the place of the command object.
    if (cmd.transactionId != 0 && phase == Phase::Connected)
        sendCommand(streamId, QStringLiteral("_result"), cmd.transactionId, {Value::null(), ret});
    return true;
}

bool NetConnectionPrivate::onData(quint32 streamId, const QString &name, const QList<Value> &args)
{
    NetStream *s = target(streamId);
    if (!s)
        return true;
    Client *c = s->d->client ? *s->d->client : nullptr;
    if (!c || !c->handles(name))
        return true;
    const auto t = token;
    QPointer<NetConnection> guard(q);
    // The returned value is unused, as data messages have no transaction id to answer.
    c->invoke(name, args);
    return guard && alive(t);
}

bool NetConnectionPrivate::onMedia(quint8 type, quint32 streamId, const QByteArray &body, quint32 ts)
{
    NetStream *s = target(streamId);
    if (!s)
        return true;
    const auto t = token;
    QPointer<NetConnection> guard(q);
    // The protocol passes on audio and video only, so the other branch is video.
    if (type == msg::Audio)
        emit s->audioMessage(body, ts);
    else
        emit s->videoMessage(body, ts);
    return guard && alive(t);
}

// ---- NetConnection ----

NetConnection::NetConnection(QObject *parent) : QObject(parent), d(std::make_unique<NetConnectionPrivate>())
{
    d->q = this;
}

NetConnection::~NetConnection()
{
    // Streams lose their link to the connection before retire() informs them, so they cannot reach
    // back into an object that is being destroyed.
    for (const auto &s : d->streams)
        if (s)
            s->d->connection = nullptr;
    d->phase = NetConnectionPrivate::Phase::Idle; // no connectedChanged from a dying object
    d->retire();
    // Retired sockets stay children of the connection until they are gone: a closing one does
    // not outlive it, as it may wait on a clock that nobody advances or that goes with this
    // object. What the peer's buffers take now is sent. They go later, as one may be inside
    // its own signal.
    for (QTcpSocket *s : findChildren<QTcpSocket *>(Qt::FindDirectChildrenOnly)) {
        s->flush();
        if (s->state() != QAbstractSocket::UnconnectedState)
            s->abort();
        // Without this the QObject destructor would delete the socket immediately as a child,
        // before deleteLater could act.
        s->setParent(nullptr);
        s->deleteLater();
    }
}

void NetConnection::connect(const QString &url, const QList<Value> &args)
{
    // Retiring comes before the number is raised. A running session is replaced without a Closed
    // status, and statuses still queued for it are dropped; connectedChanged(false) is emitted if
    // it was connected.
    d->retire();
    ++d->session;
    d->uri = url;
    d->args = args;
    d->address = RtmpAddress::parse(url);
    if (!d->address.valid) {
        d->postStatus(statusRecord(QStringLiteral("NetConnection.Connect.Failed"), QStringLiteral("error"),
                                   QStringLiteral("not an rtmp:// address: %1").arg(url)));
        return;
    }
    d->start();
}

void NetConnection::close()
{
    // Closing an idle connection posts nothing, so repeated calls give one status.
    if (d->phase == NetConnectionPrivate::Phase::Idle)
        return;
    d->end(QStringLiteral("NetConnection.Connect.Closed"), QStringLiteral("status"),
           QStringLiteral("the connection was closed"));
}

void NetConnection::call(const QString &command, const Responder &responder, const QList<Value> &args)
{
    const bool wantsAnswer = bool(responder.result) || bool(responder.status);
    // The failure is queued, so the status handler runs after call() has returned, just as a real
    // answer would.
    if (d->phase != NetConnectionPrivate::Phase::Connected) {
        if (responder.status) {
            QPointer<NetConnection> guard(this);
            auto fn = responder.status;
            const Value info = statusRecord(QStringLiteral("NetConnection.Call.Failed"), QStringLiteral("error"),
                                            QStringLiteral("not connected"));
            QMetaObject::invokeMethod(
                this,
                [guard, fn, info] {
                    if (guard)
                        fn(info);
                },
                Qt::QueuedConnection);
        }
        return;
    }
    // Only calls with a handler take an id and a place in pending. The first one of a session goes
    // out as name, 2, null and then its arguments; one without handlers carries id 0.
    const qint64 txid = wantsAnswer ? d->track(responder) : 0;
    QList<Value> values{Value::null()};
    values.append(args);
    d->sendCommand(0, command, double(txid), values);
}

bool NetConnection::connected() const
{
    // False while connecting and after a refusal too.
    return d->phase == NetConnectionPrivate::Phase::Connected;
}

QString NetConnection::uri() const
{
    return d->uri;
}

QString NetConnection::app() const
{
    return d->address.app;
}

quint32 NetConnection::objectEncoding() const
{
    return d->objectEncoding;
}

void NetConnection::setObjectEncoding(quint32 encoding)
{
    // Any value but 3 becomes 0. It is read when connect is sent and again for each later command,
    // so set it before connecting to keep both in agreement.
    d->objectEncoding = encoding == 3 ? 3 : 0;
}

void NetConnection::setClient(Client *client)
{
    d->client = client ? client->handle() : nullptr;
}

Client *NetConnection::client() const
{
    return d->client ? *d->client : nullptr;
}

void NetConnection::setTimers(Timers *timers)
{
    // Null goes back to the registry's timers.
    d->timers = timers;
}

void NetConnection::setLimits(const Limits &limits)
{
    // start() reads these, so a change applies from the next connect().
    d->limits = limits;
}

const NetConnection::Limits &NetConnection::limits() const
{
    return d->limits;
}

quint64 NetConnection::bytesIn() const
{
    // The count lives in the protocol object: it includes the handshake, starts again with each
    // session and reads 0 once the session has been retired.
    return d->protocol ? d->protocol->bytesIn() : 0;
}

quint64 NetConnection::bytesOut() const
{
    return d->protocol ? d->protocol->bytesOut() : 0;
}

} // namespace platform::rtmp
