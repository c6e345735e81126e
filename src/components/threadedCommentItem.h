#pragma once
// One row of a threaded comment list, ready for display, and the list as a model for the
// list control (the item under commentsListModel::ItemRole).

#include "platform/core/Value.h"

#include "components/ItemListModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QMetaType>
#include <QString>

namespace components {

struct threadedCommentItem
{
    QString label;   // autor_name + ":"; empty on the no-comments item
    QString ava;     // the author's picture, a no-photo picture, or empty
    QString comment; // comment_body, or the no-comments text

    // The item of one comment row; an author without a picture ("null") shows the female
    // no-photo picture for user_sex "1", else the male one.
    static threadedCommentItem fromRow(const platform::Value &row, const QString &nophoto_big,
                                       const QString &nophoto_female_big);
    // The items of rows already in threaded order; none gives the one item that shows
    // noCommentsText.
    static QList<threadedCommentItem> listOf(const QList<platform::Value> &rows, const QString &nophoto_big,
                                             const QString &nophoto_female_big, const QString &noCommentsText);
};

class commentsListModel : public ItemListModel<threadedCommentItem>
{
public:
    explicit commentsListModel(QObject *parent = nullptr)
        : ItemListModel(parent, [](const threadedCommentItem &item) { return item.comment; })
    {
    }
};

} // namespace components

Q_DECLARE_METATYPE(components::threadedCommentItem)
