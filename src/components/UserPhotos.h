#pragma once
// The own photos and videos: an item of the member's own list as the screen shows it
// (ownResourceItem, made from the service's row) and its row UserPhotos. The row is 100 high
// with the thumbnail, the rating, the comment count and the tap hint; selected, it is 192 high
// with a 240 x 184 thumbnail and two buttons that raise CustomEvent1 "Comments" and "Delete"
// with the item's id. The comments button is enabled only when the item has comments.

#include "components/CustomEvent.h"
#include "components/ItemListModel.h"
#include "components/textClass.h"
#include "platform/core/Value.h"
#include "platform/ui/RowList.h"

#include <QLabel>
#include <QMetaType>
#include <QPushButton>

namespace platform::ui { class PictureLoader; }

namespace components {

// The own-item rows' event: "Comments" or "Delete" with the resource id as a number; it
// bubbles to the list and cannot be cancelled.
using CustomEvent1 = CustomEvent;

struct ownResourceItem
{
    double resource_id = 0;
    QString resource_fileName; // the picture shown: a photo's address, a video's thumbnail
    QString comment_text;      // caption of the comments button
    QString delete_text;       // caption of the delete button
    double COUNT0 = 0;         // the comment count as received
    QString COUNT;             // comments_text + ": " + the count
    QString resource_rating;   // rating_text + ": " + the average with two decimals, or ": 0"
    QString resource_additionDate; // the tap hint

    // The item of one row of "get_user_photos".
    static ownResourceItem of(const platform::Value &row, textClass *texts, bool video);
    // A video's thumbnail address: "big" becomes "tumb" in the address's path, which gets ".jpg".
    static QString thumbnail(const QString &address);
};

using ownResourceModel = ItemListModel<ownResourceItem>;

class UserPhotos : public platform::ui::ListRow
{
    Q_OBJECT
public:
    explicit UserPhotos(QWidget *parent = nullptr);
    void setEntry(const QModelIndex &index) override;
    void setItem(const ownResourceItem &item);
    const ownResourceItem &item() const { return m_item; }
    // The row's rule for the comments button: enabled for a count above 0.
    static bool set_enabled(double count) { return count > 0; }

    QLabel *thumb, *ratingLabel, *countLabel, *hintLabel;
    QPushButton *commentsBtn, *deleteBtn;

protected:
    void applyState(const QString &state) override;
    void paintEvent(QPaintEvent *event) override;

private:
    ownResourceItem m_item;
    QWidget *m_buttons;
    platform::ui::PictureLoader *m_picture;
};

} // namespace components

Q_DECLARE_METATYPE(components::ownResourceItem)
