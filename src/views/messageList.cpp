/*
 * Builds the parts that the message screens share, a row list with a loading panel and a
 * connection warning over it, and a hidden text form. The list is left for the screen to lay out;
 * the panel and the warning are in no layout and take their places from the list's geometry in
 * place(). The two show methods therefore call place() themselves, and the screen calls it after a
 * resize.
 */
#include "views/messageList.h"

#include "components/messagesListRenderer.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/Density.h"
#include "platform/ui/RowList.h"
#include "views/viewKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace views {

using platform::ui::px;

// Needs a screen that outlives this object, since m_screen is a plain pointer that place() reads.
// The panel's white is partly transparent, so rows stay visible through it.
MessageList::MessageList(QWidget *screen, components::textClass *texts, QAbstractItemModel *model) : m_screen(screen)
{
    mainList = new platform::ui::RowList(screen);
    mainList->setObjectName(QStringLiteral("mainList"));
    mainList->setFrameShape(QFrame::NoFrame);
    mainList->setRowFactory([](QWidget *parent) { return new components::messagesListRenderer(parent); });
    mainList->setModel(model);

    loadingContainer = new QWidget(screen);
    loadingContainer->setObjectName(QStringLiteral("loadingContainer"));
    loadingContainer->setAutoFillBackground(true);
    QPalette pal = loadingContainer->palette();
    pal.setColor(QPalette::Window, QColor(255, 255, 255, 170));
    loadingContainer->setPalette(pal);
    auto *l = new QVBoxLayout(loadingContainer);
    busyIndicator = new platform::ui::BusyIndicator(loadingContainer);
    busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    l->addStretch(1);
    l->addWidget(busyIndicator, 0, Qt::AlignHCenter);
    l->addStretch(1);

    const ConnectionNotice n = makeReconnectNotice(screen, texts);
    connectionWarning = n.card;
    reconnectBtn = n.button;
}

// The warning is raised last and so lies above the loading panel. It is centred on the list: with
// a list 600 high and a card of 100 it starts 250 below the list's top. qMax keeps a card taller
// than the list from starting above it.
void MessageList::place()
{
    const QRect list = mainList->geometry();
    loadingContainer->setGeometry(list);
    loadingContainer->raise();
    const int margin = px(24);
    const int h = connectionWarning->sizeHint().height();
    connectionWarning->setGeometry(margin, list.top() + qMax(0, (list.height() - h) / 2), m_screen->width() - 2 * margin, h);
    connectionWarning->raise();
}

void MessageList::showLoading()
{
    loadingContainer->show();
    place();
}

void MessageList::showWarning()
{
    connectionWarning->show();
    connectionWarning->setEnabled(true);
    place();
}

TextForm makeTextForm(QWidget *parent, components::textClass *texts, const QString &sendId,
                      components::textClass::Text sendCaption, const QString &closeId,
                      components::textClass::Text closeCaption)
{
    TextForm f;
    f.card = makeCard(parent, QStringLiteral("add_comment_cont"));
    f.area = new QPlainTextEdit(f.card);
    f.area->setObjectName(QStringLiteral("comment_area"));
    f.area->setFixedHeight(px(120));
    f.warning = makeLabel(f.card, QStringLiteral("comment_warning"), 16);
    QPalette p = f.warning->palette();
    p.setColor(QPalette::WindowText, QColor(0xc6, 0x28, 0x28));
    f.warning->setPalette(p);
    f.warning->hide();
    f.send = makeButton(f.card, sendId, ButtonKind::Primary);
    bindCaption(texts, sendCaption, f.send);
    f.close = makeButton(f.card, closeId, ButtonKind::Secondary);
    bindCaption(texts, closeCaption, f.close);
    auto *row = new QHBoxLayout;
    row->addWidget(f.send);
    row->addWidget(f.close);
    // The cast relies on makeCard giving the card a QVBoxLayout; the plain QLayout type has no
    // addLayout for the button row.
    auto *l = static_cast<QVBoxLayout *>(f.card->layout());
    l->addWidget(f.area);
    l->addWidget(f.warning);
    l->addLayout(row);
    f.card->hide();
    // To open the form a caller has to both show and enable the card.
    f.card->setEnabled(false);
    return f;
}

} // namespace views
