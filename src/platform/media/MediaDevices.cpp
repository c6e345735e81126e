/*
 * Builds the list of cameras and the microphone lazily: the first question about them runs a
 * one-time scan, and later answers come from its result. A flag fixed at construction picks
 * synthetic devices or those that Qt Multimedia reports. Cameras and their positions go into two
 * parallel lists, so that an index resolved against the positions also picks the camera. A
 * synthetic camera count has to be set before that first scan.
 */
#include "MediaDevices.h"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

#include "platform/core/Settings.h"

namespace platform::media {

MediaDevices::MediaDevices(bool synthetic, Timers *timers, QObject *parent)
    : QObject(parent), m_synthetic(synthetic), m_timers(timers)
{
}

MediaDevices *MediaDevices::fromSettings(const Settings &settings, Timers *timers, QObject *parent)
{
    auto *devices = new MediaDevices(settings.flag(QStringLiteral("synthetic_camera")), timers, parent);
    devices->setSyntheticCameraCount(settings.number(QStringLiteral("synthetic_cameras"), kMaxSyntheticCameras));
    return devices;
}

void MediaDevices::setSyntheticCameraCount(int count)
{
    // After the scan the camera objects exist, so a new count is ignored. Before it, a count of 5
    // becomes 2 and -1 becomes 0.
    if (!m_scanned)
        m_syntheticCameras = qBound(0, count, kMaxSyntheticCameras);
}

void MediaDevices::scan()
{
    if (m_scanned)
        return;
    // Set even if nothing is found, so a device plugged in later is not picked up.
    m_scanned = true;
    if (m_synthetic) {
        if (m_syntheticCameras > 0) {
            m_cameras << new SyntheticCamera(QStringLiteral("0"), Camera::Position::Back, m_timers, this);
            m_positions << Camera::Position::Back;
        }
        if (m_syntheticCameras > 1) {
            m_cameras << new SyntheticCamera(QStringLiteral("1"), Camera::Position::Front, m_timers, this);
            m_positions << Camera::Position::Front;
        }
        m_microphone = new SyntheticMicrophone(m_timers, this);
        return;
    }
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    for (int i = 0; i < inputs.size(); ++i) {
        const auto pos = inputs[i].position() == QCameraDevice::BackFace    ? Camera::Position::Back
                         : inputs[i].position() == QCameraDevice::FrontFace ? Camera::Position::Front
                                                                            : Camera::Position::Unspecified;
        // Both lists grow together; camera() relies on equal places in them.
        m_positions << pos;
        m_cameras << new DeviceCamera(QString::number(i), inputs[i], pos, this);
    }
    if (!QMediaDevices::defaultAudioInput().isNull())
        m_microphone = new DeviceMicrophone(this);
}

int MediaDevices::cameraCount() const
{
    const_cast<MediaDevices *>(this)->scan();
    return int(m_cameras.size());
}

QStringList MediaDevices::cameraNames() const
{
    const_cast<MediaDevices *>(this)->scan();
    QStringList names;
    for (Camera *c : m_cameras)
        names << c->name();
    return names;
}

Camera *MediaDevices::camera(const QString &index)
{
    scan();
    const int at = resolveCameraIndex(m_positions, index);
    return at >= 0 ? m_cameras.value(at) : nullptr;
}

Microphone *MediaDevices::microphone()
{
    scan();
    return m_microphone;
}

} // namespace platform::media
