/*
 * Builds the preview at once and, if the connection is already up, a stream and a publisher on it.
 * attachCamera() then configures the camera, publishes while m_firstPublish still stands, hands
 * camera and microphone to the publisher and ends with a notification on the stream. Without a
 * stream the same call still feeds the preview, and nothing is sent.
 */
#include "LPlayer2.h"

#include "platform/core/Services.h"
#include "platform/media/MediaDevices.h"

namespace components {

using namespace platform;
using platform::media::MediaDevices;

LPlayer2::LPlayer2(rtmp::NetConnection *connection, const QString &, int width, int height, QObject *parent)
    : QObject(parent), m_connection(connection)
{
    video = new media::VideoView(width, height);
    // The connection is tested just here, so one that comes up later gives this object no stream.
    // ns and m_publisher are set together, which lets the code below use m_publisher wherever ns
    // is set.
    if (connection && connection->connected()) {
        ns = new rtmp::NetStream(connection, this);
        m_publisher = new media::StreamPublisher(ns, this);
    }
}

LPlayer2::~LPlayer2()
{
    delete m_publisher; // releases the camera and microphone
    m_publisher = nullptr;
    if (!video)
        return;
    // A parented preview may outlive this object, so it is kept and merely loses the camera.
    if (video->parent())
        video->attachCamera(nullptr);
    else
        delete video.data();
}

void LPlayer2::attachCamera(double width, double height, double fps, double bandwidth, double quality,
                            bool loopback, const QString &camera, const QString &streamName)
{
    MediaDevices *devices = Services::tryGet<MediaDevices>();
    // 1-4: the camera, its mode, quality and loopback.
    media::Camera *c = devices ? devices->camera(camera) : nullptr;
    if (c) {
        c->setMode(int(width), int(height), fps, true);
        c->setQuality(int(bandwidth), int(quality));
        c->setLoopback(loopback);
    }
    if (ns) {
        // 5: publish once; its status is not acted on.
        if (m_firstPublish) {
            ns->publish(streamName, QStringLiteral("live"));
            connect(ns, &rtmp::NetStream::netStatus, this, &LPlayer2::onPublishStatus, Qt::UniqueConnection);
            m_firstPublish = false;
        }
        // 6
        m_publisher->setH264(QStringLiteral("baseline"), QStringLiteral("2.1"));
    }
    // 7: the new camera replaces the old one in the stream and the preview.
    if (c) {
        // With no camera found, cam and the preview stay with the earlier camera.
        cam = c;
        if (m_publisher)
            m_publisher->attachCamera(c);
        if (video)
            video->attachCamera(c);
    }
    // 8
    if (devices && devices->microphoneSupported()) {
        if (media::Microphone *m = devices->microphone()) {
            mic = m;
            mic->setGain(20);
            if (m_publisher)
                m_publisher->attachAudio(mic);
        }
    }
    // 9
    sendNotification(1);
}

void LPlayer2::sendNotification(quint32 value)
{
    if (ns)
        ns->send(QStringLiteral("recieveNotice"), Value(qint64(value)));
}

void LPlayer2::micVolumeChanged(double gain)
{
    if (mic)
        mic->setGain(gain);
}

// Clears the flag and nothing else: a stream already published goes on, and camera and microphone
// stay attached.
void LPlayer2::stop() { m_firstPublish = false; }

void LPlayer2::onPublishStatus(const Value &) {}

} // namespace components
