// "pellaro.getStreamId": a member's chat id while the member is in the chat (registered and
// polling, the newest registration first), else "0".

#include "ChatScript.h"
#include "Service.h"
#include "gateway.h"

#include <QSqlQuery>

namespace service {
namespace {

using platform::Value;

Value streamId(const Value &args, Service &s)
{
    s.count(QStringLiteral("getStreamId"));
    s.remember(QStringLiteral("pellaro.getStreamId"), args);
    const QString member = args.at(0).toText();
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT chat_id FROM chat_users WHERE member_id = ? ORDER BY chat_id DESC"));
    q.addBindValue(member);
    if (!member.isEmpty() && q.exec())
        while (q.next())
            if (chatUserPresent(s, q.value(0).toLongLong()))
                return Value(q.value(0).toString());
    return Value("0");
}

Module streamIds("stream-ids", 22, [](Service &) {
    Gateway::registerMethod(QStringLiteral("pellaro.getStreamId"), streamId);
});

} // namespace
} // namespace service
