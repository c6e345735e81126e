#pragma once
// A member's profile page: picture, name, age, sex, city, the beginning of the about text,
// orientation, language, country, state, the counts of friends, photos and videos, and the
// profile's comments threaded. From it the viewer adds the member to the friends, comments
// on the profile, writes the member a message, opens the full profile panel and the
// member's photos or videos. The page stays alive while a screen pushed from it covers it.
//
// The profile is read on the page's client ("morvessa.getVipInfo", 500 ms after opening);
// each read takes only its own call's reply. Comments and messages go through the
// controller's one-shot slot; their send button stays disabled until the outcome, and a
// text counts as sent (for the repeat check) only once the service took it. Every text a
// member wrote is shown as plain text.

#include "amfphp/AMFCall.h"
#include "components/textClass.h"
#include "platform/core/Timers.h"
#include "platform/core/Value.h"
#include "platform/ui/ViewNavigator.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

class AMFPhp;
class QFrame;
class QPlainTextEdit;
class QPushButton;
namespace components {
class commentsListModel;
class mClass;
class userInfo;
} // namespace components
namespace platform::ui {
class ActionBar;
class BusyIndicator;
class PictureLoader;
class RowList;
} // namespace platform::ui

struct vipInfoViewData
{
    QString vipId;   // the member shown
    components::textClass *Texts = nullptr;
    AMFCallRef AMF;  // the page's client; the page makes its own when there is none
    QString myVipId; // the viewer; 0 has no member rights
    QString img;     // the member's picture address, or a no-photo picture
    QString nophoto_big, nophoto_female_big;
    int vipPaymentsNum = 0;
    int vipExpired = 0;
    bool showProfile = false; // the viewer's own profile
    bool hotornot = false;    // the picture comes with the profile
};

// A label that reports a tap.
class TapLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_pressed = false;
};

class vipInfoView : public QWidget, public platform::ui::View
{
    Q_OBJECT
public:
    vipInfoView(platform::ui::ViewNavigator &navigator, const platform::ui::Record &data);
    static platform::ui::ViewSpec spec();

    // Ids as the service reads them: a whole number from 0; anything else is 0.
    static quint32 toUnsigned(const QString &id);
    // The about text as the page shows it: up to 150 characters and "....." after any text.
    static QString aboutShown(const QString &about);

    components::mClass *mainClass;

    platform::ui::ActionBar *actionBar;
    QPushButton *backBtn, *fullProfileBtn;
    QLabel *ava;
    QLabel *nameLabel, *ageLabel, *sexLabel, *cityLabel, *aboutTxt, *orientationLabel, *languageLabel,
        *countryLabel, *stateLabel, *friendsCountLabel, *inFriendsCountLabel;
    QPushButton *friendBtn, *messageBtn, *photosBtn, *videosBtn;
    TapLabel *addComments_lbl;
    platform::ui::RowList *commentsList;
    QFrame *add_comment_cont;
    QPlainTextEdit *comment_area;
    QPushButton *commentAddBtn, *commentCloseBtn;
    QLabel *comment_warning;
    QFrame *vipWarning;
    QLabel *vipWarning_lbl;
    QPushButton *vipWarningCloseBtn;
    QFrame *vipWarning2;
    QLabel *vipWarning2_lbl;
    QPushButton *vipWarning2CloseBtn;
    QFrame *connectionWarning;
    QPushButton *reconnectBtn;
    QFrame *loadingContainer;
    platform::ui::BusyIndicator *busyIndicator;
    QFrame *uinfo_container;
    components::userInfo *userInfoGroup;
    QPushButton *uinfoCloseBtn;

    // What the page holds, for its owner and its tests.
    enum class Mode { Comment, Message };
    enum class Repeat { Profile, AddFriend };
    Mode mode() const { return m_mode; }
    quint32 memberId() const { return m_vipId; }
    quint32 viewerId() const { return m_myVipId; }
    AMFCallRef client() const { return m_amf; }
    bool profileLoaded() const { return m_loaded; }
    const components::commentsListModel *comments() const { return m_comments; }
    int memberLevel() const { return m_memberLevel; }
    QString pictureAddress() const { return m_pictureAddress; } // the address last loaded into ava

    void viewActivated(const platform::ui::Record &returned) override;

public slots:
    void friendBtnClick();
    void messageBtnClick();
    void addComments_lblClick();
    void commentAddBtnClick();
    void commentCloseBtnClick();
    void reconnectBtnClick();
    void fullProfileClick();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void start();
    void loadProfile();
    void onProfile(const AMFEvent &event);
    void fill(const platform::Value &profile);
    void rebuildComments(const platform::Value &rows);
    void addFriend();
    void onAddFriend(const AMFEvent &event);
    void showConnectionWarning(Repeat repeat);
    void showCommentWarning(const QString &text);
    void resetAddPanel();
    void onSent(const QString &text, const platform::Value &success, const platform::Value &fault);
    void showPicture(const QString &address, const QString &fallback);
    void openMedia(bool videos);
    void placeOverlays();
    QString noPhotoOfMember() const;

    QPointer<platform::ui::ViewNavigator> m_navigator;
    bool m_hasRecord = false;
    vipInfoViewData m_data;
    components::textClass *m_texts = nullptr;
    quint32 m_vipId = 0;
    quint32 m_myVipId = 0;
    int m_expired = 0;
    AMFCallRef m_amf;
    AMFReply m_profileReply, m_friendReply;
    Mode m_mode = Mode::Comment;
    Repeat m_repeat = Repeat::Profile;
    platform::Timers::Handle m_warningHide = 0;
    QPointer<AMFPhp> m_sending;
    bool m_loaded = false;

    // The shown values.
    QString m_nick, m_about, m_sexCode;
    double m_age = 0, m_friends = 0, m_inFriends = 0, m_photos = 0, m_videos = 0;
    int m_memberLevel = 0;
    QString m_language, m_country;
    QString m_pictureAddress;

    components::commentsListModel *m_comments;
    platform::ui::PictureLoader *m_picture;
};
