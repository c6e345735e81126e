// The chat script's administrator requests: a timed ban of the partner (`setBan`, GET) and a
// correction of the partner's sex (`changeUserSex`). Each is taken only from an administrator
// (member level 1) whose partner in the chat is the user named; anything else is refused.
// Bans are kept until they end: the partner poll reports them to the banned chat user and the
// sign-in to the banned member. Pairs that a member's ban keeps apart are kept too.

#include "ChatScript.h"
#include "MemberMedia.h"
#include "Moderation.h"
#include "Service.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

namespace service {
namespace {

// The ban lengths the poll can name, in seconds, by their period code.
constexpr qint64 kPeriods[] = {300, 900, 3600, 10800, 43200, 86400, 604800, 2592000};

// Only exact lengths match: 3600 is at index 2 and gives code 3, while 3601 gives 0. Codes start
// at 1 so that 0 can mean no such period, which setBan refuses.
int periodCode(qint64 seconds)
{
    // The bound must equal the number of entries in kPeriods.
    for (int i = 0; i < 8; ++i)
        if (kPeriods[i] == seconds)
            return i + 1;
    return 0;
}

// Empty when the chat user is unknown or the query fails; isMember then reads it as no member.
QString memberOfChatUser(Service &s, qint64 chatId)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT member_id FROM chat_users WHERE chat_id = ?"));
    q.addBindValue(chatId);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

// Text that is not a number converts to 0, so empty or unreadable ids fail along with 0 and 1. The
// query in lastingBan repeats this limit in SQL, and the two must stay in step.
bool isMember(const QString &memberId)
{
    return memberId.toLongLong() > 1;
}

// The administrator asking: a member of level 1 with a chat user paired with `target`.
bool adminOfPartner(Service &s, const QString &adminId, qint64 target)
{
    // The target must be above 0 because chatPartnerOf gives 0 for an unpaired chat user; without
    // this test, an unpaired administrator would match a target of 0. The id is tested before the
    // member record is looked up.
    if (!isMember(adminId) || target <= 0 || media::member(s, adminId.toLongLong()).value(QStringLiteral("level")).toInt() != 1)
        return false;
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT chat_id FROM chat_users WHERE member_id = ?"));
    q.addBindValue(adminId);
    // A member can have several chat users; it is enough that one of them is paired with the
    // target.
    if (q.exec())
        while (q.next())
            if (chatPartnerOf(q.value(0).toLongLong()) == target)
                return true;
    return false;
}

QHttpServerResponse setBan(const ChatScript::Request &r, Service &s)
{
    const auto var = [&r](const char *name) { return variable(r.vars, QLatin1String(name)); };
    const qint64 target = var("user_id").toLongLong();
    const int kind = var("type").toInt();
    const int code = periodCode(var("period").toLongLong());
    // The database check comes last, so it runs only when the method, kind and period are already
    // acceptable. Missing or unreadable numbers convert to 0 and fail their tests.
    const bool allowed = r.get && kind >= 3 && kind <= 6 && code > 0 && adminOfPartner(s, var("admin_id"), target);
    s.count(allowed ? QStringLiteral("setBan done") : QStringLiteral("setBan refused"));
    if (!allowed)
        return ChatScript::xml(xmlReply(QStringLiteral("ban"), {{QStringLiteral("done"), QStringLiteral("0")}}));
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("INSERT INTO bans (chat_id, member_id, kind, period_code, ends, admin_id) "
                             "VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(target);
    // Keeping the member id beside the chat id lets the ban be found when the same member returns
    // under another chat id, and at sign-in, where memberBan looks by member alone.
    q.addBindValue(memberOfChatUser(s, target));
    q.addBindValue(kind);
    q.addBindValue(code);
    // The inverse of periodCode; code is at least 1 here, so the index is in range. A period of
    // 3600 has code 3 and reads kPeriods[2], ending the ban 3600 seconds from now.
    q.addBindValue(QDateTime::currentSecsSinceEpoch() + kPeriods[code - 1]);
    q.addBindValue(var("admin_id"));
    q.exec();
    return ChatScript::xml(xmlReply(QStringLiteral("ban"), {{QStringLiteral("done"), QStringLiteral("1")}}));
}

// Reads the value back from the table, so the reply to changeUserSex reports what is stored after
// the update, not what was asked for.
QString storedSex(Service &s, qint64 chatId)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT sex FROM chat_users WHERE chat_id = ?"));
    q.addBindValue(chatId);
    return q.exec() && q.next() ? q.value(0).toString() : QString();
}

QHttpServerResponse changeUserSex(const ChatScript::Request &r, Service &s)
{
    const auto var = [&r](const char *name) { return variable(r.vars, QLatin1String(name)); };
    const qint64 target = var("oppoId").toLongLong();
    const QString sex = var("val");
    // Compared as text, because toInt would turn an empty or unreadable value into 0 and accept
    // it.
    const bool allowed = (sex == QLatin1String("0") || sex == QLatin1String("1"))
                         && adminOfPartner(s, var("admin_id"), target);
    s.count(allowed ? QStringLiteral("changeUserSex done") : QStringLiteral("changeUserSex refused"));
    if (allowed) {
        QSqlQuery q(s.db());
        q.prepare(QStringLiteral("UPDATE chat_users SET sex = ? WHERE chat_id = ?"));
        q.addBindValue(sex);
        q.addBindValue(target);
        q.exec();
        // A member's own record follows; the member named is the chat user's, never the one sent.
        const QString memberId = memberOfChatUser(s, target);
        QJsonObject m = media::member(s, memberId.toLongLong());
        if (isMember(memberId) && !m.isEmpty()) {
            // The record is rewritten whole, so the update starts from the stored object and
            // replaces this one field, keeping the others. The value stays a string, since
            // Messages.cpp reads it with toString, which gives empty text for a JSON number.
            m.insert(QStringLiteral("sex"), sex);
            q.prepare(QStringLiteral("UPDATE members SET data = ? WHERE id = ?"));
            q.addBindValue(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
            q.addBindValue(memberId.toLongLong());
            q.exec();
        }
    }
    return ChatScript::xml(xmlReply(QStringLiteral("sex"), {{QStringLiteral("edited"), allowed ? QStringLiteral("1") : QStringLiteral("0")},
                                                            {QStringLiteral("sex"), storedSex(s, target)}}));
}

// Expects a query that is prepared and bound but not yet run, selecting kind, period_code and ends
// in that order. No row and a failed query both give nullopt.
std::optional<moderation::Ban> latest(QSqlQuery &q)
{
    if (!q.exec() || !q.next())
        return std::nullopt;
    return moderation::Ban{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toLongLong()};
}

// Both tables exist before the request kinds that use them are registered.
Module moderationModule("moderation", 22, [](Service &s) {
    QSqlQuery q(s.db());
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS bans (chat_id INTEGER, member_id TEXT, kind INTEGER, "
                          "period_code INTEGER, ends INTEGER, admin_id TEXT)"));
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS kept_apart (by_chat INTEGER, banned_chat INTEGER, "
                          "by_member TEXT, banned_member TEXT)"));
    ChatScript::registerKind(QStringLiteral("setBan"), setBan);
    ChatScript::registerKind(QStringLiteral("changeUserSex"), changeUserSex);
});

} // namespace

namespace moderation {

// Ended bans are filtered out by time, and a ban ending exactly now no longer counts. Of several,
// the one ending last wins: with 300 and 3600 seconds left, the second is returned. The CAST keeps
// chat users without a real member id from sharing a ban through equal placeholder ids.
std::optional<Ban> lastingBan(Service &s, qint64 chatId, const QString &memberId)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT kind, period_code, ends FROM bans WHERE ends > ? AND (chat_id = ? OR "
                             "(member_id = ? AND CAST(member_id AS INTEGER) > 1)) ORDER BY ends DESC LIMIT 1"));
    q.addBindValue(QDateTime::currentSecsSinceEpoch());
    q.addBindValue(chatId);
    q.addBindValue(memberId);
    return latest(q);
}

std::optional<Ban> memberBan(Service &s, const QString &memberId)
{
    // Checked here, so the query below needs no CAST of its own.
    if (!isMember(memberId))
        return std::nullopt;
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT kind, period_code, ends FROM bans WHERE ends > ? AND member_id = ? "
                             "ORDER BY ends DESC LIMIT 1"));
    q.addBindValue(QDateTime::currentSecsSinceEpoch());
    q.addBindValue(memberId);
    return latest(q);
}

// Ignores ids that are not positive and a user paired with itself. Member ids are saved as they
// are now, so the pair can be recognised later under new chat ids. Repeated calls add further
// rows, which keptApart tolerates because it only asks for a count above 0.
void keepApart(Service &s, qint64 by, qint64 banned)
{
    if (by <= 0 || banned <= 0 || by == banned)
        return;
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("INSERT INTO kept_apart (by_chat, banned_chat, by_member, banned_member) VALUES (?, ?, ?, ?)"));
    q.addBindValue(by);
    q.addBindValue(banned);
    q.addBindValue(memberOfChatUser(s, by));
    q.addBindValue(memberOfChatUser(s, banned));
    q.exec();
}

// The answer is the same for (a, b) and (b, a), whichever side imposed the ban.
bool keptApart(Service &s, qint64 a, qint64 b)
{
    const QString ma = memberOfChatUser(s, a);
    const QString mb = memberOfChatUser(s, b);
    QSqlQuery q(s.db());
    // By chat ids, or by member ids when both sides are members.
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM kept_apart WHERE (by_chat = ? AND banned_chat = ?) OR "
                             "(by_chat = ? AND banned_chat = ?) OR (? AND ((by_member = ? AND banned_member = ?) OR "
                             "(by_member = ? AND banned_member = ?)))"));
    // The order must follow the placeholders: both directions by chat id, the flag, then both
    // directions by member id. A flag of 0 switches the member half off; otherwise two users
    // without a member id could match a row whose member fields are both empty.
    for (const QVariant &v : {QVariant(a), QVariant(b), QVariant(b), QVariant(a), QVariant(isMember(ma) && isMember(mb) ? 1 : 0),
                              QVariant(ma), QVariant(mb), QVariant(mb), QVariant(ma)})
        q.addBindValue(v);
    return q.exec() && q.next() && q.value(0).toInt() > 0;
}

} // namespace moderation
} // namespace service
