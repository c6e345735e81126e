/*
 * Plays a stream in steps driven by status events: play() clears the previous playback, splits the
 * source and opens a connection, whose success starts the stream, whose start in turn creates the
 * video area. stop() takes these down again, stream first. Statuses are acted on before they are
 * emitted, so listeners find the new objects in place.
 */
#include "RtmpSPlayer.h"

#include "Red5Connector.h"

namespace com::qiv::red5 {

using platform::Value;
using platform::rtmp::NetStream;

// The player starts as its own data client but without a handle, which is why playNs() compares
// the pointer with this before it looks at the handle.
RtmpSPlayer::RtmpSPlayer(QWidget *parent) : QWidget(parent), m_nsClient(this) {}

RtmpSPlayer::~RtmpSPlayer() { stop(); }

Red5Connector *RtmpSPlayer::connection() const { return m_nc; }

void RtmpSPlayer::setSource(const QString &source)
{
    // With auto-play on, an empty source stops the current playback: play() calls stop() first,
    // and connectNc() then finds nothing to open.
    m_source = source;
    if (m_autoPlay)
        play();
}

void RtmpSPlayer::setNsClient(platform::rtmp::Client *client)
{
    m_nsClient = client;
    m_nsClientHandle = client ? client->handle() : nullptr;
    // Also the stream that plays now: a client taken away (the controller going) gets no
    // more calls.
    if (m_ns)
        m_ns->setClient(client);
}

void RtmpSPlayer::splitSource(const QString &source, QString *server, QString *stream)
{
    // "a/b/c" gives "a/b/" and "c"; "a/b/" gives an empty stream name, which connectNc() refuses.
    const qsizetype at = source.lastIndexOf(QLatin1Char('/'));
    if (at < 0) {
        server->clear();
        stream->clear();
        return;
    }
    *server = source.left(at + 1);
    *stream = source.mid(at + 1);
}

void RtmpSPlayer::play()
{
    stop();
    splitSource(m_source, &red5uri, &streamId);
    connectNc();
}

void RtmpSPlayer::connectNc()
{
    if (red5uri.isEmpty() || streamId.isEmpty())
        return;
    m_nc = new Red5Connector(this);
    m_nc->setObjectEncoding(m_objectEncoding);
    connect(m_nc, &platform::rtmp::NetConnection::netStatus, this, &RtmpSPlayer::onConnectionStatus);
    m_nc->platform::rtmp::NetConnection::connect(red5uri);
}

void RtmpSPlayer::playNs()
{
    if (!m_nc)
        return;
    m_ns = new NetStream(m_nc, this);
    // A client that went away since it was set is no client.
    platform::rtmp::Client *client = m_nsClient == this ? this
                                     : (m_nsClientHandle && *m_nsClientHandle) ? m_nsClient
                                                                               : nullptr;
    m_ns->setClient(client);
    connect(m_ns, &NetStream::netStatus, this, &RtmpSPlayer::onStreamStatus);
    // The stream is the parent, so the player is deleted along with it. On a first play m_video is
    // still null; onStreamStatus() hands over the view once it exists.
    m_player = new platform::media::StreamPlayer(m_ns, true, m_ns);
    m_player->setView(m_video);
    m_ns->play(streamId);
}

void RtmpSPlayer::stop()
{
    if (m_ns) {
        // The slots are cut off before close(), so statuses caused by the teardown are neither
        // handled nor passed on.
        disconnect(m_ns, nullptr, this, nullptr);
        m_ns->close();
        m_ns->deleteLater();
        m_ns = nullptr;
        m_player = nullptr; // a child of the stream
    }
    if (m_nc) {
        disconnect(m_nc, nullptr, this, nullptr);
        m_nc->close();
        m_nc->deleteLater();
        m_nc = nullptr;
    }
    if (m_video) {
        m_video->clear();
        m_video->hide();
        // Detached at once, since deleteLater() leaves the widget alive until the event loop runs.
        m_video->setParent(nullptr);
        m_video->deleteLater();
        m_video = nullptr;
    }
}

void RtmpSPlayer::onConnectionStatus(const Value &info)
{
    if (info.field(QStringLiteral("code")).toText() == QStringLiteral("NetConnection.Connect.Success"))
        playNs();
    emit netStatus(info);
}

void RtmpSPlayer::onStreamStatus(const Value &info)
{
    if (info.field(QStringLiteral("code")).toText() == QStringLiteral("NetStream.Play.Start")) {
        // One video area for the stream, however often the server restarts the play.
        if (!m_video) {
            m_video = new platform::media::VideoView(width(), height(), this);
            m_video->show();
        } else {
            // A restart is also the moment when the area takes on the player's current size.
            m_video->resize(width(), height());
        }
        if (m_player)
            m_player->setView(m_video);
    }
    emit netStatus(info);
}

bool RtmpSPlayer::handles(const QString &) const { return false; }

Value RtmpSPlayer::invoke(const QString &, const QList<Value> &) { return {}; }

} // namespace com::qiv::red5
