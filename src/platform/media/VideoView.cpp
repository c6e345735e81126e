/*
 * Shows camera previews or images handed in by a caller, centred on black. Attaching a camera
 * takes one acquire() on it, paired with a release() when it is replaced or the view is destroyed.
 * rewire() picks the camera signal that feeds showFrame(), which stores the image and schedules
 * the repaint that draws it.
 */
#include "VideoView.h"

#include "Camera.h"

#include <QPainter>

namespace platform::media {

VideoView::VideoView(int width, int height, QWidget *parent) : QWidget(parent)
{
    resize(width, height);
    // Qt does not erase the background with this attribute, so paintEvent() has to cover the whole
    // widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoView::~VideoView() { attachCamera(nullptr); }

Camera *VideoView::camera() const { return m_camera; }

void VideoView::attachCamera(Camera *camera)
{
    if (camera == m_camera)
        return;
    disconnect(m_raw);
    disconnect(m_encoded);
    disconnect(m_settings);
    if (m_camera)
        m_camera->release();
    m_camera = camera;
    if (!camera)
        return;
    camera->acquire();
    m_settings = connect(camera, &Camera::settingsChanged, this, &VideoView::rewire);
    rewire();
}

// Runs on attaching and at each settings change. Both frame connections are dropped first, so a
// change of loopback never leaves two sources feeding the view.
void VideoView::rewire()
{
    disconnect(m_raw);
    disconnect(m_encoded);
    if (!m_camera)
        return;
    if (m_camera->loopback())
        m_encoded = connect(m_camera, &Camera::encodedFrame, this, [this](const QImage &img, qint64) { showFrame(img); });
    else
        m_raw = connect(m_camera, &Camera::frame, this, [this](const QImage &img, qint64) { showFrame(img); });
}

void VideoView::showFrame(const QImage &image)
{
    m_image = image;
    ++m_frames;
    update();
    emit frameShown(image);
}

void VideoView::clear()
{
    // Detach before emptying the image, or a later camera frame would fill it again.
    attachCamera(nullptr);
    m_image = QImage();
    update();
}

void VideoView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (m_image.isNull())
        return;
    // A 640x480 image in a 400x240 view scales to 320x240 and is drawn at x = (400 - 320) / 2 =
    // 40, y = 0.
    const QSize s = m_image.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    p.drawImage(target, m_image);
}

} // namespace platform::media
