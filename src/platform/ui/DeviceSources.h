#pragma once
// Where the user's pictures and videos come from: the gallery (one image), a file picker (one
// or more files) and the camera screen (a still picture or a video). Each source answers with
// local file paths; cancelling or a failing device answers nothing. A source the device lacks
// reports so, and opening it does nothing.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>

class QWidget;

namespace platform::media {
class MediaDevices;
}

namespace platform::ui {

class DeviceSources
{
public:
    using Picked = std::function<void(const QStringList &paths)>;
    virtual ~DeviceSources() = default;

    virtual bool hasGallery() const = 0;
    // One image; the answer has one path.
    virtual void pickImage(QWidget *parent, QObject *context, Picked picked) = 0;
    virtual bool hasFilePicker() const = 0;
    // Files matching a filter such as "Video Files (*.mp4 *.avi)".
    virtual void pickFiles(QWidget *parent, const QString &filter, QObject *context, Picked picked) = 0;
    virtual bool hasCamera() const = 0;
    // A JPEG file of one picture.
    virtual void captureStill(QWidget *parent, QObject *context, Picked picked) = 0;
    // An FLV file (H.264) recorded until the user stops.
    virtual void captureVideo(QWidget *parent, QObject *context, Picked picked) = 0;
};

// The desktop's forms: file dialogs for the gallery and the file picker, and a capture dialog
// on the first camera of the media devices (a device, or the synthetic one).
class DesktopDeviceSources : public QObject, public DeviceSources
{
    Q_OBJECT
public:
    explicit DesktopDeviceSources(platform::media::MediaDevices *devices, QObject *parent = nullptr);

    static QString imageFilter() { return QStringLiteral("Images (*.jpg *.jpeg *.png)"); }

    bool hasGallery() const override { return true; }
    void pickImage(QWidget *parent, QObject *context, Picked picked) override;
    bool hasFilePicker() const override { return true; }
    void pickFiles(QWidget *parent, const QString &filter, QObject *context, Picked picked) override;
    bool hasCamera() const override;
    void captureStill(QWidget *parent, QObject *context, Picked picked) override;
    void captureVideo(QWidget *parent, QObject *context, Picked picked) override;

private:
    void capture(bool video, QWidget *parent, QObject *context, Picked picked);
    QPointer<platform::media::MediaDevices> m_devices;
    QTemporaryDir m_dir; // the captured files, for the run
    int m_taken = 0;
};

} // namespace platform::ui
