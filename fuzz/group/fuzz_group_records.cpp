// Any bytes as a post received from a peer of the group. A record that reads stays within what
// its bytes can say (see FuzzChecks.h), and written again as a post it must be no larger than
// the record cap allows for its size, read back and come back the same. Whatever does not read
// is refused: empty, too large, not exactly one value.
#include "FuzzChecks.h"
#include "platform/amf/Amf3.h"
#include "platform/group/GroupRecords.h"

using namespace platform::group;
using platform::Value;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArrayView in = fuzzcheck::view(data, size);
    Value record;
    if (!decodeRecord(in, record)) {
        fuzzcheck::require(record.isUndefined() || size > 0, "an empty post reads");
        return 0;
    }
    fuzzcheck::require(size > 0 && qsizetype(size) <= kMaxRecordBytes, "a post outside the size bounds reads");
    // Exactly one value: the whole post, nothing after it.
    platform::amf::Amf3Reader one(in);
    Value first;
    fuzzcheck::require(one.read(first) && one.atEnd(), "a post that is not exactly one value reads");
    fuzzcheck::requireBounded(record, qsizetype(size), platform::amf::kGroupRecordLimits);

    const QByteArray again = encodeRecord(record);
    fuzzcheck::require(again.size() <= 8 * qsizetype(size) + 64, "the record writes far more bytes than it was read from",
                       QStringLiteral("%1 bytes from %2").arg(again.size()).arg(size));
    Value back;
    fuzzcheck::require(decodeRecord(again, back), "a written record does not read back");
    fuzzcheck::requireSame(record, back, "a record changed on the way back");
    return 0;
}
