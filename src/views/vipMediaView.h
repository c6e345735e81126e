#pragma once
// A member's photos (vipPhotosView) or videos (vipVideosView), one item at a time, with the
// comments left on the shown item and a panel to add one. Each item's category decides who
// may see it; a priced video is bought here before it plays. Built anew for each push from
// the profile page, whose remoting client it shares.

#include "amfphp/AMFCall.h"
#include "components/textClass.h"
#include "components/threadedCommentItem.h"
#include "platform/core/Value.h"
#include "platform/ui/ViewNavigator.h"

#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;
class QPlainTextEdit;
class QPushButton;
namespace platform::media {
class ProgressivePlayer;
class VideoView;
}
namespace platform::ui {
class ActionBar;
class PictureLoader;
class RowList;
}

// The record the profile page pushes either screen with.
struct vipMediaViewData
{
    quint32 userVipId = 0;  // whose items
    quint32 myVipId = 0;    // the viewer; 0 has no member rights
    components::textClass *Texts = nullptr;
    AMFCallRef AMF;         // the profile page's client, shared
    quint32 photosCount = 0; // the total for paging: the member's photo or video count
    QString nophoto_big, nophoto_female_big;
    int vipPaymentsNum = 0;
    int vipExpired = 0;     // carried; the screens read the member record's expiry
};
using vipPhotosViewData = vipMediaViewData;
using vipVideosViewData = vipMediaViewData;

// What the access and price rule lets the viewer see of an item.
struct mediaAccess
{
    enum class Warning { None, VipWarning2, VipWarning3 };
    bool shown = false;    // the picture or the video area
    bool playBtn = false;  // videos: the play button over it
    bool purchase = false; // videos: the purchase panel opens
    Warning warning = Warning::None; // the refusal in warning_lbl (None: hidden)
    bool operator==(const mediaAccess &o) const
    {
        return shown == o.shown && playBtn == o.playBtn && purchase == o.purchase && warning == o.warning;
    }
};

class vipMediaView : public QWidget, public platform::ui::View
{
    Q_OBJECT
public:
    // The access and price rule: the category for the viewer (id, expiry), then on the videos
    // screen the price. A category other than 1, 2 and 3 is withheld.
    static mediaAccess access(bool video, quint32 category, quint32 viewer, bool expired, quint32 price, bool bought);

    struct mediaItem
    {
        QString id;
        QString resource;
        quint32 category = 0;
        quint32 price = 0;
    };

    bool isVideo() const { return m_video; }
    const QList<mediaItem> &itemList() const { return m_items; }
    int shownIndex() const { return m_index; }
    QString positionText() const;
    bool busy() const;
    // The address last loaded into the display.
    QString loadedAddress() const { return m_loaded; }
    const QList<platform::Value> &commentRows() const { return m_commentRows; }
    const components::commentsListModel *comments() const { return m_comments; }
    int counts(int category) const; // the member's item counts: 1 private, 2 non-adult, 3 adult

    platform::ui::ActionBar *actionBar;
    QPushButton *backBtn, *prevBtn, *nextBtn;
    QLabel *positionLabel;
    QLabel *photo = nullptr;                        // photos screen
    platform::media::VideoView *video = nullptr;    // videos screen (the control `photo`)
    QLabel *warning_lbl;
    QLabel *countsLabel;
    QPushButton *addComments_lbl;
    platform::ui::RowList *commentsList;
    QFrame *add_comment_cont;
    QPlainTextEdit *comment_area;
    QPushButton *commentAddBtn, *commentCloseBtn;
    QLabel *comment_warning;
    QFrame *vipWarning;
    QPushButton *vipWarningCloseBtn;
    QFrame *connectionWarning;
    QPushButton *reconnectBtn;
    QFrame *loadingContainer;
    QPushButton *playBtn = nullptr;
    QFrame *buy_warning = nullptr;
    QLabel *warning_buy_lbl = nullptr;
    QPushButton *buy_btn = nullptr;
    QFrame *buy_group = nullptr;
    QPushButton *confirm_buy_btn = nullptr;
    QPushButton *buyCloseBtn = nullptr;
    platform::media::ProgressivePlayer *player = nullptr;

public slots:
    void nextItem();
    void prevItem();
    void openAddComment();
    void closeAddComment();
    void sendComment();
    void reconnect();
    void buyClicked();
    void confirmBuy();
    void closePurchase();
    void play();

protected:
    vipMediaView(platform::ui::ViewNavigator &navigator, const vipMediaViewData &data, bool video);
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Repeat { None, List, Comments };
    void requestList();
    void onList(const AMFEvent &event);
    void showItem(int index);
    void listComments();
    void reloadComments();
    void onComments(const AMFEvent &event);
    void onBuy(const AMFEvent &event);
    void openPurchase(quint32 price);
    void showConnectionWarning(Repeat repeat);
    void setBusy(bool on);
    void placeOverlays();
    QString warningText(mediaAccess::Warning w) const;

    QPointer<platform::ui::ViewNavigator> m_navigator;
    vipMediaViewData m_data;
    components::textClass *m_texts;
    bool m_video;
    bool m_expired = false;
    QList<mediaItem> m_items;
    int m_index = 0;
    int m_number = 0;
    QString m_shownId;
    quint32 m_shownPrice = 0;
    QString m_loaded;
    bool m_reload = false; // the next play loads the file again (after its end or a failure)
    QList<platform::Value> m_commentRows; // threaded, of all the member's items
    int m_counts[4] = {0, 0, 0, 0};
    Repeat m_repeat = Repeat::None;
    AMFReply m_read;     // the list request or the comments reload
    AMFReply m_purchase; // the purchase
    platform::ui::PictureLoader *m_picture = nullptr;
    components::commentsListModel *m_comments;
};

class vipPhotosView : public vipMediaView
{
    Q_OBJECT
public:
    using Data = vipPhotosViewData;
    vipPhotosView(platform::ui::ViewNavigator &navigator, const vipPhotosViewData &data);
    static platform::ui::ViewSpec spec();
};

class vipVideosView : public vipMediaView
{
    Q_OBJECT
public:
    using Data = vipVideosViewData;
    vipVideosView(platform::ui::ViewNavigator &navigator, const vipVideosViewData &data);
    static platform::ui::ViewSpec spec();
};
