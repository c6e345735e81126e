/*
 * Opens file dialogs and a camera dialog, and hands the chosen or recorded paths to a callback.
 * The pick and capture methods return as soon as their dialog is open; the answer comes later,
 * through a wrapper that drops it if the caller's context has been destroyed. Both capture methods
 * go through capture(), which names a file in the temporary directory and gives it to a
 * CaptureDialog. That dialog fills the file from camera frames and calls back only on success.
 */
#include "platform/ui/DeviceSources.h"

#include "platform/media/FlvTags.h"
#include "platform/media/H264Encoder.h"
#include "platform/media/MediaDevices.h"
#include "platform/media/VideoView.h"

#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace platform::ui {

namespace {

// Runs `picked` with the paths unless its context is gone.
DeviceSources::Picked guarded(QObject *context, DeviceSources::Picked picked)
{
    QPointer<QObject> ctx(context);
    // Tells a caller that passed no context, whose callback must still run, from one whose context
    // has since been destroyed; the QPointer is null in both cases.
    const bool hasContext = context != nullptr;
    return [ctx, hasContext, picked = std::move(picked)](const QStringList &paths) {
        if (hasContext && !ctx)
            return;
        // An empty selection is not reported, and a caller may pass an empty callback.
        if (!paths.isEmpty() && picked)
            picked(paths);
    };
}

// A camera preview with Take (still) or Record / Stop (video), and Cancel. The still is the
// latest captured picture as JPEG; the video is every picture from Record to Stop, encoded
// into an FLV file.
class CaptureDialog : public QDialog
{
public:
    CaptureDialog(media::Camera *camera, bool video, const QString &path, QWidget *parent,
                  DeviceSources::Picked done)
        : QDialog(parent), m_camera(camera), m_video(video), m_path(path), m_done(std::move(done))
    {
        setObjectName(QStringLiteral("captureDialog"));
        setAttribute(Qt::WA_DeleteOnClose);
        camera->setMode(640, 480, 15);
        auto *view = new media::VideoView(320, 240, this);
        view->setObjectName(QStringLiteral("capturePreview"));
        view->attachCamera(camera);
        m_action = new QPushButton(video ? QStringLiteral("Record") : QStringLiteral("Take"), this);
        m_action->setObjectName(QStringLiteral("captureButton"));
        auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("captureCancel"));
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(m_action);
        buttons->addWidget(cancel);
        auto *l = new QVBoxLayout(this);
        l->addWidget(view, 1);
        l->addLayout(buttons);
        connect(camera, &media::Camera::frame, this, &CaptureDialog::onFrame);
        connect(m_action, &QPushButton::clicked, this, &CaptureDialog::onAction);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    }

private:
    // Runs for each camera frame. Until Record creates m_writer, a frame only replaces the latest
    // picture, which is what Take saves.
    void onFrame(const QImage &image, qint64 captureMs)
    {
        m_latest = image;
        if (!m_writer)
            return;
        if (m_firstMs < 0)
            m_firstMs = captureMs;
        // Timestamps count from the first recorded picture and never step back: captures at 5000,
        // 5066 and 5060 ms give 0, 66 and 66.
        const qint64 ts = qMax<qint64>(m_lastTs, captureMs - m_firstMs);
        m_lastTs = ts;
        QList<media::EncodedVideo> out;
        // m_ok latches: after the first failure no further picture is encoded or written, and Stop
        // then rejects the recording.
        m_ok = m_ok && m_encoder.encode(image, ts, m_frames == 0, &out);
        for (const media::EncodedVideo &v : out)
            m_ok = m_ok && m_writer->writeVideo(quint32(ts), media::flv::videoNalus(v.data, v.keyframe));
        ++m_frames;
    }

    void onAction()
    {
        if (!m_video) {
            // A failed write to the file keeps the dialog open too, so Take can be pressed again.
            if (m_latest.isNull() || !m_latest.save(m_path, "JPEG", 90))
                return; // nothing captured yet: the dialog stays
            finish();
            return;
        }
        if (!m_writer) {
            media::H264Settings hs;
            hs.width = m_camera->width();
            hs.height = m_camera->height();
            hs.fps = m_camera->fps();
            hs.quality = 80;
            m_writer = std::make_unique<media::flv::FileWriter>(m_path);
            // The order matters: the encoder is opened before its decoder configuration is asked
            // for, and the sequence header goes into the file ahead of the pictures it describes.
            // A failure here shows only at Stop, through m_ok.
            m_ok = m_encoder.open(hs) && m_writer->open(false, true)
                && m_writer->writeVideo(0, media::flv::videoSequenceHeader(m_encoder.decoderConfiguration()));
            m_action->setText(QStringLiteral("Stop"));
            return;
        }
        // Closed before finish() so that the callback receives a completed file.
        m_writer->close();
        if (m_ok && m_frames > 0)
            finish();
        else
            reject(); // a recording that failed or holds no picture gives nothing
    }

    void finish()
    {
        // Copied to locals because accept() closes a dialog that is deleted on close; the callback
        // then does not depend on its members.
        const DeviceSources::Picked done = m_done;
        const QString path = m_path;
        accept();
        done({path});
    }

    QPointer<media::Camera> m_camera;
    bool m_video;
    QString m_path;
    DeviceSources::Picked m_done;
    QPushButton *m_action;
    QImage m_latest;
    media::H264Encoder m_encoder;
    // Null until Record is pressed, so it doubles as the recording flag for onFrame and onAction.
    std::unique_ptr<media::flv::FileWriter> m_writer;
    bool m_ok = true;
    int m_frames = 0;
    // -1 means that no picture has been recorded yet.
    qint64 m_firstMs = -1;
    qint64 m_lastTs = 0;
};

} // namespace

DesktopDeviceSources::DesktopDeviceSources(media::MediaDevices *devices, QObject *parent)
    : QObject(parent), m_devices(devices)
{
}

void DesktopDeviceSources::pickImage(QWidget *parent, QObject *context, Picked picked)
{
    auto *dialog = new QFileDialog(parent, QString(), QString(), imageFilter());
    dialog->setObjectName(QStringLiteral("galleryDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // Cancelling the dialog emits no filesSelected, so the callback is then not called at all.
    connect(dialog, &QFileDialog::filesSelected, dialog, guarded(context, std::move(picked)));
    dialog->open();
}

void DesktopDeviceSources::pickFiles(QWidget *parent, const QString &filter, QObject *context, Picked picked)
{
    auto *dialog = new QFileDialog(parent, QString(), QString(), filter);
    dialog->setObjectName(QStringLiteral("filePickerDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    connect(dialog, &QFileDialog::filesSelected, dialog, guarded(context, std::move(picked)));
    dialog->open();
}

bool DesktopDeviceSources::hasCamera() const
{
    // m_devices is a QPointer, so this turns false once the devices object is destroyed.
    return m_devices && m_devices->cameraCount() > 0;
}

void DesktopDeviceSources::captureStill(QWidget *parent, QObject *context, Picked picked)
{
    capture(false, parent, context, std::move(picked));
}

void DesktopDeviceSources::captureVideo(QWidget *parent, QObject *context, Picked picked)
{
    capture(true, parent, context, std::move(picked));
}

void DesktopDeviceSources::capture(bool video, QWidget *parent, QObject *context, Picked picked)
{
    // Without a camera or a usable temporary directory no dialog opens and the callback is never
    // called.
    if (!hasCamera() || !m_dir.isValid())
        return;
    media::Camera *camera = m_devices->camera(QStringLiteral("0"));
    if (!camera)
        return;
    // Stills and videos share the counter, giving names such as capture-1.jpg and capture-2.flv. A
    // cancelled capture uses up its number too.
    const QString path = m_dir.filePath(QStringLiteral("capture-%1.%2").arg(++m_taken).arg(video ? "flv" : "jpg"));
    auto *dialog = new CaptureDialog(camera, video, path, parent, guarded(context, std::move(picked)));
    dialog->open();
}

} // namespace platform::ui
