// The private paid chats of the chat script (see PrivateChat.h). Requests, each a form POST
// to /res/pellaro.php whose first variable is set to 1:
//   get_rates(myId, oppoChatId, oppoId)          ask_private (the partner waits for a private
//                                                chat of its own), oppo_rate, my_balance,
//                                                private_description of the partner
//   payments_from_mobile(userid, gateway, private_credits)   pay_button children (amount, link
//                                                to the stand-in's credits page)
//   check_private_status(myChatId)               ok 1 while an invitation to me stands
//   get_oppo_ask_private_from_db(myChatId, oppoId, val)       declines the invitation of
//                                                member oppoId (any, for 0); ends my private chat
//   set_private_db(myChatId, backUserId, value)  0: I leave my private chat; 3: I withdraw my
//                                                pending request
//   set_private_start(myChatId = member, oppoId = member)     a history record of the running
//                                                private chat, the inviter paying the invited's
//                                                stored rate: private_history_id (0 none)
//   set_private_history(myId, oppoId, value)     ends the record; answers result
//   take_money(myId, oppoId, private_history_id, backUserId, myPrivateRate)   charges the
//                                                record once, from enough credits: result 1,
//                                                else 0; the client's rate is not used
// The poll: "ask_private" records my request to my partner, "ask_private_update" answers it
// (ask_private_value -2 accepted, 0 declined or gone, -1 not yet), "private_confirm" (oppoId =
// the inviter's member id) accepts it and starts the private chat. Remoting:
// "pellaro.saveVipRate"(member, rate, description) 1 for a whole rate 0 to 999, else 0.
// GET /payments/credits?member=&amount= is the payment processor's page of an offer.

#include "PrivateChat.h"

#include "ChatScript.h"
#include "Service.h"
#include "gateway.h"

#include <QHash>
#include <QJsonArray>
#include <QHttpServerRequest>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSqlQuery>
#include <QUrl>
#include <QUrlQuery>

namespace service {
namespace privatechat {
namespace {

using platform::Value;

// One invitation to a private chat. It is addressed by chat ids but also carries the inviter's
// member id, since declining and confirming name the inviter that way.
struct Ask
{
    qint64 from = 0; // chat ids
    qint64 to = 0;
    qint64 fromMember = 0;
    QString fromNick;
    // Starts as Pending and is answered once. An answered entry stays stored so that the inviter's
    // next "ask_private_update" poll can read the result, which then removes it.
    enum State { Pending, Accepted, Declined } state = Pending;
};

// What is known of invitations and running private chats. It lives in memory only, unlike the
// history and credits, which are in the database. private_confirm writes a pair in both directions
// but the inviter once, so the direction of the invitation can still be told while the chat runs.
struct State
{
    // Keyed by inviter, so a chat user has at most one request of its own, and asking again
    // replaces the earlier one.
    QHash<qint64, Ask> asks;          // by the inviter's chat id
    QHash<qint64, qint64> privatePair; // chat id -> the private partner's chat id
    QHash<qint64, qint64> inviterOf;   // the invited's chat id -> the inviter's, while private
    QSet<qint64> partnerLeft;          // told "0" once: the private partner left
    QSet<qint64> withdrawn;            // told "-3" once: the invitation was withdrawn
};

// The single instance, created on first use. Access to it takes no lock, so all use has to stay on
// one thread.
State &state()
{
    static State st;
    return st;
}

struct ChatUserRow
{
    qint64 member = 0;
    QString nick;
};

// Maps a chat id to the member behind it. A failed query and an unknown chat id both give nullopt.
std::optional<ChatUserRow> chatUser(Service &s, qint64 chatId)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT member_id, nick FROM chat_users WHERE chat_id = ?"));
    q.addBindValue(chatId);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return ChatUserRow{q.value(0).toLongLong(), q.value(1).toString()};
}

// Gives an empty object for an unknown member, a failed query and data that does not parse, so
// saveVipRate can take empty to mean that there is nobody to update.
QJsonObject memberData(Service &s, qint64 member)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT data FROM members WHERE id = ?"));
    q.addBindValue(member);
    if (q.exec() && q.next())
        return QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
    return {};
}

// A member without a credits row counts as having 0.
qint64 credits(Service &s, qint64 member)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT credits FROM member_credits WHERE member = ?"));
    q.addBindValue(member);
    return q.exec() && q.next() ? q.value(0).toLongLong() : 0;
}

// The invitation to a chat user, if one is pending.
const Ask *askTo(qint64 chatId, qint64 fromMember = 0)
{
    // With several invitations waiting, whichever the hash yields first is returned, in no fixed
    // order. The pointer refers into the hash, so it must not be kept across an insert into asks
    // or a removal from it.
    for (const Ask &a : std::as_const(state().asks))
        if (a.to == chatId && a.state == Ask::Pending && (fromMember == 0 || a.fromMember == fromMember))
            return &a;
    return nullptr;
}

// Ends the private chat from either side. Either user may be the invited one, so inviterOf is
// cleared for both. Without a running chat, take gives 0 and nothing is told to anyone.
void endPrivate(qint64 chatId, bool tellPartner)
{
    const qint64 partner = state().privatePair.take(chatId);
    state().inviterOf.remove(chatId);
    // The partner is released only while it still points back. If 5 was paired with 7 and then
    // confirmed 9, the entry of 7 still names 5, but 5 names 9; ending 7 must then leave the pair
    // 5 and 9 alone.
    if (partner && state().privatePair.value(partner) == chatId) {
        state().privatePair.remove(partner);
        state().inviterOf.remove(partner);
        if (tellPartner)
            state().partnerLeft.insert(partner);
    }
}

QHttpServerResponse reply(const Attributes &attributes, const QByteArray &children = {})
{
    return ChatScript::xml(xmlReply(QStringLiteral("private"), attributes, children));
}

QString var(const ChatScript::Request &r, const char *name)
{
    return variable(r.vars, QLatin1String(name));
}

// The partner is found by its chat id, while myId is a member id and goes straight to the credits
// lookup. All four attributes are sent even for an unknown partner, with the values of a default
// MemberRate.
QHttpServerResponse getRates(const ChatScript::Request &r, Service &s)
{
    const qint64 partnerChat = var(r, "oppoChatId").toLongLong();
    const std::optional<ChatUserRow> partner = chatUser(s, partnerChat);
    const qint64 me = var(r, "myId").toLongLong();
    // The partner's own request pending: it waits for a private chat of its own.
    const bool partnerAsks = state().asks.contains(partnerChat) && state().asks.value(partnerChat).state == Ask::Pending;
    const MemberRate rate = partner ? memberRate(s, partner->member) : MemberRate{};
    return reply({{QStringLiteral("ask_private"), partnerAsks ? QStringLiteral("1") : QStringLiteral("0")},
                  {QStringLiteral("oppo_rate"), QString::number(rate.rate)},
                  {QStringLiteral("my_balance"), QString::number(credits(s, me))},
                  {QStringLiteral("private_description"), rate.description}});
}

// Makes one button per amount in the sample data's "offers" list; without a list the reply has no
// children.
QHttpServerResponse payments(const ChatScript::Request &r, Service &s)
{
    const QString member = var(r, "userid");
    QByteArray offers;
    for (const QJsonValue &amount : s.sampleData().value(QStringLiteral("private")).toObject().value(QStringLiteral("offers")).toArray()) {
        const QString a = QString::number(amount.toInt());
        // Two encodings for two layers: the member is percent-encoded to fit a URL query, and the
        // finished link is then escaped as a whole to fit an XML attribute.
        const QString link = s.baseUrl() + QStringLiteral("/payments/credits?member=") + QString::fromLatin1(QUrl::toPercentEncoding(member))
            + QStringLiteral("&amount=") + a;
        offers += "<pay_button amount=\"" + xmlEscape(a).toUtf8() + "\" link=\"" + xmlEscape(link).toUtf8() + "\"/>";
    }
    return reply({}, offers);
}

// Only a pending invitation counts, so the answer returns to 0 once it is accepted, declined or
// withdrawn.
QHttpServerResponse checkStatus(const ChatScript::Request &r, Service &)
{
    return reply({{QStringLiteral("ok"), askTo(var(r, "myChatId").toLongLong()) ? QStringLiteral("1") : QStringLiteral("0")}});
}

// Declined invitations are marked and not removed; the inviter's next update poll reads 0 and
// clears them. With oppoId 0, every pending invitation to this user is declined.
QHttpServerResponse decline(const ChatScript::Request &r, Service &)
{
    const qint64 me = var(r, "myChatId").toLongLong();
    const qint64 inviter = var(r, "oppoId").toLongLong();
    for (Ask &a : state().asks)
        if (a.to == me && a.state == Ask::Pending && (inviter == 0 || a.fromMember == inviter))
            a.state = Ask::Declined;
    // Happens whether or not an invitation matched, so the same request also serves to leave a
    // running private chat. The partner learns of it from its next poll.
    endPrivate(me, true);
    return reply({{QStringLiteral("result"), QStringLiteral("1")}});
}

// The value selects the action, and values other than 0 and 3 change nothing. Text that is not a
// number converts to 0 and so ends the private chat. The result is 1 in every case.
QHttpServerResponse setPrivateDb(const ChatScript::Request &r, Service &)
{
    const qint64 me = var(r, "myChatId").toLongLong();
    const int value = var(r, "value").toInt();
    if (value == 0)
        endPrivate(me, true);
    if (value == 3 && state().asks.contains(me)) {
        // The request is removed whatever its state, but the invited user is told of a withdrawal
        // only if it was still unanswered.
        const Ask a = state().asks.take(me);
        if (a.state == Ask::Pending)
            state().withdrawn.insert(a.to);
    }
    return reply({{QStringLiteral("result"), QStringLiteral("1")}});
}

// A running private chat of two members, the one invited by the other.
bool privateBetween(Service &s, qint64 invitedMember, qint64 inviterMember)
{
    // The direction matters: the key is the invited user and the value the inviter, so swapping
    // the two members gives false. The pairs hold chat ids, hence the two lookups per pair to get
    // the members.
    for (auto it = state().inviterOf.cbegin(); it != state().inviterOf.cend(); ++it) {
        const std::optional<ChatUserRow> a = chatUser(s, it.key());
        const std::optional<ChatUserRow> b = chatUser(s, it.value());
        if (a && b && a->member == invitedMember && b->member == inviterMember)
            return true;
    }
    return false;
}

// Despite its name, myChatId is used as a member id here. The private chat must still be running
// with exactly these roles, and the invited member becomes the payee. Each successful call adds a
// new record.
QHttpServerResponse setPrivateStart(const ChatScript::Request &r, Service &s)
{
    const qint64 invited = var(r, "myChatId").toLongLong();
    const qint64 inviter = var(r, "oppoId").toLongLong();
    if (invited <= 1 || inviter <= 1 || !privateBetween(s, invited, inviter))
        return reply({{QStringLiteral("private_history_id"), QStringLiteral("0")}});
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("INSERT INTO private_history (payer, payee, rate, charged, ended) VALUES (?, ?, ?, 0, 0)"));
    q.addBindValue(inviter);
    q.addBindValue(invited);
    // The rate is copied into the record, so a later change does not affect this chat. If 50 is
    // stored now and the member then saves 80, takeMoney still charges 50.
    q.addBindValue(memberRate(s, invited).rate);
    if (!q.exec())
        return reply({{QStringLiteral("private_history_id"), QStringLiteral("0")}});
    return reply({{QStringLiteral("private_history_id"), q.lastInsertId().toString()}});
}

// The record must match both members as well as its id, with the caller as payee. Whether it had
// already ended is not tested, so repeating the call answers 1 again. The charged mark is
// untouched, and takeMoney in turn does not look at ended.
QHttpServerResponse setPrivateHistory(const ChatScript::Request &r, Service &s)
{
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("UPDATE private_history SET ended = 1 WHERE id = ? AND payee = ? AND payer = ?"));
    q.addBindValue(var(r, "value").toLongLong());
    q.addBindValue(var(r, "myId").toLongLong());
    q.addBindValue(var(r, "oppoId").toLongLong());
    const bool ended = q.exec() && q.numRowsAffected() == 1;
    return reply({{QStringLiteral("result"), ended ? QStringLiteral("1") : QStringLiteral("0")}});
}

// Moves the recorded rate from payer to payee in one transaction, so the charged mark, the debit
// and the credit take effect together or not at all. An unknown record, other members or an
// already charged record answer 0 before the transaction starts.
QHttpServerResponse takeMoney(const ChatScript::Request &r, Service &s)
{
    const QString no = QStringLiteral("0");
    const qint64 record = var(r, "private_history_id").toLongLong();
    const qint64 payee = var(r, "myId").toLongLong();
    const qint64 payer = var(r, "oppoId").toLongLong();
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT rate FROM private_history WHERE id = ? AND payee = ? AND payer = ? AND charged = 0"));
    q.addBindValue(record);
    q.addBindValue(payee);
    q.addBindValue(payer);
    if (!q.exec() || !q.next())
        return reply({{QStringLiteral("result"), no}});
    const qint64 rate = q.value(0).toLongLong();
    s.db().transaction();
    // Every failure after the transaction has begun must leave through here, or it would stay open
    // on the shared connection.
    const auto fail = [&] {
        s.db().rollback();
        return reply({{QStringLiteral("result"), no}});
    };
    // Tests charged again inside the transaction, so the mark itself decides who may charge: if
    // another charge got in after the read, no row changes and this one is rolled back.
    q.prepare(QStringLiteral("UPDATE private_history SET charged = 1 WHERE id = ? AND charged = 0"));
    q.addBindValue(record);
    if (!q.exec() || q.numRowsAffected() != 1)
        return fail();
    // The balance test is part of the update, so credits cannot go below 0. With 30 credits and a
    // rate of 50 no row matches and the rollback also clears the charged mark, so the call can
    // succeed later once the balance is 80, leaving 30. A payer without a credits row fails even
    // at rate 0.
    q.prepare(QStringLiteral("UPDATE member_credits SET credits = credits - ? WHERE member = ? AND credits >= ?"));
    q.addBindValue(rate);
    q.addBindValue(payer);
    q.addBindValue(rate);
    if (!q.exec() || q.numRowsAffected() != 1)
        return fail();
    // Gives a payee without a credits row one at 0, since the update that follows would otherwise
    // match nothing and the amount would vanish. An existing balance is ignored by the insert and
    // kept.
    q.prepare(QStringLiteral("INSERT OR IGNORE INTO member_credits (member, credits) VALUES (?, 0)"));
    q.addBindValue(payee);
    if (!q.exec())
        return fail();
    q.prepare(QStringLiteral("UPDATE member_credits SET credits = credits + ? WHERE member = ?"));
    q.addBindValue(rate);
    q.addBindValue(payee);
    if (!q.exec())
        return fail();
    s.db().commit();
    s.count(QStringLiteral("private_charged"));
    return reply({{QStringLiteral("result"), QStringLiteral("1")}});
}

// A whole number 0 to 999 written in digits.
std::optional<int> wholeRate(const Value &v)
{
    // The length limit is what keeps the result at 999 or below. Comparing with '0' to '9' rejects
    // signs, decimal points and digits of other scripts: " 007 " gives 7, while "-5", "1.5" and
    // "1000" give nothing.
    const QString text = v.toText().trimmed();
    if (text.isEmpty() || text.size() > 3)
        return std::nullopt;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    return text.toInt();
}

// Changes two keys inside the member's JSON data and writes the whole object back, so the other
// keys survive. The arguments are remembered before any check, which means refused calls are
// recorded as well.
Value saveVipRate(const Value &args, Service &s)
{
    s.remember(QStringLiteral("pellaro.saveVipRate"), args);
    const qint64 member = args.at(0).toText().toLongLong();
    const std::optional<int> rate = wholeRate(args.at(1));
    QJsonObject data = memberData(s, member);
    if (!rate || data.isEmpty())
        return Value(0);
    // Stored as a string; memberRate reads it through a variant, which accepts a string or a
    // number.
    data.insert(QStringLiteral("private_rate"), QString::number(*rate));
    const QString description = args.at(2).toText();
    // An empty description keeps the previous one, so this call cannot clear it.
    if (!description.isEmpty())
        data.insert(QStringLiteral("private_description"), description);
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("UPDATE members SET data = ? WHERE id = ?"));
    q.addBindValue(QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)));
    q.addBindValue(member);
    return Value(q.exec() ? 1 : 0);
}

} // namespace

// An unknown member gives rate 0, model 0 and an empty description, without a sign of failure. The
// model has to be a JSON number, as a string would read as 0.
MemberRate memberRate(Service &s, qint64 member)
{
    const QJsonObject m = memberData(s, member);
    MemberRate r;
    r.rate = m.value(QStringLiteral("private_rate")).toVariant().toInt();
    r.model = m.value(QStringLiteral("model")).toInt();
    r.description = m.value(QStringLiteral("private_description")).toString();
    return r;
}

// Builds what a poll adds about private chats. The "left" and "withdrawn" notices are removed as
// they are read, so this must be called only when the result is really sent to that user;
// otherwise the notice is lost.
Attributes pollAttributes(qint64 chatId, qint64 partnerChatId)
{
    Attributes a;
    State &st = state();
    // The one-time "0" comes first, so a user hears that its partner left before any newer state.
    // After that, "1" stands for being in a private chat oneself or for a partner who is in one
    // with somebody else. With none of these the attribute is left out.
    if (st.partnerLeft.remove(chatId))
        a.append({QStringLiteral("oppo_in_private"), QStringLiteral("0")});
    else if (st.privatePair.contains(chatId))
        a.append({QStringLiteral("oppo_in_private"), QStringLiteral("1")});
    else if (partnerChatId && st.privatePair.contains(partnerChatId) && st.privatePair.value(partnerChatId) != chatId)
        a.append({QStringLiteral("oppo_in_private"), QStringLiteral("1")});
    // A withdrawal notice holds back a waiting invitation for one poll; the next one reports it.
    if (st.withdrawn.remove(chatId)) {
        a.append({QStringLiteral("user_ask_private_id"), QStringLiteral("-3")});
    } else if (const Ask *ask = askTo(chatId)) {
        a.append({QStringLiteral("user_ask_private_id"), QString::number(ask->fromMember)});
        a.append({QStringLiteral("user_ask_private_nick"), ask->fromNick});
    }
    return a;
}

// Handles the three private chat statuses and returns nullopt for any other, which tells the
// caller that the status is not one of these. What oppoId means depends on the status: a chat id
// for "ask_private", but a member id for "private_confirm".
std::optional<PollAnswer> pollStatus(Service &s, const QString &status, qint64 chatId, qint64 partnerChatId,
                                     qint64 oppoId)
{
    State &st = state();
    if (status == QLatin1String("ask_private")) {
        const std::optional<ChatUserRow> me = chatUser(s, chatId);
        // Only the current partner can be asked, so the id the client names has to agree with the
        // partner passed in.
        if (!me || !partnerChatId || partnerChatId != oppoId)
            return PollAnswer{QStringLiteral("not_available"), 0, {}};
        st.asks.insert(chatId, Ask{chatId, oppoId, me->member, me->nick, Ask::Pending});
        return PollAnswer{QStringLiteral("ask_private"), partnerChatId, {}};
    }
    if (status == QLatin1String("ask_private_update")) {
        QString value = QStringLiteral("0");
        if (st.asks.contains(chatId)) {
            const Ask a = st.asks.value(chatId);
            if (a.state == Ask::Pending) {
                value = QStringLiteral("-1");
            } else {
                value = a.state == Ask::Accepted ? QStringLiteral("-2") : QStringLiteral("0");
                // An answer is delivered once. An inviter polling through an acceptance sees -1
                // while waiting, then -2, and 0 if it asks again.
                st.asks.remove(chatId);
            }
        }
        return PollAnswer{QStringLiteral("ask_private_update"), partnerChatId, {{QStringLiteral("ask_private_value"), value}}};
    }
    if (status == QLatin1String("private_confirm")) {
        for (Ask &a : st.asks) {
            if (a.to != chatId || a.state != Ask::Pending || a.fromMember != oppoId)
                continue;
            // The invitation is kept as accepted for the inviter to read. The inserts below go to
            // other hashes, so the reference into asks stays valid for the return value.
            a.state = Ask::Accepted;
            st.privatePair.insert(chatId, a.from);
            st.privatePair.insert(a.from, chatId);
            st.inviterOf.insert(chatId, a.from);
            return PollAnswer{QStringLiteral("private_confirm_ok"), a.from, {}};
        }
        return PollAnswer{QStringLiteral("not_available"), 0, {}};
    }
    return std::nullopt;
}

bool inPrivate(qint64 chatId)
{
    return state().privatePair.contains(chatId);
}

// Clears up after a user in three steps: the running private chat ends, the user's own unanswered
// request is withdrawn, and unanswered invitations to the user count as declined, so inviters do
// not go on reading -1.
void leave(qint64 chatId)
{
    State &st = state();
    endPrivate(chatId, true);
    if (st.asks.contains(chatId)) {
        const Ask a = st.asks.take(chatId);
        if (a.state == Ask::Pending)
            st.withdrawn.insert(a.to);
    }
    for (Ask &a : st.asks)
        if (a.to == chatId && a.state == Ask::Pending)
            a.state = Ask::Declined;
}

// Forgets invitations, pairs and undelivered notices, while the history and credits in the
// database stay.
void reset()
{
    state() = State();
}

namespace {

// Registers the handlers under the names of their request variables and creates the history table.
// Ids there start at 1, which leaves 0 free to mean "no record" in the replies; charged and ended
// are 0 or 1.
Module privateChats("private-chats", 70, [](Service &s) {
    QSqlQuery q(s.db());
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS private_history (id INTEGER PRIMARY KEY AUTOINCREMENT, "
                          "payer INTEGER NOT NULL, payee INTEGER NOT NULL, rate INTEGER NOT NULL, "
                          "charged INTEGER NOT NULL, ended INTEGER NOT NULL)"));
    ChatScript::registerKind(QStringLiteral("get_rates"), getRates);
    ChatScript::registerKind(QStringLiteral("payments_from_mobile"), payments);
    ChatScript::registerKind(QStringLiteral("check_private_status"), checkStatus);
    ChatScript::registerKind(QStringLiteral("get_oppo_ask_private_from_db"), decline);
    ChatScript::registerKind(QStringLiteral("set_private_db"), setPrivateDb);
    ChatScript::registerKind(QStringLiteral("set_private_start"), setPrivateStart);
    ChatScript::registerKind(QStringLiteral("set_private_history"), setPrivateHistory);
    ChatScript::registerKind(QStringLiteral("take_money"), takeMoney);
    Gateway::registerMethod(QStringLiteral("pellaro.saveVipRate"), saveVipRate);
    s.http().route(QStringLiteral("/payments/credits"), QHttpServerRequest::Method::Get, [](const QHttpServerRequest &r) {
        const QUrlQuery query(r.url());
        // The amount comes from the query and is placed in the page, so it is escaped first.
        const QString amount = xmlEscape(query.queryItemValue(QStringLiteral("amount")));
        return QHttpServerResponse(QByteArrayLiteral("text/html"),
                                   ("<html><head><title>Credits</title></head><body><h1>" + amount
                                    + " credits</h1><p>The payment processor's page.</p></body></html>")
                                       .toUtf8());
    });
#ifdef VEMORA_TEST_ROUTES
    // The private chats' records: every history row.
    s.http().route(QStringLiteral("/test/private/history"), QHttpServerRequest::Method::Get, [&s] {
        // Rows come in order of creation; if the query fails, the reply is an empty array.
        QJsonArray rows;
        QSqlQuery h(s.db());
        if (h.exec(QStringLiteral("SELECT id, payer, payee, rate, charged, ended FROM private_history ORDER BY id")))
            while (h.next())
                rows.append(QJsonObject{{"id", h.value(0).toLongLong()}, {"payer", h.value(1).toLongLong()},
                                        {"payee", h.value(2).toLongLong()}, {"rate", h.value(3).toLongLong()},
                                        {"charged", h.value(4).toInt()}, {"ended", h.value(5).toInt()}});
        return QHttpServerResponse(QByteArrayLiteral("application/json"), QJsonDocument(rows).toJson(QJsonDocument::Compact));
    });
#endif
});

} // namespace
} // namespace privatechat
} // namespace service
