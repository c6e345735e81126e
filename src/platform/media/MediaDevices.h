#pragma once
// The device's cameras and microphone, or synthetic ones (setting "synthetic_camera"):
// a tone and up to two synthetic cameras, "0" at the back and "1" at the front. How many
// (setting "synthetic_cameras": 0, 1 or 2, default 2) lets a run stand for a device without
// a camera, with one, or with two; one is the back camera.
// The same index gives the same camera object for the life of the registry.

#include <QList>
#include <QObject>
#include <QPointer>

#include "Camera.h"
#include "Microphone.h"

namespace platform {
class Settings;
}

namespace platform::media {

class MediaDevices : public QObject
{
    Q_OBJECT
public:
    MediaDevices(bool synthetic, Timers *timers, QObject *parent = nullptr);
    static MediaDevices *fromSettings(const Settings &settings, Timers *timers, QObject *parent = nullptr);
    static constexpr int kMaxSyntheticCameras = 2;
    // How many synthetic cameras there are, clamped to 0..2; only before the first look at
    // the devices.
    void setSyntheticCameraCount(int count);

    bool synthetic() const { return m_synthetic; }
    int cameraCount() const;
    QStringList cameraNames() const;
    // The camera of an index ("0" back, "1" front, see resolveCameraIndex); null when none.
    Camera *camera(const QString &index);
    bool microphoneSupported() const { return true; }
    // The first microphone, or null when the device has none.
    Microphone *microphone();

private:
    void scan();
    bool m_synthetic;
    int m_syntheticCameras = kMaxSyntheticCameras;
    QPointer<Timers> m_timers;
    QList<Camera *> m_cameras;
    QList<Camera::Position> m_positions;
    Microphone *m_microphone = nullptr;
    bool m_scanned = false;
};

} // namespace platform::media
