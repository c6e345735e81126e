// Any bytes as the chat-id lookup's answer (an AMF3 value with the remoting reply's limits),
// read as a chat id. What reads is a whole number above 1, and it reads the same again from
// its text and from its number; what does not read stays none however it is sent.
#include "FuzzChecks.h"
#include "components/imReplies.h"
#include "platform/amf/Amf3.h"

using components::imReplies::chatId;
using platform::Value;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    platform::amf::Amf3Reader r(fuzzcheck::view(data, size), platform::amf::kRemotingLimits);
    Value v;
    if (!r.read(v))
        return 0;
    const std::optional<qint64> id = chatId(v);
    if (!id) {
        if (v.isNumber() && v.toNumber() > 1 && v.toNumber() < 1e15 && v.toNumber() == double(qint64(v.toNumber())))
            fuzzcheck::fail("a whole number above 1 reads as no chat id", v.toText());
        return 0;
    }
    fuzzcheck::require(*id > 1, "a chat id of 1 or less", QString::number(*id));
    fuzzcheck::require(chatId(Value(QString::number(*id))) == id, "the id's text reads otherwise", QString::number(*id));
    fuzzcheck::require(chatId(Value(double(*id))) == id, "the id's number reads otherwise", QString::number(*id));
    return 0;
}
