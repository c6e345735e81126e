#pragma once
// The row of a threaded comment list: the author's picture, the label and the comment, all
// plain text. Normal state: the text block 55 high. Selected (the row last tapped): the row
// 120 high, the text block 105, the picture 30 below the row's top, so a long comment shows
// more of itself. Heights are layout units (density class 240).

#include "components/threadedCommentItem.h"
#include "platform/ui/RowList.h"

#include <QLabel>

namespace platform::ui {
class PictureLoader;
}

namespace components {

class commentsListRenderer : public platform::ui::ListRow
{
    Q_OBJECT
public:
    static constexpr int normalTextHeight = 55;
    static constexpr int selectedRowHeight = 120;
    static constexpr int selectedTextHeight = 105;
    static constexpr int selectedPictureTop = 30;
    static constexpr int pictureSize = 50;
    static constexpr int padding = 5;

    explicit commentsListRenderer(QWidget *parent = nullptr);
    void setEntry(const QModelIndex &index) override;
    void setItem(const threadedCommentItem &item);
    const threadedCommentItem &item() const { return m_item; }

    QLabel *ava, *label, *comment;
    QWidget *textBlock;

protected:
    void applyState(const QString &state) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();
    threadedCommentItem m_item;
    platform::ui::PictureLoader *m_picture;
};

} // namespace components
