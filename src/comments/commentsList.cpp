/*
 * Lays out one comment row and fills it from the model. The constructor builds the three labels
 * once; setEntry then takes the item out of an index and setItem replaces the texts, so a row can
 * be reused for another entry.
 */
#include "comments/commentsList.h"

#include "platform/ui/Density.h"

#include <QVBoxLayout>

namespace comments {

using platform::ui::px;

QFont commentsList::rowFont()
{
    QFont f(QStringLiteral("Times New Roman"));
    f.setStyleHint(QFont::Serif);
    f.setPixelSize(px(18));
    return f;
}

commentsList::commentsList(QWidget *parent) : ListRow(parent)
{
    setObjectName(QStringLiteral("commentsList"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(px(12), px(8), px(12), px(8));
    l->setSpacing(px(2));
    const QFont face = rowFont();
    // Each call appends to the layout, so the order of the calls below is the order on screen.
    const auto label = [&](const char *id) {
        auto *lab = new QLabel(this);
        lab->setObjectName(QLatin1String(id));
        lab->setTextFormat(Qt::PlainText);
        lab->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        lab->setWordWrap(true);
        lab->setFont(face);
        // Presses pass through to the row itself.
        lab->setAttribute(Qt::WA_TransparentForMouseEvents);
        l->addWidget(lab);
        return lab;
    };
    nameLabel = label("nameLabel");
    dateLabel = label("dateLabel");
    commentLabel = label("commentLabel");
    QPalette pal = dateLabel->palette();
    pal.setColor(QPalette::WindowText, QColor(0x6b, 0x72, 0x80));
    dateLabel->setPalette(pal);
}

void commentsList::setEntry(const QModelIndex &index)
{
    // An index without an item yields a default commentItem, which blanks the labels.
    setItem(index.data(commentsModel::ItemRole).value<commentItem>());
}

void commentsList::setItem(const commentItem &item)
{
    nameLabel->setText(item.name);
    dateLabel->setText(item.date);
    commentLabel->setText(item.comment);
}

} // namespace comments
