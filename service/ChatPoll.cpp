// The partner poll of the chat script: requests named by their `status` variable. Pairs the
// chat users registered by "getServers" (each side's `whomSelect`, "-1" anybody, "0" men, "1"
// women, must accept the other's sex), tells each side its partner once ("buildBackStream"),
// keeps the pair ("update", with `oppo_in_friends`) and reports a partner that moved on, left
// the registration or stopped polling ("not_available"). A chat id it does not know gets
// "disconnected"; "private" pairs with the chat id `oppoId` when that user is free.

#include "ChatScript.h"
#include "MemberNames.h"
#include "PrivateChat.h"
#include "Moderation.h"
#include "Service.h"

#include <QDateTime>
#include <QHash>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

namespace service {
namespace {

// A user that has not polled for this long has left.
constexpr qint64 kGoneAfterMs = 20000;

struct Seat
{
    qint64 partner = 0;
    bool told = false;        // the partner was reported to this side
    bool partnerLeft = false; // the partner moved on: reported once as "not_available"
    bool searching = false;
    qint64 lastPoll = 0;
    QString whom = QStringLiteral("-1");
};

struct ChatUser
{
    qint64 chatId = 0;
    QString memberId, nick, sex, lang, stream, age, country;
    int level = 0;
};

QHash<qint64, Seat> &seats()
{
    static QHash<qint64, Seat> s;
    return s;
}

std::optional<ChatUser> chatUser(Service &s, qint64 chatId)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT member_id, nick, sex, lang, stream_id, level, age, country FROM chat_users "
                             "WHERE chat_id = ?"));
    q.addBindValue(chatId);
    if (!q.exec() || !q.next())
        return std::nullopt;
    ChatUser u;
    u.chatId = chatId;
    u.memberId = q.value(0).toString();
    u.nick = q.value(1).toString();
    u.sex = q.value(2).toString();
    u.lang = q.value(3).toString();
    u.stream = q.value(4).toString();
    u.level = q.value(5).toInt();
    u.age = q.value(6).toString();
    u.country = q.value(7).toString();
    return u;
}

QJsonObject memberRecord(Service &s, const QString &id)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT data FROM members WHERE id = ?"));
    q.addBindValue(id.toLongLong());
    if (q.exec() && q.next())
        return QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
    return {};
}

int inFriends(Service &s, const QString &member, const QString &other)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM friends WHERE member_id = ? AND friend_id = ?"));
    q.addBindValue(member.toLongLong());
    q.addBindValue(other.toLongLong());
    return q.exec() && q.next() && q.value(0).toInt() > 0 ? 1 : 0;
}

// A birth year as the age in years; anything else as it is.
QString ageInYears(const QString &age)
{
    bool ok = false;
    const int year = age.toInt(&ok);
    const int now = QDate::currentDate().year();
    return ok && year > 1900 && year <= now ? QString::number(now - year) : age;
}

bool accepts(const Seat &seat, const ChatUser &other)
{
    return seat.whom.isEmpty() || seat.whom == QLatin1String("-1") || seat.whom == other.sex;
}

bool present(Service &s, qint64 chatId, qint64 now)
{
    const auto it = seats().constFind(chatId);
    return it != seats().constEnd() && now - it->lastPoll <= kGoneAfterMs && chatUser(s, chatId).has_value();
}

// The chat user the reply being built goes to (0: none known); every reply to a known user
// carries what the private side has to say.
qint64 &replyTo()
{
    static qint64 chatId = 0;
    return chatId;
}

QHttpServerResponse reply(QList<QPair<QString, QString>> attributes)
{
    if (replyTo())
        attributes += privatechat::pollAttributes(replyTo(), seats().value(replyTo()).partner);
    return ChatScript::xml(xmlReply(QStringLiteral("stream"), attributes));
}

QHttpServerResponse partnerReply(Service &s, const ChatUser &me, const ChatUser &partner,
                                 const QString &status = QStringLiteral("buildBackStream"),
                                 const QList<QPair<QString, QString>> &extra = {})
{
    const QJsonObject m = memberRecord(s, partner.memberId);
    const qint64 memberId = partner.memberId.toLongLong();
    return reply(QList<QPair<QString, QString>>{{QStringLiteral("status"), status},
                  {QStringLiteral("oppo_id"), QString::number(partner.chatId)},
                  {QStringLiteral("Name"), partner.nick},
                  {QStringLiteral("oppo_sex"), partner.sex},
                  {QStringLiteral("oppo_age"), ageInYears(partner.age)},
                  // The card shows these two as they come: names, not codes.
                  {QStringLiteral("oppo_country"), countryName(s, partner.country)},
                  {QStringLiteral("oppo_language"), languageName(s, partner.lang)},
                  {QStringLiteral("vip_verified"), QString::number(m.value(QStringLiteral("verified")).toInt())},
                  {QStringLiteral("oppo_fake"), QString::number(memberId > 1 ? memberId : 0)},
                  {QStringLiteral("oppo_stream"), partner.stream},
                  {QStringLiteral("oppo_server"), chatMediaHost()},
                  {QStringLiteral("oppo_member_level"), QString::number(partner.level)},
                  {QStringLiteral("oppo_in_friends"), QString::number(inFriends(s, me.memberId, partner.memberId))}}
                 + extra);
}

// Ends this side's pair; the partner hears of it on its next poll.
void leavePair(qint64 chatId)
{
    privatechat::leave(chatId);
    Seat &me = seats()[chatId];
    if (me.partner) {
        const auto it = seats().find(me.partner);
        if (it != seats().end() && it->partner == chatId)
            it->partnerLeft = true;
    }
    me.partner = 0;
    me.told = false;
    me.partnerLeft = false;
}

void pair(qint64 a, qint64 b)
{
    Seat &first = seats()[a];
    Seat &second = seats()[b];
    first.partner = b;
    first.told = true;
    first.searching = false;
    second.partner = a;
    second.told = false;
    second.partnerLeft = false;
    second.searching = false;
}

QHttpServerResponse poll(const ChatScript::Request &r, Service &s)
{
    const auto var = [&r](const char *name) { return variable(r.vars, QLatin1String(name)); };
    const QString status = var("status");
    s.count(QStringLiteral("poll ") + status);
    replyTo() = 0;
    const qint64 myId = var("myId").toLongLong();
    const std::optional<ChatUser> me = myId > 0 ? chatUser(s, myId) : std::nullopt;
    if (!me)
        return reply({{QStringLiteral("status"), QStringLiteral("disconnected")}});
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    Seat &seat = seats()[myId];
    seat.lastPoll = now;
    seat.whom = var("whomSelect");
    replyTo() = myId;
    const QString waiting = QStringLiteral("update");
    // A member's ban of the partner keeps the two apart from now on.
    if (const QString banned = var("banUserId"); !banned.isEmpty()) {
        s.count(QStringLiteral("poll banUserId"));
        moderation::keepApart(s, myId, banned.toLongLong());
    }
    // A lasting ban ends the chat of its user at every poll.
    if (const auto ban = moderation::lastingBan(s, myId, me->memberId)) {
        leavePair(myId);
        seat.searching = false;
        return reply({{QStringLiteral("status"), waiting},
                      {QStringLiteral("banned_status"), QString::number(ban->kind)},
                      {QStringLiteral("banned_for"), QString::number(ban->periodCode)}});
    }

    if (const auto answer = privatechat::pollStatus(s, status, myId, seat.partner, var("oppoId").toLongLong())) {
        const std::optional<ChatUser> other = answer->partnerChatId ? chatUser(s, answer->partnerChatId) : std::nullopt;
        if (other)
            return partnerReply(s, *me, *other, answer->status, answer->attributes);
        return reply(QList<QPair<QString, QString>>{{QStringLiteral("status"), answer->status}} + answer->attributes);
    }

    if (status == QLatin1String("next_stream") || status == QLatin1String("private")) {
        leavePair(myId);
        seat.searching = true;
        if (status == QLatin1String("private")) {
            const qint64 wanted = var("oppoId").toLongLong();
            const std::optional<ChatUser> other = wanted != myId ? chatUser(s, wanted) : std::nullopt;
            if (other && privatechat::inPrivate(wanted))
                return partnerReply(s, *me, *other, QStringLiteral("in_private"));
            const bool free = other && present(s, wanted, now)
                && (seats().value(wanted).partner == 0 || !present(s, seats().value(wanted).partner, now));
            if (!free)
                return reply({{QStringLiteral("status"), QStringLiteral("not_available")}});
            if (moderation::keptApart(s, myId, wanted))
                return reply({{QStringLiteral("status"), QStringLiteral("banned")}});
            leavePair(wanted);
            pair(myId, wanted);
            return partnerReply(s, *me, *other);
        }
        // The longest waiting user that both sides accept.
        qint64 best = 0;
        qint64 bestSince = 0;
        for (auto it = seats().cbegin(); it != seats().cend(); ++it) {
            if (it.key() == myId || !it->searching || it->partner != 0 || !present(s, it.key(), now))
                continue;
            const std::optional<ChatUser> other = chatUser(s, it.key());
            if (!other || !accepts(seat, *other) || !accepts(*it, *me) || moderation::keptApart(s, myId, it.key()))
                continue;
            if (!best || it->lastPoll < bestSince) {
                best = it.key();
                bestSince = it->lastPoll;
            }
        }
        if (!best)
            return reply({{QStringLiteral("status"), waiting}});
        pair(myId, best);
        return partnerReply(s, *me, *chatUser(s, best));
    }

    if (status == QLatin1String("update")) {
        if (seat.partnerLeft) {
            seat.partnerLeft = false;
            seat.partner = 0;
            return reply({{QStringLiteral("status"), QStringLiteral("not_available")}});
        }
        if (seat.partner) {
            const std::optional<ChatUser> other = chatUser(s, seat.partner);
            if (!other || !present(s, seat.partner, now)) {
                leavePair(myId);
                return reply({{QStringLiteral("status"), QStringLiteral("not_available")}});
            }
            if (!seat.told) {
                seat.told = true;
                return partnerReply(s, *me, *other);
            }
            return reply({{QStringLiteral("status"), QStringLiteral("update")},
                          {QStringLiteral("oppo_in_friends"), QString::number(inFriends(s, me->memberId, other->memberId))}});
        }
        return reply({{QStringLiteral("status"), waiting}});
    }
    return ChatScript::xml(xmlReply(QStringLiteral("error"), {{QStringLiteral("message"), QStringLiteral("unknown status")}}));
}

Module chatPoll("chat-poll", 21, [](Service &s) {
    ChatScript::registerKind(QStringLiteral("status"), poll);
#ifdef VEMORA_TEST_ROUTES
    // Forgets every pair and every waiting user.
    s.http().route(QStringLiteral("/test/chat/poll/reset"), QHttpServerRequest::Method::Post, [] {
        seats().clear();
        privatechat::reset();
        return QHttpServerResponse(QByteArrayLiteral("text/plain"), QByteArrayLiteral("ok"));
    });
    // A third client that watches a chat user: the watcher's next poll reports that user,
    // whose own pair stays as it is. Watching 0 takes the watcher out of the matching until
    // it asks for a partner again.
    s.http().route(QStringLiteral("/test/chat/poll/watch"), QHttpServerRequest::Method::Post, [](const QHttpServerRequest &r) {
        const FormVariables vars = requestVariables(r);
        Seat &watcher = seats()[variable(vars, QStringLiteral("watcher")).toLongLong()];
        watcher.partner = variable(vars, QStringLiteral("watched")).toLongLong();
        watcher.told = false;
        watcher.partnerLeft = false;
        watcher.searching = false;
        return QHttpServerResponse(QByteArrayLiteral("text/plain"), QByteArrayLiteral("ok"));
    });
#else
    Q_UNUSED(s);
#endif
});

} // namespace

bool chatUserPresent(Service &s, qint64 chatId)
{
    return present(s, chatId, QDateTime::currentMSecsSinceEpoch());
}

qint64 chatPartnerOf(qint64 chatId)
{
    return seats().value(chatId).partner;
}

} // namespace service
