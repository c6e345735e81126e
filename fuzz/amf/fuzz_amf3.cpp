// Any bytes through the AMF3 reader, with re-encoding of what it accepts.
#include "platform/amf/Amf3.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace platform::amf;
    Amf3Reader r(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)));
    platform::Value v;
    while (!r.atEnd() && r.read(v)) {
        platform::Value back;
        if (!decodeAmf3(encodeAmf3(v), back))
            std::abort();
    }
    return 0;
}
