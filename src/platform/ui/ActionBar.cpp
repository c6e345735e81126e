/*
 * Lays out a dark bar with widgets on both sides and a title that takes the width left between
 * them. The full title is kept apart from the label's text, which is cut again on each title
 * change and label resize.
 */
#include "platform/ui/ActionBar.h"

#include "platform/ui/Density.h"

#include <QEvent>
#include <QHBoxLayout>

namespace platform::ui {

ActionBar::ActionBar(QWidget *parent) : QWidget(parent), m_title(new QLabel(this))
{
    setObjectName(QStringLiteral("actionBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // A plain child widget does not paint its palette's Window colour unless this is set.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0x3c, 0x3f, 0x45));
    pal.setColor(QPalette::WindowText, Qt::white);
    setPalette(pal);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(px(6), px(4), px(6), px(4));
    row->setSpacing(px(6));
    m_navigation = new QHBoxLayout;
    m_actions = new QHBoxLayout;
    m_title->setTextFormat(Qt::PlainText);
    QFont f = m_title->font();
    f.setPixelSize(px(28));
    f.setBold(true);
    m_title->setFont(f);
    // Ignored keeps the text's width out of the layout's size hint, so a long title cannot widen
    // the bar.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->installEventFilter(this);
    row->addLayout(m_navigation);
    row->addWidget(m_title, 1);
    row->addLayout(m_actions);
}

void ActionBar::setTitle(const QString &title)
{
    m_fullTitle = title;
    showTitle();
}

QString ActionBar::title() const
{
    return m_fullTitle;
}

void ActionBar::showTitle()
{
    // Cutting starts from the full title, so text lost in a narrow bar returns when it widens.
    const QString shown = m_title->fontMetrics().elidedText(m_fullTitle, Qt::ElideRight, m_title->width());
    m_title->setText(shown);
    m_title->setToolTip(shown == m_fullTitle ? QString() : m_fullTitle);
}

bool ActionBar::eventFilter(QObject *watched, QEvent *event)
{
    // The event is only observed and still passed on, so the label handles its own resize.
    if (watched == m_title && event->type() == QEvent::Resize)
        showTitle();
    return QWidget::eventFilter(watched, event);
}

void ActionBar::addNavigation(QWidget *w)
{
    m_navigation->addWidget(w);
}

void ActionBar::addAction(QWidget *w)
{
    m_actions->addWidget(w);
}

QSize ActionBar::sizeHint() const
{
    // At least px(72) high, more if the contents need it.
    return {QWidget::sizeHint().width(), qMax(px(72), QWidget::sizeHint().height())};
}

} // namespace platform::ui
