// The partner-matching poll on the chat script: the status requests, the partner of the reply,
// playing the partner's stream, and dropping the partner.

#include "components/mClass.h"

#include "com/qiv/red5/RtmpSPlayer.h"
#include "components/LPlayer2.h"
#include "components/controls.h"
#include "components/mainChat.h"
#include "platform/web/Client.h"
#include "platform/web/Xml.h"

namespace components {

using platform::Value;

namespace {

constexpr int kUpdateAfterPartnerMs = 4000;
constexpr int kUpdateMs = 5500;
constexpr int kNextAfterDropMs = 500;
constexpr int kNextAfterBannedMs = 1000;
constexpr int kNextAfterPrivateMs = 1000;
constexpr int kNextStreamAfterWithdrawMs = 2500;
constexpr int kPartnerReadyMs = 2000;
constexpr int kFirstRetryMs = 1000;
constexpr int kMaxRetryMs = 30000;

const QString kUpdate = QStringLiteral("update");

} // namespace

// The player is looked up by object name on each call and may be null; rem and oppoStreamPlay both
// test for that.
com::qiv::red5::RtmpSPlayer *mClass::oppoPlayer() const
{
    return app ? app->findChild<com::qiv::red5::RtmpSPlayer *>(QStringLiteral("oppoPlayer")) : nullptr;
}

// Ties a delayed step to the current partner. next() raises partnerGeneration, so a step scheduled
// under generation 7 finds 8 and does nothing. No timer id is handed back: raising the generation
// is how such a step is called off.
void mClass::afterInGeneration(int ms, std::function<void()> fn)
{
    const quint64 generation = partnerGeneration;
    timers()->once(ms, this, [this, generation, fn = std::move(fn)] {
        if (generation == partnerGeneration)
            fn();
    });
}

// --- requests ---------------------------------------------------------------------------------

void mClass::getStreams(const QString &status, const QString &, const QString &partnerId)
{
    // A poll still waiting on the timer is replaced by this one, so two chains of polling do not
    // run side by side.
    timers()->cancel(&updateInterval);
    if (disconnected)
        return;
    const QString asked = status.isEmpty() ? QStringLiteral("next_stream") : status;
    // A given partnerId wins over oppochat_id, but an update always asks about backUserId,
    // whatever was passed.
    QString partner = partnerId.isEmpty() ? QString::number(oppochat_id) : partnerId;
    if (asked == kUpdate)
        partner = backUserId;
    // Text that is not a number becomes NaN, which is unequal to itself; the comparison below then
    // sends 0.
    const double partnerNumber = Value(partner).toNumber();
    platform::web::Variables vars;
    vars.add(QStringLiteral("status"), Value(asked))
        .add(QStringLiteral("myId"), Value(myChatId()))
        .add(QStringLiteral("curUrl"), Value(QStringLiteral("MOBILE user")))
        .add(QStringLiteral("Iam"), Value(Iam()))
        .add(QStringLiteral("oppoId"), Value(partnerNumber == partnerNumber ? partnerNumber : 0.0))
        .add(QStringLiteral("connectTo"), Value(2))
        .add(QStringLiteral("myNickname"), Value(myNickname()))
        .add(QStringLiteral("whomSelect"), Value(controls::selectedValue(app, QStringLiteral("connectMeTo"))))
        .add(QStringLiteral("randVal"), Value(int(randVal)))
        .add(QStringLiteral("myVipId"), Value(vipchat));
    // A member's ban stays armed until a request that carries it is answered.
    const QString banCarried = banUserStatus ? banUserId : QString();
    if (!banCarried.isEmpty())
        vars.add(QStringLiteral("banUserId"), Value(banCarried));
    platform::web::Request *request = webClient()->post(QUrl(resURL), vars, platform::web::Format::Text);
    streamLoader = request;
    request->onReply(this, [this, request, asked, partner, banCarried](const platform::web::Reply &reply) {
        // Done before the check for a superseded request, because that request delivered its ban
        // all the same. The id is compared so that a ban armed since then, for another partner,
        // stays armed.
        if (!banCarried.isEmpty() && banUserStatus && banUserId == banCarried) {
            banUserStatus = false;
            banUserId.clear();
        }
        // Only the latest request may steer the chat; the reply of one that was replaced or closed
        // is dropped here.
        if (request != streamLoader)
            return;
        // Cleared before the reply is handled, since streamsLoaded can start a new request, and
        // clearing afterwards would lose that one's pointer.
        streamLoader = nullptr;
        pollRetryMs = 0;
        streamsLoaded(reply.body, asked, partner);
    });
    request->onFailure(this, [this, request, asked, partner](const platform::web::Failure &) {
        // Without this check the failure of an abandoned request would schedule a repeat that
        // cancels the newer poll's timer.
        if (request != streamLoader)
            return;
        streamLoader = nullptr;
        streamsFault(asked, partner);
    });
}

// Resumes polling after a pause. getstop has to be cleared, or streamsLoaded would discard the
// reply to the very request made here.
void mClass::nextDelay(const QString &status, const QString &ownId, const QString &partnerId)
{
    getstop = 0;
    getStreams(status, ownId, partnerId);
}

void mClass::repeatPoll(int ms, const QString &asked, const QString &partnerId)
{
    timers()->cancel(&updateInterval);
    updateInterval = timers()->once(ms, this, [this, asked, partnerId] {
        // The timer has fired, so its id is forgotten before getStreams cancels whatever
        // updateInterval holds.
        updateInterval = 0;
        getStreams(asked, QString(), partnerId);
    });
}

// A transfer that failed is asked again, each failure in a row waiting twice as long.
void mClass::streamsFault(const QString &asked, const QString &partnerId)
{
    // Failures in a row wait 1000, 2000, 4000, 8000, 16000 and then 30000 ms, where the cap holds.
    // Any answer to the current request sets the wait back to 0.
    pollRetryMs = pollRetryMs == 0 ? kFirstRetryMs : qMin(pollRetryMs * 2, kMaxRetryMs);
    repeatPoll(pollRetryMs, asked, partnerId);
}

void mClass::streamLoaderClose()
{
    if (platform::web::Request *r = streamLoader) {
        // The pointer is cleared before the abort, so a failure reported because of it no longer
        // matches streamLoader and starts no retry.
        streamLoader = nullptr;
        r->abort();
    }
}

// Cuts both links to the partner, the poll in flight and the stream being played; next and
// getPrivateChat call it before moving to someone else.
void mClass::rem()
{
    streamLoaderClose();
    if (com::qiv::red5::RtmpSPlayer *p = oppoPlayer())
        p->stop();
}

// --- replies ----------------------------------------------------------------------------------

void mClass::streamsLoaded(const QByteArray &body, const QString &asked, const QString &partnerId)
{
    if (disconnected)
        return;
    const auto root = body.trimmed().isEmpty() ? std::nullopt : platform::web::XmlElement::parse(body);
    // No answer to read: the partner stays as it was and the same question is asked again.
    if (!root || !root->hasAttribute(QStringLiteral("status"))) {
        repeatPoll(kUpdateMs, asked, partnerId);
        return;
    }
    const auto attr = [&root](const char *name) { return root->attribute(QLatin1String(name)); };
    const QString status = attr("status").toText();
    // Handled ahead of the getstop check, as the ban below is, so that both still work while
    // ordinary replies are being held off.
    if (status == QLatin1String("disconnected")) {
        connClose();
        return;
    }
    oppo_in_friends = attr("oppo_in_friends").toInt();
    // The service's ban ends the chat whatever else the reply says.
    const int banned = attr("banned_status").toInt();
    // Kinds 3 to 6 end the chat. With banned_status 5 and banned_for 8, setBanTime takes the
    // eighth length and the ban runs 30 days.
    if (banned >= 3 && banned <= 6) {
        banned_by_admin(attr("banned_status").toText(), banTextOfKind(banned), attr("banned_for").toInt());
        return;
    }
    // getstop is 1 while a drop or an accepted invitation waits for its delay. A reply let through
    // in that time would bring in a partner too early.
    if (getstop == 1)
        return;
    // True means the reply has been used up and the partner is being left or the invitation
    // cancelled, so nothing more may be read from it.
    if (privatePollCase(*root))
        return;
    privateInvitation(*root);
    chatStatus = status;
    // An update confirms the present partner and leaves these fields alone; any other status
    // replaces them all. oppo_member_level is not among them: it is read only for buildBackStream
    // and private_confirm_ok.
    if (chatStatus != kUpdate) {
        oppo_vip_verified = attr("vip_verified").toInt();
        isfake = attr("oppo_fake").toInt();
        oppoStream = attr("oppo_stream").toText();
        oppo_server = attr("oppo_server").toText();
        backUserId = attr("oppo_id").toText();
        oppoNickname = attr("Name").toText();
        status_label(0);
        oppoSex = attr("oppo_sex").toText();
        oppoAge = attr("oppo_age").toText();
        oppoCountry = attr("oppo_country").toText();
        oppoLang = attr("oppo_language").toText();
    }
    mainChat *chat = messenger();
    if (chatStatus == QLatin1String("buildBackStream")) {
        oppo_member_level = attr("oppo_member_level").toInt();
        buildBackStream();
        updateInterval = timers()->once(kUpdateAfterPartnerMs, this, [this] {
            updateInterval = 0;
            getStreams(kUpdate);
        });
    } else if (chatStatus == kUpdate) {
        updateInterval = timers()->once(kUpdateMs, this, [this] {
            updateInterval = 0;
            getStreams(kUpdate);
        });
    } else if (chatStatus == QLatin1String("not_available")) {
        user_not_available();
    } else if (chatStatus == QLatin1String("in_private")) {
        if (chat)
            chat->botsay(oppoNickname() + QLatin1Char(' ') + Texts()->inPrivateChat());
        next();
    } else if (chatStatus == QLatin1String("ask_private") || chatStatus == QLatin1String("ask_private_update")
               || chatStatus == QLatin1String("private_confirm_ok")) {
        privatePollStatus(chatStatus, *root);
    } else if (chatStatus == QLatin1String("banned")) {
        if (chat)
            chat->botsay(Texts()->already_banned_txt());
        // The pause leaves the message on screen. If the member moves on within it, the generation
        // changes and this second drop does not happen.
        afterInGeneration(kNextAfterBannedMs, [this] { next(); });
    } else {
        repeatPoll(kUpdateMs, asked, partnerId);
    }
}

// --- playing the partner ----------------------------------------------------------------------

void mClass::buildBackStream()
{
    // A recorded partner: the controls, and nothing played.
    if (oppoStream.indexOf(QLatin1String(".flv"), 1) > 0) {
        // The search begins at index 1, so the name needs something before the extension: "a.flv"
        // counts as recorded, ".flv" alone does not.
        show_all();
        return;
    }
    // The stream is played for a friend, for a private chat running or being set up, or when the
    // friends-only box is unticked. Otherwise only the controls appear and showUserFriendWarning
    // is raised.
    if (oppo_in_friends > 0 || isPrivat == 1 || conn_to_private_id != 0
        || !controls::isChecked(app, QStringLiteral("show_only_friends_video"))) {
        getBackConnector();
        showUserFriendWarning = false;
    } else {
        showUserFriendWarning = true;
        show_all();
    }
}

void mClass::getBackConnector()
{
    // Readiness goes by a fixed delay, not by word from the player, and lapses if the partner is
    // dropped first.
    afterInGeneration(kPartnerReadyMs, [this] { oppoReady(); });
    oppoStreamPlay();
}

void mClass::oppoStreamPlay()
{
    streamToPlay = QStringLiteral("rtmp://") + oppo_server + QLatin1Char('/') + oppoStream;
    if (com::qiv::red5::RtmpSPlayer *p = oppoPlayer())
        p->play();
}

void mClass::oppoReady()
{
    show_all();
    // The inviter of an accepted invitation is played: the private chat begins, one at a time.
    if (conn_to_private_id != 0 && isPrivat == 0) {
        // Only the side that accepted an invitation gets here: the side that asked already has
        // isPrivat at 1. private_clear sets isPrivat, so a second oppoReady cannot open another
        // history record and with it another charge.
        timers()->cancel(&takeMoneyInt);
        timers()->cancel(&updateInterval);
        private_clear();
        set_private_start();
    }
}

// Of the stream's events only the end of publishing matters; it is treated as the partner having
// left.
void mClass::oppoStreamHandler(const Value &info)
{
    if (info.field(QStringLiteral("code")).toText() == QLatin1String("NetStream.Play.UnpublishNotify"))
        user_not_available();
}

void mClass::recieveNotice(unsigned value)
{
    // An accepted invitation's own notice (maybe replayed) does not drop the partner.
    if (value != 0 || isPrivat != 0 || i_asked_private != 0 || conn_to_private_id != 0)
        return;
    if (mainChat *chat = messenger())
        chat->botsay(oppoNickname() + QLatin1Char(' ') + Texts()->inPrivateChat());
    next();
}

void mClass::user_not_available()
{
    if (mainChat *chat = messenger())
        chat->botsay(Texts()->userNotAvailable());
    if (isPrivat == 0) {
        next();
        return;
    }
    // The partner's stream stopped during a private chat: it ends without a charge.
    if (LPlayer2 *p = player)
        p->sendNotification(1);
    // Cleared before the follow-up below, which calls next() after 2000 ms: with isPrivat still at
    // 1, that call would take the private branch and finish the chat a second time.
    isPrivat = 0;
    timers()->cancel(&takeMoneyInt);
    // The record is closed while its id is still held, as set_private_history reads the field;
    // only then is the id zeroed.
    if (private_history_id != 0)
        set_private_history();
    private_history_id = 0;
    get_oppo_ask_private_from_db(0, 2);
}

void mClass::showGuestWarning(bool show)
{
    controls::setVisible(app, QStringLiteral("guestWarningLabel"), show);
}

// --- dropping the partner ---------------------------------------------------------------------

void mClass::next(const QString &status, const QString &ownId, const QString &partnerId)
{
    // Emitted ahead of every check, so listeners hear of the request even when disconnected makes
    // the rest stop early.
    emit nextRequested(status, ownId, partnerId);
    // Calls off the delayed steps and the private-request callbacks that belong to the partner
    // being left.
    ++partnerGeneration;
    showUserFriendWarning = false;
    if (cardShown())
        close_uinfo();
    closeModerationDialogs();
    if (disconnected)
        return;
    // Leaving a private chat takes two passes. This one ends it and returns; the step scheduled
    // below runs next() again with isPrivat at 0, which does the ordinary drop. That step carries
    // the generation just raised, so another next() in between replaces it.
    if (isPrivat == 1) {
        timers()->cancel(&takeMoneyInt);
        timers()->cancel(&updateInterval);
        // A poll answered for the private chat no longer counts once it is left.
        streamLoaderClose();
        set_private_db(0);
        finish_private();
        afterInGeneration(kNextAfterPrivateMs, [this] { next(); });
        return;
    }
    // A follow-up waiting from a declined invitation would otherwise ask for a partner a second
    // time.
    timers()->cancel(&getStreamInt);
    // The price question closes with the partner it was asked for.
    if (confirm_check == 1)
        controls::setVisible(app, QStringLiteral("private_mess_canvas"), false);
    status_label(3);
    hide_all();
    timers()->cancel(&takeMoneyInt);
    timers()->cancel(&updateInterval);
    oppo_member_level = 0;
    controls::setVisible(app, QStringLiteral("oppo_level_warning"), false);
    rem();
    // m_privateAskSent covers the time between sending the request and the reply that sets
    // i_asked_private, so a request still on its way is withdrawn too. Replies are held off by
    // getstop until nextDelay clears it.
    if (i_asked_private == 1 || m_privateAskSent) {
        getstop = 1;
        set_private_db(3);
        clearPrivateFlags();
        afterInGeneration(kNextStreamAfterWithdrawMs, [this] { nextDelay(); });
        return;
    }
    // Leaving with an invitation open declines it. cancel_private(1) schedules the following
    // next_stream poll itself, so none is scheduled here.
    if (already_asked_private == 1) {
        getstop = 1;
        cancel_private(1);
        clearPrivateFlags();
        return;
    }
    clearPrivateFlags();
    // Pressing next quickly several times sends one request: each press raises the generation, and
    // only the last press's step still matches.
    afterInGeneration(kNextAfterDropMs, [this, status, ownId, partnerId] { getStreams(status, ownId, partnerId); });
}

} // namespace components
