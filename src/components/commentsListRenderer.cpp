/*
 * Shows one threaded comment, placing picture and text block by hand instead of through a layout
 * on the row. setItem(), applyState() and resizeEvent() all end in place(), which computes the
 * geometry afresh from the selection, the row size and whether the picture is shown. Code that
 * changes one of these has to call place() afterwards.
 */
#include "components/commentsListRenderer.h"

#include "components/rowKit.h"
#include "components/userInfo.h"
#include "platform/ui/Density.h"
#include "platform/ui/PictureLoader.h"

#include <QVBoxLayout>

namespace components {

using platform::ui::px;

commentsListRenderer::commentsListRenderer(QWidget *parent) : ListRow(parent)
{
    setObjectName(QStringLiteral("commentsListRenderer"));
    ava = rowPicture(this);
    m_picture = new platform::ui::PictureLoader(this);
    m_picture->showIn(ava, QSize(px(pictureSize), px(pictureSize)));

    textBlock = new QWidget(this);
    textBlock->setObjectName(QStringLiteral("textBlock"));
    textBlock->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *column = new QVBoxLayout(textBlock);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(px(2));
    label = rowLine(textBlock, "label", 16, true);
    comment = rowLine(textBlock, "comment", 15, false);
    comment->setWordWrap(true);
    comment->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Ignored in both directions, so a long comment does not push the text block larger; what does
    // not fit is cut off.
    comment->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    column->addWidget(label);
    column->addWidget(comment, 1);
    applyState(state());
}

void commentsListRenderer::setEntry(const QModelIndex &index)
{
    setItem(index.data(commentsListModel::ItemRole).value<threadedCommentItem>());
}

void commentsListRenderer::setItem(const threadedCommentItem &item)
{
    // An image still missing also counts as new, so a row given the same address tries the load
    // again.
    const bool newPicture = item.ava != m_item.ava || m_picture->image().isNull();
    m_item = item;
    label->setText(item.label);
    label->setVisible(!item.label.isEmpty());
    comment->setText(item.comment);
    ava->setVisible(!item.ava.isEmpty());
    if (item.ava.isEmpty())
        m_picture->cancel();
    else if (newPicture)
        m_picture->load(item.ava, userInfo::malePicture);
    place();
}

void commentsListRenderer::applyState(const QString &state)
{
    const bool selected = state == selectedState;
    // Light texts on the highlight of the selected row.
    for (auto [l, rgb] : {std::pair{label, QRgb(0x1F2A3D)}, std::pair{comment, QRgb(0x3A3F47)}}) {
        QPalette pal = l->palette();
        pal.setColor(QPalette::WindowText, QColor(selected ? QRgb(0xFCFAFA) : rgb));
        l->setPalette(pal);
    }
    const int textHeight = selected ? selectedTextHeight : normalTextHeight;
    setFixedHeight(px(selected ? selectedRowHeight : textHeight + 2 * padding));
    // Called here as well, since an unchanged height brings no resize event.
    place();
}

void commentsListRenderer::resizeEvent(QResizeEvent *event)
{
    ListRow::resizeEvent(event);
    place();
}

void commentsListRenderer::place()
{
    const bool selected = isSelected();
    const int textHeight = px(selected ? selectedTextHeight : normalTextHeight);
    const int left = px(padding + 3);
    const int pictureTop = px(selected ? selectedPictureTop : padding);
    ava->setGeometry(left, pictureTop, px(pictureSize), px(pictureSize));
    // isVisibleTo() answers for the row even before the row itself is on screen, when isVisible()
    // would be false. In layout units the text starts at 8 + 50 + 10 = 68 with a picture and at 8
    // without.
    const int textLeft = ava->isVisibleTo(this) ? left + px(pictureSize) + px(10) : left;
    const int textTop = selected ? (height() - textHeight) / 2 : px(padding);
    // The right margin equals the left one; a row too narrow for both gives width 0, not a
    // negative one.
    textBlock->setGeometry(textLeft, textTop, qMax(0, width() - textLeft - left), textHeight);
}

} // namespace components
