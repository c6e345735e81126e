#pragma once
// Internals shared by NetConnection and NetStream.

#include "platform/core/Timers.h"
#include "platform/rtmp/ClientProtocol.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"

#include <QPointer>
#include <QTcpSocket>
#include <functional>
#include <map>
#include <memory>

namespace platform::rtmp {

struct NetStreamPrivate
{
    enum class State { Dead, Creating, Ready, Publishing, Playing, Closed };
    NetStream *q = nullptr;
    QPointer<NetConnection> connection;
    quint64 session = 0;        // the connection attempt the stream belongs to
    State state = State::Dead;
    quint32 id = 0;
    QString name;
    bool closeWhenCreated = false;
    QList<std::function<void()>> queued; // operations waiting for createStream's answer
    std::shared_ptr<Client *> client;

    void run(std::function<void()> op);
    void created(quint32 streamId);
    void lost();  // the connection ended: nothing more is sent
    bool live() const;
    void sendMedia(quint8 type, const QByteArray &body, quint32 ts);
    static constexpr qsizetype kMaxQueuedBytes = 8 * 1024 * 1024;
    qsizetype queuedBytes = 0;
    bool videoWaitsForKeyframe = false; // video was dropped on a send backlog
};

struct NetConnectionPrivate
{
    enum class Phase { Idle, Connecting, Connected, Rejected };
    struct Pending
    {
        Responder responder;
        QPointer<NetStream> stream;     // createStream
        bool createsStream = false;
    };

    NetConnection *q = nullptr;
    Phase phase = Phase::Idle;
    quint64 session = 0;                // bumped by every connect(), for stale events
    std::shared_ptr<bool> token;        // false once the current socket and protocol retire
    QTcpSocket *socket = nullptr;       // a child; retired ones stay children until they go
    std::shared_ptr<ClientProtocol> protocol;
    QString uri;
    RtmpAddress address;
    QList<Value> args;
    quint32 objectEncoding = 0;
    std::shared_ptr<Client *> client;
    Timers *timers = nullptr;           // set by setTimers
    QPointer<Timers> defaultTimers;
    Timers::Handle timeout = 0;
    NetConnection::Limits limits;
    qint64 nextTransaction = 2;         // 1 is connect
    std::map<qint64, Pending> pending;
    QList<QPointer<NetStream>> streams;
    QPointer<NetStream> playing;

    Timers *clock();
    void start();
    void retire();                      // drops socket and protocol, later, without a status
    void end(const QString &code, const QString &level, const QString &description);
    void postStatus(const Value &info);
    void failCalls();
    bool alive(const std::shared_ptr<bool> &t) const { return t && *t; }

    // Protocol events.
    void onOpen();
    bool onCommand(quint32 streamId, const Command &cmd);
    bool onData(quint32 streamId, const QString &name, const QList<Value> &args);
    bool onMedia(quint8 type, quint32 streamId, const QByteArray &body, quint32 ts);
    void onError(const QString &why);
    void onSocketData();

    NetStream *streamById(quint32 id) const;
    NetStream *target(quint32 streamId) const; // 0: the playing stream
    void sendCommand(quint32 streamId, const QString &name, double txid, const QList<Value> &values);
    qint64 track(const Responder &r, NetStream *stream = nullptr);
};

Value statusRecord(const QString &code, const QString &level, const QString &description);

} // namespace platform::rtmp
