#pragma once
// Cameras: a capture source with a mode (size and frame rate), a quality for the encoder that
// publishes it, and a loopback switch (the preview shows the picture as encoded). Capture runs
// while at least one user (a preview, a publisher) holds the camera.

#include "TestPattern.h"

#include <QCameraDevice>
#include <QImage>
#include <QObject>
#include <QPointer>

#include "platform/core/Timers.h"

class QCamera;
class QMediaCaptureSession;
class QVideoSink;
class QVideoFrame;

namespace platform::media {

class Camera : public QObject
{
    Q_OBJECT
public:
    enum class Position { Unspecified, Back, Front };

    QString name() const { return m_name; }
    QString index() const { return m_index; }
    Position position() const { return m_position; }

    // Asks for width x height at fps; favourArea keeps the size and gives up the rate when
    // the device offers no mode with both.
    virtual void setMode(int width, int height, double fps, bool favourArea = true);
    int width() const { return m_width; }
    int height() const { return m_height; }
    double fps() const { return m_fps; }

    // Encoder targets: bytes per second (0 = no limit) and quality 0..100 (0 = as the
    // bandwidth allows).
    void setQuality(int bandwidth, int quality);
    int bandwidth() const { return m_bandwidth; }
    int quality() const { return m_quality; }

    void setLoopback(bool on);
    bool loopback() const { return m_loopback; }

    // Capture runs while the count of users is above zero.
    void acquire();
    void release();
    bool capturing() const { return m_users > 0; }

    // A publisher hands back the picture it encoded, for previews in loopback mode.
    void deliverEncoded(const QImage &image, qint64 captureMs) { emit encodedFrame(image, captureMs); }

signals:
    // A captured picture at the mode's size; captureMs is wall-clock milliseconds.
    void frame(const QImage &image, qint64 captureMs);
    void encodedFrame(const QImage &image, qint64 captureMs);
    // Mode, quality or loopback changed.
    void settingsChanged();

protected:
    Camera(const QString &index, const QString &name, Position position, QObject *parent);
    virtual void startCapture() = 0;
    virtual void stopCapture() = 0;

    int m_width = 160;
    int m_height = 120;
    double m_fps = 15;

private:
    QString m_index;
    QString m_name;
    Position m_position;
    int m_bandwidth = 16384;
    int m_quality = 0;
    bool m_loopback = false;
    int m_users = 0;
};

// Draws TestPattern frames at the mode's rate: frame k of a capture run falls k * 1000 / fps
// ms after its start.
class SyntheticCamera : public Camera
{
    Q_OBJECT
public:
    SyntheticCamera(const QString &index, Position position, Timers *timers, QObject *parent = nullptr);
    void setMode(int width, int height, double fps, bool favourArea = true) override;
    quint32 framesDrawn() const { return m_frame; }
    // Draws and emits one frame now (also what the timer does).
    void tick();

protected:
    void startCapture() override;
    void stopCapture() override;

private:
    void restartTimer();
    void scheduleNext();
    QPointer<Timers> m_timers;
    Timers::Handle m_timer = 0;
    quint32 m_frame = 0;
    qint64 m_origin = 0;   // clock time of the capture start
    qint64 m_ticks = 0;    // frames since the capture start
};

// A device camera through Qt Multimedia; frames are scaled and cropped to the mode's size.
class DeviceCamera : public Camera
{
    Q_OBJECT
public:
    DeviceCamera(const QString &index, const QCameraDevice &device, Position position,
                 QObject *parent = nullptr);
    ~DeviceCamera() override;
    void setMode(int width, int height, double fps, bool favourArea = true) override;

protected:
    void startCapture() override;
    void stopCapture() override;

private:
    void onFrame(const QVideoFrame &frame);
    void applyFormat();
    QCameraDevice m_device;
    bool m_favourArea = true;
    QCamera *m_camera = nullptr;
    QMediaCaptureSession *m_session = nullptr;
    QVideoSink *m_sink = nullptr;
    qint64 m_lastMs = 0;
};

// The capture format closest to a mode: with favourArea, the first concern is a picture at
// least as large as asked and nearest in area, then the frame rate; otherwise the rate first.
// Formats are (width, height, max fps); returns the position in the list, or -1 when empty.
struct CaptureFormat
{
    int width = 0;
    int height = 0;
    double maxFps = 0;
};
int chooseCaptureFormat(const QList<CaptureFormat> &formats, int width, int height, double fps, bool favourArea);

// The rule for device cameras: index "0" is the first back camera and "1" the first front
// camera; where no camera has that position (or for other indices) the index is the
// position in the list. Returns the list position, or -1.
int resolveCameraIndex(const QList<Camera::Position> &positions, const QString &index);

} // namespace platform::media
