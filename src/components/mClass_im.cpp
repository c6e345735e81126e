// Instant messages: the poll with the online counters and the unread count, and the message
// window over the chat screen (answering a received message, writing to the partner or to a
// listed member, connecting to the other member in the chat).

#include "components/mClass.h"

#include "amfphp/AMFCall.h"
#include "components/CustomEvent.h"
#include "components/ExpandedIM.h"
#include "components/imReplies.h"
#include "components/mainChat.h"

namespace components {

using platform::Value;

void mClass::startImCheck()
{
    // The previous client is closed and freed with its listeners.
    if (imAMF)
        imAMF->Close();
    imAMF = new AMFCall(conn_url, this);
    m_imAMFHeld = AMFCall::share(imAMF);
    connect(imAMF, &AMFCall::callEvent, this, &mClass::imCheckHandle);
    connect(imAMF, &AMFCall::errorEvent, this, &mClass::imCheckError);
    armImPoll(25000, -1);
}

void mClass::armImPoll(int ms, double messageId)
{
    // One poll timer at most.
    timers()->cancel(&imInterval);
    imInterval = timers()->once(ms, this, [this, messageId] {
        imInterval = 0;
        imCheck(messageId);
    });
}

void mClass::imCheck(double messageId)
{
    receivedIMid = -1;
    if (!imAMF)
        return;
    imAMF->Call(QStringLiteral("morvessa.imCheck"), Value(vipchat), Value(messageId));
}

void mClass::imCheckHandle(const AMFEvent &event)
{
    armImPoll(90000, -1);
    const Value &r = event.data;
    if (!r.isStructured())
        return; // a transport status
    setUsersOnline(r.at(3), r.at(0), r.at(1), r.at(2));
    // An absent or blank count is none; setUnreadLabel refuses what is not a count.
    const Value unread = r.at(4);
    if (unread.isNumber() || (unread.isText() && !Value::trimBlanks(unread.textValue()).isEmpty()))
        setUnreadLabel(unread.toNumber());
    if (r.at(5).toNumber() > 0 && inChat)
        startIM(r);
}

void mClass::imCheckError(const AMFEvent &)
{
    armImPoll(90000, receivedIMid);
}

void mClass::setUsersOnline(const Value &now, const Value &total, const Value &men, const Value &women)
{
    usersOnlineNow = now.toUInt();
    usersVipTotal = total.toUInt();
    usersOnlineMale = men.toUInt();
    usersOnlineFemale = women.toUInt();
}

// --- the message window ------------------------------------------------------------------------

namespace {

using systemLine::red;

// The chat screen as a container of elements in painting order; a screen that is no such
// container holds the panel as a child on top.
int numElements(QWidget *screen)
{
    int n = -1;
    return QMetaObject::invokeMethod(screen, "numElements", Q_RETURN_ARG(int, n)) ? n : -1;
}

void addElement(QWidget *screen, QWidget *element)
{
    if (QMetaObject::invokeMethod(screen, "addElement", Q_ARG(QWidget *, element)))
        return;
    element->setParent(screen);
    element->show();
    element->raise();
}

// Takes the element itself off the screen, wherever it lies among the others.
void removeElement(QWidget *screen, QWidget *element)
{
    int at = -1;
    if (screen && QMetaObject::invokeMethod(screen, "elementIndex", Q_RETURN_ARG(int, at), Q_ARG(QWidget *, element))
        && at >= 0) {
        QWidget *taken = nullptr;
        QMetaObject::invokeMethod(screen, "removeElementAt", Q_RETURN_ARG(QWidget *, taken), Q_ARG(int, at));
    }
    element->hide();
}

} // namespace

void mClass::startIM(const Value &reply)
{
    timers()->cancel(&imInterval);
    // While a window is held the message waits: not shown, not acknowledged.
    if (IMmessenger)
        return;
    receivedIMid = reply.at(5).toNumber();
    getIMmessanger(reply.at(6).toText(), reply.at(9).toText(), reply.at(7).toText(), 1);
}

void mClass::getIMmessanger(const QString &memberId, const QString &nickname, const QString &text, int type)
{
    QWidget *screen = app;
    if (!screen)
        return;
    // The controller holds one window: a held one goes first, as itself, the poll left stopped.
    if (ExpandedIM *held = IMmessenger) {
        IMmessenger = nullptr;
        if (m_imListener)
            m_imListener->deleteLater();
        removeElement(screen, held->canvas);
        held->deleteLater();
    }
    const textClass *t = Texts();
    auto *window = new ExpandedIM(int(screen->width() / 1.1), int(screen->height() / 1.7), 15, 50, memberId, nickname,
                                  vipchat, t->message_wassent_txt(), t->error_txt(), t->messages_button_send1(),
                                  t->hon_clear(), t->Close(), text, t->button_reply_comment(), type, conn_url, this);
    QPointer<ExpandedIM> guard(window);
    m_imListener = CustomEvent::listen(window, this, [this, guard](const CustomEvent &e) {
        if (!guard || guard != IMmessenger)
            return;
        if (e.type() == CustomClickEvent::CLOSE)
            IMCloseHandler();
        else if (e.type() == CustomClickEvent::CONNECT)
            IMConnect_handler(e.data);
    });
    addElement(screen, window->canvas);
    window->name = QString::number(numElements(screen) - 1);
    IMmessenger = window;
    // The panel goes with the chat screen: the window then closes as its Close does, the
    // panel (being destroyed) left alone.
    connect(window->canvas, &QObject::destroyed, window, [this, guard] {
        if (!guard || guard != IMmessenger)
            return;
        guard->canvas = nullptr;
        IMCloseHandler();
    });
}

void mClass::IMCloseHandler()
{
    ExpandedIM *window = IMmessenger;
    IMmessenger = nullptr;
    // Both go once the event that closed the window has run its course.
    if (m_imListener)
        m_imListener->deleteLater();
    if (window) {
        if (window->canvas)
            removeElement(app, window->canvas);
        window->deleteLater();
    }
    armImPoll(55000, receivedIMid);
}

void mClass::IMConnect_handler(const Value &memberId)
{
    AMFCall *client = newAMF(true);
    if (!m_streamIdReply)
        m_streamIdReply = std::make_unique<AMFReply>();
    // A client that leaves the slot before the answer takes the answer with it.
    m_streamIdReply->expect(client, client->Call(QStringLiteral("pellaro.getStreamId"), Value(memberId.toText())),
                            [this](const AMFEvent &e) { getStreamId_complete(e, e.type == AMFEvent::ERROR); });
}

void mClass::getStreamId_complete(const AMFEvent &event, bool fault)
{
    // The lookup's client is done with; the slot gets a fresh one.
    newAMF(true);
    const std::optional<qint64> chatId = fault ? std::nullopt : imReplies::chatId(event.data);
    if (!chatId) {
        if (mainChat *chat = messenger())
            chat->botsay(Texts()->userNotAvailable());
        return;
    }
    next(QStringLiteral("private"), QString(), QString::number(*chatId));
}

void mClass::showImWindow(const QVariant &)
{
    mainChat *chat = messenger();
    const vipDetailPtr d = vipDetail();
    if (backUserId.isEmpty()) {
        if (chat)
            chat->botsay(Texts()->warning_mes_1(), red, QStringLiteral("21"), regURL(), 0);
    } else if (d && d->expired != 0) {
        if (chat)
            chat->botsay(Texts()->expire_txt(), red, QStringLiteral("21"), mobLoginURL(), 1);
    } else if (isfake > 1) {
        timers()->cancel(&imInterval);
        getIMmessanger(QString::number(isfake), oppoNickname());
    } else if (chat) {
        chat->botsay(Texts()->warning_mes_7(), red, QStringLiteral("22"));
    }
}

void mClass::openIm_handler(const Value &row)
{
    mainChat *chat = messenger();
    const vipDetailPtr d = vipDetail();
    if (d && d->expired != 0) {
        if (chat)
            chat->botsay(Texts()->expire_txt(), red, QStringLiteral("22"), mobLoginURL(), 1);
        return;
    }
    const Value id = row.field(QStringLiteral("id"));
    if (!(id.toNumber() > 1)) {
        if (chat)
            chat->botsay(Texts()->warning_mes_7(), red, QStringLiteral("22"));
        return;
    }
    const QString nickname = row.field(QStringLiteral("nick")).toText();
    // The card, when it is shown, else the frame.
    if (cardShown())
        close_uinfo();
    else
        close_user_list();
    timers()->cancel(&imInterval);
    getIMmessanger(id.toText(), nickname);
}

} // namespace components
