#pragma once
// The rating game: one photo or video of another member at a time with its owner's card and
// its average rating. A vote sends the item's raised sum and brings the next item in the same
// request; two filters (the owner's sex, the category) steer the next items. Around the item:
// its comments, adding the owner to the friends, a report panel, buying a priced video and
// the owner's profile page. The screen is built anew whenever it is uncovered.

#include "amfphp/AMFCall.h"
#include "comments/commentItem.h"
#include "comments/commentsClass.h"
#include "components/mClass.h"
#include "platform/core/Timers.h"
#include "platform/ui/ViewNavigator.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStandardItemModel;
namespace platform::media {
class ProgressivePlayer;
class VideoView;
} // namespace platform::media
namespace platform::ui {
class ActionBar;
class BusyIndicator;
class CallOut;
class PictureLoader;
class PopUpList;
class RowList;
} // namespace platform::ui

class hotornotView : public QWidget
{
    Q_OBJECT
public:
    using Data = components::hotornotViewData;
    hotornotView(platform::ui::ViewNavigator &navigator, const components::hotornotViewData &data);
    ~hotornotView() override;
    static platform::ui::ViewSpec spec();

    static constexpr int revealMs = 2000;
    static constexpr int retryMs = 5000;
    static constexpr int minimumComment = 20;

    // --- the rules, each of the values it reads ---------------------------------------------
    // The rating line: the average with two decimals (halves up), or " 0 " without votes.
    static QString ratingLine(components::textClass *texts, const platform::Value &rating, const platform::Value &votes);
    // The average's two decimals of whole sums, rounded in integers ("5.00", "0.13").
    static QString average(quint64 rating, quint64 votes);
    // The average of a rating sum over its votes with two decimals; empty when there is none to
    // show (no votes, an average of 0, not numbers).
    static QString meanText(const platform::Value &rating, const platform::Value &votes);
    // "small" becomes "big" in the address's path only.
    static QString bigPicture(const QString &address);
    // What the reveal does with an item.
    enum class Reveal { Show, Withhold, Nothing };
    static Reveal revealRule(int category, quint32 vipId, int vipExpired);
    // How an item is shown once revealed.
    enum class Showing { PlayVideo, OfferVideo, VideoRefused, Picture };
    static Showing showingOf(bool isVideo, quint32 price, quint32 vipId, bool bought);

    // --- state ----------------------------------------------------------------------------
    components::textClass *Texts;
    quint32 vip_id = 0;
    int vipExpired = 0;
    bool isVideo = false;
    quint32 curr_id = 0, curr_raiting = 0, curr_owner_id = 0, videoPrice = 0, comNumber = 0;
    QString curr_sex = QStringLiteral("all");
    quint32 res_category = 2;
    bool lock = false;
    QString img, vidSource, raitingText;
    QString numPhotos = QStringLiteral("0"), numVideos = QStringLiteral("0");
    comments::commentsModel *commentsArray;
    QPointer<comments::commentsClass> comment;

    // --- controls -------------------------------------------------------------------------
    platform::ui::ActionBar *actionBar;
    QPushButton *menu_btn;
    platform::ui::CallOut *myCB, *myCB2;
    platform::ui::PopUpList *radiogroup1, *radiogroup2;
    QLabel *raitingLabel;
    QWidget *img_container;
    QLabel *main_img;
    platform::media::VideoView *main_vid;
    QPushButton *playBtn;
    platform::ui::BusyIndicator *loader_img;
    QLabel *warning_lbl;
    QWidget *rb_container;
    QList<QPushButton *> voteButtons; // 1, 3, 5, 7, 10 points
    QWidget *info_container;
    QLabel *u_nickname, *u_age, *u_language, *u_sex, *u_country, *u_photos, *u_videos;
    QPushButton *friend_btn, *contact_btn, *comments_btn, *profile_btn;
    QWidget *reportContainer;
    QPushButton *reportCloseBtn;
    QWidget *comments_container;
    platform::ui::RowList *comments_list;
    platform::ui::BusyIndicator *comments_loader_img;
    QPushButton *comments_close_btn, *add_comment_btn;
    QWidget *add_comment_cont;
    QPlainTextEdit *comment_area;
    QLabel *comment_warning;
    QPushButton *comment_send_btn, *comment_cancel_btn;
    QWidget *buy_warning;
    QLabel *warning_buy_lbl;
    QPushButton *buy_btn, *buy_close_btn;
    QWidget *buy_group;
    QPushButton *confirm_buy_btn;
    platform::media::ProgressivePlayer *player;

public slots:
    void set_raiting(int points);
    void open_comments();
    void close_comments();
    void addFriend();
    void openProfile();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void call_raiting();
    void onRating(const AMFEvent &event);
    void hide_img(int mode);
    void reveal(const platform::Value &votes, int category);
    void showResource(bool show);
    void show_info(const platform::Value &reply);
    void filterClosed(platform::ui::CallOut *callOut, platform::ui::PopUpList *group, bool sex);
    void get_comments();
    void onComments(const comments::commentsEvent &event);
    void sendComment();
    void closeAddForm();
    void offerPurchase();
    void confirmPurchase();
    void onPurchase(const AMFEvent &event);
    void placeOverlays();

    platform::ui::ViewNavigator *m_navigator;
    components::hotornotViewData m_data;
    AMFCallRef m_AMF;
    AMFReply m_ratingReply, m_buyReply;
    platform::Value m_reply; // the item's rating reply
    QList<platform::Value> m_lastRequest;
    platform::ui::PictureLoader *m_picture;
    QStandardItemModel *m_sexes, *m_categories;
    int m_listRequest = 0, m_addRequest = 0;
    platform::Timers::Handle m_retry = 0, m_commentsRetry = 0;
};
