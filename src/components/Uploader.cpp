/*
 * Builds the script address for the upload kind and sends the file as a multipart form. m_running
 * marks the upload in progress and busy mirrors it for observers; start() sets both, and a reply,
 * a failure or the request's destruction ends them. The caller gets the request back to add its
 * own listeners.
 */
#include "components/Uploader.h"

#include "components/mClass.h"
#include "platform/core/Services.h"
#include "platform/core/Settings.h"

namespace components {

Uploader::Uploader(QObject *parent) : QObject(parent), m_client(new platform::web::Client(this)) {}

QUrl Uploader::address(const QString &siteURL, UploadKind kind, const QString &name, const QString &vipchat)
{
    // Both photo kinds share one script and both video kinds the other; the flags added below tell
    // the kinds apart.
    const bool photo = kind == UploadKind::CameraPhoto || kind == UploadKind::GalleryPhoto;
    const QUrl script(mClass::joinUrl(siteURL, photo ? QStringLiteral("/res/snapshotCatcher.php")
                                                     : QStringLiteral("/res/recorder.php")));
    platform::web::Variables v;
    switch (kind) {
    case UploadKind::CameraPhoto: v.add(QStringLiteral("mobile"), 1); break;
    case UploadKind::GalleryPhoto: v.add(QStringLiteral("mobile"), 1).add(QStringLiteral("uploaded"), 1); break;
    case UploadKind::CameraVideo: v.add(QStringLiteral("video_mobile"), 1); break;
    case UploadKind::VideoFile: v.add(QStringLiteral("upload_video_mobile"), 1); break;
    }
    v.add(QStringLiteral("name"), name).add(QStringLiteral("vipchat"), vipchat);
    return platform::web::Client::withQuery(script, v);
}

platform::web::Request *Uploader::start(const QString &siteURL, UploadKind kind, const QString &vipchat,
                                        const QString &path)
{
    if (m_running)
        return nullptr;
    const auto *settings = platform::Services::tryGet<platform::Settings>();
    // Without settings the upload goes out with an empty name.
    const QString name = settings ? settings->text(QStringLiteral("upload_name")) : QString();
    // The camera uploads name no content type; the picked files go as octet streams. The
    // video file goes under the uploader's default field.
    const bool picked = kind == UploadKind::GalleryPhoto || kind == UploadKind::VideoFile;
    platform::web::Multipart parts;
    parts.addFilePath(kind == UploadKind::VideoFile ? platform::web::Multipart::defaultFileField() : QStringLiteral("file"),
                      path, {}, picked ? QByteArrayLiteral("application/octet-stream") : QByteArray());
    platform::web::Request *r = m_client->upload(address(siteURL, kind, name, vipchat), parts);
    m_running = r;
    busy = true;
    // Covers a request destroyed without a reply or failure. A QPointer to it is already null when
    // destroyed is emitted, so a non-null m_running here means a newer upload, whose busy flag
    // must stay.
    connect(r, &QObject::destroyed, this, [this] {
        if (!m_running)
            busy = false;
    });
    const auto done = [this] {
        m_running = nullptr;
        busy = false;
    };
    // Bound to the uploader itself: it runs before the listeners the caller adds.
    r->onReply(this, [done](const platform::web::Reply &) { done(); });
    r->onFailure(this, [done](const platform::web::Failure &) { done(); });
    return r;
}

} // namespace components
