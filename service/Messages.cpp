// The members' messages: the inbox and sent box "morvessa.getMessagesList", the thread of
// two members "morvessa.getVipMessages" and a new message "pellaro.sendMessage", over a table
// seeded from the sample data's "messages". Reading a thread marks the reader's received
// messages of it read.

#include "Messages.h"

#include "MemberMedia.h"
#include "MemberNames.h"
#include "Service.h"
#include "gateway.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

namespace service {
namespace {

using platform::Value;

// Creates the table if needed and seeds it only while it holds no rows, so messages stored in
// earlier runs survive a restart and the seed is not inserted twice.
void createTable(Service &s)
{
    QSqlQuery q(s.db());
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS messages (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "from_id INTEGER NOT NULL, to_id INTEGER NOT NULL, body TEXT NOT NULL, "
                          "creation_date INTEGER NOT NULL, is_read INTEGER NOT NULL DEFAULT 0)"));
    q.exec(QStringLiteral("SELECT COUNT(*) FROM messages"));
    // A count that cannot be read also ends here, so seeding needs a table known to be empty.
    if (!q.next() || q.value(0).toInt() != 0)
        return;
    // One transaction around all the inserts spares a commit per row. If the process ends before
    // the commit, the table is still empty at the next start and is seeded again.
    s.db().transaction();
    for (const QJsonValue &v : s.sampleData().value(QStringLiteral("messages")).toArray()) {
        const QJsonObject m = v.toObject();
        QSqlQuery ins(s.db());
        ins.prepare(QStringLiteral("INSERT INTO messages (id, from_id, to_id, body, creation_date, is_read) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"));
        // Seeded rows keep their own ids. AUTOINCREMENT then continues above the largest id used,
        // so messages added by store() do not collide with them.
        ins.addBindValue(m.value(QStringLiteral("id")).toInt());
        ins.addBindValue(m.value(QStringLiteral("from")).toInt());
        ins.addBindValue(m.value(QStringLiteral("to")).toInt());
        ins.addBindValue(m.value(QStringLiteral("body")).toString());
        ins.addBindValue(m.value(QStringLiteral("date")).toInteger());
        ins.addBindValue(m.value(QStringLiteral("read")).toInt());
        ins.exec();
    }
    s.db().commit();
}

// The member's picture, or the text "null" for a member without one.
Value avatar(Service &s, int id, const QJsonObject &m)
{
    const QString url = media::avatarUrl(s, id, m);
    return url.isEmpty() ? Value("null") : Value(url);
}

// A member id argument: a whole number above 0, else the request is refused.
int memberArg(const Value &v, const char *what)
{
    const double n = v.toNumber();
    // The range test is negated so that NaN, which fails every comparison, is refused too. It also
    // comes before the cast, because converting an out-of-range double to qint64 is undefined. The
    // second test refuses fractions: 2.5 becomes 2, which differs. The upper bound is the largest
    // int, so the return below cannot overflow.
    if (!(n >= 1 && n <= 2147483647.0) || n != double(qint64(n)))
        throw GatewayFault{QStringLiteral("Messages.BadArgument"), QStringLiteral("%1 is no member id").arg(QLatin1String(what))};
    return int(n);
}

// [rows, unread]: box 0 the received messages, 1 the sent ones, newest first; each row names
// the other member.
Value messagesList(const Value &args, Service &s)
{
    // Counting comes before the arguments are checked, so a request refused by memberArg is
    // counted as well.
    s.count(QStringLiteral("getMessagesList"));
    s.remember(QStringLiteral("morvessa.getMessagesList"), args);
    const int own = memberArg(args.at(0), "own");
    // Exactly 1 selects the sent box; any other value falls back to the inbox.
    const bool sent = args.at(1).toNumber() == 1;
    QSqlQuery q(s.db());
    // Both queries put the other member's id in column 0, so one loop serves both boxes. Dates are
    // whole seconds, so the id decides the order of messages stored within the same second.
    q.prepare(sent ? QStringLiteral("SELECT to_id, body, creation_date, is_read FROM messages WHERE from_id = ? "
                                    "ORDER BY creation_date DESC, id DESC")
                   : QStringLiteral("SELECT from_id, body, creation_date, is_read FROM messages WHERE to_id = ? "
                                    "ORDER BY creation_date DESC, id DESC"));
    q.addBindValue(own);
    Value rows = Value::array();
    if (q.exec()) {
        while (q.next()) {
            const int otherId = q.value(0).toInt();
            // Looked up once per row. For a member without a stored record the result is empty,
            // and the row is still listed, with an empty nickname and sex.
            const QJsonObject other = media::member(s, otherId);
            rows.append(Value::record({{"vip_id", Value(q.value(0).toString())},
                                       {"user_nickname", Value(other.value(QStringLiteral("nick")).toString())},
                                       {"vip_ava", avatar(s, otherId, other)},
                                       {"user_sex", Value(other.value(QStringLiteral("sex")).toString())},
                                       {"is_read", Value(q.value(3).toInt())},
                                       {"creation_date", Value(q.value(2).toLongLong())},
                                       {"body", Value(q.value(1).toString())}}));
        }
    }
    // The unread number covers received messages whichever box was asked for, so the sent box
    // carries the inbox's count too. If the query fails, the rows are an empty array and the reply
    // keeps its shape.
    return Value::array({rows, Value(Messages::unreadCount(s, own))});
}

// [partner, rows]: the partner as [id, birth year, sex code, nickname, picture, language,
// country, state]; the messages between the two, newest first, as they were before this
// reading.
Value vipMessages(const Value &args, Service &s)
{
    s.count(QStringLiteral("getVipMessages"));
    s.remember(QStringLiteral("morvessa.getVipMessages"), args);
    const int own = memberArg(args.at(0), "own");
    const int other = memberArg(args.at(1), "other");
    const QJsonObject m = media::member(s, other);
    // The fields are told apart by position alone, so their order must not change. Language and
    // country are turned into names here, while the state goes out as it is stored.
    const Value partner = Value::array({Value(QString::number(other)),
                                        Value(m.value(QStringLiteral("birth_year")).toString()),
                                        Value(m.value(QStringLiteral("sex")).toString()),
                                        Value(m.value(QStringLiteral("nick")).toString()), avatar(s, other, m),
                                        Value(languageName(s, m.value(QStringLiteral("lang")).toString())),
                                        Value(countryName(s, m.value(QStringLiteral("country")).toString())),
                                        Value(m.value(QStringLiteral("state")).toString())});
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT from_id, body, creation_date, is_read FROM messages "
                             "WHERE (from_id = ? AND to_id = ?) OR (from_id = ? AND to_id = ?) "
                             "ORDER BY creation_date DESC, id DESC"));
    // The four values fill the two directions in turn: own to other, then other to own.
    q.addBindValue(own);
    q.addBindValue(other);
    q.addBindValue(other);
    q.addBindValue(own);
    Value rows = Value::array();
    if (q.exec())
        while (q.next())
            rows.append(Value::record({{"from_id", Value(q.value(0).toString())},
                                       {"is_read", Value(q.value(3).toInt())},
                                       {"creation_date", Value(q.value(2).toLongLong())},
                                       {"body", Value(q.value(1).toString())}}));
    // This must run after the rows are collected: a new message shows is_read 0 in this reply and
    // 1 in the next one. Only messages from the partner to the reader change; the reader's own
    // messages stay unread until the partner opens the thread.
    QSqlQuery read(s.db());
    read.prepare(QStringLiteral("UPDATE messages SET is_read = 1 WHERE from_id = ? AND to_id = ?"));
    read.addBindValue(other);
    read.addBindValue(own);
    read.exec();
    return Value::array({partner, rows});
}

// [text, own id, other id, 2]: "ok" once stored; a refusal is a text for the member.
Value sendMessage(const Value &args, Service &s)
{
    s.count(QStringLiteral("sendMessage"));
    s.remember(QStringLiteral("pellaro.sendMessage"), args);
    // A missing text is treated as an empty one and gets the refusal below.
    const QString body = args.at(0).isMissing() ? QString() : args.at(0).toText();
    const int own = memberArg(args.at(1), "own");
    const int other = memberArg(args.at(2), "other");
    // Trimming serves only this test, so blank text is refused but an accepted message keeps its
    // outer spaces.
    if (body.trimmed().isEmpty())
        return Value("The message is empty.");
    // Malformed ids have already raised a fault in memberArg; well-formed ids without a member
    // record get this text instead.
    if (media::member(s, own).isEmpty() || media::member(s, other).isEmpty())
        return Value("User is not available");
    // store() gives 0 on failure, so an id above 0 means the row was written.
    return Messages::store(s, own, other, body) > 0 ? Value("ok") : Value("The message could not be stored.");
}

// The table is created before the handlers are registered, because their queries depend on it.
Module messages("messages", 20, [](Service &s) {
    createTable(s);
    Gateway::registerMethod(QStringLiteral("morvessa.getMessagesList"), messagesList);
    Gateway::registerMethod(QStringLiteral("morvessa.getVipMessages"), vipMessages);
    Gateway::registerMethod(QStringLiteral("pellaro.sendMessage"), sendMessage);
});

} // namespace

// Gives 0 when the query fails too, so 0 does not prove that everything has been read.
int Messages::unreadCount(Service &s, int memberId)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM messages WHERE to_id = ? AND is_read = 0"));
    q.addBindValue(memberId);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

// Stamps the message with the current time in whole seconds and returns 0 when the insert fails.
// It checks neither the ids nor the text; sendMessage does that first, and other callers must do
// their own checks.
qint64 Messages::store(Service &s, int from, int to, const QString &body)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("INSERT INTO messages (from_id, to_id, body, creation_date, is_read) VALUES (?, ?, ?, ?, 0)"));
    q.addBindValue(from);
    q.addBindValue(to);
    q.addBindValue(body);
    q.addBindValue(QDateTime::currentSecsSinceEpoch());
    return q.exec() ? q.lastInsertId().toLongLong() : 0;
}

// Uses the same order as the lists, so of two unread messages with ids 7 and 8 from the same
// second it gives 8. The message stays unread until markRead is called with its id.
std::optional<Messages::Message> Messages::newestUnread(Service &s, int memberId)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT id, from_id, body FROM messages WHERE to_id = ? AND is_read = 0 "
                             "ORDER BY creation_date DESC, id DESC LIMIT 1"));
    q.addBindValue(memberId);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return Message{q.value(0).toLongLong(), q.value(1).toInt(), q.value(2).toString()};
}

// Both the id and the recipient must match; otherwise no row changes. Repeating the call has no
// further effect.
void Messages::markRead(Service &s, int memberId, qint64 messageId)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("UPDATE messages SET is_read = 1 WHERE id = ? AND to_id = ?"));
    q.addBindValue(messageId);
    q.addBindValue(memberId);
    q.exec();
}

} // namespace service
