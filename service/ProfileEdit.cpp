// The chat script's "profileEdit" request: the member's profile form, saved into the member's
// record. A blank nickname or an e-mail address without "@" is refused with a message:
//   <reply><res edited="1|0" resMsg="…"/></reply>
// The form itself is remembered (test route /test/lastcall/profileEdit) as [name, value] pairs.

#include "ChatScript.h"
#include "Forms.h"
#include "Service.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSqlQuery>

namespace service {
namespace {

using platform::Value;

// Saves a submitted profile form into the JSON record kept in the `data` column of a member's row.
// The handler first remembers the form as it came, then finds the member, checks the nickname and
// the e-mail address, and lays the sent variables over the stored record. A single UPDATE at the
// end writes the whole record back, so a form refused at an earlier check changes nothing. Both
// outcomes go out through the same XML reply, which carries a flag and an escaped message.
QHttpServerResponse reply(bool edited, const QString &message)
{
    const QString res = QStringLiteral("<res edited=\"%1\" resMsg=\"%2\"/>")
                            .arg(edited ? QStringLiteral("1") : QStringLiteral("0"), xmlEscape(message));
    return ChatScript::xml(xmlReply(QStringLiteral("reply"), {}, res.toUtf8()));
}

QHttpServerResponse profileEdit(const ChatScript::Request &r, Service &s)
{
    // A list of pairs, not an object keyed by name, keeps the form's order and a name that was
    // sent twice.
    Value form = Value::array();
    for (const auto &v : r.vars)
        form.append(Value::array({Value(v.first), Value(v.second)}));
    s.remember(QStringLiteral("profileEdit"), form);
    const qint64 id = variable(r.vars, QStringLiteral("id")).toLongLong();
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT data FROM members WHERE id = ?"));
    q.addBindValue(id);
    // A missing or non-numeric id becomes 0 in toLongLong and is refused here with the other ids
    // up to 1. The next() call also puts the query on the row that value(0) reads further down.
    if (id <= 1 || !q.exec() || !q.next())
        return reply(false, QStringLiteral("No such member."));
    const QString nick = variable(r.vars, QStringLiteral("nick"));
    const QString email = variable(r.vars, QStringLiteral("email"));
    if (nick.trimmed().isEmpty())
        return reply(false, QStringLiteral("Please enter a nickname."));
    if (!email.contains(QLatin1Char('@')))
        return reply(false, QStringLiteral("Please enter a valid e-mail address."));
    // Starting from the stored object keeps the keys that the form does not cover.
    QJsonObject m = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
    // Form variable -> member record key.
    static const QList<QPair<const char *, const char *>> fields = {
        {"nick", "nick"}, {"email", "email"}, {"city", "city"}, {"age", "birth_year"}, {"lang", "lang"},
        {"sexorientation", "orientation"}, {"country", "country"}, {"state", "state"}, {"relation", "relationship"},
        {"ethnicity", "ethnicity"}, {"intent", "intent"}, {"star", "star_sign"}, {"build", "build"},
        {"religion", "religion"}, {"education", "education"}, {"occupation", "occupation"}, {"eatmeat", "eat_meat"},
        {"drink", "drink"}, {"smoke", "smoke"}, {"fname", "fname"}, {"lname", "lname"}, {"about", "about"}};
    // Presence decides, not content: a variable sent empty clears its key, one not sent leaves the
    // stored value alone. With age=1990, `birth_year` becomes the text "1990".
    for (const auto &[var, key] : fields)
        if (hasVariable(r.vars, QLatin1String(var)))
            m.insert(QLatin1String(key), variable(r.vars, QLatin1String(var)));
    const QString pass = variable(r.vars, QStringLiteral("newpass"));
    if (!pass.isEmpty()) {
        // By now the other fields are already merged, but only into the local object, so a
        // mismatch drops the whole form and not just the password.
        if (pass != variable(r.vars, QStringLiteral("retypepass")))
            return reply(false, QStringLiteral("The two passwords differ."));
        m.insert(QStringLiteral("password_set"), true); // the password itself is not kept
    }
    QSqlQuery up(s.db());
    up.prepare(QStringLiteral("UPDATE members SET data = ? WHERE id = ?"));
    up.addBindValue(QString::fromUtf8(QJsonDocument(m).toJson(QJsonDocument::Compact)));
    up.addBindValue(id);
    if (!up.exec())
        return reply(false, QStringLiteral("The profile could not be saved."));
    return reply(true, QStringLiteral("Your profile was saved."));
}

Module profileEditModule("profile-edit", 20, [](Service &) {
    ChatScript::registerKind(QStringLiteral("profileEdit"), profileEdit);
});

} // namespace
} // namespace service
