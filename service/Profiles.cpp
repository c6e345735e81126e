// Member profiles: the profile page's read, adding a friend, comments on a profile, and the
// chat script's profile details.
//   "morvessa.getVipInfo"(member)            [profile by position, profile comment rows]
//   "morvessa.addToFriends"(viewer, member)  "1" added, "0" not (already a friend, oneself,
//                                            or no such member)
//   "pellaro.add_comment"(0, text, author, member)   "ok", or a message text
//   chat script show_about_me=1&oppoId=ID&isVip=1|0  an XML element whose attributes are the
//                                            profile details (isVip 0: ID is a chat id)
// The profile comments live in their own table, seeded from the sample data's
// "profile_comments"; friends, credits, photos, videos and messages are the member lists',
// member media's and messages' tables.

#include "ChatScript.h"
#include "MemberMedia.h"
#include "MemberNames.h"
#include "Service.h"
#include "gateway.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>

namespace service {
namespace {

using platform::Value;

// Answers requests for member profiles from two sides, the gateway methods and the chat script,
// out of the same JSON member records read through media::member. Ids sent by a client pass
// through idArg, which turns bad ones into -1, and isListed then decides whether the record may be
// shown, befriended or commented on. Comments sit in a table of their own, which the module
// creates and seeds before it registers its handlers. Refusals are ordinary replies, either a
// short text or an empty element.
constexpr int kMaxTextChars = 2000;
// The two values of the `kind` column in media_items that vipInfo counts separately.
constexpr int kPhoto = 1;
constexpr int kVideo = 2;

// Gives a whole number from 1 to 9.0e15, or -1 for anything else. The upper bound lies below 2^53,
// up to which a double holds whole numbers exactly, so the cast loses nothing. 12 stays 12, while
// 0, 12.5 and NaN become -1.
qint64 idArg(const Value &v)
{
    const double d = v.toNumber();
    if (!std::isfinite(d) || d < 1 || d != std::floor(d) || d > 9.0e15)
        return -1;
    return qint64(d);
}

// Going through QVariant also gives text for a value stored as a JSON number: 1990 becomes "1990",
// where QJsonValue::toString would give an empty string. A missing key gives an empty string.
QString text(const QJsonObject &m, const char *key)
{
    return m.value(QLatin1String(key)).toVariant().toString();
}

// Runs a query whose first column is one number, with the binds in the order of the question
// marks. A failed query gives 0 just like an empty result, so callers cannot tell the two apart.
qint64 count(Service &s, const QString &sql, const QList<QVariant> &binds)
{
    QSqlQuery q(s.db());
    q.prepare(sql);
    for (const QVariant &b : binds)
        q.addBindValue(b);
    return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
}

void ensureTables(Service &s)
{
    QSqlQuery q(s.db());
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS profile_comments (id INTEGER PRIMARY KEY AUTOINCREMENT,"
                          " parent_id INTEGER NOT NULL DEFAULT 0, author INTEGER NOT NULL, member INTEGER NOT NULL,"
                          " body TEXT NOT NULL)"));
    // A single row is enough to skip the seeding, so comments added earlier are not mixed with the
    // samples again on the next start.
    if (count(s, QStringLiteral("SELECT COUNT(*) FROM profile_comments"), {}) > 0)
        return;
    // One transaction commits the seed rows together instead of one by one.
    s.db().transaction();
    for (const QJsonValue &v : s.sampleData().value(QStringLiteral("profile_comments")).toArray()) {
        const QJsonObject o = v.toObject();
        QSqlQuery ins(s.db());
        ins.prepare(QStringLiteral("INSERT INTO profile_comments (id, parent_id, author, member, body) VALUES (?, ?, ?, ?, ?)"));
        // The sample ids are kept as given, because `parent_id` refers to them. Later comments
        // leave the id out and get the next number.
        ins.addBindValue(o.value(QStringLiteral("id")).toInteger());
        ins.addBindValue(o.value(QStringLiteral("parent")).toInteger());
        ins.addBindValue(o.value(QStringLiteral("author")).toInteger());
        ins.addBindValue(o.value(QStringLiteral("member")).toInteger());
        ins.addBindValue(o.value(QStringLiteral("body")).toString());
        ins.exec();
    }
    s.db().commit();
}

// An empty record and one of kind "deleted" are treated alike, so callers need only this one test
// after media::member.
bool isListed(const QJsonObject &m)
{
    return !m.isEmpty() && text(m, "kind") != QLatin1String("deleted");
}

// The language name, or the locale's own name for a code the table lacks.
QString profileLanguage(Service &s, const QString &code)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT name FROM languages WHERE code = ?"));
    q.addBindValue(code);
    if (q.exec() && q.next())
        return q.value(0).toString();
    const QLocale locale(code);
    // QLocale falls back to the C locale for a code it does not know, and such a code is returned
    // unchanged. A code like "de" that is not in the table becomes "German".
    return code.isEmpty() || locale.language() == QLocale::C ? code : QLocale::languageToString(locale.language());
}

// Returns the comments in id order, or an empty array when the query fails. The positioned query
// itself is handed to media::commentRecord, so a change to the selected columns or their order has
// to be checked against that function.
Value commentRows(Service &s, qint64 member)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT id, parent_id, author, body FROM profile_comments WHERE member = ? ORDER BY id"));
    q.addBindValue(member);
    Value rows = Value::array();
    if (!q.exec())
        return rows;
    while (q.next())
        rows.append(media::commentRecord(s, q));
    return rows;
}

// Builds a two-element array, the profile and its comment rows. A member who is not listed gets a
// plain text instead, so the client has to tell the two kinds of answer apart.
Value vipInfo(const Value &args, Service &s)
{
    s.remember(QStringLiteral("morvessa.getVipInfo"), args);
    s.count(QStringLiteral("call morvessa.getVipInfo"));
    const qint64 id = idArg(args.at(0));
    const QJsonObject m = media::member(s, id);
    if (!isListed(m))
        return Value(QStringLiteral("no such member"));
    const QString country = text(m, "country");
    const auto items = [&](int kind) {
        return count(s, QStringLiteral("SELECT COUNT(*) FROM media_items WHERE owner = ? AND kind = ?"), {id, kind});
    };
    const QString ava = media::avatarUrl(s, id, m);
    // The client reads these values by position, so the slot numbers are the contract: a new value
    // belongs after the last slot, and none may be moved.
    Value profile = Value::array();
    profile.setAt(0, Value(text(m, "nick")));
    profile.setAt(1, Value(text(m, "birth_year")));
    // A missing or non-numeric sex becomes 0 here.
    profile.setAt(2, Value(text(m, "sex").toInt()));
    profile.setAt(3, Value(text(m, "city")));
    profile.setAt(4, Value(text(m, "about")));
    profile.setAt(5, Value(text(m, "orientation")));
    profile.setAt(6, Value(profileLanguage(s, text(m, "lang"))));
    profile.setAt(7, Value(countryName(s, country)));
    profile.setAt(8, Value(stateName(s, country, text(m, "state"))));
    // Slot 9 counts the members this one has added, slot 10 those who have added this one. A row
    // in `friends` runs one way only, so the two numbers can differ.
    profile.setAt(9, Value(count(s, QStringLiteral("SELECT COUNT(*) FROM friends WHERE member_id = ?"), {id})));
    profile.setAt(10, Value(count(s, QStringLiteral("SELECT COUNT(*) FROM friends WHERE friend_id = ?"), {id})));
    profile.setAt(11, Value(items(kPhoto)));
    profile.setAt(12, Value(items(kVideo)));
    // A member without a picture gets the four-letter text "null" here, not a null value.
    profile.setAt(13, ava.isEmpty() ? Value(QStringLiteral("null")) : Value(ava));
    profile.setAt(14, Value(m.value(QStringLiteral("level")).toInt()));
    return Value::array({profile, commentRows(s, id)});
}

Value addToFriends(const Value &args, Service &s)
{
    s.remember(QStringLiteral("morvessa.addToFriends"), args);
    s.count(QStringLiteral("call morvessa.addToFriends"));
    const qint64 viewer = idArg(args.at(0));
    const qint64 member = idArg(args.at(1));
    // Two unusable ids are both -1 and already fail as equal. Both members must be listed before a
    // row is written.
    if (viewer == member || !isListed(media::member(s, viewer)) || !isListed(media::member(s, member)))
        return Value(QStringLiteral("0"));
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO friends (member_id, friend_id) VALUES (?, ?)"));
    q.addBindValue(viewer);
    q.addBindValue(member);
    // A pair that is already stored makes OR IGNORE skip the insert, which succeeds with 0
    // affected rows. The row count therefore separates a new friend, "1", from a repeated one,
    // "0".
    return Value(q.exec() && q.numRowsAffected() == 1 ? QStringLiteral("1") : QStringLiteral("0"));
}

// Why a comment is refused (a message text for the client), "" when it is not.
QString refusal(const QString &body, qint64 author, qint64 member, Service &s)
{
    // The members are checked before the text, so a bad id is reported even when the text is empty
    // too.
    if (author < 0 || member < 0 || !isListed(media::member(s, author)) || !isListed(media::member(s, member)))
        return QStringLiteral("This member cannot be written to.");
    if (body.isEmpty())
        return QStringLiteral("The text is empty.");
    // The size counts UTF-16 units of the trimmed text: 2000 are accepted, 2001 refused. A
    // character outside the basic plane counts as two.
    if (body.size() > kMaxTextChars)
        return QStringLiteral("The text is too long.");
    return {};
}

// Stores a comment as a top-level one, with parent 0, once refusal() has nothing to say. The text
// is trimmed before that check, so one made of blanks alone counts as empty, and the trimmed form
// is what gets stored.
Value addProfileComment(const Value &args, Service &s)
{
    s.count(QStringLiteral("call pellaro.add_comment (profile)"));
    const QString body = args.at(1).toText().trimmed();
    const qint64 author = idArg(args.at(2));
    const qint64 member = idArg(args.at(3));
    const QString refused = refusal(body, author, member, s);
    if (!refused.isEmpty())
        return Value(refused);
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("INSERT INTO profile_comments (parent_id, author, member, body) VALUES (0, ?, ?, ?)"));
    q.addBindValue(author);
    q.addBindValue(member);
    q.addBindValue(body);
    return Value(q.exec() ? QStringLiteral("ok") : QStringLiteral("The comment could not be added."));
}

QHttpServerResponse profileDetails(const ChatScript::Request &r, Service &s)
{
    const QString oppo = variable(r.vars, QStringLiteral("oppoId"));
    // Stays -1 when the chat id has no row or the row's member id is unusable.
    qint64 id = -1;
    if (variable(r.vars, QStringLiteral("isVip")) == QLatin1String("1")) {
        id = idArg(Value(oppo));
    } else {
        QSqlQuery q(s.db());
        q.prepare(QStringLiteral("SELECT member_id FROM chat_users WHERE chat_id = ?"));
        q.addBindValue(oppo.toLongLong());
        // The member id goes through text and idArg, so a null or zero column ends as -1, the same
        // as a chat user who is not found.
        if (q.exec() && q.next())
            id = idArg(Value(q.value(0).toString()));
    }
    const QJsonObject m = media::member(s, id);
    // An unknown member gets a bare `user` element without attributes, not an error.
    if (!isListed(m))
        return ChatScript::xml(xmlReply(QStringLiteral("user"), {}));
    QList<QPair<QString, QString>> a{{QStringLiteral("user_city"), text(m, "city")},
                                     {QStringLiteral("user_review"), text(m, "about")}};
    const QString rate = text(m, "private_rate");
    a.append({QStringLiteral("private_rate"), rate.isEmpty() ? QStringLiteral("0") : rate});
    // These keys go out under their own names, and an empty value is sent as "0", so the client
    // finds every attribute present.
    for (const char *key : {"relationship", "ethnicity", "intent", "star_sign", "build", "religion", "education",
                            "occupation", "eat_meat", "drink", "smoke"}) {
        const QString code = text(m, key);
        a.append({QLatin1String(key), code.isEmpty() ? QStringLiteral("0") : code});
    }
    a.append({QStringLiteral("sexual_orientation"), text(m, "orientation").isEmpty() ? QStringLiteral("0") : text(m, "orientation")});
    // SUM over no rows is NULL in SQL; COALESCE turns that into 0 for a member without credit
    // entries.
    a.append({QStringLiteral("credits"),
              QString::number(count(s, QStringLiteral("SELECT COALESCE(SUM(credits), 0) FROM member_credits WHERE member = ?"), {id}))});
    a.append({QStringLiteral("img"), media::avatarUrl(s, id, m)});
    return ChatScript::xml(xmlReply(QStringLiteral("user"), a));
}

// Before the member media module, which hands the profile comments (item 0) on to this one.
Module profiles("profiles", 55, [](Service &s) {
    // The table has to exist before the handlers below can be called.
    ensureTables(s);
    Gateway::registerMethod(QStringLiteral("morvessa.getVipInfo"), vipInfo);
    Gateway::registerMethod(QStringLiteral("morvessa.addToFriends"), addToFriends);
    Gateway::registerMethod(QStringLiteral("pellaro.add_comment"), addProfileComment);
    ChatScript::registerKind(QStringLiteral("show_about_me"), profileDetails);
#ifdef VEMORA_TEST_ROUTES
    // The messages a member received, oldest first, as stored.
    s.http().route(QStringLiteral("/test/profiles/messages/<arg>"), [&s](const QString &member) {
        QSqlQuery q(s.db());
        q.prepare(QStringLiteral("SELECT from_id, body FROM messages WHERE to_id = ? ORDER BY id"));
        q.addBindValue(member.toLongLong());
        QJsonArray out;
        if (q.exec())
            while (q.next())
                out.append(QJsonObject{{QStringLiteral("from"), q.value(0).toLongLong()},
                                       {QStringLiteral("body"), q.value(1).toString()}});
        return QHttpServerResponse("application/json", QJsonDocument(out).toJson(QJsonDocument::Compact));
    });
#endif
});

} // namespace
} // namespace service
