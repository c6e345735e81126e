// Remoting methods of the road into the client: start information, texts, sign-in check and
// the instant-message poll. Replies are built item by item as the client reads them.

#include "MemberMedia.h"
#include "MemberNames.h"
#include "Messages.h"
#include "Moderation.h"
#include "OAuthProvider.h"
#include "PrivateChat.h"
#include "Service.h"
#include "gateway.h"
#include "platform/web/Json.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlQuery>

namespace service {
namespace {

using platform::Value;

// The texts of a language; an unknown language gives the English texts.
Value languageTexts(Service &s, const QString &code)
{
    QSqlQuery q(s.db());
    // Tried in order, and the first row found ends the search, so "en" is read only when the asked
    // code has no row. A row whose text is not a JSON object still counts as found and yields an
    // empty object.
    for (const QString &c : {code, QStringLiteral("en")}) {
        q.prepare(QStringLiteral("SELECT texts FROM languages WHERE code = ?"));
        q.addBindValue(c);
        if (q.exec() && q.next())
            return platform::web::fromJson(QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object());
    }
    return Value::object();
}

Value languages(Service &s)
{
    // A failed query leaves the list empty; the reply is still built.
    Value list = Value::array();
    QSqlQuery q(s.db());
    if (q.exec(QStringLiteral("SELECT code, name FROM languages ORDER BY code")))
        while (q.next())
            list.append(Value::record({{"language_name", Value(q.value(1).toString())},
                                       {"language_639_1", Value(q.value(0).toString())}}));
    return list;
}

QString memberSite(Service &s)
{
    // The path is appended as it stands, so it has to bring its own leading slash.
    return s.baseUrl() + s.sampleData().value(QStringLiteral("start")).toObject().value(QStringLiteral("member_site_path")).toString();
}

Value startInfo(const Value &args, Service &s)
{
    s.remember(QStringLiteral("pellaro.getStartInfo"), args);
    const QJsonObject start = s.sampleData().value(QStringLiteral("start")).toObject();
    // Without the flag item 1 is still sent, as an empty array, and the other items keep their
    // positions.
    const bool withCountries = args.at(0).looseEquals(Value(1));
    const QString lang = args.at(2).isText() ? args.at(2).textValue() : QStringLiteral("en");
    Value r = Value::array();
    r.setAt(0, languages(s));
    Value countries = Value::array();
    if (withCountries)
        for (const QJsonValue &c : s.sampleData().value(QStringLiteral("countries")).toArray())
            countries.append(Value::record({{"name", Value(c.toObject().value(QStringLiteral("name")).toString())},
                                            {"id", Value(c.toObject().value(QStringLiteral("id")).toString())}}));
    r.setAt(1, countries);
    // The defaults also replace a value that is not a JSON string: a numeric update_mode of 1
    // would be sent as "0".
    r.setAt(8, Value(start.value(QStringLiteral("update_mode")).toString(QStringLiteral("0"))));
    r.setAt(9, Value(s.baseUrl() + QStringLiteral("/mobileregister")));
    r.setAt(12, Value(s.baseUrl() + QStringLiteral("/res/pellaro.php")));
    r.setAt(13, Value(start.value(QStringLiteral("terms")).toString()));
    r.setAt(14, languageTexts(s, lang));
    const QString media = qEnvironmentVariable("VEMORA_STANDIN_MEDIA_URL");
    r.setAt(17, media.isEmpty() ? Value("") : Value(media));
    r.setAt(20, Value(""));
    r.setAt(27, Value::record({{"GOOGLE_APP_ID", Value(OAuthProvider::clientId(s))},
                               {"GOOGLE_APP_SECRET", Value(OAuthProvider::clientSecret(s))}}));
    r.setAt(30, Value(start.value(QStringLiteral("latest_version")).toString(QStringLiteral("1.0.3"))));
    r.setAt(31, Value(start.value(QStringLiteral("update_page")).toString()));
    return r;
}

Value loginReply(Service &s, const QJsonObject &m, const QString &result)
{
    Value r = Value::array();
    // Fills items 0 to 44 first, so every position exists whatever is set below; 16, 42 and 43
    // keep the empty text.
    for (int i = 0; i < 45; ++i)
        r.append(Value(""));
    // Goes through QVariant because QJsonValue::toString() gives "" for a number: a stored 7
    // becomes "7" here, and a missing key becomes "".
    const auto str = [&](const char *k) { return Value(m.value(QLatin1String(k)).toVariant().toString()); };
    r.setAt(0, Value(result));
    r.setAt(1, Value(QString::number(m.value(QStringLiteral("id")).toInt())));
    r.setAt(2, Value(m.value(QStringLiteral("sex")).toString().toInt()));
    r.setAt(3, str("lang"));
    r.setAt(4, Value(memberSite(s)));
    r.setAt(5, str("nick"));
    // Only "3", which checkUser passes for an expired account, gets the earlier date; "OK" and
    // "banned" share the later one.
    r.setAt(6, Value(result == QLatin1String("3") ? QStringLiteral("2026-01-01") : QStringLiteral("2027-12-31")));
    r.setAt(7, str("email"));
    r.setAt(8, str("birth_year"));
    // The member's profile, as the profile editor opens with it.
    const QString country = str("country").toText(), state = str("state").toText();
    r.setAt(9, Value(str("orientation").toNumber()));
    r.setAt(10, Value(country));
    r.setAt(11, Value(stateName(s, country, state)));
    r.setAt(12, Value(result == QLatin1String("OK") ? 2 : 1));
    r.setAt(13, Value(Messages::unreadCount(s, m.value(QStringLiteral("id")).toInt())));
    r.setAt(14, Value(m.value(QStringLiteral("photos")).toInt()));
    r.setAt(15, Value(countryName(s, country)));
    r.setAt(17, Value("null"));
    const privatechat::MemberRate rate = privatechat::memberRate(s, m.value(QStringLiteral("id")).toInt());
    r.setAt(18, Value(rate.rate));
    r.setAt(19, Value("2"));
    r.setAt(20, str("city"));
    const char *details[] = {"relationship", "ethnicity", "intent",     "star_sign", "build", "religion",
                             "education",    "occupation", "eat_meat", "drink",     "smoke"};
    // The order of the names fixes the positions: "relationship" goes to item 21 and "smoke",
    // index 10, to item 31. A new name needs a new bound here and would run into item 32. Empty
    // details are sent as "0".
    for (int i = 0; i < 11; ++i) {
        const QString v = str(details[i]).toText();
        r.setAt(21 + i, Value(v.isEmpty() ? QStringLiteral("0") : v));
    }
    r.setAt(32, str("fname"));
    r.setAt(33, str("lname"));
    r.setAt(34, str("about"));
    r.setAt(35, media::boughtResources(s, m.value(QStringLiteral("id")).toInt()));
    r.setAt(36, Value(rate.model));
    r.setAt(37, Value(rate.description));
    r.setAt(38, Value(m.value(QStringLiteral("logins")).toInt()));
    r.setAt(39, Value(m.value(QStringLiteral("photos_approved")).toInt()));
    // A state code is passed on only if it has a name within the country, so items 11 and 40 are
    // filled or empty together.
    r.setAt(40, Value(stateName(s, country, state).isEmpty() ? QString() : state));
    r.setAt(41, Value(0));
    r.setAt(44, Value(m.value(QStringLiteral("lang")).toString() == QLatin1String("de") ? 22 : 38));
    return r;
}

// Checks run from the strongest outcome down: an unverified sign-in raises a fault, a deleted
// account gets the bare text "0" instead of an array, then come the account's own ban, a chat ban,
// and last "3" or "OK". An expired account that is also banned is therefore reported as banned.
Value checkUser(const Value &args, Service &s)
{
    s.count(QStringLiteral("checkUser"));
    s.remember(QStringLiteral("pellaro.checkUser"), args);
    const Value user = args.at(0);
    // The provider's access token says who signed in; the record must be that account's.
    const QJsonObject account = OAuthProvider::accountForToken(s, user.field(QStringLiteral("access_token")).toText());
    // The test for an empty account has to stay beside the comparison: with no account google_id
    // reads as "", which an empty id would equal.
    if (account.isEmpty() || user.field(QStringLiteral("id")).toText() != account.value(QStringLiteral("google_id")).toString())
        throw GatewayFault{QStringLiteral("AUTH"), QStringLiteral("the sign-in could not be verified")};
    const QString kind = account.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("deleted"))
        return Value("0");
    if (kind == QLatin1String("banned")) {
        Value r = loginReply(s, account, QStringLiteral("banned"));
        // In a ban reply item 1 carries the kind of ban instead of the member id, and item 3 the
        // end in seconds since the epoch instead of the language. The end is counted from this
        // sign-in: 24 ban_hours give now + 86400. The cast to qint64 keeps the product out of int
        // range limits.
        r.setAt(1, Value(account.value(QStringLiteral("ban_kind")).toInt(3)));
        const qint64 end = QDateTime::currentSecsSinceEpoch() + qint64(account.value(QStringLiteral("ban_hours")).toInt(1)) * 3600;
        r.setAt(3, Value(end));
        return r;
    }
    // A ban imposed in the chat lasts into the sign-in.
    if (const auto ban = moderation::memberBan(s, QString::number(account.value(QStringLiteral("id")).toInt()))) {
        // The same two items are replaced, but with the kind and end recorded for the ban, so the
        // end does not move between sign-ins.
        Value r = loginReply(s, account, QStringLiteral("banned"));
        r.setAt(1, Value(ban->kind));
        r.setAt(3, Value(ban->ends));
        return r;
    }
    return loginReply(s, account, kind == QLatin1String("expired") ? QStringLiteral("3") : QStringLiteral("OK"));
}

Value imCheck(const Value &args, Service &s)
{
    s.count(QStringLiteral("imCheck"));
    s.remember(QStringLiteral("morvessa.imCheck"), args);
    const int own = args.at(0).toInt();
    // The id of the message the client showed last: it has been read.
    const double shown = args.at(1).toNumber();
    // Only a whole number from 1 up is taken as an id: 12 is marked read, while 0 and 12.5 are
    // passed over. Testing the lower bound first also keeps NaN away from the integer conversion.
    if (shown >= 1 && shown == double(qint64(shown)))
        Messages::markRead(s, own, qint64(shown));
    // Counted after markRead, so that the message just shown is no longer part of the number.
    const int unread = Messages::unreadCount(s, own);
    QSqlQuery q(s.db());
    int total = 0, men = 0, women = 0;
    if (q.exec(QStringLiteral("SELECT data FROM members"))) {
        while (q.next()) {
            ++total;
            // Anyone whose sex is not the text "1" counts among the men, including a record
            // without the field, so men + women equals total. If the query fails, all three stay
            // 0.
            const QJsonObject m = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
            (m.value(QStringLiteral("sex")).toString() == QLatin1String("1") ? women : men)++;
        }
    }
    Value r = Value::array({Value(total), Value(men), Value(women), Value(men + women), Value(unread), Value(0),
                            Value(""), Value(""), Value(""), Value("")});
    // Items 5 to 9: the newest unread message, its sender and the sender's nickname.
    if (const std::optional<Messages::Message> m = Messages::newestUnread(s, own)) {
        // Item 8 is left as "". With no unread message items 5 to 9 keep the defaults given above,
        // 0 and four empty texts.
        r.setAt(5, Value(m->id));
        r.setAt(6, Value(QString::number(m->from)));
        r.setAt(7, Value(m->body));
        r.setAt(9, Value(media::member(s, m->from).value(QStringLiteral("nick")).toString()));
    }
    return r;
}

Module entryMethods("entry-methods", 10, [](Service &) {
    Gateway::registerMethod(QStringLiteral("pellaro.getStartInfo"), startInfo);
    Gateway::registerMethod(QStringLiteral("pellaro.getChatTexts"),
                            [](const Value &args, Service &s) {
                                s.remember(QStringLiteral("pellaro.getChatTexts"), args);
                                return languageTexts(s, args.at(0).toText());
                            });
    Gateway::registerMethod(QStringLiteral("pellaro.checkUser"), checkUser);
    Gateway::registerMethod(QStringLiteral("morvessa.imCheck"), imCheck);
});

} // namespace
} // namespace service
