#pragma once
// The web recorder: records the visitor's camera and microphone as one take on the media
// server, has the web site import it, plays it back, then tells the hosting page the chosen
// video (Save) or has the take removed (Remove). A fixed window of 390 x 337 pixels.
//
// Its settings for the visit arrive in one enciphered page parameter, `values`: deciphered,
// "|" turned into "&", read as name-value pairs (root, serverUrl, streamId, vipchat, debug).

#include "PageBridge.h"
#include "platform/media/ProgressivePlayer.h"
#include "platform/media/VideoView.h"
#include "platform/core/Timers.h"
#include "platform/core/Value.h"
#include "platform/web/Variables.h"

#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>

class QLabel;
class QMessageBox;
class QPushButton;
class QTextEdit;

namespace platform::media {
class Camera;
class MediaDevices;
class Microphone;
class ProgressivePlayer;
class StreamPublisher;
class VideoView;
}
namespace platform::rtmp {
class NetConnection;
class NetStream;
}
namespace platform::web {
class Client;
struct Failure;
struct Reply;
}

namespace recorder {

class snapshot : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 390;
    static constexpr int kHeight = 337;
    static constexpr int kEnableMs = 15000;
    static constexpr int kUnpublishWaitMs = 3000;
    static constexpr int kLogLines = 500;
    static constexpr double kBufferSeconds = 10;

    // values: the page parameter as received; the bridge may be null (no page to call).
    snapshot(const QString &values, const QString &alphabet, platform::media::MediaDevices *devices,
             PageBridge *bridge, QWidget *parent = nullptr);
    ~snapshot() override;

    // A take's number: round-half-up(fraction x 10^11) for a fraction in [0, 1).
    static qint64 takeNumber(double fraction);
    static qint64 roundHalfUp(double x);
    // The page parameter from a page address (its query's `values`, percent-decoded, "+" kept).
    static QString valuesFromAddress(const QString &address);
    // From the command line: --values=TEXT, or a page address as the one other argument; and
    // --page-callback=URL.
    struct Start
    {
        QString values;
        QString pageCallback;
    };
    static Start startArguments(const QStringList &arguments);
    // The deciphered parameters, checked: empty when the text is empty or a value is not of
    // its kind (root http/https, serverUrl rtmp, ids of letters, digits, "_" and "-").
    static platform::web::Variables readParams(const QString &deciphered, QString *why = nullptr);

    // State, for the window's owner and tests.
    const platform::web::Variables &params() const { return m_params; }
    bool logOn() const { return m_logOn; }
    bool recording() const { return recordingNow; }
    QString takeCode() const { return encoded; }
    double takeResourceId() const { return resourceId; }
    QString takeName() const { return filename; }
    platform::rtmp::NetConnection *connection() const { return nc; }
    platform::media::ProgressivePlayer *playback() const { return m_playback; }
    QMessageBox *dialog() const { return m_dialog; }
    const QStringList &logLines() const { return m_logLines; }

    // The control ids of the layout.
    platform::media::VideoView *playerRecord = nullptr;
    QWidget *previewContainer = nullptr;
    QLabel *indicator = nullptr;
    QPushButton *recControl = nullptr;
    QPushButton *playControl = nullptr;
    QTextEdit *debugArea = nullptr;

signals:
    // A line was written to the debug log (only while it is on).
    void logged(const QString &message);
    void dialogOpened();

public slots:
    void initVars();
    void decode();
    void red5connect(const QString &address, const QString &uid);
    void toogleRecord();
    void startRecord();
    void stopRecord();
    void showCamera();
    void importRecord();
    void removeRecord();
    void onPlayStatus(const platform::Value &info = platform::Value());
    void previewRecord();
    void loadUrl();
    void urlHandler(const platform::web::Reply &reply);
    void play();
    void log(const QString &message, const QString &colour = QStringLiteral("#000000"));

private:
    void importResponse(const platform::web::Reply &reply);
    void importFault(const platform::web::Failure &failure);
    void removeResponse(const platform::web::Reply &reply, const QString &code);
    void removeFault(const platform::web::Failure &failure);
    void askhandler(const QString &answer);
    void netStatusHandler(const platform::Value &info);
    void netStreamHandler(const platform::Value &info);
    void enableBtn();
    void playerHandler(const QString &state);
    bool eventFilter(QObject *watched, QEvent *event) override;
    void sendImport();
    void closeStream();
    void playbackEnded(platform::media::ProgressivePlayer *player);
    void setIndicator(const QString &text, const QString &colour);
    void previewLoopback(bool on);

    // The page parameter and the fields of the recorder.
    QString m_values;
    QString m_alphabet;
    platform::web::Variables m_params;
    QString rootUrl;
    bool m_logOn = false;
    int camW = 640, camH = 480, camFPS = 30;
    platform::rtmp::NetConnection *nc = nullptr;
    QString RecordBtn = QStringLiteral("Record");
    bool recordingNow = false;
    QString encoded;
    double resourceId = 0;
    bool m_takeSaved = false;
    QPointer<platform::media::Camera> cam;
    QPointer<platform::media::Microphone> mic;
    QPointer<platform::media::VideoView> previewVideo;
    QString filename;
    platform::Timers::Handle enableBtnInt = 0;
    // The one current stream: the take being published, or the playback.
    QPointer<platform::rtmp::NetStream> ns;
    QPointer<platform::media::StreamPublisher> m_publisher;
    // Encodes the camera for the recording view while no take is published, so that the
    // loopback view goes on showing the picture as it would be sent.
    QPointer<platform::media::StreamPublisher> m_loopback;
    QPointer<platform::media::ProgressivePlayer> m_playback;
    QPointer<platform::media::ProgressivePlayer> m_playbackEnded; // whose end opened the dialog
    QString link_to_video;

    // The take that waits for the server's end of its publication before the import.
    QPointer<platform::rtmp::NetStream> m_unpublishing;
    QString m_importName;
    platform::Timers::Handle m_unpublishWait = 0;

    QPointer<platform::media::MediaDevices> m_devices;
    PageBridge *m_bridge;
    platform::Timers *m_timers;
    platform::web::Client *m_web;
    QPointer<QMessageBox> m_dialog;
    QStringList m_logLines;
    bool m_started = false;
};

} // namespace recorder
