// The rating service's comments on a photo or video: "hotornot.get_comments" and
// "hotornot.add_comment", over a table seeded from the sample data's "ratings".

#include "MemberMedia.h"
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

QJsonObject ratings(Service &s)
{
    return s.sampleData().value(QStringLiteral("ratings")).toObject();
}

void createTables(Service &s)
{
    QSqlQuery q(s.db());
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS rating_comments (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "resource_id INTEGER NOT NULL, author_id INTEGER NOT NULL, body TEXT NOT NULL, "
                          "comment_date INTEGER NOT NULL)"));
    q.exec(QStringLiteral("SELECT COUNT(*) FROM rating_comments"));
    if (!q.next() || q.value(0).toInt() != 0)
        return;
    s.db().transaction();
    for (const QJsonValue &v : ratings(s).value(QStringLiteral("comments")).toArray()) {
        const QJsonObject c = v.toObject();
        QSqlQuery ins(s.db());
        ins.prepare(QStringLiteral("INSERT INTO rating_comments (resource_id, author_id, body, comment_date) "
                                   "VALUES (?, ?, ?, ?)"));
        ins.addBindValue(c.value(QStringLiteral("resource")).toInt());
        ins.addBindValue(c.value(QStringLiteral("author")).toInt());
        ins.addBindValue(c.value(QStringLiteral("body")).toString());
        ins.addBindValue(c.value(QStringLiteral("date")).toInteger());
        ins.exec();
    }
    s.db().commit();
}

QString nickname(Service &s, qint64 memberId)
{
    return media::member(s, memberId).value(QStringLiteral("nick")).toString();
}

// A whole number from 1 up, or 0.
qint64 idArg(const Value &v)
{
    const double n = v.toNumber();
    return n >= 1 && n <= 4294967295.0 && n == double(qint64(n)) ? qint64(n) : 0;
}

// The item's comments, oldest first.
Value getComments(const Value &args, Service &s)
{
    s.count(QStringLiteral("get_comments"));
    s.remember(QStringLiteral("hotornot.get_comments"), args);
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT id, resource_id, author_id, body, comment_date FROM rating_comments "
                             "WHERE resource_id = ? ORDER BY comment_date, id"));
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
    if (author < 2 || nickname(s, author).isEmpty())
        return Value("Only members can add comments.");
    if (resource == 0)
        return Value("There is no such photo or video.");
    if (body.isEmpty())
        return Value("The comment is empty.");
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("INSERT INTO rating_comments (resource_id, author_id, body, comment_date) VALUES (?, ?, ?, ?)"));
    q.addBindValue(resource);
    q.addBindValue(author);
    q.addBindValue(body);
    q.addBindValue(QDateTime::currentSecsSinceEpoch());
    return q.exec() ? Value("ok") : Value("The comment could not be stored.");
}

Module ratingsModule("ratings", 20, [](Service &s) {
    createTables(s);
    Gateway::registerMethod(QStringLiteral("hotornot.get_comments"), getComments);
    Gateway::registerMethod(QStringLiteral("hotornot.add_comment"), addComment);
});

} // namespace
} // namespace service
