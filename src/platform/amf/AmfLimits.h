#pragma once
// Bounds that every AMF decode observes, so that hostile input costs bounded time and memory.
//
// One budget covers everything one reader reads (every value of an RTMP message, every header
// and body of a remoting packet). A value costs what it holds written out in full: each value
// counts as an item, text and byte arrays (values, names, class names) count their bytes as
// held (UTF-16 for text), and a reference costs what the value it repeats cost, since whatever
// walks the value (its text, a writer, a comparison) meets every repetition.

#include <QtGlobal>

namespace platform::amf {

struct Limits
{
    int maxDepth = 64;                     // nesting of arrays and objects
    qsizetype maxItems = 1 << 20;          // values held
    qsizetype maxBytes = qsizetype(64) << 20; // bytes of text and byte arrays held
};

// The limits the product decodes with.
// Replies of the remoting gateway: member lists and catalogues of a few megabytes.
inline constexpr Limits kRemotingLimits{64, 1 << 20, qsizetype(64) << 20};
// RTMP command and data messages (at most 4 MiB each on the wire).
inline constexpr Limits kRtmpMessageLimits{32, 1 << 16, qsizetype(16) << 20};
// Group records (at most 256 KiB each on the wire).
inline constexpr Limits kGroupRecordLimits{32, 1 << 16, qsizetype(4) << 20};

} // namespace platform::amf
