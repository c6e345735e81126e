/*
 * Draws one message row for both the inbox and a thread, reusing the same widgets for changing
 * entries. setEntry fetches the record from the model and setItem fills or hides the picture and
 * labels by its mode. paintEvent later takes the background from the stored item and the selection
 * state, so setItem ends by asking for a repaint.
 */
#include "components/messagesListRenderer.h"

#include "components/rowKit.h"
#include "components/userInfo.h"
#include "platform/ui/Density.h"
#include "platform/ui/PictureLoader.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace components {

using platform::Value;
using platform::ui::px;

namespace {

constexpr int avatarSize = 75;

} // namespace

QRgb messagesListRenderer::isReadColor(const Value &is_read)
{
    // These values carry no alpha; the QColor built from them in paintEvent is opaque all the
    // same.
    return is_read.looseEquals(Value(0)) ? 0xE5E9F2 : 0xFFFFFF;
}

int messagesListRenderer::setImgWidth(int mode)
{
    return mode != 1 ? avatarSize : 0;
}

QString messagesListRenderer::setLabelStraw(int mode)
{
    return mode != 1 ? QStringLiteral(">  ") : QString();
}

messagesListRenderer::messagesListRenderer(QWidget *parent) : ListRow(parent)
{
    setObjectName(QStringLiteral("messagesListRenderer"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(px(10), px(8), px(10), px(8));
    outer->setSpacing(px(10));
    ava = rowPicture(this);
    outer->addWidget(ava, 0, Qt::AlignTop);
    m_picture = new platform::ui::PictureLoader(this);

    auto *column = new QVBoxLayout;
    column->setSpacing(px(3));
    auto *top = new QHBoxLayout;
    nameLabel = rowLine(this, "nameLabel", 18, true);
    dateLabel = rowLine(this, "dateLabel", 14, false, 0x6B7280);
    top->addWidget(nameLabel, 1);
    top->addWidget(dateLabel, 0, Qt::AlignRight | Qt::AlignVCenter);
    column->addLayout(top);
    commTxt = rowLine(this, "commTxt", 16);
    commTxt->setWordWrap(true);
    column->addWidget(commTxt);
    outer->addLayout(column, 1);
    // Has to come last, since setItem uses the labels and the picture loader. The default item has
    // neither id nor label, so a new row starts as a placeholder.
    setItem(m_item);
}

void messagesListRenderer::setEntry(const QModelIndex &index)
{
    // An invalid index yields a default item, which is laid out as the placeholder.
    setItem(index.data(messagesModel::ItemRole).value<messageItem>());
}

void messagesListRenderer::setItem(const messageItem &item)
{
    // Compared before m_item is overwritten. An unchanged address is not loaded again, unless the
    // loader holds no image, as on first use or after a failed load.
    const bool newPicture = item.ava != m_item.ava || m_picture->image().isNull();
    m_item = item;
    // The placeholder has nothing but its text.
    const bool placeholder = item.user_id.isEmpty() && item.label.isEmpty();
    const int width = placeholder ? 0 : setImgWidth(item.mode);
    ava->setFixedSize(px(width), width ? px(width) : 0);
    ava->setVisible(width > 0);
    if (width > 0 && newPicture) {
        m_picture->showIn(ava, QSize(px(width), px(width)));
        // An address that gives no picture shows the no-photo picture of the member's sex.
        const QString fallback =
            item.user_sex == QLatin1String("1") ? userInfo::femalePicture : userInfo::malePicture;
        // A resource path (":/") is already a built-in picture and serves as its own fallback.
        m_picture->load(item.ava, item.ava.startsWith(QLatin1String(":/")) ? item.ava : fallback);
    }
    nameLabel->setText(placeholder ? QString() : setLabelStraw(item.mode) + item.label);
    nameLabel->setVisible(!placeholder);
    dateLabel->setText(item.creation_date);
    dateLabel->setVisible(!placeholder);
    commTxt->setText(item.comment);
    update();
}

QRgb messagesListRenderer::fill() const
{
    // Selection hides the read or unread tint.
    return isSelected() ? selectedColor : isReadColor(m_item.is_read);
}

void messagesListRenderer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(fill()));
    p.setPen(QColor(0xd5, 0xd9, 0xe2));
    // The line along the bottom edge separates this row from the next.
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
}

} // namespace components
