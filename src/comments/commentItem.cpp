/*
 * Turns the rows of a comment reply into display items. onCommentsResult passes the rows and a
 * time formatter to items(), which reads each row's fields as text and lets the formatter write
 * the date, in the device's zone or the given one. A time without a valid date ends as an empty
 * string, so the item is still listed.
 */
#include "comments/commentItem.h"

#include <QDateTime>

namespace comments {

using platform::Value;

namespace {

QString timeText(const QDateTime &t)
{
    if (!t.isValid())
        return QString();
    const QDate d = t.date();
    // Day and month go unpadded, hour and minute take two digits: 5 March 2021 at 9:07 gives
    // "(5.3.2021 09:07)".
    return QStringLiteral("(%1.%2.%3 %4:%5)")
        .arg(d.day())
        .arg(d.month())
        .arg(d.year())
        .arg(t.time().hour(), 2, 10, QLatin1Char('0'))
        .arg(t.time().minute(), 2, 10, QLatin1Char('0'));
}

QDateTime instant(double seconds)
{
    // Out of the calendar's range (or not a number) there is no date to show.
    if (!(seconds > -1e13 && seconds < 1e13))
        return QDateTime();
    // The bound above keeps the product within 1e16, which qint64 holds.
    return QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), QTimeZone::utc());
}

QString textOf(const Value &row, const char *name)
{
    const Value v = row.field(QLatin1String(name));
    return v.isMissing() ? QString() : v.toText();
}

template<class Zone>
QList<commentItem> items(const Value &rows, const Zone &inZone)
{
    QList<commentItem> list;
    const auto add = [&](const QString &key, const Value &row) {
        commentItem item;
        item.count = key;
        item.name = textOf(row, "autor_name");
        item.comment = textOf(row, "comment_body");
        item.date = inZone(row.field(QStringLiteral("comment_date")).toNumber());
        // Prepending reverses the order: dense rows 0, 1, 2 come out as 2, 1, 0, and the named
        // fields, added after them, stand ahead.
        list.prepend(item);
    };
    if (!rows.isStructured())
        return list;
    const QList<Value> &dense = rows.dense();
    for (int i = 0; i < dense.size(); ++i)
        add(QString::number(i), dense.at(i));
    for (const Value::Field &f : rows.fields())
        add(f.first, f.second);
    return list;
}

} // namespace

QString create_time_str(double seconds)
{
    return timeText(instant(seconds).toLocalTime());
}

QString create_time_str(double seconds, const QTimeZone &zone)
{
    return timeText(instant(seconds).toTimeZone(zone));
}

QList<commentItem> onCommentsResult(const Value &rows)
{
    return items(rows, [](double s) { return create_time_str(s); });
}

QList<commentItem> onCommentsResult(const Value &rows, const QTimeZone &zone)
{
    return items(rows, [&zone](double s) { return create_time_str(s, zone); });
}

} // namespace comments
