// Moderation in the chat: the member's ban of the partner, the underage and wrong-sex reports,
// the administrator's bans and sex correction, and the service's ban that ends the chat.

#include "components/mClass.h"

#include "components/controls.h"
#include "components/mainChat.h"
#include "platform/core/LocalStore.h"
#include "platform/core/Services.h"
#include "platform/ui/ViewNavigator.h"
#include "platform/web/Client.h"
#include "platform/web/Xml.h"

namespace components {

using platform::Value;

namespace {

using systemLine::green;
using systemLine::red;
const QString refusalSize = QStringLiteral("21");
const QString warningSize = QStringLiteral("22");

// popWarningShow, adminBan, changeUserSex and closeModerationDialogs all address the two panels
// through these ids, so a panel is opened and closed under one name.
const QString popupId = QStringLiteral("popup_warning");
const QString sexDialogId = QStringLiteral("change_sex_canvas");

const QString banError = QStringLiteral("Error while banning user");
const QString sexError = QStringLiteral("Error while changing user sex.");

// Built up from a 64-bit minute, since the longest ban, 30 * kDay, is 2,592,000,000 ms and does
// not fit a 32-bit int.
constexpr qint64 kMinute = 60000;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

// The root element of a reply, or nothing for a body that is not XML.
std::optional<platform::web::XmlElement> replyRoot(const QByteArray &body)
{
    return platform::web::XmlElement::parse(body);
}

} // namespace

// --- the member's ban and the reports ------------------------------------------------------------

void mClass::ban_user()
{
    mainChat *chat = messenger();
    if (!chat)
        return;
    const textClass *t = Texts();
    // The ban needs a partner id. This refusal and the next two return before anything is armed,
    // so a refused ban leaves banUserId, banUserStatus and the partner as they were.
    if (backUserId.isEmpty()) {
        chat->botsay(t->warning_mes_1(), red, refusalSize, regURL(), 0);
        return;
    }
    if (oppo_member_level == 1) {
        chat->botsay(t->ban_admin_txt(), red, refusalSize);
        return;
    }
    // Only a member record whose expired is non-zero is refused here; having no record at all
    // passes.
    const vipDetailPtr member = vipDetail();
    if (member && member->expired != 0) {
        chat->botsay(t->expire_txt(), red, refusalSize, mobLoginURL(), 1);
        return;
    }
    // The ban is only armed here: getStreams adds the id to its requests until one that carries it
    // is answered. The id is copied because the next partner's reply overwrites backUserId.
    banUserId = backUserId;
    banUserStatus = true;
    // Sent while backUserId still names the banned partner. next() then starts the drop, and the
    // poll that follows it carries the ban.
    chat->sendMsg(backUserId, myChatId(), 2);
    next();
}

// Opens the report's confirmation panel. For a partner with oppo_vip_verified set the panel only
// explains, with its Yes button disabled; otherwise kind is kept in underageVal for underageYes to
// choose its text by.
void mClass::underageWarning(int kind)
{
    const textClass *t = Texts();
    if (oppo_vip_verified != 0) {
        controls::setText(app, QStringLiteral("popup_warning_text"), t->you_wrong_warning());
        controls::setEnabled(app, QStringLiteral("popWarningYesBtn"), false);
    } else {
        underageVal = kind;
        controls::setText(app, QStringLiteral("popup_warning_text"), t->popup_warning());
        controls::setEnabled(app, QStringLiteral("popWarningYesBtn"), true);
    }
    close_uinfo();
    popWarningShow(true);
}

// Visible and enabled are switched together, so a hidden panel does not stay enabled. Focus moves
// to the chat input only on hiding.
void mClass::popWarningShow(bool show)
{
    controls::setVisible(app, popupId, show);
    controls::setEnabled(app, popupId, show);
    if (!show)
        controls::setFocus(app, QStringLiteral("chat_txt"));
}

// An underageVal of 0 picks underage_send_warning2, any other value underage_send_warning1. The
// panel closes before the isfake and chat checks, so it goes away even when no report is sent.
void mClass::underageYes()
{
    const textClass *t = Texts();
    const QString text = underageVal == 0 ? t->underage_send_warning2() : t->underage_send_warning1();
    popWarningShow(false);
    mainChat *chat = messenger();
    if (isfake == 1 || !chat)
        return;
    // The chosen text is handed only to the member's own line; the message addressed to the
    // partner carries the code 17 and no text.
    chat->addOwnLine(text, chat->partner());
    chat->sendMsg(backUserId, myChatId(), 17);
}

// next() calls this because both panels act on whoever is the partner at the click: left open, a
// question asked about one partner would be answered about the following one.
void mClass::closeModerationDialogs()
{
    for (const QString &id : {popupId, sexDialogId}) {
        controls::setVisible(app, id, false);
        controls::setEnabled(app, id, false);
    }
}

// --- the administrator's actions ----------------------------------------------------------------

void mClass::adminBan(int kind)
{
    // The card closes before the level check, so for any level but 1 closing it is all this call
    // does.
    close_uinfo();
    if (my_member_level() != 1)
        return;
    // A verified partner is exempt from kinds 4 and 5 only; kinds 3 and 6 still go through.
    const bool verified = oppo_vip_verified != 0;
    if (verified && (kind == 4 || kind == 5)) {
        if (mainChat *chat = messenger())
            chat->botsay(Texts()->you_wrong_warning(), red, warningSize);
        return;
    }
    switch (kind) {
    // The period is in seconds and must agree with the words shown to the banned partner: 300 / 60
    // is 5 minutes, and 2592000 / 86400 below is 30 days.
    case 3: setBan(3, QStringLiteral("300"), QStringLiteral("Adv Ban"), QStringLiteral("5 minutes")); break;
    case 4:
        // Kind 4 imposes nothing by itself: it opens the dialog, and the request goes out from
        // changeUserSex. An oppoSex of "1" reads as female, anything else, an empty value
        // included, as male.
        controls::setText(app, QStringLiteral("change_sex_text"),
                          oppoNickname()
                              + (oppoSex == QLatin1String("1") ? QStringLiteral(" current sex: female")
                                                               : QStringLiteral(" current sex: male")));
        controls::setEnabled(app, sexDialogId, true);
        controls::setVisible(app, sexDialogId, true);
        break;
    case 5: setBan(5, QStringLiteral("2592000"), QStringLiteral("Teen Ban"), QStringLiteral("30 days")); break;
    case 6: setBan(6, QStringLiteral("300"), QStringLiteral("Another"), QStringLiteral("5 minutes")); break;
    default: break;
    }
}

void mClass::setBan(int type, const QString &period, const QString &label, const QString &words)
{
    banLabel = label;
    banPeriod = words;
    mainChat *chat = messenger();
    // The partner is fixed at the time of asking, since the poll may bring another before the
    // reply comes. Without a chat the addressee is put together from the partner fields.
    const Addressee target = chat ? chat->partner() : Addressee{backUserId, oppoNickname(), oppoSex, isfake == 1};
    platform::web::Variables query;
    query.add(QStringLiteral("setBan"), Value(1))
        .add(QStringLiteral("user_id"), Value(backUserId))
        .add(QStringLiteral("type"), Value(type))
        .add(QStringLiteral("period"), Value(period))
        .add(QStringLiteral("admin_name"), Value(myNickname()))
        .add(QStringLiteral("admin_id"), Value(vipchat))
        .add(QStringLiteral("oppoVipId"), Value(isfake));
    platform::web::Request *request = webClient()->get(QUrl(resURL), query, platform::web::Format::Text);
    banRequest = request;
    // The notice names the ban this request asked for, whatever was asked since.
    request->onReply(this, [this, target, words, label](const platform::web::Reply &reply) {
        setBan_reply(reply.body, target, words, label);
    });
    request->onFailure(this, [this, target](const platform::web::Failure &) {
        if (mainChat *c = messenger())
            c->addOwnLine(banError, target);
    });
}

void mClass::setBan_reply(const QByteArray &body, const Addressee &target, const QString &words, const QString &label)
{
    // A blank body shows neither notice nor error, and the partner stays.
    if (body.trimmed().isEmpty())
        return;
    const auto root = replyRoot(body);
    if (!root)
        log(QStringLiteral("setBanXML(): XML error."));
    mainChat *chat = messenger();
    if (!chat)
        return;
    // Only done equal to 1 counts as a ban. A body that does not parse ends in the same error
    // line, after being logged above.
    if (!root || root->attribute(QStringLiteral("done")).toNumber() != 1) {
        chat->addOwnLine(banError, target);
        return;
    }
    // For type 5 this reads " You are banned for 30 days for Teen Ban".
    const QString notice = QStringLiteral(" You are banned for ") + words + QStringLiteral(" for ") + label;
    chat->sendMsgTo(target, myChatId(), 0, notice);
    chat->addOwnLine(notice, target);
    // The partner is dropped only if still the banned one; otherwise next() would drop someone who
    // arrived meanwhile. The empty check is needed because two empty ids would compare equal.
    if (!target.id.isEmpty() && target.id == backUserId)
        next();
}

void mClass::changeUserSex(int sex)
{
    // The dialog closes before the request is made; the outcome arrives later as a chat line.
    controls::setVisible(app, sexDialogId, false);
    controls::setEnabled(app, sexDialogId, false);
    mainChat *chat = messenger();
    const Addressee target = chat ? chat->partner() : Addressee{backUserId, oppoNickname(), oppoSex, isfake == 1};
    platform::web::Variables vars;
    vars.add(QStringLiteral("changeUserSex"), Value(1))
        .add(QStringLiteral("oppoVipId"), Value(isfake))
        .add(QStringLiteral("oppoId"), Value(backUserId))
        .add(QStringLiteral("val"), Value(sex))
        .add(QStringLiteral("admin_id"), Value(vipchat));
    platform::web::Request *request = webClient()->post(QUrl(resURL), vars, platform::web::Format::Text);
    sexRequest = request;
    request->onReply(this, [this, target](const platform::web::Reply &reply) { changeUserSexComplete(reply.body, target); });
    request->onFailure(this, [this](const platform::web::Failure &) {
        if (mainChat *c = messenger())
            c->botsay(sexError, red, warningSize);
    });
}

void mClass::changeUserSexComplete(const QByteArray &body, const Addressee &target)
{
    if (body.trimmed().isEmpty())
        return;
    mainChat *chat = messenger();
    if (!chat)
        return;
    const auto root = replyRoot(body);
    if (!root || root->attribute(QStringLiteral("edited")).toNumber() != 1) {
        chat->botsay(sexError, red, warningSize);
        return;
    }
    // The partner is told the sex the reply names, not the one asked for. With any value other
    // than "0" or "1" the partner gets no message, while the administrator still sees the success
    // line.
    const QString sex = root->attribute(QStringLiteral("sex")).toText();
    if (sex == QLatin1String("0"))
        chat->sendMsgTo(target, myChatId(), 0, QStringLiteral("Your sex was changed to Male"));
    else if (sex == QLatin1String("1"))
        chat->sendMsgTo(target, myChatId(), 0, QStringLiteral("Your sex was changed to Female"));
    chat->botsay(QStringLiteral("Successfully changed."), green);
}

// --- the service's ban ---------------------------------------------------------------------------

double mClass::setBanTime(int periodCode, double now)
{
    static constexpr qint64 lengths[] = {5 * kMinute, 15 * kMinute, kHour, 3 * kHour, 12 * kHour, kDay, 7 * kDay, 30 * kDay};
    // The range check has to come before the table is indexed with the code minus one. Code 3
    // picks the third entry and gives now + 3,600,000 ms; a code outside 1 to 8 gives 0 instead of
    // a time.
    if (periodCode < 1 || periodCode > 8)
        return 0;
    return now + double(lengths[periodCode - 1]);
}

void mClass::banned_by_admin(const QString &kind, const QString &banText, int periodCode)
{
    // With getstop at 1, streamsLoaded discards ordinary replies, so a late one cannot bring in a
    // new partner.
    stopChat = true;
    getstop = 1;
    // The chat screen goes; its navigator stays for the notice.
    QPointer<platform::ui::ViewNavigator> nav = platform::ui::ViewNavigator::of(app);
    connClose();
    // One reading of the clock: a ban just imposed shows its whole length.
    const double now = double(timers()->now().toMSecsSinceEpoch());
    const double end = setBanTime(periodCode, now);
    banViewData data;
    data.banText = banText;
    data.ban_time_left = Texts()->ban_time_left() + QStringLiteral(": ") + TimeSpan(end, now);
    // What is stored is the moment the ban ends, not the time left, so the remainder can be worked
    // out at any later reading of the clock.
    if (auto *stores = platform::Services::tryGet<platform::LocalStores>()) {
        platform::LocalStore &store = stores->store(QStringLiteral("baninfo"));
        store.setValue(QStringLiteral("banTime"), qint64(end));
        store.setValue(QStringLiteral("bannedStatus"), kind);
        store.flush();
    }
    // nav is a QPointer and reads as null if the navigator was destroyed during the steps above.
    // The notice is then left out, but the ban has already been stored.
    if (nav && !banView_object.isNull())
        nav->popAllAndPush(banView_object, platform::ui::Record::of(data));
}

} // namespace components
