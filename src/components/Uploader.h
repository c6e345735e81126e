#pragma once
// The client's file uploads to the service's upload scripts. The controller owns the one
// uploader, so an upload outlives the screen that started it; one upload runs at a time.

#include "platform/core/Observable.h"
#include "platform/web/Client.h"

#include <QObject>
#include <QPointer>
#include <QUrl>

namespace components {

enum class UploadKind {
    CameraPhoto,  // snapshotCatcher.php?mobile=1
    CameraVideo,  // recorder.php?video_mobile=1
    GalleryPhoto, // snapshotCatcher.php?mobile=1&uploaded=1
    VideoFile,    // recorder.php?upload_video_mobile=1
};

class Uploader : public QObject
{
    Q_OBJECT
public:
    explicit Uploader(QObject *parent = nullptr);

    // siteURL + the script's path, with the kind's keys, `name` and `vipchat` as query
    // variables (escaped as form bodies are).
    static QUrl address(const QString &siteURL, UploadKind kind, const QString &name, const QString &vipchat);

    // Starts the upload of a file; null while another upload runs. The request ends once,
    // with a reply (2xx) or a failure, and reports its progress on the way.
    platform::web::Request *start(const QString &siteURL, UploadKind kind, const QString &vipchat,
                                  const QString &path);

    // True while an upload runs.
    platform::Observable<bool> busy{this, "busy", false};

private:
    platform::web::Client *m_client;
    QPointer<platform::web::Request> m_running;
};

} // namespace components
