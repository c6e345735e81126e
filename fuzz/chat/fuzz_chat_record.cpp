// Any bytes as a chat post of the peer group, read as the chat panel reads it: its code, its
// fields as text and, where its value is a control value, the addressee, sender and nickname.
// A control value read is written again and must read back the same. A post whose fields are
// taken into a chat record and posted again must read back as that record.
#include "FuzzChecks.h"
#include "components/chatMessage.h"
#include "platform/group/GroupRecords.h"

using namespace components;
using platform::Value;

namespace {

void checkControl(const QString &value)
{
    chatRecord::Control c;
    if (!chatRecord::readControl(value, &c)) {
        // Refused: no marker, or too few pieces to name an addressee and a sender.
        fuzzcheck::require(!value.contains(chatRecord::controlMarker) || value.count(QLatin1Char('-')) < 2,
                           "a control value does not read", value);
        return;
    }
    fuzzcheck::require(!c.to.contains(QLatin1Char('-')) && !c.from.contains(QLatin1Char('-')),
                       "a chat id of a control value holds the separator", value);
    chatRecord::Control back;
    const QString again = chatRecord::controlValue(c.to, c.from, c.nick);
    fuzzcheck::require(chatRecord::readControl(again, &back), "a written control value does not read", again);
    fuzzcheck::require(back.to == c.to && back.from == c.from && back.nick == c.nick,
                       "a control value changed on the way back", again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView in = fuzzcheck::view(data, size);
    // The text alone, as a value field may hold it.
    checkControl(QString::fromUtf8(in.data(), in.size()));

    Value record;
    if (!platform::group::decodeRecord(in, record))
        return 0;
    const int code = chatRecord::code(record);
    fuzzcheck::require(code >= -1, "a code below -1");
    checkControl(chatRecord::text(record, QStringLiteral("value")));

    chatMessage m;
    m.id = chatRecord::text(record, QStringLiteral("id"));
    m.val = code;
    m.value = chatRecord::text(record, QStringLiteral("value"));
    m.userid = chatRecord::text(record, QStringLiteral("userid"));
    m.username = chatRecord::text(record, QStringLiteral("username"));
    m.msgSentTo = chatRecord::text(record, QStringLiteral("msgSentTo"));
    m.msgSentToSex = record.field(QStringLiteral("msgSentToSex")).toNumber();
    m.vipExpired = record.field(QStringLiteral("vipExpired")).toNumber();
    const Value posted = m.toValue();
    const QByteArray bytes = platform::group::encodeRecord(posted);
    if (bytes.isEmpty())
        return 0; // larger than a post may be
    Value back;
    fuzzcheck::require(platform::group::decodeRecord(bytes, back), "a chat record does not read back");
    fuzzcheck::requireSame(posted, back, "a chat record changed on the way back");
    return 0;
}
