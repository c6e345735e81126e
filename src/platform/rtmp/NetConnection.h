#pragma once
// RTMP client connection over QTcpSocket, event-driven on the thread that owns it (the UI
// thread): plain handshake, chunk streams, protocol and user control messages, AMF0 command
// messages (AMF3 ones with object encoding 3), dispatch of server calls to a client object.
//
//   auto *nc = new NetConnection(this);
//   nc->setClient(&handlers);                       // server calls: whitelist of names
//   connect(nc, &NetConnection::netStatus, this, [](const Value &info) { info["code"]; });
//   nc->connect("rtmp://127.0.0.1:1935/app", "extra", 42);
//
// Addresses: rtmp://host[:port]/app[/instance]. The port defaults to 1935; the application
// name is the path without its leading and trailing "/", so "rtmp://h/app/" and
// "rtmp://h/app" reach the same application.
//
// Status records (netStatus) are Values with `code`, `level` ("status" or "error") and
// `description`, plus whatever further fields the server sent. The connection's own codes:
//   "NetConnection.Connect.Success"  the server's _result of connect (its record as sent)
//   "NetConnection.Connect.Failed"   no connection came about: bad address, refused, server
//                                    closed or sent bad data before the connect result, time-out
//   "NetConnection.Connect.Closed"   an established connection ended: close(), the server
//                                    closed, or a protocol error (bad chunk header, absurd
//                                    message size, undecodable command, ...)
//   "NetConnection.Connect.Rejected", ".InvalidApp", ...: the server's _error record of connect
//                                    (or a _result whose record is not a success), as sent; the
//                                    connection then closes and "NetConnection.Connect.Closed"
//                                    follows.
// Every status is reported from the event loop, never from inside a call of this class.
// A server's onStatus on stream id 0 is reported as sent; a server "close" command ends the
// connection ("NetConnection.Connect.Closed").
//
// Bounds (Limits): a message's declared length, the bytes held in partial messages, the chunk
// streams with state, and the time to the connect result; past one the connection ends. AMF in
// commands and data messages is read with tight nesting and item bounds.
//
// Media servers send the played stream's audio, video and data messages on message stream
// id 0 (Node-Media-Server 4 does so instead of the played stream's id): the connection hands
// messages of stream id 0 to its one playing stream (the stream that called play() last and
// has not closed since).

#include "platform/core/Value.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <type_traits>

namespace platform {
class Timers;
}

namespace platform::rtmp {

class NetStream;
struct NetConnectionPrivate;
struct NetStreamPrivate;

// The object whose operations the network calls by name: a server call on a connection or a
// data message on a stream. Only names that handles() accepts are dispatched; any other name
// is ignored. A client may be destroyed while connections or streams still refer to it: they
// then dispatch nothing.
class Client
{
public:
    Client() : m_alive(std::make_shared<Client *>(this)) {}
    Client(const Client &) : Client() {}
    Client &operator=(const Client &) { return *this; }
    virtual ~Client() { *m_alive = nullptr; }

    // The whitelist of handler names.
    virtual bool handles(const QString &name) const = 0;
    // Called only for names that handles() accepts. For a server call that waits for an
    // answer (non-zero transaction id), the returned value is sent back as its _result.
    virtual Value invoke(const QString &name, const QList<Value> &args) = 0;

    // A handle that reads null once the client is gone.
    std::shared_ptr<Client *> handle() const { return m_alive; }

private:
    std::shared_ptr<Client *> m_alive;
};

// A client built from named functions: the names registered are the whitelist.
class HandlerClient : public Client
{
public:
    using Handler = std::function<Value(const QList<Value> &args)>;

    // fn(const QList<Value> &args), returning a Value or nothing.
    template<class F>
    HandlerClient &on(const QString &name, F fn)
    {
        if constexpr (std::is_void_v<std::invoke_result_t<F, const QList<Value> &>>) {
            m_handlers.insert(name, [fn = std::move(fn)](const QList<Value> &args) {
                fn(args);
                return Value();
            });
        } else {
            m_handlers.insert(name, Handler(std::move(fn)));
        }
        return *this;
    }
    void clear() { m_handlers.clear(); }

    bool handles(const QString &name) const override { return m_handlers.contains(name); }
    Value invoke(const QString &name, const QList<Value> &args) override;

private:
    QHash<QString, Handler> m_handlers;
};

// Callbacks of one call(): result gets the first value after the command object of the
// server's _result, status the first such value of _error (usually a status record). When the
// connection ends before the answer, status gets a "NetConnection.Call.Failed" record.
struct Responder
{
    std::function<void(const Value &result)> result;
    std::function<void(const Value &info)> status;
};

class NetConnection : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool connected READ connected NOTIFY connectedChanged)
public:
    // Bounds on what the server may make us hold.
    struct Limits
    {
        int maxMessageSize = 4 * 1024 * 1024;      // one message's declared length
        qsizetype maxBuffered = 16 * 1024 * 1024;  // all partial messages together
        int maxChunkStreams = 256;                 // chunk streams with state at once
        int connectTimeoutMs = 20000;              // from connect() to the connect result
        qsizetype maxSendBacklog = 2 * 1024 * 1024; // unsent bytes past which media is dropped
    };

    explicit NetConnection(QObject *parent = nullptr);
    ~NetConnection() override;

    // Opens the connection; an earlier one of this object is dropped first without a status.
    // The arguments follow the command object of the connect command.
    void connect(const QString &url, const QList<Value> &args = {});
    template<class... A>
    void connect(const QString &url, const Value &first, const A &...rest)
    {
        connect(url, QList<Value>{first, Value(rest)...});
    }

    // Closes the connection; "NetConnection.Connect.Closed" follows when it was open or
    // opening. Streams of the connection close with it.
    void close();

    // Calls a server operation. Without a responder the call carries transaction id 0 and no
    // answer is expected.
    void call(const QString &command, const Responder &responder, const QList<Value> &args = {});
    template<class... A>
    void call(const QString &command, const Responder &responder, const Value &first, const A &...rest)
    {
        call(command, responder, QList<Value>{first, Value(rest)...});
    }

    bool connected() const;
    QString uri() const;   // the address given to connect()
    QString app() const;   // its application name

    // 0 (AMF0, the default) or 3 (AMF3): sent with connect; with 3, command arguments travel
    // as AMF3 values behind the AMF0 switch in AMF3 command messages.
    quint32 objectEncoding() const;
    void setObjectEncoding(quint32 encoding);

    // Server calls are dispatched to this client (not owned). None: nothing is dispatched.
    void setClient(Client *client);
    Client *client() const;

    // Timers used for the connect time-out; default the registry's, else the real clock.
    void setTimers(Timers *timers);
    void setLimits(const Limits &limits);
    const Limits &limits() const;

    // Bytes received and sent on the current socket (after the handshake counts too).
    quint64 bytesIn() const;
    quint64 bytesOut() const;

signals:
    void netStatus(const platform::Value &info);
    void connectedChanged(bool connected);

private:
    friend struct NetConnectionPrivate;
    friend struct NetStreamPrivate;
    friend class NetStream;
    std::unique_ptr<NetConnectionPrivate> d;
};

// Splits an address rtmp://host[:port]/app[/instance] (also used by the connection).
struct RtmpAddress
{
    QString host;
    quint16 port = 1935;
    QString app;    // path without leading and trailing "/"
    QString tcUrl;  // the address without a trailing "/"
    bool valid = false;
    static RtmpAddress parse(const QString &url);
};

} // namespace platform::rtmp
