// Entering the chat, the start data, the media-server connection, the registration on the
// chat script, losing the connection, the status line and the partner controls, leaving and
// quitting.

#include "components/mClass.h"

#include "amfphp/AMFCall.h"
#include "components/CirrusConnector.h"
#include "components/GroupClass.h"
#include "components/LPlayer2.h"
#include "components/Red5Connector.h"
#include "components/controls.h"
#include "components/mainChat.h"
#include "com/qiv/red5/RtmpSPlayer.h"
#include "platform/core/Services.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/ui/RichTextView.h"
#include "platform/ui/ViewNavigator.h"
#include "platform/web/Client.h"
#include "views/returnRecords.h"

#include <QEvent>
#include <QLineEdit>

namespace components {

using platform::Value;

namespace {

// Takes the user from the opened chat screen to a registration on the chat script, and tears
// everything down when the connection drops or the user leaves. mobile_ini fills the identity
// fields and starts a chain that runs through start_mobile, setStartData, NCconnect, getServers
// and serversLoaded. A lost server connection or a failed registration ends in connClose, which
// stops timers, publisher and connections and then plans a new NCconnect unless stopChat is set.
// cancelChat therefore sets stopChat before it calls connClose, and backToMenu clears it again.
// The start-data retry and the reconnect share the reconnectInterval handle, which start_mobile
// and NCconnect cancel first.
const QString txtInput = QStringLiteral("txt_input");

// The first run of four digits: the year of "1994", "1994-05-01" or "01.05.1994".
QString birthYear(const QString &birthday)
{
    int run = 0;
    for (int i = 0; i < birthday.size(); ++i) {
        const QChar c = birthday.at(i);
        // Counts the digits in a row up to this character; a non-digit starts over. For
        // "01.05.1994" the count goes 1, 2, 0, 1, 2, 0, 1, 2, 3, 4, and the year is taken at the
        // last character.
        run = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ? run + 1 : 0;
        // A fourth digit counts only if no further digit follows, so "19940501" yields no year:
        // its run is still going at four and has reached eight at the end.
        const bool ends = i + 1 == birthday.size() || birthday.at(i + 1) < QLatin1Char('0')
            || birthday.at(i + 1) > QLatin1Char('9');
        if (run == 4 && ends)
            return birthday.mid(i - 3, 4);
    }
    return QString();
}

} // namespace

// Shared by the media-server handler and the peer-group handler. Codes outside this list are not
// treated as a loss, so a new closing code has to be added here to trigger a reconnect.
bool mClass::closesConnection(const QString &code)
{
    return code == QLatin1String("NetConnection.Connect.Closed") || code == QLatin1String("NetConnection.Connect.Failed")
        || code == QLatin1String("NetConnection.Connect.Rejected")
        || code == QLatin1String("NetConnection.Connect.AppShutdown")
        || code == QLatin1String("NetConnection.Connect.InvalidApp");
}

namespace {

// A form variable sent as a whole number (0 for an empty or unreadable value).
Value asNumber(const QString &text)
{
    const double n = Value(text).toNumber();
    // Only NaN differs from itself, so this comparison turns an unreadable number into 0.
    return Value(n == n ? n : 0.0);
}

} // namespace

// Made on first use and then kept; the client is a child of this object and is freed with it.
platform::web::Client *mClass::webClient()
{
    if (!m_web)
        m_web = new platform::web::Client(this);
    return m_web;
}

// --- entering the chat ----------------------------------------------------------------------

void mClass::mobile_ini(textClass *texts, QWidget *screen, QObject *application, const QString &sex,
                        const QString &language, const QString &memberId, const QString &nickname,
                        const platform::ui::ViewSpec &banScreen, const QString &age, const QString &country,
                        const QString &state, int memberLevel, int sexOrientation)
{
    // 1
    if (texts)
        Texts = texts;
    app = screen;
    nativApp = application;
    Iam = sex;
    myLanguage = language;
    vipchat = memberId;
    myNickname = nickname;
    if (!banScreen.isNull())
        banView_object = banScreen;
    // May be null for a user without a member record, so each use below checks it. A value handed
    // in by the caller wins over the record, except that an orientation of -1 stands for not
    // given.
    const vipDetailPtr d = vipDetail();
    // The screen's record carries no age, country or state: the member record gives them.
    myAge = age.isEmpty() && d ? birthYear(d->birthday) : age;
    myCountryId = country.isEmpty() && d ? d->countryId : country;
    myStateId = state.isEmpty() && d ? d->stateId : state;
    my_member_level = memberLevel;
    mySexOrientation = d && sexOrientation == -1 ? Value(d->sexual_orientation).toInt() : sexOrientation;
    streamToPlay = QString();
    // 2
    if (mainChat *m = messenger())
        m->init(screen);
    // 3
    controls::setPicture(screen, QStringLiteral("info_img"), info_icon());
    controls::onClick(screen, QStringLiteral("info_img"), "showVipInfo", this, [this] { showVipInfo(); });
    controls::onClick(screen, QStringLiteral("im_img"), "showImWindow", this, [this] { showImWindow(); });
    // 4
    randVal = unsigned(randomRange(6, 1));
    // 5
    if (d && d->expired != 0)
        controls::setEnabled(screen, QStringLiteral("reportButtons"), false);
    // 6
    if (QWidget *input = controls::find(screen, txtInput); input && m_focusWatched != input) {
        // eventFilter compares against this pointer, so it has to name the entry of the current
        // screen. A second call with the same entry does not install the filter again.
        m_focusWatched = input;
        input->installEventFilter(this);
    }
    // Runs after the identity fields are set, because the registration at the end of this chain
    // sends them.
    start_mobile();
    // 7
    showSettings();
}

bool mClass::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_focusWatched) {
        if (event->type() == QEvent::FocusIn)
            sendMsgFocusIN();
        else if (event->type() == QEvent::FocusOut)
            sendMsgFocusOUT();
    }
    // Focus events are only observed here; passing them on lets the entry handle its focus as
    // usual.
    return QObject::eventFilter(watched, event);
}

// Only the placeholder is cleared, and only an empty entry gets it: a typed line stays.
void mClass::sendMsgFocusIN()
{
    if (controls::text(app, txtInput) == Texts()->click_to_send())
        controls::setText(app, txtInput, QString());
}

// The placeholder is ordinary text in the entry, not a hint drawn by the widget, which is why it
// is put in and taken out by hand.
void mClass::sendMsgFocusOUT()
{
    if (controls::text(app, txtInput).isEmpty())
        controls::setText(app, txtInput, Texts()->click_to_send());
}

// --- start data -------------------------------------------------------------------------------

void mClass::start_mobile()
{
    // 1
    timers()->cancel(&reconnectInterval);
    // Shows the connecting text while the start data are fetched, on the first try and on each
    // retry.
    status_label(1);
    // 2
    AMFCall *client = newAMF(true);
    // Marks this client as the current one. An answer from a client that has been replaced, or
    // given up by cancelChat, fails the comparison below and is dropped.
    m_startCall = client;
    // Shared between the answer handler and this method, because the handler must exist before the
    // connections it later removes.
    auto links = std::make_shared<QList<QMetaObject::Connection>>();
    const auto answer = [this, client, links](const AMFEvent &e, bool fault) {
        // Whichever signal comes first removes both connections, so one call is handled once even
        // if the other signal follows.
        for (const auto &c : *links)
            QObject::disconnect(c);
        if (client == m_startCall) {
            m_startCall = nullptr;
            onStartMobile(e, fault);
        }
    };
    *links << connect(client, &AMFCall::callEvent, this, [answer](const AMFEvent &e) { answer(e, false); });
    *links << connect(client, &AMFCall::errorEvent, this, [answer](const AMFEvent &e) { answer(e, true); });
    // Called last, when both signals are connected, so no answer can come before someone listens.
    client->Call(QStringLiteral("morvessa.startMobile"));
}

void mClass::onStartMobile(const AMFEvent &event, bool fault)
{
    const Value &data = event.data;
    // A fault, and start data without a stream id, fail like a transport failure.
    if (fault || !data.isArray() || !data.at(4).isSet()) {
        // For the log only: a plain text answer is logged as it is, a fault gives its faultString,
        // and start data without a stream id give an empty text.
        const QString text = data.isText() ? data.textValue()
            : fault                         ? data.field(QStringLiteral("faultString")).toText()
                                            : QString();
        log(QStringLiteral("onStartMobile FAULT event.data:") + text);
        start_mobileFault();
        return;
    }
    setStartData(data);
    setForbiddenList(data.at(7));
}

void mClass::start_mobileFault()
{
    if (mainChat *m = messenger())
        m->botsay(Texts()->connProblem());
    // Asks for the start data again after 10 s. There is no limit on the tries; each failed one
    // plans the next, until the timer is cancelled, as connClose does when the user leaves.
    reconnectInterval = timers()->once(10000, this, [this] {
        reconnectInterval = 0;
        start_mobile();
    });
}

// Reads the answer by position, so the indexes here must match the order in which the server sends
// the values. onStartMobile has already made sure that index 4 is set.
void mClass::setStartData(const Value &data)
{
    rtmfp_url = data.at(0).toText();
    chat_group_name = data.at(1).toText() + QStringLiteral("main");
    posting_pass = data.at(2).toText();
    publish_pass = data.at(3).toText();
    // The first set values of the process stay.
    if (MystreamId.isEmpty() && data.at(4).isSet())
        MystreamId = data.at(4).toText();
    // The server sends the address without its scheme, which is added here. Later start data do
    // not change an address that is already held.
    if (red5uri.isEmpty() && data.at(6).isSet())
        red5uri = QStringLiteral("rtmp://") + data.at(6).toText();
    const vipDetailPtr d = vipDetail();
    // The member record decides the site when there is one; index 9 is used only without a record.
    // If neither is set, siteId keeps its value.
    const Value site = d ? Value(d->siteId) : data.at(9);
    if (site.isSet())
        siteId = int(site.toUInt());
    // Comes last because the connection uses red5uri and the registration after it uses MystreamId
    // and siteId.
    NCconnect();
}

// --- media server -----------------------------------------------------------------------------

void mClass::NCconnect()
{
    // A connect from elsewhere makes a planned one pointless; left pending, it would tear down the
    // new connection when it fired.
    timers()->cancel(&reconnectInterval);
    // While the user is leaving or banned no new connection is opened.
    if (stopChat)
        return;
    // The connection it replaces reports nothing more.
    disconnect_nConnector();
    auto *connector = new Red5Connector(this);
    nConnector = connector;
    // The comparison ignores a connector that is no longer the current one.
    connect(connector, &Red5Connector::netStatus, this, [this, connector](const Value &info) {
        if (connector == nConnector)
            NCconnectHandler(info);
    });
    connector->connect(red5uri);
}

// A successful connect leads straight to the registration, a closing code to connClose. Other
// codes are ignored.
void mClass::NCconnectHandler(const Value &info)
{
    const QString code = info.toText();
    if (code == QLatin1String("NetConnection.Connect.Success"))
        getServers();
    else if (closesConnection(code))
        connClose();
}

void mClass::disconnect_nConnector()
{
    Red5Connector *c = nConnector;
    // Cleared before the connector is closed, so code that runs during the close already sees no
    // connection.
    nConnector = nullptr;
    if (!c)
        return;
    // Cut off before the close below; otherwise the closing status would come back through
    // NCconnectHandler and start connClose again.
    QObject::disconnect(c, nullptr, this, nullptr);
    c->disconnecct();
    // Deleted later, not at once, because this can run inside the connector's own netStatus
    // signal, by way of NCconnectHandler and connClose.
    c->deleteLater();
}

// --- registration -----------------------------------------------------------------------------

void mClass::getServers()
{
    // A new registration replaces the one in flight.
    if (XMLRequest)
        XMLRequest->abort();
    // Sends who the user is along with the stream id. mainId carries the chat id of the last
    // successful registration, so a reconnect presents the id it had before.
    platform::web::Variables vars;
    vars.add(QStringLiteral("getServers"), Value(MystreamId))
        .add(QStringLiteral("Iam"), Value(Iam()))
        .add(QStringLiteral("myId"), Value(mainId))
        .add(QStringLiteral("myNick"), Value(myNickname()))
        .add(QStringLiteral("vipchat"), Value(vipchat))
        .add(QStringLiteral("myAge"), Value(myAge))
        .add(QStringLiteral("myCountryId"), asNumber(myCountryId))
        .add(QStringLiteral("myStateId"), asNumber(myStateId))
        .add(QStringLiteral("my_member_level"), Value(my_member_level()))
        .add(QStringLiteral("my_sex_orientation"), Value(mySexOrientation))
        .add(QStringLiteral("siteId"), Value(siteId))
        .add(QStringLiteral("applicationId"), Value(applicationId));
    platform::web::Request *request = webClient()->post(QUrl(resURL), vars, platform::web::Format::Text);
    XMLRequest = request;
    XMLLoader = request;
    // Each registration gets its own number, and a reply or failure with an older number is
    // ignored. The request pointer alone would not do, since XMLclear runs between requests.
    const quint64 id = ++m_registration;
    request->onReply(this, [this, id](const platform::web::Reply &reply) {
        if (id == m_registration)
            serversLoaded(reply.body);
    });
    request->onFailure(this, [this, id](const platform::web::Failure &) {
        if (id == m_registration)
            getServersFault();
    });
}

// With the connector already gone, connClose has done its work and planned what follows, so
// nothing more is done here.
void mClass::getServersFault()
{
    XMLclear();
    if (nConnector)
        connClose();
}

void mClass::serversLoaded(const QByteArray &reply)
{
    XMLclear();
    // The connection it was made on has gone: nothing to register.
    if (!nConnector)
        return;
    const auto root = reply.trimmed().isEmpty() ? std::nullopt : platform::web::XmlElement::parse(reply);
    // An empty or unreadable reply becomes an empty element, which has no addStatus and so takes
    // the same failure path as a reply without one.
    const platform::web::XmlElement server = root ? root->child(QStringLiteral("server")) : platform::web::XmlElement();
    // A reply that names no chat id is a failed registration.
    if (!server.attribute(QStringLiteral("addStatus")).isSet()) {
        connClose();
        return;
    }
    // 1-2
    myChatId = server.attribute(QStringLiteral("addStatus")).toText();
    mainId = myChatId();
    myAva = server.attribute(QStringLiteral("userAva")).toText();
    // Replaces the level handed to mobile_ini; from here on the script's value counts.
    my_member_level = int(server.attribute(QStringLiteral("my_member_level")).toUInt());
    // 4
    disconnected = false;
    inChat = true;
    // 5: a new group join starts its reconnect waits over.
    cirrusDelayMs = 1000;
    // The first registration looks for streams with getStreams; each later one is a reconnect and
    // goes on with next. firstConn is cleared only here, so a failed first attempt still counts as
    // none.
    if (firstConn == 1) {
        status_label(2);
        broadcast();
        connectCirrus();
        firstConn = 0;
        getStreams();
    } else {
        broadcast();
        connectCirrus();
        next();
    }
}

// --- losing the connection --------------------------------------------------------------------

void mClass::connClose()
{
    // 1
    disconnected = true;
    inChat = false;
    // Replies that were asked for an earlier partner compare this number and are dropped, such as
    // the profile details of showVipInfo.
    ++partnerGeneration;
    // 2
    for (platform::Timers::Handle *h : {&takeMoneyInt, &updateInterval, &getStreamInt, &reconnectInterval, &cirrusReconnect})
        timers()->cancel(h);
    if (XMLRequest)
        XMLRequest->abort();
    // Clears the request after the abort, so getServers finds no old one to abort on the
    // reconnect.
    XMLclear();
    streamLoaderClose();
    // 4
    controls::setEnabled(app, txtInput, false);
    hide_all();
    status_label(4);
    close_user_list();
    // 5
    if (isCamera == 1) {
        controls::setVisible(app, QStringLiteral("camera_btn"), false);
        controls::setVisible(app, QStringLiteral("myPlayerBorder"), false);
    }
    // 6
    if (LPlayer2 *p = player) {
        // Cleared first, so that nothing called during the stop finds a publisher that is about to
        // be deleted.
        player = nullptr;
        p->stop();
        // attachCamera moves the preview into the myPlayer area, which then owns it, so deleting
        // the publisher alone would leave the last picture on the screen.
        if (p->video)
            delete p->video.data();
        delete p;
    }
    // 7-8
    disconnect_nCirrus();
    // Comes after the publisher is gone, since the publisher was built on this connector's nc.
    disconnect_nConnector();
    // 9
    rem();
    // 10
    if (!stopChat)
        connFault();
}

// Goes back to NCconnect rather than start_mobile, because the start data are still held. The wait
// is 12 s, and connClose has cancelled any earlier timer in this handle.
void mClass::connFault()
{
    if (mainChat *m = messenger()) {
        if (platform::ui::RichTextView *pane = m->transcript())
            pane->clearParagraphs();
        m->botsay(Texts()->connProblem());
    }
    reconnectInterval = timers()->once(12000, this, [this] {
        reconnectInterval = 0;
        NCconnect();
    });
}

// Treated like a lost connection, with the same teardown and the same reconnect after 12 s.
void mClass::XmlFault()
{
    connClose();
}

// --- status line and partner controls ---------------------------------------------------------

void mClass::status_label(unsigned state)
{
    const textClass *t = Texts();
    const QString id = QStringLiteral("oppo_name_label");
    QString text;
    switch (state) {
    case 0:
        controls::setText(app, id, t->oppoName() + QStringLiteral(": ") + oppoNickname());
        // Leaves before the label is made visible, so state 0 changes the text only, while states
        // 1 to 4 also show the label. An unknown state changes nothing.
        return;
    case 1: text = t->esteblishConn(); break;
    case 2: text = t->Connect(); break;
    case 3: text = t->search_txt(); break;
    case 4: text = t->connProblem(); break;
    default: return;
    }
    controls::setText(app, id, text);
    controls::setVisible(app, id, true);
}

namespace {
const char *const partnerButtons[] = {"setting_img", "ban_btn", "users_list_btn", "next_btn", "private_btn"};
}

void mClass::hide_all()
{
    // close_uinfo reads this flag; while it is false, closing the partner card does not bring the
    // partner buttons back.
    partnerControlsOn = false;
    for (const char *id : partnerButtons)
        controls::setEnabled(app, QLatin1String(id), false);
    for (const char *id : {"info_img", "im_img", "mic_btn"})
        controls::setVisible(app, QLatin1String(id), false);
    showGuestWarning(false);
}

void mClass::show_all()
{
    partnerControlsOn = true;
    for (const char *id : partnerButtons)
        controls::setEnabled(app, QLatin1String(id), true);
    // With isfake at 1 the info and message pictures are not shown; hide_all has hidden them
    // before.
    if (isfake != 1) {
        controls::setVisible(app, QStringLiteral("info_img"), true);
        controls::setVisible(app, QStringLiteral("im_img"), true);
    }
    if (isCamera == 1)
        controls::setVisible(app, QStringLiteral("mic_btn"), true);
    controls::setEnabled(app, txtInput, true);
    // A private chat has no ban and no further invitation.
    if (isPrivat == 1) {
        controls::setEnabled(app, QStringLiteral("ban_btn"), false);
        controls::setEnabled(app, QStringLiteral("private_btn"), false);
    }
}

// --- leaving and quitting ---------------------------------------------------------------------

void mClass::cancelChat(const platform::ui::ViewSpec &)
{
    // Leaving again while the screen is on its way out does nothing more.
    if (m_backToMenu && timers()->isPending(m_backToMenu))
        return;
    inChat = false;
    // Set before connClose below, which would otherwise plan a reconnect while the screen is being
    // left.
    stopChat = true;
    getstop = 1;
    // An open message window closes as its Close does, which sets the poll going again.
    if (!IMmessenger.isNull())
        IMCloseHandler();
    // The start data on their way are not waited for: their client goes with its calls.
    if (m_startCall) {
        m_startCall = nullptr;
        newAMF(true);
    }
    connClose();
    // The screen goes 200 ms after the teardown. The handle doubles as the mark that leaving is
    // under way, which the check at the top reads.
    m_backToMenu = timers()->once(200, this, [this] {
        m_backToMenu = 0;
        backToMenu();
    });
}

void mClass::backToMenu()
{
    // Cleared even if the screen is already gone; left set, stopChat would make NCconnect refuse
    // the next chat.
    stopChat = false;
    getstop = 0;
    QWidget *screen = app;
    if (!screen)
        return;
    auto *nav = platform::ui::ViewNavigator::of(screen);
    // Pops only its own screen: if another view lies on top, that view stays.
    if (nav && nav->top() == screen)
        nav->pop(platform::ui::Record::of(mobile_zorvaniHomeReturn{true}));
}

// Answers the exit warning: 0 closes it and returns to the chat, 1 quits the application, and
// other values do nothing.
void mClass::extiChat(unsigned choice)
{
    if (choice == 0) {
        controls::setVisible(app, QStringLiteral("exit_warning"), false);
        controls::setFocus(app, QStringLiteral("chat_txt"));
        return;
    }
    if (choice != 1)
        return;
    rem();
    if (player)
        player->stop();
    if (mainGroup)
        mainGroup->close();
    if (nCirrus)
        nCirrus->disconnecct();
    // Detaches the partner's player from its client object before the quit.
    if (auto *partner = app ? app->findChild<com::qiv::red5::RtmpSPlayer *>(QStringLiteral("oppoPlayer")) : nullptr)
        partner->setNsClient(nullptr);
    // Calls quit by name, so the application object needs an invokable method of that name. The
    // direct connection runs it before this call returns.
    if (nativApp)
        QMetaObject::invokeMethod(nativApp, "quit", Qt::DirectConnection);
}

} // namespace components
