#pragma once
// A video area: shows the pictures it is given, scaled into its size. attachCamera() makes it
// a preview of a camera (the encoded picture while the camera's loopback is on); a player
// hands it decoded pictures with showFrame(). clear() empties it.

#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

namespace platform::media {

class Camera;

class VideoView : public QWidget
{
    Q_OBJECT
public:
    explicit VideoView(int width = 320, int height = 240, QWidget *parent = nullptr);
    ~VideoView() override;

    // Null detaches.
    void attachCamera(Camera *camera);
    Camera *camera() const;
    void showFrame(const QImage &image);
    void clear();

    QImage currentImage() const { return m_image; }
    qint64 framesShown() const { return m_frames; }

signals:
    void frameShown(const QImage &image);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rewire();
    QPointer<Camera> m_camera;
    QMetaObject::Connection m_raw, m_encoded, m_settings;
    QImage m_image;
    qint64 m_frames = 0;
};

} // namespace platform::media
