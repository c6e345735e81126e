#pragma once
// Reading the service's answers to the instant-message requests.

#include "platform/core/Value.h"

#include <optional>

namespace components::imReplies {

// A chat id: a whole number above 1, sent as a number or as a text of the digits "0" to "9"
// (at most 15 of them); anything else is none.
std::optional<qint64> chatId(const platform::Value &reply);

} // namespace components::imReplies
