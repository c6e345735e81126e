#pragma once
// The controller: the one object every screen shares for the life of the process. It holds the
// configuration, the signed-in member's state, the running chat's state, the shared remoting
// clients and the text catalogue, and it does every exchange with the service that the chat,
// the sign-in and the main menu need.
//
// Observable fields are platform::Observable members: `ctrl->regURL()` reads, `ctrl->regURL =
// x` writes and notifies when the value changed; every change is also reported through
// propertyChange(name, old, new).
//
// The implementation is split by concern: mClass_core.cpp (creation, configuration, slots, log,
// links, helpers); later concerns each have their own mClass_*.cpp.

#include "components/Uploader.h"
#include "components/textClass.h"
#include "components/userListItem.h"
#include "platform/core/Observable.h"
#include "platform/core/Timers.h"
#include "platform/core/Value.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/ui/ViewNavigator.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>
#include <QString>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <memory>

class AMFCall;
class AMFEvent;
class AMFReply;
class QKeyEvent;
class AMFPhp;
using AMFCallRef = std::shared_ptr<AMFCall>; // see AMFCall::share
namespace platform::web { class Request; class Client; class XmlElement; }
namespace com::qiv::red5 { class RtmpSPlayer; }
struct mClassTestAccess; // tests/support

namespace components {

class SingletonEnforcer;
class CustomEvent;
class Red5Connector;
class CirrusConnector;
class GroupClass;
class LPlayer2;
class mainChat;
class ExpandedIM;
struct Addressee;

// The signed-in member's record: one shared instance, built from the sign-in reply. Screens
// read it and write fields back into it. Numbers are read from whatever the reply holds (a
// value that is not a number reads NaN); fields kept "as sent" hold the reply's value.
struct vipDetailRecord
{
    QString result;
    QString vip = QStringLiteral("0");
    double usex = 0;
    QString lang;
    QString vip_nick;
    QString valid_till;
    QString email;
    QString birthday;
    double sexual_orientation = 0;
    QString countryId;
    QString state;
    double vipPaymentsNum = 0;
    double vipMessageNum = 0;
    double screenshot_num = 0;
    QString country;
    QString ava = QStringLiteral("null");
    double privateRate = 0;
    QString siteId;
    QString city;
    QString relationship, ethnicity, intent, star, build, religion, education, occupation, eatmeat, drink, smoke;
    QString fname, lname, about;
    platform::Value bought_resources;
    platform::Value model_status;
    platform::Value private_description;
    double logins_num = 0;
    double screenshot_num_approved = 0;
    QString stateId;
    double expired = 0;
    QString mobLoginURL;
    double val = 0;
};
using vipDetailPtr = QSharedPointer<vipDetailRecord>;

// One forbidden phrase of the start data.
struct forbiddenWord
{
    QString phrase;
    QString daemon_say;
    QString attributes; // three flags: public chat, private chat, instant messages
    int isFb = 0;
};

// The record the ban notice is pushed with.
struct banViewData
{
    QString banText;       // rich text of the service
    QString ban_time_left; // "Ban time left: 0 days 1 hours 0 minutes"
};

class mClass;

// The records the controller pushes the member screens with.
struct mobile_zorvaniHomeData
{
    vipDetailPtr vipDetail; // the member record itself
    textClass *Texts = nullptr;
    mClass *mainClass = nullptr;
};
struct managePhotoViewData
{
    double vipId = 0;
    textClass *Texts = nullptr;
    QString conn_url;
    bool manageVideo = false;
};
struct myMessagesViewData
{
    QString vipId;
    textClass *texts = nullptr;
    QString conn_url;
};
struct vipListViewData
{
    QString vipId;
    textClass *Texts = nullptr;
    AMFCallRef AMF; // the screen holds its client while its record lives
    platform::Value vars; // {val: 1}: the member's friends
    int vipPaymentsNum = 0;
    int vipExpired = 0;
};
struct hotornotViewData
{
    QString vip_id;
    QString contact_url;
    textClass *Texts = nullptr;
    AMFCallRef AMF; // the screen holds its client while its record lives
    int vipPaymentsNum = 0;
    QString conn_url;
    int vipExpired = 0;
    bool isVideo = false;
};

class mClass : public QObject
{
    Q_OBJECT
    friend struct ::mClassTestAccess; // a fresh controller per test

public:
    static mClass *getInstance();
    explicit mClass(const SingletonEnforcer &);
    ~mClass() override;

    // --- configuration -------------------------------------------------------------------
    QString siteURL;                 // the service's base address (a setting)
    QString version = QStringLiteral("1.0.3");
    int applicationId = 12;
    int siteId = 2;
    QString conn_url;                // siteURL + "/amfphp/gateway.php"
    QString resURL;                  // siteURL + "/res/pellaro.php"
    QString vipDomen;
    QString red5uri;
    QString local_streaming_servers;
    QString GOOGLE_APP_ID;
    QString GOOGLE_APP_SECRET;
    QString myLanguage = QStringLiteral("en");
    int countriesLoaded = 1;
    int myCameraW = 320;
    int myCameraH = 240;
    int myCameraFPS = 15;
    int myCameraBW = 0;
    int myCameraQ = 81;
    bool isMicrophone = true;
    int userListLimit = 20;
    bool Debug = false;

    // --- observable configuration ----------------------------------------------------------
    platform::Observable<QString> regURL;      // siteURL + "/mobileregister"
    platform::Observable<QString> mobLoginURL;
    platform::Observable<QString> HtmlLink;
    platform::Observable<QString> myLangStr;
    platform::Observable<int> myLanguageId;
    platform::Observable<textClass *> Texts;
    platform::Observable<QList<listOption>> countriesList;
    platform::Observable<QList<listOption>> LanguagesList;

    // Pictures (resource paths).
    platform::Observable<QString> noPhoto_male, noPhoto_female, info_icon, mic1, mic2, minus_icon, camera_icon,
        setting_icon, im_icon, search_small;

    // --- shared state ----------------------------------------------------------------------
    QString vipchat = QStringLiteral("0");
    platform::Observable<vipDetailPtr> vipDetail;
    int vipPaymentsNum = 0;
    platform::Observable<bool> expired_popup;
    platform::Observable<bool> photoWarningShow;
    platform::Observable<bool> chatSearchFormShow;
    bool prepareToStream = false;
    QString previousMessage;
    platform::Observable<QString> myNickname;
    platform::Observable<QString> Iam;
    platform::Observable<QString> myChatId;
    platform::Observable<int> my_member_level;
    QString backUserId;
    platform::Observable<QString> oppoNickname;
    QString oppoSex = QStringLiteral("0");
    int isfake = 0;
    int isPrivat = 0;
    bool disconnected = false;
    bool show_only_partner_msg = true;
    bool show_only_vip_msg = true;
    QList<forbiddenWord> forbiddenList;
    int forbiddenListLenght = 0;
    int underageVal = 0;
    platform::Observable<QString> streamToPlay;
    platform::Observable<bool> showUserFriendWarning;
    platform::Observable<bool> modelRateVisible;
    platform::Observable<quint32> usersOnlineNow, usersVipTotal, usersOnlineMale, usersOnlineFemale;
    platform::Observable<QString> myAva;
    platform::Observable<QString> typePassTxt;

    // --- held screens ----------------------------------------------------------------------
    QPointer<QWidget> app;            // the chat screen
    QPointer<QObject> nativApp;       // the application (for quitting)
    QPointer<QWidget> sexView_object; // the screen that registered last

    // --- shared remoting slots and form-request slots ----------------------------------------
    // The controller's own clients are freed once they have nothing more to deliver: a
    // one-call client after its callback or when the slot closes it, an event-style client
    // when it has left its slot (closed, or dropped and no longer held by a screen's record)
    // and its pending calls have answered.
    QPointer<AMFCall> AMF;
    QPointer<AMFPhp> amfPhp;
    // Puts a new event-style client on conn_url in the slot AMF; the previous one is closed
    // first when closePrevious is set, else only dropped.
    AMFCall *newAMF(bool closePrevious);
    QPointer<platform::web::Request> XMLRequest; // the request in flight
    QPointer<platform::web::Request> XMLLoader;  // the same request's loader
    void nullAMFPhp();
    // A one-call request in the slot amfPhp (whatever the slot held is closed first).
    void callAMFPhp(const QString &method, const QList<platform::Value> &args,
                    std::function<void(const platform::Value &, const platform::Value &)> handler);
    // The client in the slot AMF as a holder of it (empty when the slot is).
    AMFCallRef sharedAMF() const;
    void XMLclear();

    // --- timers the controller may cancel -------------------------------------------------
    platform::Timers::Handle reconnectInterval = 0;
    platform::Timers::Handle updateInterval = 0;
    platform::Timers::Handle takeMoneyInt = 0;
    platform::Timers::Handle getStreamInt = 0;
    platform::Timers::Handle imInterval = 0;

    // --- operations ------------------------------------------------------------------------
    QString set_my_member_level_txt(int level = 0, int flag = 0) const;
    void openLink(int kind = 0, const QString &address = QString());
    void openRegLink() { openLink(1); }
    void openLoginLink() { openLink(3); }
    void log(const QString &line, const QString &colour = QString());
    double randomRange(double upper, double lower = 0);
    static int elementPosition(const QList<platform::Value> &list, const platform::Value &value);

    // --- texts (mClass_texts.cpp) ---------------------------------------------------------
    void getTextsAppTexts(unsigned first = 0, unsigned view = 0);
    void textsLoaded(const platform::Value &serverTexts);

    // --- start information and sign-in (mClass_signin.cpp) ---------------------------------
    // The screens' operations the controller calls back are found by name: the language
    // chooser's properties groupVisible and listVisible and its control busyIndicator; the
    // sign-in screen's deletedUser() and showFirstView(QVariant reply); the menu's controls
    // languageList, messagesBtn and vipWarning and its profileEdit().
    void get_lang_list(QWidget *screen);
    void checkUser(const platform::Value &user, QWidget *screen);
    void init_sexView(QWidget *menu, QObject *application, const platform::ui::ViewSpec &banScreen,
                      const QString &language = QStringLiteral("en"), bool flag = true,
                      const platform::Value &reply = platform::Value());
    bool checkBoughtResource(quint32 id) const;
    platform::ui::ViewSpec banView_object; // the ban notice to push

    // --- bans (mClass_bans.cpp) --------------------------------------------------------------
    bool stopChat = false;
    int getstop = 0;
    QString TimeSpan(double end, double now) const;
    QString banTextOfKind(int kind) const;

    // --- moderation in the chat (mClass_moderation.cpp) ---------------------------------------
    // The member's ban of the partner, the reports, the administrator's bans and sex
    // correction, and the service's ban that ends the chat. The replies of the administrator's
    // requests concern the partner they were sent about.
    QString banLabel, banPeriod; // the words of the last ban request
    QPointer<platform::web::Request> banRequest, sexRequest; // the last of each, while in flight
    void ban_user();
    void underageWarning(int kind);
    void popWarningShow(bool show = true);
    void underageYes();
    void adminBan(int kind);
    void changeUserSex(int sex);

    // --- instant-message poll (mClass_im.cpp) ------------------------------------------------
    void startImCheck();
    void imCheck(double messageId = -1);
    void setUsersOnline(const platform::Value &now, const platform::Value &total, const platform::Value &men,
                        const platform::Value &women);
    QPointer<AMFCall> imAMF;
    double receivedIMid = -1;
    bool inChat = false;

    // --- instant-message window (mClass_im.cpp) ----------------------------------------------
    // The partner's message icon: a new-message window to the current partner, or the line
    // that says why there is none.
    void showImWindow(const QVariant &click = QVariant());
    // Opens a window over the chat screen (type 0 a new message, 1 a reply quoting text); a
    // window held before is closed first, and the poll is left as it is.
    void getIMmessanger(const QString &memberId, const QString &nickname, const QString &text = QString(),
                        int type = 0);
    QPointer<ExpandedIM> IMmessenger; // the one window the controller holds

    // --- main menu (mClass_menu.cpp) ---------------------------------------------------------
    // Member rights: the member id read as a number is greater than 1.
    bool hasMemberRights() const;
    void startVipChat(const platform::ui::ViewSpec &chatScreen);
    void managePhotos(const platform::ui::ViewSpec &screen, bool video = false);
    void showMessages(const platform::ui::ViewSpec &screen);
    void showFriends(const platform::ui::ViewSpec &screen);
    void openHotOrNot(const platform::ui::ViewSpec &screen, bool isVideo = false);
    void setUnreadLabel(double count);
    void hideVipWarning();
    // The camera photo: opens the device's camera screen for a still and uploads the picture.
    void makePhotos();
    // Uploads a camera picture or video for the member; a 2xx reply shows photo_saved on the
    // menu (a photo also sets screenshot_num to 1), a failure connProblem_txt in red.
    void cameraUpload(UploadKind kind, const QString &path);
    // The uploads of this run; they outlive the screens that start them.
    Uploader *uploader();

    // --- chat lines (mClass_lines.cpp) ------------------------------------------------------
    QPointer<GroupClass> mainGroup; // the chat's peer group
    // Posts a chat record to the peer group; without a joined group nothing is posted.
    void sendStreamMsg(const platform::Value &record);
    // A key-down in the chat screen's `txt_input`: Enter sends the typed line through the
    // outgoing filter, then echoes and posts it and empties the entry.
    void sendMsgByKeyboard(QKeyEvent *event);
    // True when the text holds at most three of the characters "0" to "9".
    bool countOccurences(const QString &text) const;
    // A name link of the chat pane: asks for that chat id as the next partner; an empty id
    // (the names in the member's own lines) does nothing.
    void connectToIdFromChat(const QString &chatId);
    // Drops the current partner and asks for the next one; ("private", "", chat id) asks for
    // that user (mClass_poll.cpp). Each call is announced by nextRequested.
    void next(const QString &status = QString(), const QString &ownId = QString(),
              const QString &partnerId = QString());
    // The chat screen's panel `messenger`, or null.
    mainChat *messenger() const;

    // --- users-list frame in settings mode (mClass_settings.cpp) -----------------------------
    // The frame user_list_border of the chat screen: 0 the users list, 1 the settings panel.
    int UserListMode = 0;
    QList<userListItem> usersListArray; // the rows of the open users list
    // The list mode's listeners (rows' events, paging); closing the frame drops them.
    QList<QMetaObject::Connection> userListListeners;
    void showSettings();
    void close_user_list();
    void connectToId();

    // --- users list (mClass_userlist.cpp) ----------------------------------------------------
    QString userSearchValue = QStringLiteral("1"); // the kind of the last list request
    QString userSearchByNick;                      // the nickname filter; sticks to later requests
    bool userListPaging = false;                   // the last page was full: a pull past the end asks more
    QPointer<platform::web::Request> userListRequest;
    QPointer<platform::web::Request> friendRequest; // the last add-friend request, while in flight
    QPointer<QObject> userListRowListener; // the rows' events on the frame, while the list is open
    void getUserList(const QString &value = QStringLiteral("0"), int from = 0);
    void showMoreUsers();
    void searchByNickStart(const QString &nick, const QString &kind);
    void openPanelList(bool flag);
    void users_list_btn_click();
    void panelListPick(const QString &value);
    void addFriendRequest(qint64 id);
    void vipBoxClick() {}
    // The list control's model of usersListArray.
    userListModel *userListRows();

    // --- partner card (mClass_card.cpp) -------------------------------------------------------
    // The card uinfo_container with the profile panel userInfoGroup shows the current partner's
    // profile details; a reply that comes after the partner changed is dropped.
    bool partnerControlsOn = false;               // show_all ran, and no hide_all since
    QPointer<platform::web::Request> cardRequest; // the profile-details request in flight
    void showVipInfo();
    void close_uinfo();
    bool cardShown() const;
    // The partner video that the friends-only notice withholds, started; nothing when no video
    // is withheld or the partner has no stream address.
    void startWithheldVideo();

    // --- chat start, connections and shutdown (mClass_chat.cpp, mClass_chat_media.cpp) -------
    // The chat screen's controls are found by id; its chat panel is its child mainChat.
    void mobile_ini(textClass *texts, QWidget *screen, QObject *application, const QString &sex = QStringLiteral("0"),
                    const QString &language = QStringLiteral("en"), const QString &memberId = QString(),
                    const QString &nickname = QStringLiteral("fail"),
                    const platform::ui::ViewSpec &banScreen = platform::ui::ViewSpec(), const QString &age = QString(),
                    const QString &country = QString(), const QString &state = QString(), int memberLevel = 0,
                    int sexOrientation = -1);
    void start_mobile();
    void NCconnect();
    void getServers();
    void broadcast();
    void attachCamera(const QString &camera = QStringLiteral("0"));
    void connectCirrus();
    void connClose();
    void status_label(unsigned state = 0);
    void hide_all();
    void show_all();
    void micBtnEvent();
    void myCameraVisible();
    void extiChat(unsigned choice);
    void XmlFault();
    void cancelChat(const platform::ui::ViewSpec &screen = platform::ui::ViewSpec());

    QString myAge, myCountryId, myStateId;
    int mySexOrientation = 0;
    unsigned randVal = 0;
    QString MystreamId;
    QString rtmfp_url;
    QString chat_group_name;
    QString posting_pass, publish_pass;
    QString mainId;
    unsigned firstConn = 1;
    unsigned isCamera = 0;
    QPointer<Red5Connector> nConnector;
    QPointer<CirrusConnector> nCirrus;
    QPointer<LPlayer2> player;
    platform::Timers::Handle cirrusReconnect = 0; // the pending peer-group reconnect
    int cirrusDelayMs = 1000;                       // its next wait: 1 s doubling to 30 s
    bool groupJoined = false;

    // --- partner-matching poll (mClass_poll.cpp) ---------------------------------------------
    // The poll is a chain of one-shot requests to resURL, each handled reply arming the next.
    // Only the reply of the current request counts; the delayed steps without a kept handle
    // belong to a partner generation that next, connClose and leaving advance.
    bool banUserStatus = false;
    QString banUserId;                               // reported on the next request only
    QPointer<platform::web::Request> streamLoader;   // the current poll request
    QString chatStatus;                              // the status of the last reply handled
    int oppochat_id = 0;
    QString oppoAge, oppoCountry, oppoLang, oppoStream, oppo_server;
    int oppo_vip_verified = 0;
    int oppo_member_level = 0;
    int oppo_in_friends = 0;
    int conn_to_private_id = 0, already_asked_private = 0, waitingforPrivat = 0, confirm_check = 0,
        i_asked_private = 0;
    quint64 partnerGeneration = 0;
    int pollRetryMs = 0; // the wait before the next retry of a failed transfer (0: none yet)

    void getStreams(const QString &status = QString(), const QString &ownId = QString(),
                    const QString &partnerId = QString());
    void nextDelay(const QString &status = QString(), const QString &ownId = QString(),
                   const QString &partnerId = QString());
    void streamLoaderClose();
    void rem();
    void buildBackStream();
    void getBackConnector();
    void oppoStreamPlay();
    void oppoReady();
    // Every status event of the chat screen's partner player.
    void oppoStreamHandler(const platform::Value &info);
    // The partner stream's data message: 0 announces the partner's private chat.
    void recieveNotice(unsigned value);
    void user_not_available();
    void showGuestWarning(bool show = true);
    // The object the partner player's stream calls its data messages on.
    platform::rtmp::Client *partnerStreamClient() { return &m_partnerStreamClient; }
    com::qiv::red5::RtmpSPlayer *oppoPlayer() const;

    // --- private paid chats and credits (mClass_private.cpp) ----------------------------------
    // The six flags above and isPrivat describe the attempt; clearing them sets the six to 0.
    int private_history_id = 0; // the running private chat's history record (invited side)
    QString newRate = QStringLiteral("0");
    QString oldRate = QStringLiteral("0");
    void start_private();
    void confirm_private();
    void cancel_private(int kind = 0);
    void show_private_notice(int inviterId, const QString &inviterNick);
    void finish_private(int thenNext = 0);
    void set_private_db(int value, const QString &partnerChatId = QString());
    void get_oppo_ask_private_from_db(unsigned value = 0, unsigned followUp = 0);
    void payment_container_close();
    void saveVipRate(const QString &rate, const QString &description = QString());
    void private_invitation_handler(bool ticked);
    void clearPrivateFlags();
    void private_clear();
    void clearChat();
    void set_private_start();
    void set_private_history();

    // Joins a base address and a path with exactly one "/" between them.
    static QString joinUrl(const QString &base, const QString &path);
    // The language list of a new controller.
    static QList<listOption> defaultLanguagesList();

signals:
    // Every change of an observable field: its name, the old and the new value.
    void propertyChange(const QString &property, const QVariant &oldValue, const QVariant &newValue);
    void nextRequested(const QString &status, const QString &ownId, const QString &partnerId);

private:
    void show_about_reply(const QByteArray &reply);
    // The users list's steps (mClass_userlist.cpp).
    void getUserListLoaded(const QByteArray &reply);
    void show_user_list();
    void propertyChangeHandler();
    void addFriend(const CustomEvent &event);
    void friendsAdded(const QByteArray &reply);
    userListModel *m_userRows = nullptr;
    // The outgoing filter of a typed line: 1 when a phrase switched on for the current chat
    // or more than three digits block it (each shows its notice and empties the entry).
    int findForbiddenwords(const QString &text, int kind = 1);
    // forbiddenList from start-data item 7; anything but a list of rows gives an empty list.
    void setForbiddenList(const platform::Value &rows);
    void onGetTexts(const platform::Value &success, const platform::Value &fault);
    void LangListLoaded(const platform::Value &success, const platform::Value &fault);
    void setData(const platform::Value &info);
    void setLangList(const platform::Value &languages);
    QList<listOption> createLangListArr(const platform::Value &languages) const;
    void setCountriesArr(const platform::Value &countries);
    void onCheckUser(const AMFEvent &event);
    void loginCompleteSetData(const platform::Value &reply);
    void setVipDetails(const platform::Value &reply, int expired);
    void banInfoAtStart(int kind, double endMs);
    // The service's ban during the chat (mClass_moderation.cpp).
    void banned_by_admin(const QString &kind, const QString &banText, int periodCode);
    // The end of a ban of that period code imposed at `now` (ms since 1970); 0 for no period.
    static double setBanTime(int periodCode, double now);
    void setBan(int type, const QString &period, const QString &label, const QString &words);
    void setBan_reply(const QByteArray &body, const Addressee &target, const QString &words, const QString &label);
    void changeUserSexComplete(const QByteArray &body, const Addressee &target);
    void closeModerationDialogs();
    void imCheckHandle(const AMFEvent &event);
    void imCheckError(const AMFEvent &event);
    void armImPoll(int ms, double messageId);
    void startIM(const platform::Value &reply);
    void IMCloseHandler();
    void IMConnect_handler(const platform::Value &memberId);
    void getStreamId_complete(const AMFEvent &event, bool fault);
    void openIm_handler(const platform::Value &row); // a users-list row's {id, nick}
    QPointer<QObject> m_imListener;  // the held window's Close and Connect
    std::unique_ptr<AMFReply> m_streamIdReply; // the chat-id lookup's reply, on the slot AMF
    void showVipWarning(const QString &text = QString());
    QPointer<Uploader> m_uploader;
    void pushOnMenu(const platform::ui::ViewSpec &screen, const platform::ui::Record &data);

    // The connection statuses that end a media-server or peer-group connection.
    static bool closesConnection(const QString &code);
    void onStartMobile(const AMFEvent &event, bool fault);
    void start_mobileFault();
    void setStartData(const platform::Value &data);
    void NCconnectHandler(const platform::Value &info);
    void serversLoaded(const QByteArray &reply);
    void getServersFault();
    void setCamera();
    void CirrusConnectionHandler(const platform::Value &info);
    void reconnectCirrus();
    void disconnect_nCirrus();
    void disconnect_nConnector();
    void setMainGroup();
    void dropMainGroup();
    void mainGroupHandler(const platform::Value &info);
    void connFault();
    void backToMenu();
    void sendMsgFocusIN();
    void sendMsgFocusOUT();
    void applyMicrophone();
    bool eventFilter(QObject *watched, QEvent *event) override;
    platform::web::Client *webClient();
    QPointer<platform::web::Client> m_web;
    // The poll's reply handling and the repeat of a poll that got no usable answer.
    void streamsLoaded(const QByteArray &body, const QString &asked, const QString &partnerId);
    void streamsFault(const QString &asked, const QString &partnerId);
    void repeatPoll(int ms, const QString &asked, const QString &partnerId);
    // Runs fn after ms unless the partner generation moved on meanwhile.
    void afterInGeneration(int ms, std::function<void()> fn);
    // The private chats' steps (mClass_private.cpp).
    void check_private_rates();
    void check_rates(const QByteArray &body);
    void start_payment(const QString &message, int privateCredits = 1);
    void payment_reply(const QByteArray &body);
    void pay_button_clickHandler(const QString &link);
    void check_private_status();
    void check_private_statusReply(const QByteArray &body, bool failed);
    void getPrivateChat();
    void getPrivateChatDelay();
    void set_private_historyReply(const QByteArray &body);
    void set_private_error();
    void take_money();
    void take_money_query(int rate, int partner);
    void take_moneyReply(const QByteArray &body);
    void take_money_error();
    void saveVipRate_complete(const platform::Value &result, bool fault);
    void askPrivate();
    // The poll reply's private cases, before the ban (true: the reply is handled) and after it.
    bool privatePollCase(const platform::web::XmlElement &reply);
    void privateInvitation(const platform::web::XmlElement &reply);
    // The poll statuses of the own request and of an accepted invitation.
    void privatePollStatus(const QString &status, const platform::web::XmlElement &reply);
    // A form request to the chat script whose reply counts only for the partner it was sent for.
    void privateRequest(const QString &kind, const QList<QPair<QString, platform::Value>> &vars,
                        std::function<void(const QByteArray &)> onReply, std::function<void()> onFailure = {});
    bool m_privateAskSent = false; // an "ask_private" went out and is not answered or withdrawn
    platform::rtmp::HandlerClient m_partnerStreamClient;
    QPointer<AMFCall> m_startCall;             // the start-data client whose reply counts
    quint64 m_registration = 0;                // the registration request that counts
    platform::Timers::Handle m_backToMenu = 0; // the pending return to the menu
    QPointer<QObject> m_focusWatched;          // txt_input, watched for focus changes

    AMFCallRef m_AMFHeld;   // the client in the slot AMF
    AMFCallRef m_imAMFHeld; // imAMF

    unsigned textGetValView = 0;
    platform::Timers *timers() const;
    platform::ObservableBase::Forward forward();
    static mClass *s_instance;
};

} // namespace components

Q_DECLARE_METATYPE(components::vipDetailPtr)
