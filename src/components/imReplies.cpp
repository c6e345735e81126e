/*
 * Reduces a text or numeric reply to one double, then returns it as a whole-number id.
 */
#include "components/imReplies.h"

namespace components::imReplies {

std::optional<qint64> chatId(const platform::Value &reply)
{
    double n = 0;
    if (reply.isText()) {
        const QString t = reply.textValue();
        // Fifteen digits stay below 2^53, so the double holds the id exactly.
        if (t.isEmpty() || t.size() > 15)
            return std::nullopt;
        for (QChar c : t)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return std::nullopt;
        n = t.toDouble();
    } else if (reply.isNumber()) {
        n = reply.toNumber();
        // Bounded before it is cut to a whole number.
        if (!(n > 1 && n < 1e15) || n != double(qint64(n)))
            return std::nullopt;
    } else {
        return std::nullopt;
    }
    // Text meets its lower bound only here: "001" gives none, "002" gives 2.
    return n > 1 ? std::optional<qint64>(qint64(n)) : std::nullopt;
}

} // namespace components::imReplies
