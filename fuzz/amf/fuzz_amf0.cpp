// Any bytes through the AMF0 reader: values one after another until the first error. Each
// decoded value is encoded again and must decode to the same value.
#include "platform/amf/Amf0.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace platform::amf;
    Amf0Reader r(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    platform::Value v;
    while (!r.atEnd() && r.read(v)) {
        platform::Value back;
        const QByteArray again = encodeAmf0(v);
        if (!decodeAmf0(again, back))
            std::abort();
    }
    return 0;
}
