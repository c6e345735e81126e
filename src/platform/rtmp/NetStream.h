#pragma once
// One RTMP message stream on a NetConnection: publish our media, or play a named stream.
//
//   auto *ns = new NetStream(nc, this);             // sends createStream at once
//   connect(ns, &NetStream::netStatus, ...);        // "NetStream.Publish.Start", ...
//   ns->publish("cam1");                            // may be called before createStream's answer
//   ns->sendVideo(flvVideoTagBody, timestampMs);
//   ns->send("recieveNotice", 1);
//
//   player->setClient(&handlers);                   // data messages: whitelist of names
//   connect(player, &NetStream::videoMessage, ...); // FLV video tag bodies as received
//   player->play("cam1");
//
// The stream must be created on a connected NetConnection; on any other it stays without a
// server stream and its operations send nothing. Operations called before the server has
// answered createStream are sent, in order, once it has.
//
// Media servers send a played stream's audio, video and data messages on message stream id 0
// (Node-Media-Server 4 does so instead of the played stream's id): the connection delivers
// those to its one playing stream, the stream that called play() last and has not closed.
//
// Status records (netStatus) are the server's onStatus records as sent (`code`, `level`,
// `description`, ...). The stream adds none of its own, except "NetStream.Failed" (level
// "error") when the server refuses createStream.

#include "platform/core/Value.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

namespace platform::rtmp {

class Client;
class NetConnection;
struct NetStreamPrivate;

class NetStream : public QObject
{
    Q_OBJECT
public:
    explicit NetStream(NetConnection *connection, QObject *parent = nullptr);
    ~NetStream() override; // closes

    // Publishes our media under name; type "live" (default), "record" or "append".
    void publish(const QString &name, const QString &type = QStringLiteral("live"));
    // Ends publishing and keeps the stream, so that the server's answer to the end
    // ("NetStream.Unpublish.Success") still arrives; close() deletes it.
    void unpublish();
    // Plays a stream. start: -2 live or recorded (default), -1 live only, >= 0 recorded offset
    // in seconds. A second play() on a playing stream replaces the first.
    void play(const QString &name, double start = -2);
    // Ends publishing or playing and deletes the server stream. No status follows.
    void close();

    // Audio and video message bodies (FLV AUDIODATA / VIDEODATA tag bodies) with their
    // timestamps in milliseconds; sent only while publishing (bodies given before the server
    // created the stream wait for it, up to 8 MB). While the connection's unsent bytes exceed
    // its Limits::maxSendBacklog (a slow or stalled link), audio and video are dropped, except
    // codec configuration (AVC sequence header, AAC config); video then resumes at a keyframe.
    // An empty body is never sent.
    void sendAudio(const QByteArray &body, quint32 timestampMs);
    void sendVideo(const QByteArray &body, quint32 timestampMs);
    // An AMF0 data message: the handler name, then the arguments. Sent while publishing; the
    // server relays it to the players.
    void send(const QString &handlerName, const QList<Value> &args = {});
    template<class... A>
    void send(const QString &handlerName, const Value &first, const A &...rest)
    {
        send(handlerName, QList<Value>{first, Value(rest)...});
    }

    // Data messages received on the stream go to this client (not owned): only the names it
    // handles are called. None: nothing is dispatched.
    void setClient(Client *client);
    Client *client() const;

    NetConnection *connection() const;
    quint32 streamId() const;          // 0 until the server answered createStream
    bool isPublishing() const;
    bool isPlaying() const;
    QString name() const;              // the name last published or played

signals:
    void netStatus(const platform::Value &info);
    // Received message bodies (FLV tag bodies) and their timestamps in milliseconds.
    void audioMessage(const QByteArray &body, quint32 timestampMs);
    void videoMessage(const QByteArray &body, quint32 timestampMs);

private:
    friend struct NetConnectionPrivate;
    friend struct NetStreamPrivate;
    friend class NetConnection;
    std::unique_ptr<NetStreamPrivate> d;
};

} // namespace platform::rtmp
