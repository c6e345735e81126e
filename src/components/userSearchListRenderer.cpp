/*
 * Draws a member row with an avatar and three centred lines of text. setEntry() fetches the record
 * from the model and setItem() fills the labels, loading a picture only when needed. paintEvent()
 * paints the background by selection, with the child labels drawn on top.
 */
#include "components/userSearchListRenderer.h"

#include "components/rowKit.h"
#include "platform/core/Value.h"
#include "platform/ui/Density.h"
#include "platform/ui/PictureLoader.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace components {

using platform::ui::px;

userSearchListRenderer::userSearchListRenderer(QWidget *parent) : ListRow(parent)
{
    setObjectName(QStringLiteral("userSearchListRenderer"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(px(10), px(8), px(10), px(8));
    outer->setSpacing(px(14));
    ava = rowPicture(this);
    ava->setFixedSize(px(72), px(72));
    outer->addWidget(ava, 0, Qt::AlignVCenter);
    m_picture = new platform::ui::PictureLoader(this);
    m_picture->showIn(ava, QSize(px(72), px(72)));

    auto *column = new QVBoxLayout;
    column->setSpacing(px(2));
    nickLabel = rowLine(this, "nickLabel", 20, true, 0x1F2A3D);
    ageLabel = rowLine(this, "ageLabel", 16, false, 0x4A505A);
    placeLabel = rowLine(this, "placeLabel", 16, false, 0x4A505A);
    column->addStretch(1);
    column->addWidget(nickLabel);
    column->addWidget(ageLabel);
    column->addWidget(placeLabel);
    column->addStretch(1);
    outer->addLayout(column, 1);
}

void userSearchListRenderer::setEntry(const QModelIndex &index)
{
    setItem(index.data(memberListModel::ItemRole).value<memberListItem>());
}

void userSearchListRenderer::setItem(const memberListItem &item)
{
    // Compared before m_item is replaced. The empty id covers a fresh row: its stored address is
    // empty too, so a first member without a picture would otherwise look unchanged and get no
    // no-photo picture.
    const bool newPicture = item.ava != m_item.ava || m_item.id.isEmpty();
    m_item = item;
    nickLabel->setText(item.nick);
    ageLabel->setText(platform::Value::numberToText(item.age) + QStringLiteral(", ") + item.sex);
    QString place = item.country;
    // The separator is added only between two parts: a state without a country shows alone, with
    // no leading comma.
    if (!item.state.isEmpty())
        place += (place.isEmpty() ? QString() : QStringLiteral(", ")) + item.state;
    placeLabel->setText(place);
    if (newPicture)
        m_picture->load(item.ava, item.sex_num == QLatin1String("1") ? QStringLiteral(":/pictures/noPhoto_female.png")
                                                                     : QStringLiteral(":/pictures/noPhoto_male.png"));
}

void userSearchListRenderer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(isSelected() ? selectedFill : rowFill));
    p.setPen(QColor(0xD0D3D8));
    // The line lies on the last pixel row inside the widget and separates it from the next row.
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
}

} // namespace components
