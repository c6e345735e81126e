// The chat's users list on the chat script: "getUsersListMobile" lists the other registered
// chat users of a kind, filtered by a part of the nickname and cut to from/limit; "addFriend"
// adds a member to the asker's friends. Kinds: "0" everybody, "1" the asker's friends, "2"
// those who have the asker among their friends, "3" members, "5" the models (sample data
// users_list.models), "6" administrators (member level 1), "101"-"109" and "111" members of
// that sexual orientation (the kind less 100).

#include "ChatScript.h"
#include "MemberMedia.h"
#include "MemberNames.h"
#include "Service.h"

#include <QDate>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>
#include <QUrlQuery>
#include <optional>
#include <utility>

namespace service {
namespace {

// One row of chat_users. The chat id names the registration, the member id the member behind it;
// only member ids above 1 count as members here, and guests have 0.
struct ChatUser
{
    qint64 chatId = 0;
    qint64 memberId = 0;
    QString nick, sex, lang, age, country;
};

// A row means that member_id has friend_id as a friend, in that direction only. The primary key
// keeps each pair unique.
void ensureFriends(Service &s)
{
    QSqlQuery q(s.db());
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS friends (member_id INTEGER NOT NULL, friend_id INTEGER NOT NULL,"
                          " PRIMARY KEY (member_id, friend_id))"));
}

// The order of the arguments matters: the reverse friendship is a separate row. A failed query
// counts as no friendship.
bool isFriendOf(Service &s, qint64 member, qint64 friendId)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT 1 FROM friends WHERE member_id = ? AND friend_id = ?"));
    q.addBindValue(member);
    q.addBindValue(friendId);
    return q.exec() && q.next();
}

// Years from a birth year or an age as given at registration; "" when neither.
QString years(const QString &value)
{
    bool ok = false;
    const int n = value.trimmed().toInt(&ok);
    if (!ok || n <= 0)
        return QString();
    // Numbers above 1900 are taken as birth years, others as ages: "25" stays 25, and "1990" gives
    // 34 in 2024. Only the years are subtracted, so the result can be one too high before the
    // birthday.
    return QString::number(n > 1900 ? QDate::currentDate().year() - n : n);
}

// Tells whether a user belongs to the asked kind. The object m is the member's record, empty for a
// guest, so the tests on it keep guests out.
bool ofKind(Service &s, const ChatUser &u, const QJsonObject &m, const QString &kind, qint64 asker)
{
    // A kind that is not a number becomes 0 and so lists everybody, while an unknown number such
    // as 4 or 110 matches nobody.
    const int k = kind.toInt();
    switch (k) {
    case 0: return true;
    // Kinds 1 and 2 make the same lookup with the two ids swapped. A guest as asker matches nobody
    // in either.
    case 1: return u.memberId > 1 && asker > 1 && isFriendOf(s, asker, u.memberId);
    case 2: return u.memberId > 1 && asker > 1 && isFriendOf(s, u.memberId, asker);
    case 3: return u.memberId > 1 && !m.isEmpty();
    case 5: {
        const QJsonArray models = s.sampleData().value(QStringLiteral("users_list")).toObject().value(QStringLiteral("models")).toArray();
        // The comparison is between JSON values, so the ids in the sample data must be numbers; a
        // quoted id would not match.
        return u.memberId > 1 && models.contains(QJsonValue(u.memberId));
    }
    case 6: return !m.isEmpty() && m.value(QStringLiteral("level")).toInt() == 1;
    default:
        // Kind 103 asks for orientation 3. A member without an orientation reads as 0, which no
        // kind in this range asks for.
        if ((k >= 101 && k <= 109) || k == 111)
            return !m.isEmpty() && m.value(QStringLiteral("orientation")).toInt() == k - 100;
        return false;
    }
}

QList<FormVariables> &listRequests()
{
    static QList<FormVariables> requests;
    return requests;
}

// A reply that a test dictates for the next users-list request: HTTP status and body.
std::optional<QPair<int, QByteArray>> &dictatedReply()
{
    // An empty optional means the usual reply, so a dictated reply may have an empty body.
    // Dictating again before a request comes replaces the waiting one.
    static std::optional<QPair<int, QByteArray>> reply;
    return reply;
}

QHttpServerResponse usersList(const ChatScript::Request &r, Service &s)
{
    // Recorded before anything else, so a request that gets a dictated reply is listed too.
    listRequests() << r.vars;
    // The exchange takes the reply and clears it in one step, so it serves a single request and
    // the next gets the real list.
    if (const auto dictated = std::exchange(dictatedReply(), std::nullopt))
        return QHttpServerResponse(QByteArrayLiteral("text/xml"), dictated->second,
                                   static_cast<QHttpServerResponse::StatusCode>(dictated->first));
    const auto var = [&r](const char *name) { return variable(r.vars, QLatin1String(name)); };
    const QString kind = var("value").isEmpty() ? QStringLiteral("0") : var("value");
    // Two kinds of id meet here: "myVipId" is the asker's member id, used for friendships, and
    // "id" is the asker's chat id, used to leave the asker out of the list.
    const qint64 asker = var("myVipId").toLongLong();
    const qint64 own = var("id").toLongLong();
    const QString nick = var("userSearchByNick");
    const int from = qMax(0, var("from").toInt());
    // An absent limit means 20, "0" or text that is no number gives no rows, and "5000" is cut to
    // 1000.
    const int limit = var("limit").isEmpty() ? 20 : qBound(0, var("limit").toInt(), 1000);

    QSqlQuery q(s.db());
    // The fixed order by chat id lets successive from/limit requests continue one another while
    // the registrations stay the same.
    q.prepare(QStringLiteral("SELECT chat_id, member_id, nick, sex, lang, age, country FROM chat_users "
                             "WHERE chat_id <> ? ORDER BY chat_id"));
    q.addBindValue(own);
    q.exec();
    QByteArray rows;
    int matched = 0;
    while (q.next()) {
        ChatUser u{q.value(0).toLongLong(), q.value(1).toLongLong(), q.value(2).toString(), q.value(3).toString(),
                   q.value(4).toString(), q.value(5).toString(), q.value(6).toString()};
        // The cheap nickname test comes before the member lookup and the friendship queries, which
        // would otherwise run for every row.
        if (!nick.isEmpty() && !u.nick.contains(nick, Qt::CaseInsensitive))
            continue;
        // Stays empty for a guest, and the row then falls back on what was given at registration.
        const QJsonObject m = u.memberId > 1 ? media::member(s, u.memberId) : QJsonObject();
        if (!ofKind(s, u, m, kind, asker))
            continue;
        // Counted only after the filters, so "from" skips matching users, not table rows. With
        // from 2 and limit 3, matches 1 and 2 are skipped, 3 to 5 are listed, and the sixth gives
        // 6 - 2 = 4 > 3 and ends the loop.
        if (matched++ < from)
            continue;
        if (matched - from > limit)
            break;
        // A member's record wins over the registration data. Its birth year and country must be
        // JSON strings, since toString() gives an empty text for a number.
        const QString age = years(m.isEmpty() ? u.age : m.value(QStringLiteral("birth_year")).toString());
        const QString country = countryName(s, m.isEmpty() ? u.country : m.value(QStringLiteral("country")).toString());
        const bool isFriend = u.memberId > 1 && asker > 1 && isFriendOf(s, asker, u.memberId);
        QString row = QStringLiteral("<User");
        // A list of pairs keeps the attributes in this order. "name" joins nickname and sex, as in
        // "Crowd007$1", and "fake" carries the member id, 0 for a guest. Each value is escaped,
        // since a quote in a nickname would break the markup.
        for (const auto &[name, value] : QList<QPair<QString, QString>>{{QStringLiteral("id"), QString::number(u.chatId)},
                            {QStringLiteral("name"), u.nick + QLatin1Char('$') + u.sex},
                            {QStringLiteral("lang"), u.lang},
                            {QStringLiteral("country"), country},
                            {QStringLiteral("city"), m.value(QStringLiteral("city")).toString()},
                            {QStringLiteral("age"), age},
                            {QStringLiteral("fake"), QString::number(u.memberId > 1 ? u.memberId : 0)},
                            {QStringLiteral("isFriend"), isFriend ? QStringLiteral("1") : QStringLiteral("0")},
                            {QStringLiteral("ava"), m.isEmpty() ? QString() : media::avatarUrl(s, u.memberId, m)}})
            row += QLatin1Char(' ') + name + QStringLiteral("=\"") + xmlEscape(value) + QLatin1Char('"');
        rows += (row + QStringLiteral("/>")).toUtf8();
    }
    return ChatScript::xml(xmlReply(QStringLiteral("users"), {}, rows));
}

// Adds the friendship in one direction, from "myId" to "oppoId". Both must be existing, different
// members; otherwise nothing is stored and the reply says done="0".
QHttpServerResponse addFriend(const ChatScript::Request &r, Service &s)
{
    const qint64 me = variable(r.vars, QStringLiteral("myId")).toLongLong();
    const qint64 other = variable(r.vars, QStringLiteral("oppoId")).toLongLong();
    bool done = false;
    if (me > 1 && other > 1 && me != other && !media::member(s, me).isEmpty() && !media::member(s, other).isEmpty()) {
        QSqlQuery q(s.db());
        q.prepare(QStringLiteral("INSERT OR IGNORE INTO friends (member_id, friend_id) VALUES (?, ?)"));
        q.addBindValue(me);
        q.addBindValue(other);
        // A pair already stored is ignored without an error, so adding a friend again also answers
        // done="1".
        done = q.exec();
    }
    return ChatScript::xml(xmlReply(QStringLiteral("friends"), {{QStringLiteral("done"), done ? QStringLiteral("1") : QStringLiteral("0")}}));
}

Module usersListModule("users-list", 30, [](Service &s) {
    // The table must exist before the handlers below are called, as both query it.
    ensureFriends(s);
    ChatScript::registerKind(QStringLiteral("getUsersListMobile"), usersList);
    ChatScript::registerKind(QStringLiteral("addFriend"), addFriend);
#ifdef VEMORA_TEST_ROUTES
    // Registers `count` synthetic guests `prefix` + "001"... (prefix "Crowd" by default; sex
    // alternating; the chat ids in the reply); the one numbered `empty` has an empty nickname.
    // With replace=1 the guests of an earlier crowd of that prefix leave first.
    s.http().route(QStringLiteral("/test/chat/crowd"), QHttpServerRequest::Method::Post, [&s](const QHttpServerRequest &request) {
        const QUrlQuery query(request.url());
        const int count = qBound(0, query.queryItemValue(QStringLiteral("count")).toInt(), 5000);
        // An absent number reads as 0, which no guest has because the numbering starts at 1.
        const int empty = query.queryItemValue(QStringLiteral("empty")).toInt();
        const QString prefix = query.hasQueryItem(QStringLiteral("prefix")) ? query.queryItemValue(QStringLiteral("prefix"))
                                                                           : QStringLiteral("Crowd");
        if (query.queryItemValue(QStringLiteral("replace")) == QLatin1String("1")) {
            QSqlQuery q(s.db());
            // The prefix is compared with substr and not LIKE, so "%" and "_" in it are plain
            // characters and case counts. The stream id test spares guests who registered in
            // another way.
            q.prepare(QStringLiteral("DELETE FROM chat_users WHERE member_id = '0' AND stream_id LIKE 'crowd%' "
                                     "AND substr(nick, 1, length(?)) = ?"));
            q.addBindValue(prefix);
            q.addBindValue(prefix);
            q.exec();
        }
        QJsonArray ids;
        for (int i = 1; i <= count; ++i) {
            QSqlQuery q(s.db());
            q.prepare(QStringLiteral("INSERT INTO chat_users (member_id, nick, sex, lang, stream_id, level, age, country, "
                                     "state, site_id, registered) VALUES ('0', ?, ?, 'en', ?, 0, ?, '223', '', '', 0)"));
            // Padded to at least three digits: 7 gives "007", 1234 stays whole. The number is
            // formatted apart from the prefix, so a "%1" in the prefix is not taken for a
            // placeholder.
            q.addBindValue(i == empty ? QString() : prefix + QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')));
            q.addBindValue(QString::number(i % 2));
            q.addBindValue(QStringLiteral("crowd%1").arg(i));
            // Ages run from 18 to 57 and repeat every 40 guests: number 39 gets 57, number 40 gets
            // 18.
            q.addBindValue(QString::number(18 + i % 40));
            // A failed insert adds no id, so the reply can hold fewer ids than were asked for.
            if (q.exec())
                ids.append(q.lastInsertId().toLongLong());
        }
        return QHttpServerResponse(QByteArrayLiteral("application/json"), QJsonDocument(ids).toJson(QJsonDocument::Compact));
    });
    // The next users-list request is answered with HTTP `status` (200 by default) and `body`.
    s.http().route(QStringLiteral("/test/chat/userlist/next"), QHttpServerRequest::Method::Post, [](const QHttpServerRequest &request) {
        const QUrlQuery query(request.url());
        bool ok = false;
        int status = query.queryItemValue(QStringLiteral("status")).toInt(&ok);
        if (!ok || status < 100 || status > 599)
            status = 200;
        // Full decoding turns every percent escape in the body into its character, so markup can
        // be sent escaped; a "+" stays a plus.
        dictatedReply() = qMakePair(status, query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded).toUtf8());
        return QHttpServerResponse(QByteArrayLiteral("text/plain"), QByteArrayLiteral("ok"));
    });
    // The users-list requests seen, oldest first, each as its variables in order.
    s.http().route(QStringLiteral("/test/chat/userlist/requests"), QHttpServerRequest::Method::Get, [] {
        QJsonArray all;
        // Each variable becomes a [name, value] pair, because a JSON object would lose the order
        // and any repeated names.
        for (const FormVariables &vars : std::as_const(listRequests())) {
            QJsonArray one;
            for (const auto &p : vars)
                one.append(QJsonArray{p.first, p.second});
            all.append(one);
        }
        return QHttpServerResponse(QByteArrayLiteral("application/json"), QJsonDocument(all).toJson(QJsonDocument::Compact));
    });
#endif
});

} // namespace
} // namespace service
