#pragma once
// The partner player: a visual control that plays one stream named by an address
// ("rtmp://server/app/" + stream name) and shows its picture. Passes on every status of its
// connection and its stream in record form (the record the platform reported).

#include <QPointer>
#include <QWidget>

#include "platform/core/Value.h"
#include "platform/media/StreamPlayer.h"
#include "platform/media/VideoView.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"

namespace com::qiv::red5 {

class Red5Connector;

class RtmpSPlayer : public QWidget, public platform::rtmp::Client
{
    Q_OBJECT
public:
    explicit RtmpSPlayer(QWidget *parent = nullptr);
    ~RtmpSPlayer() override;

    // Stores the address and, when auto-play is on, plays it at once.
    void setSource(const QString &source);
    void setAutoPlay(bool on) { m_autoPlay = on; }
    // Object encoding of the connections opened later (0 = AMF0).
    void setObjectEncoding(quint32 encoding) { m_objectEncoding = encoding; }
    // The object whose operations the stream's data messages call; null: none. Applies to
    // the stream playing now and to those played later.
    void setNsClient(platform::rtmp::Client *client);

    void play();
    void connectNc();
    void playNs();
    void stop();

    // The address split of play(): the text before the last "/" (that "/" included) and the
    // text after it; both empty when the source has no "/".
    static void splitSource(const QString &source, QString *server, QString *stream);

    QString source() const { return m_source; }
    QString red5uri;   // the parsed server address
    QString streamId;  // the parsed stream name

    Red5Connector *connection() const;
    platform::rtmp::NetStream *stream() const { return m_ns; }
    platform::media::VideoView *videoArea() const { return m_video; }
    platform::media::StreamPlayer *streamPlayer() const { return m_player; }

    // The player itself has no operations for data messages.
    bool handles(const QString &name) const override;
    platform::Value invoke(const QString &name, const QList<platform::Value> &args) override;

signals:
    void netStatus(const platform::Value &info);

private:
    void onConnectionStatus(const platform::Value &info);
    void onStreamStatus(const platform::Value &info);

    QString m_source;
    bool m_autoPlay = true;
    quint32 m_objectEncoding = 0;
    platform::rtmp::Client *m_nsClient;
    std::shared_ptr<platform::rtmp::Client *> m_nsClientHandle;
    bool m_nsClientSet = false;
    QPointer<Red5Connector> m_nc;
    QPointer<platform::rtmp::NetStream> m_ns;
    QPointer<platform::media::StreamPlayer> m_player;
    QPointer<platform::media::VideoView> m_video;
};

} // namespace com::qiv::red5
