#pragma once
// The row of a flat comment list: the name, date and comment of a commentItem as three plain
// labels, one above the other, in a serif face (Times New Roman where the device has it) of
// 18, aligned left. A field the item lacks shows as an empty label. The row takes the list's
// selection background.

#include "comments/commentItem.h"
#include "platform/ui/RowList.h"

#include <QLabel>

namespace comments {

class commentsList : public platform::ui::ListRow
{
    Q_OBJECT
public:
    explicit commentsList(QWidget *parent = nullptr);
    void setEntry(const QModelIndex &index) override;
    void setItem(const commentItem &item);

    // The face of the rows: Times New Roman, else the nearest serif face.
    static QFont rowFont();

    QLabel *nameLabel, *dateLabel, *commentLabel;
};

} // namespace comments
