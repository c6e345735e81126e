#pragma once
// The upload rules before a photo or a video of the member's own: the rules text and examples
// of pictures that are not allowed, the agreement that goes on to the camera, and an upload
// from the gallery (photo mode) or of a video file (video mode) with its progress.

#include "components/textClass.h"
#include "platform/core/Observable.h"
#include "platform/ui/ViewNavigator.h"

#include <QWidget>

class QLabel;
class QPushButton;
namespace components { class mClass; }
namespace platform::ui {
class ActionBar;
class BusyIndicator;
} // namespace platform::ui

struct videoInfoViewData
{
    bool isVideo = false;
};

class videoInfoView : public QWidget
{
    Q_OBJECT
public:
    using Data = videoInfoViewData;
    videoInfoView(platform::ui::ViewNavigator &navigator, const videoInfoViewData &data);
    static platform::ui::ViewSpec spec();

    // The whole percentage of sent of total, cut; 0 for a total of 0 or less.
    static int percentOf(qint64 sent, qint64 total);
    // The example pictures' numbers (there is no fifth).
    static const QList<int> &forbiddenNumbers();

    bool isVideo;
    int makePhotoVideo = 0;
    platform::Observable<int> percentIndicator{this, "percentIndicator", 0};
    platform::Observable<bool> indicatorVisibility{this, "indicatorVisibility", false};

    platform::ui::ActionBar *actionBar;
    QPushButton *backBtn, *agreeBtn, *uploadBtn;
    QLabel *make_photo_top_text;
    QList<QLabel *> forbiddenPhotos; // forbiddenPhoto1..4, 6..9
    platform::ui::BusyIndicator *busyIndicator;
    QLabel *percentLabel;

public slots:
    void agreeClick();
    void browseVideo();
    void selectCompleteHandler(const QString &path);
    void onFileSelected(const QStringList &paths);
    void onUploadProgress(qint64 sent, qint64 total);
    void uploadCompleteHandler();

private:
    void upload(int kind, const QString &path);
    void uploadFailed();
    void openPhotoView();
    void openVideoView();
    void leave();
    void updateUploadButton();
    static QPixmap forbiddenPicture(int number, int size);

    platform::ui::ViewNavigator *m_navigator;
    components::mClass *m_controller;
    components::textClass *m_texts;
};
