// Any bytes through the AMF3 reader, values one after another until the first error, with the
// remoting reply's limits. The reader keeps its reference tables across the values, and so does
// one writer writing them again: what decodes must stay within what its bytes can say (see
// FuzzChecks.h), come back the same, value for value, and write no more than a few times the
// bytes it was read from (repeats go out as references).
#include "FuzzChecks.h"
#include "platform/amf/Amf3.h"

using namespace platform::amf;
using platform::Value;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Limits limits = kRemotingLimits;
    Amf3Reader r(fuzzcheck::view(data, size), limits);
    QList<Value> values;
    Value v;
    while (!r.atEnd() && r.read(v)) {
        fuzzcheck::requireBounded(v, r.position(), limits);
        values.append(v);
    }
    if (!r.atEnd())
        fuzzcheck::require(!r.error().isEmpty(), "a read that stopped early gives no reason");

    Amf3Writer w;
    for (const Value &item : values)
        w.write(item);
    const QByteArray again = w.take();
    const qsizetype consumed = r.atEnd() ? qsizetype(size) : r.position();
    fuzzcheck::require(again.size() <= 8 * consumed + 64, "the values write far more bytes than they were read from",
                       QStringLiteral("%1 bytes from %2").arg(again.size()).arg(consumed));
    Amf3Reader back(again, limits);
    for (const Value &item : values) {
        Value read;
        fuzzcheck::require(back.read(read), "written value does not read back", back.error());
        fuzzcheck::requireSame(item, read, "AMF3 value changed on the way back");
    }
    fuzzcheck::require(back.atEnd(), "written values leave bytes behind");
    return 0;
}
