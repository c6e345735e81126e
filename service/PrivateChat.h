#pragma once
// The private paid chats of the chat script: the negotiation between the two clients of a
// pair, the history records and the charges against the members' credits, the members' own
// rates. The partner poll (ChatPoll.cpp) hands its private statuses here and adds what this
// side has to say to every reply.

#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace service {

class Service;

namespace privatechat {

using Attributes = QList<QPair<QString, QString>>;

// A member's private-chat settings as stored.
struct MemberRate
{
    int rate = 0;
    int model = 0;
    QString description;
};
MemberRate memberRate(Service &s, qint64 member);

// What a poll reply says of the private side to the chat user: the partner's private chat
// (`oppo_in_private`) and an invitation or its withdrawal (`user_ask_private_id`, `_nick`).
Attributes pollAttributes(qint64 chatId, qint64 partnerChatId);

// The poll statuses "ask_private", "ask_private_update" and "private_confirm": the status of
// the reply and, on the side that accepts, the inviter's chat id as the partner to describe;
// the answer to the own request goes into the attributes.
struct PollAnswer
{
    QString status;
    qint64 partnerChatId = 0;
    Attributes attributes;
};
std::optional<PollAnswer> pollStatus(Service &s, const QString &status, qint64 chatId, qint64 partnerChatId,
                                     qint64 oppoId);

bool inPrivate(qint64 chatId);
// The chat user moved on or left: a running private chat ends for the partner, an own pending
// request is withdrawn, an invitation to the user is dropped.
void leave(qint64 chatId);
void reset();

} // namespace privatechat
} // namespace service
