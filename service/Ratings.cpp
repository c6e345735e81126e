// The rating service over the members' photos and videos:
//   "hotornot.hot_raiting"(id, sum, sex, category[, 1])  stores the vote on item id when sum
//        is its stored sum raised by 1, 3, 5, 7 or 10, and answers the next item (a photo, a
//        video with the fifth argument) of an owner of that sex ("all": any) in that category,
//        after id in id order and round again; a text when no item matches
//   "hotornot.get_comments"(id), "hotornot.add_comment"(id, text, member)  the item's comments
//   "hotornot.addFriend"(member, owner)  the owner into the member's friends
// The sums are seeded from the sample data's "ratings". The comments are the member media's
// item comments (one id space for photos and videos), which "pellaro.add_comment" writes too.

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

// Lets members rate photos and videos one after another, comment on them and befriend their
// owners. One hotRating call does two jobs: it stores the vote on the item just seen, then looks
// for the next item that fits the filters and returns it with its sum, counts and owner details.
// The running sums live in `rating_sums`, seeded at module start, while items, comments and
// friends are in tables shared with other modules. Client ids pass through idArg, where 0 stands
// for unusable.
QJsonObject ratings(Service &s)
{
    return s.sampleData().value(QStringLiteral("ratings")).toObject();
}

// True when the table is empty, to be seeded.
bool empty(Service &s, const QString &table)
{
    QSqlQuery q(s.db());
    // The name is joined into the SQL because a table name cannot be bound, so callers must pass
    // fixed names. A failed query gives false, and then nothing is seeded.
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + table) && q.next() && q.value(0).toInt() == 0;
}

// The rating sums, seeded when empty. The comments are the member media's item comments.
void createTables(Service &s)
{
    QSqlQuery q(s.db());
    // The primary key on `item` is more than an index: vote() relies on it for its ON
    // CONFLICT(item) clause.
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS rating_sums (item INTEGER PRIMARY KEY, rating INTEGER NOT NULL, "
                          "votes INTEGER NOT NULL)"));
    if (!empty(s, QStringLiteral("rating_sums")))
        return;
    // The seed rows are committed together. On later starts the check above finds rows, so
    // collected votes are not overwritten by the samples.
    s.db().transaction();
    for (const QJsonValue &v : ratings(s).value(QStringLiteral("sums")).toArray()) {
        const QJsonObject o = v.toObject();
        QSqlQuery ins(s.db());
        ins.prepare(QStringLiteral("INSERT INTO rating_sums (item, rating, votes) VALUES (?, ?, ?)"));
        ins.addBindValue(o.value(QStringLiteral("item")).toInteger());
        ins.addBindValue(o.value(QStringLiteral("rating")).toInteger());
        ins.addBindValue(o.value(QStringLiteral("votes")).toInteger());
        ins.exec();
    }
    s.db().commit();
}

// Gives an empty string when the record has no nickname, which addComment uses as its test for a
// real member.
QString nickname(Service &s, qint64 memberId)
{
    return media::member(s, memberId).value(QStringLiteral("nick")).toString();
}

// A whole number from 1 up, or 0.
qint64 idArg(const Value &v)
{
    const double n = v.toNumber();
    // The range is tested before the casts, so a huge number is never converted, and NaN fails the
    // first comparison. 7 stays 7, while 7.5, 0 and anything above 4294967295 become 0.
    return n >= 1 && n <= 4294967295.0 && n == double(qint64(n)) ? qint64(n) : 0;
}

// The item's comments, oldest first.
Value getComments(const Value &args, Service &s)
{
    s.count(QStringLiteral("get_comments"));
    s.remember(QStringLiteral("hotornot.get_comments"), args);
    QSqlQuery q(s.db());
    // The id settles the order of comments stored within the same second, since the date counts
    // whole seconds.
    q.prepare(QStringLiteral("SELECT id, item, author, body, comment_date FROM item_comments "
                             "WHERE item = ? ORDER BY comment_date, id"));
    // An unusable id is bound as 0, an item number that addComment refuses.
    q.addBindValue(idArg(args.at(0)));
    Value rows = Value::array();
    if (q.exec())
        while (q.next())
            rows.append(Value::record({{"comment_id", Value(q.value(0).toString())},
                                       {"resource_id", Value(q.value(1).toString())},
                                       {"autor_name", Value(nickname(s, q.value(2).toInt()))},
                                       {"comment_body", Value(q.value(3).toString())},
                                       {"comment_date", Value(q.value(4).toLongLong())}}));
    return rows;
}

// "ok" once stored; a refusal is a text for the member.
Value addComment(const Value &args, Service &s)
{
    s.count(QStringLiteral("add_comment"));
    s.remember(QStringLiteral("hotornot.add_comment"), args);
    const qint64 resource = idArg(args.at(0));
    const QString body = args.at(1).toText().trimmed();
    const qint64 author = idArg(args.at(2));
    // An unusable author id is 0 and is refused here together with 1 and with ids that have no
    // nickname.
    if (author < 2 || nickname(s, author).isEmpty())
        return Value("Only members can add comments.");
    QSqlQuery item(s.db());
    item.prepare(QStringLiteral("SELECT COUNT(*) FROM media_items WHERE id = ?"));
    item.addBindValue(resource);
    // COUNT(*) always yields a row, so it is the value 0 that means the item does not exist. A
    // comment is stored only for an existing photo or video.
    if (resource == 0 || !item.exec() || !item.next() || item.value(0).toInt() == 0)
        return Value("There is no such photo or video.");
    if (body.isEmpty())
        return Value("The comment is empty.");
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("INSERT INTO item_comments (item, author, body, comment_date) VALUES (?, ?, ?, ?)"));
    q.addBindValue(resource);
    q.addBindValue(author);
    q.addBindValue(body);
    q.addBindValue(QDateTime::currentSecsSinceEpoch());
    return q.exec() ? Value("ok") : Value("The comment could not be stored.");
}

// The defaults matter: an item without a row in `rating_sums` counts as rated 0 with 0 votes, and
// its first vote is measured against that.
struct Sum
{
    qint64 rating = 0, votes = 0;
};

Sum sumOf(Service &s, qint64 item)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT rating, votes FROM rating_sums WHERE item = ?"));
    q.addBindValue(item);
    Sum sum;
    if (q.exec() && q.next())
        sum = {q.value(0).toLongLong(), q.value(1).toLongLong()};
    return sum;
}

// The raised sum is stored only when it is one vote's points above the stored one.
void vote(Service &s, qint64 item, const Value &raised)
{
    // The client sends a new total, not points, so the points are worked out against the sum
    // stored now. With 20 stored, 23 is a vote of 3 points and 24 is refused. If the sum has
    // meanwhile moved to 25, the 23 is refused as well.
    const Sum now = sumOf(s, item);
    const double r = raised.toNumber();
    for (int points : {1, 3, 5, 7, 10}) {
        if (r != double(now.rating + points))
            continue;
        QSqlQuery q(s.db());
        // The first vote inserts the row with one vote. Later ones replace the rating and raise
        // the vote count; `excluded.rating` is already the full new sum and must not be added to
        // the old one.
        q.prepare(QStringLiteral("INSERT INTO rating_sums (item, rating, votes) VALUES (?, ?, 1) "
                                 "ON CONFLICT(item) DO UPDATE SET rating = excluded.rating, votes = votes + 1"));
        q.addBindValue(item);
        q.addBindValue(now.rating + points);
        q.exec();
        s.count(QStringLiteral("vote"));
        // At most one step can match, so the vote ends here and the refusal count below is not
        // reached.
        return;
    }
    s.count(QStringLiteral("vote refused"));
}

int commentCount(Service &s, qint64 item)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM item_comments WHERE item = ?"));
    q.addBindValue(item);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

// Counts one owner's items of one kind, 1 for photos and 2 for videos, as hotRating uses them.
int mediaCount(Service &s, qint64 owner, int kind)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT COUNT(*) FROM media_items WHERE owner = ? AND kind = ?"));
    q.addBindValue(owner);
    q.addBindValue(kind);
    return q.exec() && q.next() ? q.value(0).toInt() : 0;
}

// Votes first and searches afterwards, so if the same item comes round again its reply already
// contains the new sum. A refused vote does not stop the search: the next item is returned either
// way.
Value hotRating(const Value &args, Service &s)
{
    s.count(QStringLiteral("hot_raiting"));
    s.remember(QStringLiteral("hotornot.hot_raiting"), args);
    const qint64 rated = idArg(args.at(0));
    // Without a usable id nothing is rated, and the list below starts at its lowest id.
    if (rated > 0)
        vote(s, rated, args.at(1));
    const QString sex = args.at(2).isMissing() ? QStringLiteral("all") : args.at(2).toText();
    const qint64 category = qint64(args.at(3).toNumber());
    const int kind = args.at(4).looseEquals(Value(1)) ? 2 : 1;
    // The candidates in id order, the first after the rated one first.
    QSqlQuery q(s.db());
    // The comparison is 0 for ids after the rated one and 1 for the rest, which puts the later ids
    // first. With items 3, 5, 8 and 12 and 5 just rated, the order is 8, 12, 3, 5. The rated item
    // comes last, so it returns only when no other one fits.
    q.prepare(QStringLiteral("SELECT id, owner, price FROM media_items WHERE kind = ? AND category = ? "
                             "ORDER BY (id <= ?), id"));
    q.addBindValue(kind);
    q.addBindValue(category);
    q.addBindValue(rated);
    if (!q.exec())
        return Value("The rating service is not available.");
    while (q.next()) {
        const qint64 id = q.value(0).toLongLong();
        const qint64 owner = q.value(1).toLongLong();
        const QJsonObject m = media::member(s, owner);
        // The owner's sex is in the member record and not in `media_items`, so SQL cannot filter
        // on it here and unsuitable rows are skipped one by one. Items whose owner has no record
        // are passed over too.
        if (m.isEmpty() || (sex != QLatin1String("all") && m.value(QStringLiteral("sex")).toString() != sex))
            continue;
        const Sum sum = sumOf(s, id);
        // A photo address ends in .jpg, a video address in the bare id.
        const QString file = kind == 1 ? s.baseUrl() + QStringLiteral("/media/photos/%1.jpg").arg(id)
                                       : s.baseUrl() + QStringLiteral("/media/videos/%1").arg(id);
        const QString ava = media::avatarUrl(s, owner, m);
        // The first suitable row ends the walk. Numbers are sent as text, and a missing picture as
        // the text "null".
        return Value::record({{"resource_id", Value(QString::number(id))},
                              {"resource_fileName", Value(file)},
                              {"vip_ava", ava.isEmpty() ? Value("null") : Value(ava)},
                              {"resource_price", Value(q.value(2).toString())},
                              {"resource_rating", Value(QString::number(sum.rating))},
                              {"resource_voted_sum", Value(QString::number(sum.votes))},
                              {"resource_category", Value(QString::number(category))},
                              {"owner_id", Value(QString::number(owner))},
                              {"photosCount", Value(QString::number(mediaCount(s, owner, 1)))},
                              {"videosCount", Value(QString::number(mediaCount(s, owner, 2)))},
                              {"user_nickname", Value(m.value(QStringLiteral("nick")).toString())},
                              {"language_name", Value(languageName(s, m.value(QStringLiteral("lang")).toString()))},
                              {"user_birthday", Value(m.value(QStringLiteral("birth_year")).toString())},
                              {"country", Value(countryName(s, m.value(QStringLiteral("country")).toString()))},
                              {"user_sex", Value(m.value(QStringLiteral("sex")).toString())},
                              {"COUNT", Value(QString::number(commentCount(s, id)))}});
    }
    // Reached when the category has no item of this kind, or when every candidate was skipped
    // because of its owner.
    return Value("There is nothing to rate with these filters.");
}

// Answers "1" when the owner is among the member's friends afterwards, and "0" when the ids are
// unusable or equal, the owner has no record, or the insert fails.
Value addFriend(const Value &args, Service &s)
{
    s.count(QStringLiteral("addFriend"));
    s.remember(QStringLiteral("hotornot.addFriend"), args);
    const qint64 member = idArg(args.at(0));
    const qint64 owner = idArg(args.at(1));
    if (member < 2 || owner == 0 || member == owner || media::member(s, owner).isEmpty())
        return Value("0");
    QSqlQuery q(s.db());
    // createTables makes only the rating table, so this one is ensured here. The primary key over
    // both columns is what lets OR IGNORE drop a repeated pair.
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS friends (member_id INTEGER NOT NULL, friend_id INTEGER NOT NULL,"
                          " PRIMARY KEY (member_id, friend_id))"));
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO friends (member_id, friend_id) VALUES (?, ?)"));
    q.addBindValue(member);
    q.addBindValue(owner);
    // An ignored duplicate still counts as a successful statement, so adding the same owner again
    // also gives "1".
    return q.exec() ? Value("1") : Value("0");
}

Module ratingsModule("ratings", 20, [](Service &s) {
    createTables(s);
    Gateway::registerMethod(QStringLiteral("hotornot.get_comments"), getComments);
    Gateway::registerMethod(QStringLiteral("hotornot.add_comment"), addComment);
    Gateway::registerMethod(QStringLiteral("hotornot.hot_raiting"), hotRating);
    Gateway::registerMethod(QStringLiteral("hotornot.addFriend"), addFriend);
});

} // namespace
} // namespace service
