/*
 * Turns a service row into the texts and picture address of one list item, and shows that item as
 * a row with a compact and a selected form. ownResourceItem::of() does the formatting beforehand,
 * so the row just copies strings into its labels. setEntry() takes the item from the model and
 * passes it to setItem(); applyState() switches size, hint and buttons. A button press dispatches
 * CustomEvent1 from the row.
 */
#include "components/UserPhotos.h"

#include "platform/ui/Density.h"
#include "platform/ui/PictureLoader.h"
#include "views/hotornotView.h"
#include "views/viewKit.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

namespace components {

using platform::Value;
using platform::ui::px;

namespace {

constexpr int normalHeight = 100, selectedHeight = 192;
constexpr int normalThumb = 88, selectedThumbWidth = 240, selectedThumbHeight = 184;
const QString noPicture = QStringLiteral(":/pictures/noPhoto_male.png");

// Plain text keeps markup in a caption from being interpreted, and mouse transparency lets a tap
// on the text reach the row.
QLabel *line(QWidget *parent, const char *id, int pixelSize, bool bold)
{
    QLabel *l = views::makeLabel(parent, QLatin1String(id), pixelSize, bold);
    l->setTextFormat(Qt::PlainText);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

} // namespace

QString ownResourceItem::thumbnail(const QString &address)
{
    const QString tumb = QStringLiteral("tumb"), big = QStringLiteral("big");
    QUrl url(address);
    // Without a scheme or a host the text is treated as a plain path, and "big" is replaced
    // throughout it.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return QString(address).replace(big, tumb) + QStringLiteral(".jpg");
    // Just the path is changed, so a "big" in the host or the query stays: the path /big/12
    // becomes /tumb/12.jpg, with any query still behind it.
    url.setPath(url.path().replace(big, tumb) + QStringLiteral(".jpg"));
    return url.toString();
}

// texts must not be null, since its captions are read without a check.
ownResourceItem ownResourceItem::of(const Value &row, textClass *texts, bool video)
{
    ownResourceItem item;
    item.resource_id = row.field(QStringLiteral("resource_id")).toNumber();
    const QString file = row.field(QStringLiteral("resource_fileName")).toText();
    item.resource_fileName = video ? thumbnail(file) : file;
    item.comment_text = texts->comments_text();
    item.delete_text = texts->vip_user_delete();
    // The count is kept twice: as a number for enabling the comments button, and as received text
    // for the caption.
    const Value count = row.field(QStringLiteral("COUNT"));
    item.COUNT0 = count.toNumber();
    item.COUNT = texts->comments_text() + QStringLiteral(": ") + count.toText();
    const QString mean = hotornotView::meanText(row.field(QStringLiteral("resource_rating")),
                                                row.field(QStringLiteral("resource_voted_sum")));
    item.resource_rating = texts->rating_text() + QStringLiteral(": ") + (mean.isEmpty() ? QStringLiteral("0") : mean);
    item.resource_additionDate = texts->tap_txt();
    return item;
}

UserPhotos::UserPhotos(QWidget *parent) : ListRow(parent)
{
    setObjectName(QStringLiteral("UserPhotos"));
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(px(8), px(6), px(8), px(6));
    outer->setSpacing(px(12));
    thumb = new QLabel(this);
    thumb->setObjectName(QStringLiteral("thumb"));
    thumb->setAlignment(Qt::AlignCenter);
    thumb->setAttribute(Qt::WA_TransparentForMouseEvents);
    outer->addWidget(thumb, 0, Qt::AlignVCenter);
    m_picture = new platform::ui::PictureLoader(this);

    auto *column = new QVBoxLayout;
    column->setSpacing(px(2));
    ratingLabel = line(this, "ratingLabel", 18, true);
    countLabel = line(this, "countLabel", 16, false);
    hintLabel = line(this, "hintLabel", 14, false);
    // One container for both buttons lets applyState() show or hide them together.
    m_buttons = new QWidget(this);
    auto *buttons = new QVBoxLayout(m_buttons);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(px(6));
    commentsBtn = views::makeButton(m_buttons, QStringLiteral("commentsBtn"), views::ButtonKind::Secondary);
    deleteBtn = views::makeButton(m_buttons, QStringLiteral("deleteBtn"), views::ButtonKind::Secondary);
    for (QPushButton *b : {commentsBtn, deleteBtn})
        b->setFixedHeight(px(52));
    buttons->addWidget(commentsBtn);
    buttons->addWidget(deleteBtn);
    column->addStretch(1);
    column->addWidget(ratingLabel);
    column->addWidget(countLabel);
    column->addWidget(hintLabel);
    column->addWidget(m_buttons);
    column->addStretch(1);
    outer->addLayout(column, 1);

    // m_item is read at the click, so a row reused for another item sends the new id.
    connect(commentsBtn, &QPushButton::clicked, this,
            [this] { CustomEvent1(CustomEvent1::Comments, Value(m_item.resource_id)).dispatch(this); });
    connect(deleteBtn, &QPushButton::clicked, this,
            [this] { CustomEvent1(CustomEvent1::Delete, Value(m_item.resource_id)).dispatch(this); });
    // Comes last, because applyState() uses the thumbnail, the hint, the button container and the
    // loader.
    applyState(state());
}

void UserPhotos::setEntry(const QModelIndex &index)
{
    setItem(index.data(ownResourceModel::ItemRole).value<ownResourceItem>());
}

void UserPhotos::setItem(const ownResourceItem &item)
{
    // Compared before m_item is replaced. A row not filled yet has id 0, which forces the first
    // load even when the new file name is empty like the initial one. After that, an item with the
    // same picture causes no new load.
    const bool newPicture = item.resource_fileName != m_item.resource_fileName || m_item.resource_id == 0;
    m_item = item;
    ratingLabel->setText(item.resource_rating);
    countLabel->setText(item.COUNT);
    hintLabel->setText(item.resource_additionDate);
    commentsBtn->setText(item.comment_text);
    deleteBtn->setText(item.delete_text);
    commentsBtn->setEnabled(set_enabled(item.COUNT0));
    if (newPicture)
        m_picture->load(item.resource_fileName, noPicture);
}

void UserPhotos::applyState(const QString &state)
{
    const bool selected = state == selectedState;
    const QSize box = selected ? QSize(px(selectedThumbWidth), px(selectedThumbHeight)) : QSize(px(normalThumb), px(normalThumb));
    thumb->setFixedSize(box);
    m_picture->showIn(thumb, box);
    // An image the loader already holds is fitted to the new box at once, with its proportions
    // kept: at one pixel per unit, 400 x 400 in the 240 x 184 box becomes 184 x 184.
    const QImage shown = m_picture->image();
    if (!shown.isNull())
        thumb->setPixmap(QPixmap::fromImage(shown.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    m_buttons->setVisible(selected);
    hintLabel->setVisible(!selected);
    setFixedHeight(px(selected ? selectedHeight : normalHeight));
}

void UserPhotos::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(isSelected() ? 0xE5E9F2 : 0xF4F4F4));
    p.setPen(QColor(0xD0D3D8));
    p.drawLine(rect().bottomLeft(), rect().bottomRight());
}

} // namespace components
