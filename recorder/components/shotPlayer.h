#pragma once
// The start-up camera preview: its construction runs startShow(), which puts a video view of
// the default camera (640 x 480 at 25 frames per second, the size first) into the recording
// view. Without a camera the recording view says so. The component shows nothing itself.

#include <QObject>
#include <functional>

namespace platform::media {
class Camera;
class VideoView;
}

namespace recorder::components {

class shotPlayer : public QObject
{
    Q_OBJECT
public:
    using Log = std::function<void(const QString &)>;
    shotPlayer(platform::media::VideoView *playerRecord, platform::media::Camera *camera, Log log,
               QObject *parent = nullptr);

    void startShow();
    platform::media::VideoView *view() const { return m_view; }

private:
    platform::media::VideoView *m_playerRecord;
    platform::media::Camera *m_camera;
    platform::media::VideoView *m_view = nullptr;
    Log m_log;
};

} // namespace recorder::components
