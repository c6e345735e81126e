#pragma once
// The members' messages of the stand-in, for the modules that count or write them.

#include <QString>

namespace service {

class Service;

namespace Messages {
// The member's received messages that are still unread.
int unreadCount(Service &s, int memberId);
// Stores a message as unread; its id.
qint64 store(Service &s, int from, int to, const QString &body);
} // namespace Messages

} // namespace service
