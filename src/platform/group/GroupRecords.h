#pragma once
// How group records travel: one AMF3 value per post.

#include "platform/core/Value.h"

#include <QByteArray>
#include <QByteArrayView>

namespace platform::group {

// Largest encoded record that is posted or accepted.
constexpr qsizetype kMaxRecordBytes = 256 * 1024;

QByteArray encodeRecord(const platform::Value &record);
// False for anything that is not exactly one well-formed AMF3 value, or is too large.
bool decodeRecord(QByteArrayView bytes, platform::Value &out);

} // namespace platform::group
