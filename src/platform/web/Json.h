#pragma once
// JSON replies into Value: objects, arrays, text, numbers (whole numbers as Int where they fit),
// true/false, null. Object fields come in the order of their names.

#include "platform/core/Value.h"

#include <QByteArray>
#include <QJsonValue>
#include <QString>
#include <optional>

namespace platform::web {

// The whole text must be one JSON object or array; anything else gives nothing.
std::optional<Value> parseJson(const QByteArray &text, QString *error = nullptr);
Value fromJson(const QJsonValue &v);

} // namespace platform::web
