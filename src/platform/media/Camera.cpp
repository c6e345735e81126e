/*
 * Turns a drawn pattern or a Qt camera into pictures of the mode's size, sent out through frame().
 * The base class clamps settings and counts users; the first acquire() calls startCapture() and
 * the last release() calls stopCapture(). The synthetic source runs on a chain of one-shot timers,
 * the device source on video sink callbacks. Two free functions pick a device format and map a
 * camera index to a list position.
 */
#include "Camera.h"

#include <QCamera>
#include <QDateTime>
#include <QMediaCaptureSession>
#include <QVideoFrame>
#include <QVideoSink>
#include <cmath>

namespace platform::media {

Camera::Camera(const QString &index, const QString &name, Position position, QObject *parent)
    : QObject(parent), m_index(index), m_name(name), m_position(position)
{
}

void Camera::setMode(int width, int height, double fps, bool)
{
    // Sizes are clamped first, then rounded down to even. Comparing afterwards means 161x121 at 15
    // fps on a new camera becomes 160x120 and emits nothing.
    width = qBound(16, width, 4096) & ~1;
    height = qBound(16, height, 4096) & ~1;
    fps = std::isfinite(fps) ? qBound(1.0, fps, 60.0) : 15.0;
    if (width == m_width && height == m_height && fps == m_fps)
        return;
    m_width = width;
    m_height = height;
    m_fps = fps;
    emit settingsChanged();
}

void Camera::setQuality(int bandwidth, int quality)
{
    bandwidth = qMax(0, bandwidth);
    quality = qBound(0, quality, 100);
    if (bandwidth == m_bandwidth && quality == m_quality)
        return;
    m_bandwidth = bandwidth;
    m_quality = quality;
    emit settingsChanged();
}

void Camera::setLoopback(bool on)
{
    if (on == m_loopback)
        return;
    m_loopback = on;
    emit settingsChanged();
}

void Camera::acquire()
{
    if (m_users++ == 0)
        startCapture();
}

void Camera::release()
{
    // An unmatched release() is ignored, so the count cannot go negative and a later acquire()
    // still starts capture.
    if (m_users == 0)
        return;
    if (--m_users == 0)
        stopCapture();
}

// ---- synthetic

SyntheticCamera::SyntheticCamera(const QString &index, Position position, Timers *timers, QObject *parent)
    : Camera(index, QStringLiteral("Synthetic camera %1").arg(index), position, parent), m_timers(timers)
{
}

void SyntheticCamera::setMode(int width, int height, double fps, bool favourArea)
{
    Camera::setMode(width, height, fps, favourArea);
    // Due times depend on m_origin and m_fps, so a running capture starts counting afresh.
    if (capturing())
        restartTimer();
}

void SyntheticCamera::tick()
{
    PatternStamp s;
    s.frame = m_frame++;
    s.captureMs = m_timers ? m_timers->now().toMSecsSinceEpoch() : QDateTime::currentMSecsSinceEpoch();
    // A non-numeric index gives 0, and numbers above 255 wrap: 300 becomes 44.
    s.camera = quint8(index().toUInt());
    emit frame(TestPattern::render(m_width, m_height, s), s.captureMs);
}

void SyntheticCamera::startCapture() { restartTimer(); }

void SyntheticCamera::stopCapture()
{
    if (m_timers)
        m_timers->cancel(&m_timer);
}

void SyntheticCamera::restartTimer()
{
    if (!m_timers)
        return;
    m_timers->cancel(&m_timer);
    m_origin = m_timers->elapsed();
    m_ticks = 0;
    scheduleNext();
}

void SyntheticCamera::scheduleNext()
{
    // Each due time is computed from the origin, so rounding does not add up: at 15 fps frames
    // fall at 67, 133 and 200 ms. An overdue frame gets a delay of 0 and the chain catches up.
    const qint64 due = m_origin + std::llround(double(m_ticks + 1) * 1000.0 / m_fps);
    m_timer = m_timers->once(int(qMax<qint64>(0, due - m_timers->elapsed())), this, [this] {
        m_timer = 0;
        ++m_ticks;
        // The next timer is set before tick() emits, so a receiver that calls release() or
        // setMode() from frame() cancels that timer. In the opposite order, capture would go on
        // after being stopped.
        scheduleNext();
        tick();
    });
}

// ---- device

DeviceCamera::DeviceCamera(const QString &index, const QCameraDevice &device, Position position, QObject *parent)
    : Camera(index, device.description(), position, parent), m_device(device)
{
}

// The override has to be called here; once the base destructor runs, it can no longer be reached.
DeviceCamera::~DeviceCamera() { stopCapture(); }

void DeviceCamera::setMode(int width, int height, double fps, bool favourArea)
{
    m_favourArea = favourArea;
    Camera::setMode(width, height, fps, favourArea);
    if (m_camera)
        applyFormat();
}

void DeviceCamera::applyFormat()
{
    const QList<QCameraFormat> formats = m_device.videoFormats();
    QList<CaptureFormat> list;
    for (const QCameraFormat &f : formats)
        list.append({f.resolution().width(), f.resolution().height(), double(f.maxFrameRate())});
    // The list keeps the order of formats, so the result indexes both. With -1 the camera keeps
    // its current format.
    const int at = chooseCaptureFormat(list, m_width, m_height, m_fps, m_favourArea);
    if (at >= 0)
        m_camera->setCameraFormat(formats[at]);
}

int chooseCaptureFormat(const QList<CaptureFormat> &formats, int width, int height, double fps, bool favourArea)
{
    const double area = double(width) * height;
    int best = -1;
    double bestScore = 0;
    for (int i = 0; i < formats.size(); ++i) {
        const CaptureFormat &f = formats[i];
        if (f.width <= 0 || f.height <= 0)
            continue;
        const double smaller = (f.width < width || f.height < height) ? 1 : 0;
        const double areaDiff = std::abs(double(f.width) * f.height - area) / area;
        const double slower = f.maxFps + 0.01 >= fps ? 0 : (fps - f.maxFps) / fps;
        const double sizeScore = smaller * 1000 + qMin(areaDiff, 999.0);
        // Lowest score wins. For 640x480 at 30 fps, 640x480 at 15 scores 0.5 with favourArea and
        // 1280x720 at 30 scores 20; without it they score 50000 and 2. The cap of 999 ranks any
        // large enough size ahead of a smaller one, and a rate shortfall over 2 percent outweighs
        // any size score.
        const double score = favourArea ? sizeScore * 10 + slower : slower * 1e5 + sizeScore;
        // On a tie the earlier format stays.
        if (best < 0 || score < bestScore) {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

void DeviceCamera::startCapture()
{
    if (m_camera)
        return;
    m_camera = new QCamera(m_device, this);
    m_session = new QMediaCaptureSession(this);
    m_sink = new QVideoSink(this);
    m_session->setCamera(m_camera);
    m_session->setVideoSink(m_sink);
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &DeviceCamera::onFrame);
    applyFormat();
    m_camera->start();
}

void DeviceCamera::stopCapture()
{
    if (!m_camera)
        return;
    m_camera->stop();
    // The session goes before the sink and camera it refers to. A null m_camera then marks capture
    // as stopped for startCapture() and setMode().
    delete m_session;
    delete m_sink;
    delete m_camera;
    m_session = nullptr;
    m_sink = nullptr;
    m_camera = nullptr;
}

void DeviceCamera::onFrame(const QVideoFrame &videoFrame)
{
    // At 15 fps the gap must be at least 66 - 2 = 64 ms, so a 30 fps camera passes about every
    // second frame despite small jitter. The first frame passes because m_lastMs is 0.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    // Keep to the mode's rate.
    if (m_lastMs && now - m_lastMs < qint64(1000.0 / m_fps) - 2)
        return;
    m_lastMs = now;
    QImage img = videoFrame.toImage();
    if (img.isNull())
        return;
    // Scaling covers the whole target and the surplus is cut evenly: 1280x720 for a 160x120 mode
    // becomes 213x120, then loses 26 columns on the left and 27 on the right.
    img = img.scaled(m_width, m_height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    if (img.width() != m_width || img.height() != m_height)
        img = img.copy((img.width() - m_width) / 2, (img.height() - m_height) / 2, m_width, m_height);
    emit frame(img.convertToFormat(QImage::Format_RGB32), now);
}

int resolveCameraIndex(const QList<Camera::Position> &positions, const QString &index)
{
    bool ok = false;
    const int n = index.toInt(&ok);
    if (!ok || n < 0)
        return -1;
    // With a front camera listed before a back one, "0" gives position 1. With a single camera of
    // unspecified position, "0" falls through to position 0 and "1" gives -1.
    const Camera::Position wanted = n == 0 ? Camera::Position::Back
                                  : n == 1 ? Camera::Position::Front
                                           : Camera::Position::Unspecified;
    if (wanted != Camera::Position::Unspecified) {
        const int at = positions.indexOf(wanted);
        if (at >= 0)
            return at;
    }
    return n < positions.size() ? n : -1;
}

} // namespace platform::media
