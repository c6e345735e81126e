/*
 * Turns comment rows into display items, substituting a stock picture for authors without one and
 * a single message item when there are no rows.
 */
#include "components/threadedCommentItem.h"

namespace components {

using platform::Value;

threadedCommentItem threadedCommentItem::fromRow(const Value &row, const QString &nophoto_big,
                                                 const QString &nophoto_female_big)
{
    threadedCommentItem item;
    item.label = row.field(QStringLiteral("autor_name")).toText() + QLatin1Char(':');
    const Value picture = row.field(QStringLiteral("resource_fileName"));
    // A missing picture is recognised by the text "null", not by emptiness, so an empty string
    // would be kept as ava. user_sex "1" picks nophoto_female_big; any other value picks
    // nophoto_big.
    if (picture.toText() == QLatin1String("null"))
        item.ava = row.field(QStringLiteral("user_sex")).toText() == QLatin1String("1") ? nophoto_female_big : nophoto_big;
    else
        item.ava = picture.toText();
    item.comment = row.field(QStringLiteral("comment_body")).toText();
    return item;
}

QList<threadedCommentItem> threadedCommentItem::listOf(const QList<Value> &rows, const QString &nophoto_big,
                                                       const QString &nophoto_female_big, const QString &noCommentsText)
{
    QList<threadedCommentItem> items;
    for (const Value &row : rows)
        items.append(fromRow(row, nophoto_big, nophoto_female_big));
    // The result therefore has at least one item: zero rows give a size of 1, with blank label and
    // ava.
    if (items.isEmpty())
        items.append(threadedCommentItem{QString(), QString(), noCommentsText});
    return items;
}

} // namespace components
