// Private paid chats and credits: the member's own request, the credit offer, an invitation
// from the partner, the running private chat with its history record and its one charge, and
// the member's own rate. The negotiation rides on the partner poll (mClass_poll.cpp).

#include "components/mClass.h"

#include "components/LPlayer2.h"
#include "components/controls.h"
#include "components/mainChat.h"
#include "platform/web/Client.h"
#include "platform/web/Xml.h"
#include "skins/ButtonSkin.h"

#include <QLayout>
#include <QPushButton>

namespace components {

using platform::Value;

namespace {

constexpr int kUpdateAfterDeclineMs = 4000;
constexpr int kNextStreamAfterDeclineMs = 2500;
constexpr int kNextAfterDropMs = 2000;
constexpr int kConfirmAfterAcceptMs = 1000;
constexpr int kAskAgainMs = 1000;
constexpr int kUpdateAfterAnswerMs = 1000;
constexpr int kChargeAfterMs = 60000;

const QString kCanvas = QStringLiteral("private_mess_canvas");
const QString kPrivateBtn = QStringLiteral("private_btn");
const QString kChatTxt = QStringLiteral("chat_txt");
const QString kHistoryWarning = QStringLiteral("WARNING: set private history error");
const QString kMoneyWarning = QStringLiteral("WARNING: cannot take money");

// The root of a chat-script reply: nothing for an empty body, an element without attributes
// for one that does not parse.
std::optional<platform::web::XmlElement> replyRoot(const QByteArray &body)
{
    if (body.trimmed().isEmpty())
        return std::nullopt;
    if (auto root = platform::web::XmlElement::parse(body))
        return root;
    return platform::web::XmlElement();
}

QString replaceAll(QString text, const QString &what, const QString &with)
{
    return text.replace(what, with);
}

} // namespace

void mClass::privateRequest(const QString &kind, const QList<QPair<QString, Value>> &vars,
                            std::function<void(const QByteArray &)> onReply, std::function<void()> onFailure)
{
    platform::web::Variables form;
    form.add(kind, Value(1));
    for (const auto &[name, value] : vars)
        form.add(name, value);
    // The generation is noted at sending and compared on arrival, so an answer about a partner
    // already left is ignored. Either callback may be empty, for requests whose outcome does not
    // matter.
    const quint64 generation = partnerGeneration;
    platform::web::Request *request = webClient()->post(QUrl(resURL), form, platform::web::Format::Text);
    request->onReply(this, [this, generation, onReply = std::move(onReply)](const platform::web::Reply &reply) {
        if (generation == partnerGeneration && onReply)
            onReply(reply.body);
    });
    request->onFailure(this, [this, generation, onFailure = std::move(onFailure)](const platform::web::Failure &) {
        if (generation == partnerGeneration && onFailure)
            onFailure();
    });
}

// Forgets the negotiation only: isPrivat and private_history_id belong to the running chat and are
// left alone. As conn_to_private_id goes too, a caller that still needs the inviter must use it
// first.
void mClass::clearPrivateFlags()
{
    waitingforPrivat = 0;
    confirm_check = 0;
    i_asked_private = 0;
    already_asked_private = 0;
    conn_to_private_id = 0;
    m_privateAskSent = false;
}

// --- the member's own request -----------------------------------------------------------------

void mClass::start_private()
{
    // Disabled at once so a second click cannot start a second attempt. waitingforPrivat then
    // keeps privatePollCase from dropping the partner over oppo_in_private while the attempt
    // lasts.
    controls::setEnabled(app, kPrivateBtn, false);
    waitingforPrivat = 1;
    mainChat *chat = messenger();
    const vipDetailPtr d = vipDetail();
    if (d && d->expired != 0) {
        if (chat)
            chat->botsay(Texts()->expire_txt(), systemLine::red, QStringLiteral("21"), mobLoginURL(), 1);
        return;
    }
    // isfake doubles as the partner's id in the rate, history and charge requests, so only a value
    // above 1 can be asked for a rate. For 0 or 1 the member gets an explanation, the partner gets
    // message 6, and the attempt stops.
    if (isfake <= 1) {
        if (chat) {
            chat->botsay(Texts()->warning_mes_7(), systemLine::red);
            chat->sendMsg(backUserId, myChatId(), 6);
        }
        return;
    }
    check_private_rates();
}

void mClass::check_private_rates()
{
    privateRequest(QStringLiteral("get_rates"),
                   {{QStringLiteral("myId"), Value(vipchat)},
                    {QStringLiteral("oppoChatId"), Value(backUserId)},
                    {QStringLiteral("oppoId"), Value(isfake)}},
                   [this](const QByteArray &body) { check_rates(body); });
}

void mClass::check_rates(const QByteArray &body)
{
    const auto root = replyRoot(body);
    // With an empty body nothing is decided: no request is sent and no panel opens.
    if (!root)
        return;
    mainChat *chat = messenger();
    const Value rate = root->attribute(QStringLiteral("oppo_rate"));
    const Value balance = root->attribute(QStringLiteral("my_balance"));
    // The partner's own pending request comes first: this member's attempt is given up and the
    // update poll resumes, which can then bring the invitation in.
    if (root->attribute(QStringLiteral("ask_private")).toNumber() != 0) {
        controls::setEnabled(app, kPrivateBtn, true);
        clearPrivateFlags();
        if (chat)
            chat->botsay(QStringLiteral("Opponent ") + Texts()->warning_mes_18(), systemLine::red);
        // The poll is restarted at once instead of waiting for the update timer, which getStreams
        // cancels.
        getStreams(QStringLiteral("update"));
    } else if (rate.toNumber() == 0) {
        // A rate of 0 costs nothing, so no price question is put and the request goes straight
        // out.
        if (chat)
            chat->botsay(Texts()->warning_mes_9(), systemLine::green);
        askPrivate();
    } else if (balance.toNumber() < rate.toNumber()) {
        // With a rate of 10 and a balance of 4 the offer of credits opens; a balance of exactly 10
        // is enough and leads to the price question below.
        const QString message = replaceAll(replaceAll(Texts()->warning_mes_14(), QStringLiteral("%rate%"), rate.toText()),
                                           QStringLiteral("%balance%"), balance.toText());
        if (chat)
            chat->botsay(message);
        start_payment(message);
    } else {
        // Marks the shared panel as holding the price question. confirm_private and cancel_private
        // read this to tell it from an invitation, which uses the same buttons.
        confirm_check = 1;
        controls::setText(app, QStringLiteral("private_description_text"),
                          root->attribute(QStringLiteral("private_description")).toText());
        controls::setText(app, QStringLiteral("private_mess_text"),
                          replaceAll(Texts()->warning_mes_15(), QStringLiteral("%rate%"), rate.toText()));
        controls::setVisible(app, kCanvas, true);
    }
}

// The request goes out on the poll at once: the state is Asking.
void mClass::askPrivate()
{
    timers()->cancel(&updateInterval);
    // Set before the reply is known, so that next() withdraws the request even if the member
    // leaves at once.
    m_privateAskSent = true;
    // The partner is named outright, because without a partnerId getStreams would send oppochat_id
    // for this status.
    getStreams(QStringLiteral("ask_private"), QString(), backUserId);
}

void mClass::confirm_private()
{
    controls::setVisible(app, kCanvas, false);
    controls::setEnabled(app, kPrivateBtn, false);
    controls::setEnabled(app, QStringLiteral("ban_btn"), false);
    controls::setFocus(app, kChatTxt);
    // One button answers two questions. With confirm_check at 0 the panel holds an invitation, and
    // the server is first asked whether it still stands; otherwise the member has agreed to the
    // price of an own request.
    if (confirm_check == 0) {
        timers()->cancel(&updateInterval);
        check_private_status();
        return;
    }
    // The question is answered, so the mark goes before the request does: next() would otherwise
    // still take the price panel for open.
    confirm_check = 0;
    if (mainChat *chat = messenger())
        chat->botsay(Texts()->warning_mes_9(), systemLine::green);
    askPrivate();
}

void mClass::cancel_private(int kind)
{
    controls::setVisible(app, kCanvas, false);
    controls::setFocus(app, kChatTxt);
    // Declining an invitation has to be reported to the server, with kind choosing what follows.
    // Declining the price is purely local, since no private request has been sent at that stage.
    if (confirm_check == 0)
        get_oppo_ask_private_from_db(0, unsigned(kind));
    else
        clearPrivateFlags();
}

// --- credits ----------------------------------------------------------------------------------

void mClass::start_payment(const QString &message, int privateCredits)
{
    // The reason is written into the panel first; the panel itself appears only once payment_reply
    // has a body to work with.
    controls::setText(app, QStringLiteral("credit_warning_label"), message);
    privateRequest(QStringLiteral("payments_from_mobile"),
                   {{QStringLiteral("userid"), Value(vipchat)},
                    {QStringLiteral("gateway"), Value(QStringLiteral("zombaio"))},
                    {QStringLiteral("private_credits"), Value(privateCredits)}},
                   [this](const QByteArray &body) { payment_reply(body); });
}

void mClass::payment_reply(const QByteArray &body)
{
    const auto root = replyRoot(body);
    if (!root)
        return;
    QWidget *box = controls::find(app, QStringLiteral("payment_buttons_container"));
    // If the container is missing the offers are skipped, but the panel with its message is still
    // shown.
    if (box) {
        for (const platform::web::XmlElement &offer : root->children(QStringLiteral("pay_button"))) {
            // The container is the parent and so owns the button, which lives until
            // payment_container_close deletes it or the container goes.
            auto *button = new QPushButton(box);
            button->setObjectName(QStringLiteral("pay_button"));
            button->setFixedHeight(45);
            QFont f = button->font();
            f.setPixelSize(17);
            button->setFont(f);
            button->setText(QStringLiteral("$ ") + offer.attribute(QStringLiteral("amount")).toText()
                            + QStringLiteral(" credits"));
            skins::mob_button::apply(button);
            // Each button's handler keeps its own copy of the link, as the reply is gone by the
            // time of a click.
            const QString link = offer.attribute(QStringLiteral("link")).toText();
            connect(button, &QPushButton::clicked, this, [this, link] { pay_button_clickHandler(link); });
            if (box->layout())
                box->layout()->addWidget(button);
            button->show();
        }
    }
    controls::setVisible(app, QStringLiteral("payment_container"), true);
}

void mClass::pay_button_clickHandler(const QString &link)
{
    const QUrl url(link);
    // Only valid http and https links are opened; anything else makes the click do nothing.
    if (link.isEmpty() || !url.isValid()
        || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return;
    openLink(2, link);
}

void mClass::payment_container_close()
{
    // Deleting the offers lets the next payment_reply start from an empty container. Only direct
    // children are taken, so buttons nested deeper are left, and findChildren returns a separate
    // list that deletion does not disturb.
    if (QWidget *box = controls::find(app, QStringLiteral("payment_buttons_container")))
        for (QPushButton *b : box->findChildren<QPushButton *>(QString(), Qt::FindDirectChildrenOnly))
            delete b;
    controls::setVisible(app, QStringLiteral("payment_container"), false);
    controls::setFocus(app, kChatTxt);
}

// --- an invitation ----------------------------------------------------------------------------

void mClass::show_private_notice(int inviterId, const QString &inviterNick)
{
    // An invitation during the own price question takes the panel over: its buttons then
    // answer the invitation.
    confirm_check = 0;
    waitingforPrivat = 1;
    // The inviter's id is the thread through the whole acceptance: a refusal reports it,
    // getPrivateChat turns it into the partner, and oppoReady takes it as the sign to begin the
    // private chat.
    conn_to_private_id = inviterId;
    // Empties the description that an earlier price question may have left in the shared panel.
    controls::setText(app, QStringLiteral("private_description_text"), QString());
    controls::setText(app, QStringLiteral("private_mess_text"), inviterNick + QLatin1Char(' ') + Texts()->warning_mes_10());
    controls::setVisible(app, kCanvas, true);
}

// Answers the invitation and arms what comes next. followUp 0 returns to the current partner with
// an update after 4000 ms, 1 asks for a new partner after 2500 ms, and any other value runs next()
// after 2000 ms.
void mClass::get_oppo_ask_private_from_db(unsigned value, unsigned followUp)
{
    // Both timers give way to the single follow-up armed below. It is kept in getStreamInt so that
    // next() can cancel it.
    timers()->cancel(&updateInterval);
    timers()->cancel(&getStreamInt);
    switch (followUp) {
    case 0:
        getStreamInt = timers()->once(kUpdateAfterDeclineMs, this, [this] {
            getStreamInt = 0;
            nextDelay(QStringLiteral("update"));
        });
        break;
    case 1:
        getStreamInt = timers()->once(kNextStreamAfterDeclineMs, this, [this] {
            getStreamInt = 0;
            // Going through nextDelay matters here: next() sets getstop before declining, and this
            // is what lifts it.
            nextDelay(QStringLiteral("next_stream"));
        });
        break;
    default:
        getStreamInt = timers()->once(kNextAfterDropMs, this, [this] {
            getStreamInt = 0;
            next();
        });
        break;
    }
    // Sent before the flags are cleared, since conn_to_private_id names the inviter and would
    // already be 0 afterwards. The follow-up does not wait for an answer, so no callbacks are
    // given.
    privateRequest(QStringLiteral("get_oppo_ask_private_from_db"),
                   {{QStringLiteral("myChatId"), Value(myChatId())},
                    {QStringLiteral("oppoId"), Value(conn_to_private_id)},
                    {QStringLiteral("val"), Value(int(value))}},
                   {});
    clearPrivateFlags();
}

// A failed transfer goes to the same handler with failed set, so it ends exactly like an answer
// that cannot be read.
void mClass::check_private_status()
{
    privateRequest(QStringLiteral("check_private_status"), {{QStringLiteral("myChatId"), Value(myChatId())}},
                   [this](const QByteArray &body) { check_private_statusReply(body, false); },
                   [this] { check_private_statusReply(QByteArray(), true); });
}

void mClass::check_private_statusReply(const QByteArray &body, bool failed)
{
    const auto root = failed ? std::nullopt : platform::web::XmlElement::parse(body);
    mainChat *chat = messenger();
    // No answer to go on: the attempt ends and the poll resumes.
    if (!root || !root->hasAttribute(QStringLiteral("ok"))) {
        if (chat)
            chat->botsay(Texts()->connProblem_txt());
        clearPrivateFlags();
        getStreams(QStringLiteral("update"));
        return;
    }
    // An ok of 1 means the invitation still stands and the switch to the inviter begins. Any other
    // value means it has lapsed: the member is told, and polling goes on with the present partner.
    if (root->attribute(QStringLiteral("ok")).toNumber() == 1) {
        getPrivateChat();
        return;
    }
    if (chat)
        chat->botsay(QStringLiteral("Opponent ") + Texts()->warning_mes_11());
    clearPrivateFlags();
    getStreams(QStringLiteral("update"));
}

void mClass::getPrivateChat()
{
    // Moves the chat over to the inviter. conn_to_private_id is left set, because buildBackStream
    // and oppoReady still depend on it after the private_confirm reply.
    oppochat_id = conn_to_private_id;
    isfake = 0;
    // Holds off anything that would bring the old partner back during the pause;
    // getPrivateChatDelay lifts it.
    getstop = 1;
    hide_all();
    timers()->cancel(&updateInterval);
    oppo_member_level = 0;
    controls::setVisible(app, QStringLiteral("oppo_level_warning"), false);
    rem();
    afterInGeneration(kConfirmAfterAcceptMs, [this] { getPrivateChatDelay(); });
}

void mClass::getPrivateChatDelay()
{
    getstop = 0;
    // oppochat_id is passed as text and stands for the inviter. The reply's status is not
    // "update", so it fills in the inviter's details as for any new partner.
    getStreams(QStringLiteral("private_confirm"), QString(), QString::number(oppochat_id));
}

// --- the poll's private cases -----------------------------------------------------------------

bool mClass::privatePollCase(const platform::web::XmlElement &reply)
{
    const Value inPrivate = reply.attribute(QStringLiteral("oppo_in_private"));
    // Only an explicit "0" ends the running private chat. A reply that lacks the attribute says
    // nothing about it, hence the separate test for its presence.
    if (isPrivat == 1 && reply.hasAttribute(QStringLiteral("oppo_in_private")) && inPrivate.toText() == QLatin1String("0")) {
        finish_private(1);
        return true;
    }
    // The partner has gone private with someone else. All three flags must be 0, because during a
    // negotiation the same attribute may concern this very pair.
    if (conn_to_private_id == 0 && isPrivat == 0 && waitingforPrivat == 0 && inPrivate.toNumber() != 0) {
        if (mainChat *chat = messenger())
            chat->botsay(oppoNickname() + QLatin1Char(' ') + Texts()->inPrivateChat());
        next();
        return true;
    }
    // A withdrawn invitation counts only while one is shown outside a private chat.
    if (reply.attribute(QStringLiteral("user_ask_private_id")).toText() == QLatin1String("-3")
        && already_asked_private == 1 && isPrivat == 0) {
        cancel_private();
        return true;
    }
    return false;
}

void mClass::privateInvitation(const platform::web::XmlElement &reply)
{
    const Value inviter = reply.attribute(QStringLiteral("user_ask_private_id"));
    // An id must be above 1, so special values such as -3 open no panel. already_asked_private
    // makes the panel open once: if two replies in a row name inviter 57, the second changes
    // nothing.
    if (inviter.toNumber() > 1 && already_asked_private == 0 && isPrivat == 0) {
        already_asked_private = 1;
        show_private_notice(inviter.toInt(), reply.attribute(QStringLiteral("user_ask_private_nick")).toText());
    }
}

void mClass::privatePollStatus(const QString &status, const platform::web::XmlElement &reply)
{
    const QString askUpdate = QStringLiteral("ask_private_update");
    if (status == QLatin1String("ask_private")) {
        // The request has been taken in, so the state moves from sent to asked, and the first
        // question about the partner's answer follows without delay.
        i_asked_private = 1;
        getStreams(askUpdate, QString(), backUserId);
        return;
    }
    if (status == askUpdate) {
        const double answer = reply.attribute(QStringLiteral("ask_private_value")).toNumber();
        // An answer of -2 is acceptance, 0 is refusal, and any other value means the partner has
        // not decided.
        if (answer == -2) {
            // Set before buildBackStream, which then plays the stream even with the friends-only
            // box ticked. It also makes oppoReady skip set_private_start, leaving the record and
            // the charge to the side that accepted.
            isPrivat = 1;
            timers()->cancel(&updateInterval);
            buildBackStream();
            private_clear();
        } else if (answer == 0) {
            if (mainChat *chat = messenger())
                chat->botsay(oppoNickname() + QLatin1Char(' ') + Texts()->warning_mes_11());
            clearPrivateFlags();
        } else {
            // Not answered yet: asked again a little later.
            updateInterval = timers()->once(kAskAgainMs, this, [this, askUpdate] {
                updateInterval = 0;
                getStreams(askUpdate, QString(), backUserId);
            });
            return;
        }
        // Accepted or refused, the ordinary update poll takes over from here.
        afterInGeneration(kUpdateAfterAnswerMs, [this] { getStreams(QStringLiteral("update")); });
        return;
    }
    // "private_confirm_ok": the accepted invitation is set up.
    oppo_member_level = reply.attribute(QStringLiteral("oppo_member_level")).toInt();
    // conn_to_private_id is still set, so the stream is played whatever the friends-only box says,
    // and oppoReady follows 2000 ms later.
    buildBackStream();
    if (isPrivat == 0)
        controls::setEnabled(app, kPrivateBtn, true);
    // Comes after oppoReady has begun the private chat at 2000 ms. It does not use updateInterval,
    // so the cancelling done there leaves this poll in place.
    afterInGeneration(4000, [this] { getStreams(QStringLiteral("update")); });
}

// --- the running private chat -----------------------------------------------------------------

void mClass::private_clear()
{
    // Entered by both sides, the asker on the answer -2 and the accepter from oppoReady.
    // i_asked_private and conn_to_private_id are kept, so recieveNotice still knows the pair
    // belongs together.
    isPrivat = 1;
    if (LPlayer2 *p = player)
        p->sendNotification(0);
    waitingforPrivat = 0;
    m_privateAskSent = false;
    controls::setEnabled(app, QStringLiteral("ban_btn"), false);
    controls::setEnabled(app, kPrivateBtn, false);
    clearChat();
}

void mClass::clearChat()
{
    mainChat *chat = messenger();
    if (chat)
        chat->chatStop = true;
    if (chat && chat->transcript())
        chat->transcript()->clearParagraphs();
    controls::setEnabled(app, kPrivateBtn, false);
    if (chat) {
        chat->chatStop = false;
        chat->botsay(Texts()->warning_mes_12(), systemLine::green);
    }
}

// Opens the history record. The field named myChatId carries vipchat here, while set_private_db
// puts myChatId() under the same name.
void mClass::set_private_start()
{
    privateRequest(QStringLiteral("set_private_start"),
                   {{QStringLiteral("myChatId"), Value(vipchat)}, {QStringLiteral("oppoId"), Value(isfake)}},
                   [this](const QByteArray &body) { set_private_historyReply(body); }, [this] { set_private_error(); });
}

void mClass::set_private_history()
{
    // Its reply arms nothing: only the start's reply arms the one charge.
    privateRequest(QStringLiteral("set_private_history"),
                   {{QStringLiteral("myId"), Value(vipchat)},
                    {QStringLiteral("oppoId"), Value(isfake)},
                    {QStringLiteral("value"), Value(private_history_id)}},
                   {});
}

void mClass::set_private_historyReply(const QByteArray &body)
{
    const auto root = replyRoot(body);
    if (!root)
        return;
    const double id = root->attribute(QStringLiteral("private_history_id")).toNumber();
    // NaN is unequal to itself, so an id that is missing or not a number becomes 0, which stands
    // for no record.
    private_history_id = id == id ? int(id) : 0;
    if (private_history_id == 0) {
        set_private_error();
        return;
    }
    // The charge is armed only once a record exists, because take_money_query sends its id along.
    take_money();
}

void mClass::set_private_error()
{
    if (mainChat *chat = messenger())
        chat->botsay(kHistoryWarning);
}

// Arms the single charge, 60 seconds into the chat. Leaving earlier, say after 40 seconds, cancels
// the timer in next() or user_not_available and nothing is taken.
void mClass::take_money()
{
    const vipDetailPtr d = vipDetail();
    // The rate is this member's own, as the charge is made by the side that accepted. It is read
    // now, so a change during the minute does not affect this chat; without a member record it is
    // 0.
    const int rate = d ? int(d->privateRate) : 0;
    const int partner = isfake;
    timers()->cancel(&takeMoneyInt);
    takeMoneyInt = timers()->once(kChargeAfterMs, this, [this, rate, partner] {
        takeMoneyInt = 0;
        // If isfake has changed, the partner is another one and the charge lapses.
        if (isfake == partner)
            take_money_query(rate, partner);
    });
}

void mClass::take_money_query(int rate, int partner)
{
    privateRequest(QStringLiteral("take_money"),
                   {{QStringLiteral("myId"), Value(vipchat)},
                    {QStringLiteral("oppoId"), Value(partner)},
                    {QStringLiteral("private_history_id"), Value(private_history_id)},
                    {QStringLiteral("backUserId"), Value(backUserId)},
                    {QStringLiteral("myPrivateRate"), Value(rate)}},
                   [this](const QByteArray &body) { take_moneyReply(body); }, [this] { take_money_error(); });
}

void mClass::take_moneyReply(const QByteArray &body)
{
    const auto root = body.trimmed().isEmpty() ? std::nullopt : platform::web::XmlElement::parse(body);
    // A blank body, one that does not parse and a result of 0 all end in the warning. The chat
    // goes on and the charge is not tried again.
    if (!root || root->attribute(QStringLiteral("result")).toNumber() == 0)
        take_money_error();
}

void mClass::take_money_error()
{
    if (mainChat *chat = messenger())
        chat->botsay(kMoneyWarning);
}

void mClass::finish_private(int thenNext)
{
    // Has to be 0 before next() is called below, or next() would take its private branch and come
    // back here.
    isPrivat = 0;
    if (LPlayer2 *p = player)
        p->sendNotification(1);
    clearPrivateFlags();
    if (mainChat *chat = messenger())
        chat->botsay(Texts()->warning_mes_17());
    // next() leaves private_history_id and isfake untouched, so the record can still be closed
    // after it. That request has no callbacks, so the raised generation does not matter to it.
    if (thenNext != 0)
        next();
    if (private_history_id != 0)
        set_private_history();
    // Zeroed last, once the id has been sent; with 0 a later ending does not close the same record
    // again.
    private_history_id = 0;
}

// Tells the server of a change in the private state and expects nothing back. next() sends 0 on
// leaving a private chat and 3 on withdrawing a request; without partnerChatId the current partner
// is meant.
void mClass::set_private_db(int value, const QString &partnerChatId)
{
    privateRequest(QStringLiteral("set_private_db"),
                   {{QStringLiteral("myChatId"), Value(myChatId())},
                    {QStringLiteral("backUserId"), Value(partnerChatId.isEmpty() ? backUserId : partnerChatId)},
                    {QStringLiteral("value"), Value(value)}},
                   {});
}

// --- the own rate -----------------------------------------------------------------------------

void mClass::saveVipRate(const QString &rate, const QString &description)
{
    // Kept for the completion handler, which learns whether the save worked but is not given the
    // rate.
    newRate = rate;
    callAMFPhp(QStringLiteral("pellaro.saveVipRate"), {Value(vipchat), Value(rate), Value(description)},
               [this](const Value &success, const Value &fault) { saveVipRate_complete(success, !fault.isUndefined()); });
}

void mClass::saveVipRate_complete(const Value &result, bool fault)
{
    const vipDetailPtr d = vipDetail();
    // The local rate changes only after a confirmed save, so the figure take_money reads is one
    // the server has accepted.
    if (!fault && result.toNumber() == 1 && d) {
        controls::setText(app, QStringLiteral("modelRateInput"), newRate);
        d->privateRate = Value(newRate).toNumber();
        return;
    }
    // Not saved: the box shows the rate in force again.
    if (mainChat *chat = messenger())
        chat->botsay(Texts()->save_text() + QLatin1Char(' ') + Texts()->error_txt());
    // A rate of 999 is what ticking the box stands for, so the tick is set from the rate that
    // still holds, or removed when there is no member record.
    controls::setChecked(app, QStringLiteral("private_invitation"), d && d->privateRate == 999);
}

void mClass::private_invitation_handler(bool ticked)
{
    if (ticked) {
        // Read before saving, because a successful save writes 999 into this input. With 25 in it,
        // ticking keeps "25" and saves 999, and unticking saves "25" again.
        oldRate = controls::text(app, QStringLiteral("modelRateInput"));
        saveVipRate(QStringLiteral("999"), QString());
    } else {
        saveVipRate(oldRate, QString());
    }
}

} // namespace components
