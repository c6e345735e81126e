#pragma once
// The own camera and microphone publisher on the media-server connection, with the own
// preview picture and the stream data message "recieveNotice".

#include <QObject>
#include <QPointer>

#include "platform/media/Camera.h"
#include "platform/media/Microphone.h"
#include "platform/media/StreamPublisher.h"
#include "platform/media/VideoView.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"

namespace components {

class LPlayer2 : public QObject
{
    Q_OBJECT
public:
    // Creates the preview of width x height and, when the connection is connected, the
    // stream on it. The name is not used.
    explicit LPlayer2(platform::rtmp::NetConnection *connection, const QString &name = QString(),
                      int width = 120, int height = 120, QObject *parent = nullptr);
    ~LPlayer2() override;

    // The preview: owned by the screen it is added to, and by this object until then. It may
    // be deleted with that screen before this object, which then finds it null.
    QPointer<platform::media::VideoView> video;
    platform::rtmp::NetStream *ns = nullptr;      // the published stream
    platform::media::Camera *cam = nullptr;       // attached last
    platform::media::Microphone *mic = nullptr;   // attached last

    // Attaches the camera of the index and, the first time, publishes the stream.
    void attachCamera(double width, double height, double fps, double bandwidth, double quality, bool loopback,
                      const QString &camera = QStringLiteral("0"), const QString &streamName = QString());
    // Sends "recieveNotice" with the value on the stream, when there is one.
    void sendNotification(quint32 value = 0);
    // Sets the attached microphone's gain.
    void micVolumeChanged(double gain);
    // No later attachCamera() publishes again.
    void stop();

    bool firstPublish() const { return m_firstPublish; }
    platform::media::StreamPublisher *publisher() const { return m_publisher; }

private:
    // Publish statuses are listened to and not acted on.
    void onPublishStatus(const platform::Value &info);

    QPointer<platform::rtmp::NetConnection> m_connection;
    platform::media::StreamPublisher *m_publisher = nullptr;
    bool m_firstPublish = true;
};

} // namespace components
