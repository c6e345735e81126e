#pragma once
// The member's own photos or own videos with their average ratings and comment counts. A
// tapped row offers its comments (commentsView) and its deletion, which is asked for first.
// The list is asked for 1000 ms after the start, again at once after a deletion, and again
// 5000 ms after a failed read. The screen is built anew whenever it is uncovered.

#include "amfphp/AMFCall.h"
#include "components/UserPhotos.h"
#include "components/mClass.h"
#include "platform/core/Timers.h"
#include "platform/ui/ViewNavigator.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
namespace platform::ui {
class ActionBar;
class BusyIndicator;
class RowList;
} // namespace platform::ui

class managePhotoView : public QWidget
{
    Q_OBJECT
public:
    using Data = components::managePhotoViewData;
    managePhotoView(platform::ui::ViewNavigator &navigator, const components::managePhotoViewData &data);
    static platform::ui::ViewSpec spec();

    static constexpr int startMs = 1000;
    static constexpr int retryMs = 5000;

    components::textClass *texts;
    double vipId = 0;
    bool manageVideo = false;
    AMFCallRef AMFGetPhotos;
    QList<QPointer<AMFCall>> AMFDelPhoto; // one per deletion, until its reply
    components::ownResourceModel *photos_list_array;
    QString top_title;
    double pendingDelete = 0; // the item whose deletion is being asked

    platform::ui::ActionBar *actionBar;
    QPushButton *backBtn;
    QWidget *manage_photos;
    platform::ui::BusyIndicator *busyIndicator;
    platform::ui::RowList *photos_list;
    QWidget *deleteConfirm;
    QLabel *deleteConfirmText;
    QPushButton *deleteYesBtn, *deleteNoBtn;

public slots:
    void get_user_photos();
    void back();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onPhotos(const AMFEvent &event);
    void onRowEvent(const components::CustomEvent1 &event);
    void deletePhoto(double id);
    void onDeleted(AMFCall *client, const AMFEvent &event);
    void listen(bool on);
    QString service() const;

    platform::ui::ViewNavigator *m_navigator;
    components::managePhotoViewData m_data;
    AMFReply m_listReply;
    QObject *m_rowListener = nullptr;
    platform::Timers::Handle m_retry = 0;
};
