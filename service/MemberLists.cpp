// Member lists: the member search and the friends lists.
//   "morvessa.getVipList"(first, offset, limit, nick, gender, agefrom, ageto, country, level,
//                         orientation, withPhoto)   [matching count, member rows]
//   "morvessa.getFriends"(member, kind)   [count, member rows]; kind 0 the members this one
//                                         added, 1 the members who added this one
// Filters: "" / "-1" / "0" as the client sends them for "any"; the ages are birth years (the
// lower age bound is the later year). Every value reaches SQL as a bound parameter; the
// nickname matches as a substring with the LIKE wildcards escaped. Deleted accounts are
// never listed.

#include "MemberMedia.h"
#include "MemberNames.h"
#include "Service.h"
#include "gateway.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QVariant>
#include <cmath>

namespace service {
namespace {

using platform::Value;

// Upper bound for the rows of one reply. vipList cuts the client's limit down to it, so a request
// for 5000 rows gets at most 100, while the total beside them still counts every match.
constexpr qint64 kMaxBatch = 100;

// Reads a count or an id sent as a number. Negative, fractional and non-finite values give the
// fallback: 12 stays 12, while 12.5 and -3 do not pass. The bound of 9.0e15 lies just under 2^53,
// up to which a double holds whole numbers exactly.
qint64 wholeArg(const Value &v, qint64 fallback)
{
    const double d = v.toNumber();
    if (!std::isfinite(d) || d < 0 || d != std::floor(d) || d > 9.0e15)
        return fallback;
    return qint64(d);
}

// Puts a backslash before the LIKE wildcards and before the backslash itself, so "a_b%" becomes
// "a\_b\%". This relies on the ESCAPE clause in vipList's nickname term: SQLite has no default
// escape character for LIKE.
QString likeEscaped(const QString &text)
{
    QString out;
    for (const QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('%') || c == QLatin1Char('_'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

Value memberRow(Service &s, qint64 id, const QJsonObject &m)
{
    const QString ava = media::avatarUrl(s, id, m);
    const QString country = m.value(QStringLiteral("country")).toString();
    // The year and the state pass through a QVariant because QJsonValue::toString gives an empty
    // string for a JSON number.
    return Value::record({{"user_id", Value(QString::number(id))},
                          {"user_nickname", Value(m.value(QStringLiteral("nick")).toString())},
                          {"resource_fileName", ava.isEmpty() ? Value::null() : Value(ava)},
                          {"user_sex", Value(m.value(QStringLiteral("sex")).toString())},
                          {"country", Value(countryName(s, country))},
                          {"state", Value(stateName(s, country, m.value(QStringLiteral("state")).toVariant().toString()))},
                          {"user_birthday", Value(m.value(QStringLiteral("birth_year")).toVariant().toString())}});
}

// Collects SQL terms and their values side by side. The placeholders are positional, so a term
// given to add() must hold exactly one "?", and the binds must keep the order of the terms. A term
// without a value goes straight into terms.
struct Where
{
    // With this term always present, sql() is never empty and the text after WHERE stays valid
    // without any filter. COALESCE is needed because NULL <> 'deleted' is not true in SQL, which
    // would drop members that have no kind.
    QStringList terms{QStringLiteral("COALESCE(json_extract(data, '$.kind'), '') <> 'deleted'")};
    QList<QVariant> binds;
    void add(const QString &term, const QVariant &bind)
    {
        terms << term;
        binds << bind;
    }
    QString sql() const { return terms.join(QStringLiteral(" AND ")); }
};

Value vipList(const Value &args, Service &s)
{
    s.remember(QStringLiteral("morvessa.getVipList"), args);
    s.count(QStringLiteral("call morvessa.getVipList"));
    const qint64 offset = wholeArg(args.at(1), 0);
    const qint64 limit = qMin(wholeArg(args.at(2), 20), kMaxBatch);
    const QString nick = args.at(3).toText();
    const QString gender = args.at(4).toText();
    const QString ageFrom = args.at(5).toText();
    const QString ageTo = args.at(6).toText();
    const QString country = args.at(7).toText();
    const QString level = args.at(8).toText();
    const QString orientation = args.at(9).toText();
    const bool withPhoto = args.at(10).isSet();

    Where w;
    if (!nick.isEmpty())
        w.add(QStringLiteral("json_extract(data, '$.nick') LIKE ? ESCAPE '\\'"), QStringLiteral("%") + likeEscaped(nick) + QStringLiteral("%"));
    if (!gender.isEmpty() && gender != QLatin1String("-1"))
        w.add(QStringLiteral("json_extract(data, '$.sex') = ?"), gender);
    // An ageFrom of 1990 keeps birth years up to 1990 and an ageTo of 1970 those from 1970 on;
    // together they give 1970 to 1990.
    if (!ageFrom.isEmpty() && ageFrom != QLatin1String("0"))
        w.add(QStringLiteral("CAST(json_extract(data, '$.birth_year') AS INTEGER) <= ?"), ageFrom.toLongLong());
    if (!ageTo.isEmpty() && ageTo != QLatin1String("0"))
        w.add(QStringLiteral("CAST(json_extract(data, '$.birth_year') AS INTEGER) >= ?"), ageTo.toLongLong());
    if (!country.isEmpty() && country != QLatin1String("-1"))
        w.add(QStringLiteral("json_extract(data, '$.country') = ?"), country);
    if (!level.isEmpty() && level != QLatin1String("-1"))
        w.add(QStringLiteral("CAST(json_extract(data, '$.level') AS INTEGER) = ?"), level.toLongLong());
    if (!orientation.isEmpty() && orientation != QLatin1String("0"))
        w.add(QStringLiteral("CAST(COALESCE(json_extract(data, '$.orientation'), 0) AS INTEGER) = ?"), orientation.toLongLong());
    if (withPhoto)
        w.terms << QStringLiteral("CAST(COALESCE(json_extract(data, '$.photos'), 0) AS INTEGER) > 0");

    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM members WHERE ") + w.sql());
    for (const QVariant &b : w.binds)
        q.addBindValue(b);
    const qint64 total = q.exec() && q.next() ? q.value(0).toLongLong() : 0;

    // Preparing again drops the earlier binds, so the filter values are bound a second time, then
    // limit and offset, whose placeholders stand last. The fixed order by id makes pages line up:
    // limit 20 with offset 20 gives matches 21 to 40.
    q.prepare(QStringLiteral("SELECT id, data FROM members WHERE ") + w.sql() + QStringLiteral(" ORDER BY id LIMIT ? OFFSET ?"));
    for (const QVariant &b : w.binds)
        q.addBindValue(b);
    q.addBindValue(limit);
    q.addBindValue(offset);
    Value rows = Value::array();
    if (q.exec())
        while (q.next())
            rows.append(memberRow(s, q.value(0).toLongLong(), QJsonDocument::fromJson(q.value(1).toString().toUtf8()).object()));
    return Value::array({Value(total), rows});
}

// Creates the friends table and fills it from the sample data only while it is empty, so pairs
// already stored survive a restart. A pair (a, b) means that a added b; the primary key allows it
// once per direction, and OR IGNORE skips repeats in the sample data.
void ensureFriends(Service &s)
{
    QSqlQuery q(s.db());
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS friends (member_id INTEGER NOT NULL, friend_id INTEGER NOT NULL,"
                          " PRIMARY KEY (member_id, friend_id))"));
    q.exec(QStringLiteral("SELECT COUNT(*) FROM friends"));
    if (!q.next() || q.value(0).toInt() > 0)
        return;
    for (const QJsonValue &pair : s.sampleData().value(QStringLiteral("member_lists")).toObject().value(QStringLiteral("friends")).toArray()) {
        QSqlQuery ins(s.db());
        ins.prepare(QStringLiteral("INSERT OR IGNORE INTO friends (member_id, friend_id) VALUES (?, ?)"));
        ins.addBindValue(pair.toArray().at(0).toInteger());
        ins.addBindValue(pair.toArray().at(1).toInteger());
        ins.exec();
    }
}

Value friendsList(const Value &args, Service &s)
{
    s.remember(QStringLiteral("morvessa.getFriends"), args);
    s.count(QStringLiteral("call morvessa.getFriends"));
    // An unusable member id becomes -1, which goes through the same query as any other id.
    const qint64 member = wholeArg(args.at(0), -1);
    const qint64 kind = wholeArg(args.at(1), 0);
    QSqlQuery q(s.db());
    q.prepare(kind == 1 ? QStringLiteral("SELECT m.id, m.data FROM friends f JOIN members m ON m.id = f.member_id"
                                         " WHERE f.friend_id = ? ORDER BY m.id")
                        : QStringLiteral("SELECT m.id, m.data FROM friends f JOIN members m ON m.id = f.friend_id"
                                         " WHERE f.member_id = ? ORDER BY m.id"));
    q.addBindValue(member);
    Value rows = Value::array();
    if (q.exec())
        while (q.next()) {
            const QJsonObject m = QJsonDocument::fromJson(q.value(1).toString().toUtf8()).object();
            // Deleted accounts are left out here rather than in the SQL, so the count in the reply
            // is taken from the finished rows.
            if (m.value(QStringLiteral("kind")).toString() != QLatin1String("deleted"))
                rows.append(memberRow(s, q.value(0).toLongLong(), m));
        }
    return Value::array({Value(rows.length()), rows});
}

Module memberLists("member-lists", 60, [](Service &s) {
    ensureFriends(s);
    Gateway::registerMethod(QStringLiteral("morvessa.getVipList"), vipList);
    Gateway::registerMethod(QStringLiteral("morvessa.getFriends"), friendsList);
});

} // namespace
} // namespace service
