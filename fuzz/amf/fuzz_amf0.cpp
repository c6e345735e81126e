// Any bytes through the AMF0 reader, values one after another until the first error, with the
// remoting reply's limits. What decodes must stay within what its bytes can say (see
// FuzzChecks.h), and written again by one writer and read by one reader it must come back the
// same, value for value, and write the same bytes once more.
#include "FuzzChecks.h"
#include "platform/amf/Amf0.h"

using namespace platform::amf;
using platform::Value;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Limits limits = kRemotingLimits;
    Amf0Reader r(fuzzcheck::view(data, size), limits);
    QList<Value> values;
    Value v;
    while (!r.atEnd() && r.read(v)) {
        fuzzcheck::requireBounded(v, r.position(), limits);
        values.append(v);
    }
    if (!r.atEnd())
        fuzzcheck::require(!r.error().isEmpty(), "a read that stopped early gives no reason");

    Amf0Writer w;
    for (const Value &item : values)
        w.write(item);
    const QByteArray again = w.take();
    Amf0Reader back(again, limits);
    for (const Value &item : values) {
        Value read;
        fuzzcheck::require(back.read(read), "written value does not read back", back.error());
        fuzzcheck::requireSame(item, read, "AMF0 value changed on the way back", fuzzcheck::Zone::Compared);
    }
    fuzzcheck::require(back.atEnd(), "written values leave bytes behind");

    Amf0Writer w2;
    for (const Value &item : values)
        w2.write(item);
    fuzzcheck::require(w2.data() == again, "the same values write different bytes");
    return 0;
}
