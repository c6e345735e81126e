/*
 * Shows either the camera picture or a notice inside the recording view, once, as soon as it is
 * constructed.
 */
#include "shotPlayer.h"

#include "platform/media/Camera.h"
#include "platform/media/VideoView.h"

#include <QLabel>

namespace recorder::components {

shotPlayer::shotPlayer(platform::media::VideoView *playerRecord, platform::media::Camera *camera, Log log, QObject *parent)
    : QObject(parent), m_playerRecord(playerRecord), m_camera(camera), m_log(std::move(log))
{
    // Runs startShow(), which logs first, so the log passed in must be callable: an empty
    // std::function would throw here.
    startShow();
}

void shotPlayer::startShow()
{
    m_log(QStringLiteral("startShow:"));
    if (!m_camera) {
        auto *none = new QLabel(QStringLiteral("No camera found"), m_playerRecord);
        none->setObjectName(QStringLiteral("noCamera"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: white;"));
        none->setGeometry(m_playerRecord->rect());
        none->show();
        return;
    }
    m_log(QStringLiteral("++:"));
    m_camera->setMode(640, 480, 25, true);
    // Takes the recording view's size at this moment and is its child, so it is destroyed with it.
    m_view = new platform::media::VideoView(m_playerRecord->width(), m_playerRecord->height(), m_playerRecord);
    m_view->move(0, 0);
    m_view->attachCamera(m_camera);
    m_view->show();
}

} // namespace recorder::components
