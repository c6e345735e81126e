/*
 * Converts between chat posts and the Value records that carry them. chatMessage::toValue() writes
 * the outgoing record, and code() and text() read single fields of a received one. controlValue()
 * and readControl() are a pair: the first joins marker, ids and nickname with "-", the second
 * takes them apart again.
 */
#include "components/chatMessage.h"

#include <QStringList>
#include <cmath>

namespace components {

using platform::Value;

Value chatMessage::toValue() const
{
    return Value::record({{QStringLiteral("id"), Value(id)},
                          {QStringLiteral("val"), Value(val)},
                          {QStringLiteral("time"), Value(time)},
                          {QStringLiteral("value"), Value(value)},
                          {QStringLiteral("userid"), Value(userid)},
                          {QStringLiteral("touser"), Value(touser)},
                          {QStringLiteral("msgSentTo"), Value(msgSentTo)},
                          {QStringLiteral("msgSentToId"), Value(msgSentToId)},
                          {QStringLiteral("msgSentToSex"), Value(msgSentToSex)},
                          {QStringLiteral("username"), Value(username)},
                          {QStringLiteral("sex"), Value(sex)},
                          {QStringLiteral("vipstatus"), Value(vipstatus)},
                          {QStringLiteral("ava"), Value(ava)},
                          {QStringLiteral("isPrivat"), Value(isPrivat)},
                          {QStringLiteral("vipExpired"), Value(vipExpired)},
                          {QStringLiteral("language"), Value(language)}});
}

namespace chatRecord {

// The ids must hold no "-", or readControl() splits them in the wrong place; the nickname may, as
// it comes last.
QString controlValue(const QString &to, const QString &from, const QString &nick)
{
    return controlMarker + to + QLatin1Char('-') + from + QLatin1Char('-') + nick;
}

bool readControl(const QString &value, Control *out)
{
    if (!value.contains(controlMarker))
        return false;
    const QStringList pieces = value.split(QLatin1Char('-'));
    if (pieces.size() < 3)
        return false;
    // For "&&&&&uni&-7-9-Al-x" the pieces are the marker without its dash, 7, 9, Al and x, so to
    // is 7, from is 9 and nick is Al-x. When the result is false, *out is left as it was.
    out->to = pieces.at(1);
    out->from = pieces.at(2);
    out->nick = pieces.mid(3).join(QLatin1Char('-'));
    return true;
}

int code(const Value &record)
{
    const double n = record.field(QStringLiteral("val")).toNumber();
    // NaN and infinities are turned away first, and the limit of 1e6 keeps the cast within int. So
    // 16 gives 16, and 2.5 gives -1.
    if (!std::isfinite(n) || n != std::floor(n) || std::abs(n) > 1e6)
        return -1;
    return int(n);
}

QString text(const Value &record, const QString &field)
{
    const Value v = record.field(field);
    return v.isMissing() ? QString() : v.toText();
}

} // namespace chatRecord
} // namespace components
