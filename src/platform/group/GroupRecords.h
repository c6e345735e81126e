#pragma once
// How group records travel: one AMF3 value per post.

#include "platform/core/Value.h"

#include <QByteArray>
#include <QByteArrayView>

namespace platform::group {

// Largest encoded record that is posted or accepted.
constexpr qsizetype kMaxRecordBytes = 256 * 1024;
// Largest MQTT packet a member takes, declared to the broker at connect: a record of the cap
// with its topic, packet id and a few properties.
constexpr quint32 kMaxRecordPacketBytes = quint32(kMaxRecordBytes) + 1024;

QByteArray encodeRecord(const platform::Value &record);
// False for anything that is not exactly one well-formed AMF3 value, or is too large.
bool decodeRecord(QByteArrayView bytes, platform::Value &out);

} // namespace platform::group
