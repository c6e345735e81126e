#pragma once
// The row of the inbox and of a thread: the avatar (inbox only), the name line, the date
// and the text of a messageItem, all plain text. The background is the unread tint while the
// message is unread, white once read, and the tint again while the row is selected.

#include "components/messageItem.h"
#include "platform/ui/RowList.h"

#include <QLabel>
#include <QRgb>

namespace platform::ui {
class PictureLoader;
}

namespace components {

class messagesListRenderer : public platform::ui::ListRow
{
    Q_OBJECT
public:
    explicit messagesListRenderer(QWidget *parent = nullptr);
    void setEntry(const QModelIndex &index) override;
    void setItem(const messageItem &item);
    const messageItem &item() const { return m_item; }

    // The row's rules.
    static QRgb isReadColor(const platform::Value &is_read);
    static int setImgWidth(int mode);
    static QString setLabelStraw(int mode);
    static constexpr QRgb selectedColor = 0xE5E9F2;

    // The fill the row paints now.
    QRgb fill() const;

    QLabel *ava, *nameLabel, *dateLabel, *commTxt;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    messageItem m_item;
    platform::ui::PictureLoader *m_picture;
};

} // namespace components
