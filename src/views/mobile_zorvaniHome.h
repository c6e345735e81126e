#pragma once
// The random video chat screen. It owns no chat logic: it lays out the controls under the ids
// by which the controller drives them (objectName), hands itself to the controller and
// forwards the user's actions to controller operations.
//
// Over the partner's video stand the status line, the partner icons and the own preview; the
// chat pane and the input line fill the lower half. One frame, user_list_border, serves as
// the users list and as the settings panel; the partner card and the dialogs lie over the
// screen and start hidden.

#include "components/mClass.h"
#include "platform/ui/ViewNavigator.h"

#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QToolButton;
namespace com::qiv::red5 { class RtmpSPlayer; }
namespace components {
class mainChat;
class userInfo;
} // namespace components
namespace platform::ui {
class ActionBar;
class PopUpList;
class RadioGroup;
class RichTextView;
class RowList;
} // namespace platform::ui

class mobile_zorvaniHome : public QWidget, public platform::ui::View
{
    Q_OBJECT
public:
    using Data = components::mobile_zorvaniHomeData;
    mobile_zorvaniHome(platform::ui::ViewNavigator &navigator, const Data &data);
    ~mobile_zorvaniHome() override;
    static platform::ui::ViewSpec spec();

    // The values of the partner choice connectMeTo (sent as whomSelect) and of the search's
    // list kinds chatSearch (sent as the users-list request's value).
    static inline const QString anyone = QStringLiteral("-1");
    static inline const QString menOnly = QStringLiteral("0");
    static inline const QString womenOnly = QStringLiteral("1");

    QPointer<components::mClass> mainClass;

    // Action bar.
    platform::ui::ActionBar *actionBar;
    QPushButton *backButton, *users_list_btn, *ban_btn, *private_btn, *next_btn;

    // Partner video.
    QFrame *videoBorder;
    com::qiv::red5::RtmpSPlayer *oppoPlayer;
    QLabel *oppo_name_label;
    QToolButton *info_img, *im_img;
    QPushButton *setting_img;
    QFrame *friendsOnlyNotice;
    QLabel *friendsOnlyText;
    QPushButton *friendsOnlyButton;
    QLabel *oppo_level_warning, *guestWarningLabel;

    // Own preview.
    QFrame *myPlayerBorder;
    QWidget *myPlayer; // its layout holds the preview picture the controller adds
    QToolButton *camera_btn, *mic_btn;

    // Chat.
    QFrame *chatBorder;
    platform::ui::RichTextView *chat_txt;
    QLineEdit *txt_input;
    QCheckBox *translator;
    components::mainChat *messenger;
    platform::ui::RichTextView *debugArea;

    // Users list and settings panel.
    QFrame *user_list_border;
    platform::ui::RowList *user_list;
    QPushButton *user_list_ok, *userListCloseButton, *panelListBtn, *searchUserBtn;
    platform::ui::PopUpList *panelList;
    QFrame *chatSearchForm;
    QLineEdit *chatSearchFormNick;
    platform::ui::RadioGroup *chatSearch;
    QPushButton *chatSearchButton, *chatSearchCancelButton;
    QScrollArea *settingsArea;
    QCheckBox *show_only_partner_box, *show_only_vip_box, *show_only_friends_video;
    QLabel *show_only_partner_label, *show_only_vip_label, *only_for_vip_label;
    QWidget *connMeTo_group;
    platform::ui::RadioGroup *connectMeTo;
    QCheckBox *private_invitation;
    QWidget *modelRateInfo;
    QLineEdit *modelRateInput;
    QPlainTextEdit *modelInfoArea;
    QPushButton *saveRateBtn;
    QPushButton *loginLinkButton, *vipLoginLinkButton; // the two member-login links
    QWidget *switchCameraGroup;
    platform::ui::RadioGroup *switchCamera;
    QRadioButton *frontCamera_btn, *backCamera_btn;
    QLabel *cameraWarning_lbl;

    // Partner card.
    QFrame *uinfo_container;
    components::userInfo *userInfoGroup;
    QPushButton *addFriendButton, *closeCardButton;
    QWidget *reportButtons;
    QPushButton *underageButton, *wrongSexButton;
    QWidget *admin_btns;
    QList<QPushButton *> adminBanButtons; // advertising, sex correction, under age, other

    // Dialogs.
    QFrame *popup_warning;
    QLabel *popup_warning_text;
    QPushButton *popWarningYesBtn, *popWarningNoButton;
    QFrame *private_mess_canvas;
    QLabel *private_mess_text, *private_description_text;
    QPushButton *acceptPrivateButton, *declinePrivateButton;
    QFrame *change_sex_canvas;
    QLabel *change_sex_text;
    QPushButton *maleButton, *femaleButton;
    QFrame *payment_container;
    QLabel *credit_warning_label;
    QWidget *payment_buttons_container;
    QPushButton *paymentCloseButton;
    QFrame *exit_warning;
    QLabel *exitText;
    QPushButton *exitAppButton, *exitCancelButton, *exitMenuButton;

    // The screen as the controller sees it: its stack, and a container of elements in
    // painting order whose later elements (the instant-message window) lie on top.
    platform::ui::ViewNavigator *navigator() const { return m_navigator; }
    Q_INVOKABLE int numElements() const { return int(m_elements.size()); }
    Q_INVOKABLE void addElement(QWidget *element);
    // Takes the element off the screen and hands it back to the caller, who owns it then;
    // null for a position that holds none.
    Q_INVOKABLE QWidget *removeElementAt(int index);
    // The element's position, -1 for one the screen does not hold.
    Q_INVOKABLE int elementIndex(QWidget *element) const { return int(m_elements.indexOf(element)); }

    // The device's Back key: swallowed on the way down and up; true when it was.
    bool handleHardwareKeysDown(QKeyEvent *event);
    bool handleHardwareKeysUp(QKeyEvent *event);

public slots:
    // A change of the partner choice by the user.
    void connectMeTo_changeHandler();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildActionBar(components::textClass *texts);
    void buildVideoArea(components::textClass *texts);
    void buildChatArea(components::textClass *texts);
    void buildFrame(components::textClass *texts);
    void buildCard(components::textClass *texts);
    void buildDialogs(components::textClass *texts);
    void bindController();
    void placeVideoArea();
    void placeFrame();
    void placeOverlays();

    QPointer<platform::ui::ViewNavigator> m_navigator;
    QList<QPointer<QWidget>> m_elements;
    QWidget *m_body = nullptr;
};
