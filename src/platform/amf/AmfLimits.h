#pragma once
// Bounds that every AMF decode observes, so that hostile input costs bounded time and memory.

#include <QtGlobal>

namespace platform::amf {

struct Limits
{
    int maxDepth = 64;             // nesting of arrays and objects
    qsizetype maxItems = 1 << 20;  // values per decode, counting what references repeat
};

} // namespace platform::amf
