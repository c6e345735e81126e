/*
 * Converts group records to and from AMF3 bytes, with a size check before decoding.
 */
#include "platform/group/GroupRecords.h"

#include "platform/amf/Amf3.h"

namespace platform::group {

QByteArray encodeRecord(const platform::Value &record)
{
    return platform::amf::encodeAmf3(record);
}

bool decodeRecord(QByteArrayView bytes, platform::Value &out)
{
    // Oversized input is turned away before the decoder spends work on it.
    if (bytes.isEmpty() || bytes.size() > kMaxRecordBytes)
        return false;
    return platform::amf::decodeAmf3(bytes, out, nullptr, platform::amf::kGroupRecordLimits);
}

} // namespace platform::group
