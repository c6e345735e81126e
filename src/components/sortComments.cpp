/*
 * Turns the flat comment rows into a flat threaded order in two passes over the input: the first
 * places the top-level rows, the second inserts each reply behind its parent in the growing
 * result. The passes can't be merged, because a reply may arrive before its top-level parent and
 * still has to find it. The search is linear for each reply, so the cost grows with the square of
 * the number of rows.
 */
#include "components/sortComments.h"

namespace components {

using platform::Value;

// Worked example: comments 1 and 2 are top level, 3 and 4 answer 1, and 5 answers 3, arriving in
// that order. The first pass gives 2, 1. Then 3 goes behind 1 (2, 1, 3), 4 also goes directly
// behind 1 (2, 1, 4, 3), and 5 goes behind 3 (2, 1, 4, 3, 5). A later reply to the same parent
// therefore stands before an earlier one.
QList<Value> sortComments(const QList<Value> &rows)
{
    const QString parentKey = QStringLiteral("parent_id");
    const QString idKey = QStringLiteral("comment_id");
    // A missing parent_id reads NaN, which is no top level and matches no comment.
    const auto parentOf = [&](const Value &row) { return row.field(parentKey).toNumber(); };

    QList<Value> out;
    // Prepending reverses the order of arrival, so the top-level row that arrived last comes
    // first.
    for (const Value &row : rows)
        if (parentOf(row) == 0)
            out.prepend(row);
    for (const Value &row : rows) {
        const double parent = parentOf(row);
        if (parent == 0)
            continue;
        // Searches from the back, so when a comment_id occurs twice the reply goes to the later
        // position. If the loop ends without a match, the row is left out of the result.
        for (qsizetype i = out.size() - 1; i >= 0; --i) {
            if (out.at(i).field(idKey).toNumber() == parent) {
                out.insert(i + 1, row);
                // One insertion per reply; going on after it could place the same row again behind
                // another row with that id.
                break;
            }
        }
    }
    return out;
}

} // namespace components
