#pragma once
// The chat's moderation at the stand-in: bans that administrators impose, kept until they end,
// and pairs that a member's ban keeps apart.

#include <QString>
#include <optional>

namespace service {

class Service;

namespace moderation {

struct Ban
{
    int kind = 0;       // 3 to 6
    int periodCode = 0; // 1 to 8
    qint64 ends = 0;    // seconds since 1970
};

// The ban that lasts for this chat user or its member, if any.
std::optional<Ban> lastingBan(Service &s, qint64 chatId, const QString &memberId);
// The lasting ban of a member (for the sign-in).
std::optional<Ban> memberBan(Service &s, const QString &memberId);
// A member's ban of its partner: the two are not paired again.
void keepApart(Service &s, qint64 by, qint64 banned);
bool keptApart(Service &s, qint64 a, qint64 b);

} // namespace moderation

// The chat id the chat user is paired with, 0 when none (the partner poll's pairs).
qint64 chatPartnerOf(qint64 chatId);

} // namespace service
