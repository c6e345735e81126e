#pragma once
// The row of the member search and friends lists: the avatar and three plain-text lines
// (the nickname; age and sex; country and state). Every row has the same fill; the selected
// row is highlighted.

#include "components/memberListItem.h"
#include "platform/ui/RowList.h"

#include <QLabel>
#include <QRgb>

namespace platform::ui { class PictureLoader; }

namespace components {

class userSearchListRenderer : public platform::ui::ListRow
{
    Q_OBJECT
public:
    static constexpr QRgb rowFill = 0xE7E7E7;
    static constexpr QRgb selectedFill = 0xE5E9F2;

    explicit userSearchListRenderer(QWidget *parent = nullptr);
    void setEntry(const QModelIndex &index) override;
    void setItem(const memberListItem &item);
    const memberListItem &item() const { return m_item; }

    QLabel *ava, *nickLabel, *ageLabel, *placeLabel;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    memberListItem m_item;
    platform::ui::PictureLoader *m_picture;
};

} // namespace components
