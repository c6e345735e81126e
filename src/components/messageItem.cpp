/*
 * Converts the service's message rows into the entries of the inbox and of a thread. Both builders
 * take their rows from rowsOf, format the time through dateText and fall back to the placeholder
 * when no row remains. They differ in text and order: the inbox shows a shortened preview with
 * unread rows first, a thread the whole body in reply order.
 */
#include "components/messageItem.h"

#include <QDateTime>

namespace components {

using platform::Value;

messageItem messageItem::placeholder()
{
    messageItem m;
    m.comment = messages::noMessages;
    return m;
}

namespace messages {

namespace {

constexpr int previewUnits = 60;

// The rows of a reply in order: the dense part, then named entries.
QList<Value> rowsOf(const Value &rows)
{
    QList<Value> list;
    // A reply that is no structure counts as empty, so the builders show the placeholder.
    if (!rows.isStructured())
        return list;
    // Only records are messages.
    for (const Value &row : rows.dense())
        if (row.isStructured())
            list.append(row);
    for (const Value::Field &f : rows.fields())
        if (f.second.isStructured())
            list.append(f.second);
    return list;
}

// A field as shown: absent or null reads "".
QString textOf(const Value &row, const char *name)
{
    const Value v = row.field(QLatin1String(name));
    return v.isMissing() ? QString() : v.toText();
}

QString timeOf(const Value &row, const std::optional<QTimeZone> &zone)
{
    return dateText(row.field(QStringLiteral("creation_date")).toNumber(), zone);
}

} // namespace

QString dateText(double seconds, const std::optional<QTimeZone> &zone)
{
    // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
    // bounds also keep the milliseconds within qint64.
    if (!(seconds > -1e13 && seconds < 1e13))
        return QString();
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(qint64(seconds * 1000.0), QTimeZone::utc());
    const QDateTime t = zone ? utc.toTimeZone(*zone) : utc.toLocalTime();
    const QDate d = t.date();
    const QTime h = t.time();
    // Only the time is padded: 0 seconds in UTC gives "1970-1-1 00:00:00".
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(d.year())
        .arg(d.month())
        .arg(d.day())
        .arg(h.hour(), 2, 10, QLatin1Char('0'))
        .arg(h.minute(), 2, 10, QLatin1Char('0'))
        .arg(h.second(), 2, 10, QLatin1Char('0'));
}

QString flatten(const QString &body)
{
    QString out = body;
    for (QChar &c : out)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    return out;
}

QString preview(const QString &body)
{
    qsizetype n = qMin(body.size(), qsizetype(previewUnits));
    // Looks at the units on both sides of the cut: with a high surrogate at index 59 and its low
    // one at 60, n drops to 59 and the whole character is left out.
    if (n < body.size() && n > 0 && body.at(n - 1).isHighSurrogate() && body.at(n).isLowSurrogate())
        --n;
    // The dots are added to short bodies as well: "Hi" becomes "Hi..." and an empty body "...".
    return flatten(body.left(n)) + QStringLiteral("...");
}

QList<messageItem> inboxItems(const Value &rows, const NoPhoto &noPhoto, const std::optional<QTimeZone> &zone)
{
    QList<messageItem> list;
    for (const Value &row : rowsOf(rows)) {
        messageItem m;
        m.mode = 0;
        m.user_id = textOf(row, "vip_id");
        m.label = textOf(row, "user_nickname");
        m.is_read = row.field(QStringLiteral("is_read"));
        m.creation_date = timeOf(row, zone);
        m.user_sex = textOf(row, "user_sex");
        const Value ava = row.field(QStringLiteral("vip_ava"));
        // The text "null" is treated like a missing picture.
        if (ava.isMissing() || ava.toText() == QLatin1String("null"))
            m.ava = m.user_sex == QLatin1String("1") ? noPhoto.female : noPhoto.male;
        else
            m.ava = ava.toText();
        m.comment = preview(textOf(row, "body"));
        // Prepending reverses the unread rows: A unread, B read, C unread ends as C, A, B.
        if (m.unread())
            list.prepend(m);
        else
            list.append(m);
    }
    if (list.isEmpty())
        list.append(messageItem::placeholder());
    return list;
}

QList<messageItem> threadItems(const Value &rows, const QString &ownId, const QString &you, const QString &partnerName,
                               const std::optional<QTimeZone> &zone)
{
    QList<messageItem> list;
    for (const Value &row : rowsOf(rows)) {
        messageItem m;
        m.mode = 1;
        // A loose comparison, as ownId is text while from_id keeps whatever type the service sent.
        m.label = row.field(QStringLiteral("from_id")).looseEquals(Value(ownId)) ? you : partnerName;
        m.is_read = row.field(QStringLiteral("is_read"));
        m.creation_date = timeOf(row, zone);
        m.comment = flatten(textOf(row, "body"));
        list.append(m);
    }
    if (list.isEmpty())
        list.append(messageItem::placeholder());
    return list;
}

} // namespace messages
} // namespace components
