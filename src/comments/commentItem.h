#pragma once
// One line of a flat comment list, built from a comment row of the rating service
// (autor_name, comment_body, comment_date in Unix seconds), and the list of them as a model.

#include "components/ItemListModel.h"
#include "platform/core/Value.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QTimeZone>

namespace comments {

struct commentItem
{
    QString count;   // the row's key in the reply
    QString name;    // author
    QString comment;
    QString date;    // create_time_str of the row's time
};

// "(D.M.YYYY HH:MM)" of a time in Unix seconds, read in the device's time zone or in the given one.
QString create_time_str(double seconds);
QString create_time_str(double seconds, const QTimeZone &zone);

// The rows of a list reply as items, the last row first. A reply that is no array or object
// gives no items.
QList<commentItem> onCommentsResult(const platform::Value &rows);
QList<commentItem> onCommentsResult(const platform::Value &rows, const QTimeZone &zone);

using commentsModel = components::ItemListModel<commentItem>;

} // namespace comments

Q_DECLARE_METATYPE(comments::commentItem)
