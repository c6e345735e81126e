/*
 * Builds the ban notice as one vertically centred card and keeps its text area as tall as the text
 * needs. The title and button caption come from the view's own catalogue, the reason and the
 * remaining time from the record, and all are set once in the constructor. After that a resize and
 * a change of the document's size both lead to fitText, which can itself cause either of them and
 * stops when the height has settled.
 */
#include "views/banView.h"

#include "components/textClass.h"
#include "platform/ui/Density.h"
#include "platform/ui/RichTextView.h"
#include "views/viewKit.h"

#include <QAbstractTextDocumentLayout>
#include <QTextDocument>
#include <QVBoxLayout>
#include <cmath>

using platform::ui::px;
using Text = components::textClass::Text;

platform::ui::ViewSpec banView::spec()
{
    return platform::ui::ViewSpec::of<banView>(QStringLiteral("banView"));
}

banView::banView(platform::ui::ViewNavigator &navigator, const components::banViewData &data)
    : QWidget(&navigator), Texts(new components::textClass(this))
{
    setObjectName(QStringLiteral("banView"));
    views::paintScreenBackground(this);

    QFrame *card = views::makeCard(this, QStringLiteral("banCard"));
    titleLabel = views::makeLabel(card, QStringLiteral("titleLabel"), 32, true);
    titleLabel->setText(Texts->ban_txt());
    {
        QPalette p = titleLabel->palette();
        p.setColor(QPalette::WindowText, QColor(0xc6, 0x28, 0x28));
        titleLabel->setPalette(p);
    }
    richText = new platform::ui::RichTextView(card);
    richText->setObjectName(QStringLiteral("richText"));
    richText->setFrameShape(QFrame::NoFrame);
    {
        QFont f = richText->font();
        f.setPixelSize(px(24));
        richText->setFont(f);
        QPalette p = richText->palette();
        p.setColor(QPalette::Base, Qt::white);
        richText->setPalette(p);
    }
    richText->setServiceText(data.banText);
    banTimeLeft = views::makeLabel(card, QStringLiteral("banTimeLeft"), 24, true);
    banTimeLeft->setText(data.ban_time_left);
    quitButton = views::makeButton(card, QStringLiteral("quitButton"), views::ButtonKind::Primary);
    quitButton->setText(Texts->exit_txt());

    card->layout()->addWidget(titleLabel);
    card->layout()->addWidget(richText);
    card->layout()->addWidget(banTimeLeft);
    card->layout()->addWidget(quitButton);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(px(24), px(48), px(24), px(48));
    root->addStretch(1);
    root->addWidget(card);
    root->addStretch(1);

    // The text was set before the size signal is connected, so the first fit comes from
    // resizeEvent.
    connect(quitButton, &QPushButton::clicked, this, &banView::quitHandler);
    // The text area wraps at its own width; its height follows the wrapped text.
    connect(richText->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            &banView::fitText);
    // Links of the service's text open in the system browser.
    connect(richText, &platform::ui::RichTextView::linkActivated, this, [](const QString &target) {
        components::mClass::getInstance()->openLink(2, target);
    });
}

void banView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitText();
}

// The text area as tall as its text, up to half the screen (it scrolls beyond).
void banView::fitText()
{
    QTextDocument *doc = richText->document();
    const int frame = 2 * richText->frameWidth();
    const int wanted = int(std::ceil(doc->size().height())) + frame;
    // At scale 1 in a window 800 high the bounds are 40 and 400: text needing 520 gets 400 and
    // scrolls. The inner qMax keeps the upper bound from falling below the lower one while the
    // view is still very small, as qBound needs them in order.
    const int h = qBound(px(40), wanted, qMax(px(40), height() / 2));
    // Ends the cycle of fit, relayout and size signal. The minimum is compared too, because the
    // layout may have given this height by chance before it was ever fixed.
    if (h == richText->height() && h == richText->minimumHeight())
        return;
    richText->setFixedHeight(h);
    // Applies the new height at once, so the card is not drawn with the old one until the next
    // layout event.
    if (QLayout *l = layout())
        l->activate();
}

void banView::quitHandler()
{
    views::quitApplication();
}
