#pragma once
// The members' messages of the stand-in, for the modules that count or write them.

#include <QString>
#include <optional>

namespace service {

class Service;

namespace Messages {
// The member's received messages that are still unread.
int unreadCount(Service &s, int memberId);
// Stores a message as unread; its id.
qint64 store(Service &s, int from, int to, const QString &body);
// The member's newest unread received message.
struct Message
{
    qint64 id = 0;
    int from = 0;
    QString body;
};
std::optional<Message> newestUnread(Service &s, int memberId);
// Marks one of the member's received messages read; another member's message stays as it is.
void markRead(Service &s, int memberId, qint64 messageId);
} // namespace Messages

} // namespace service
