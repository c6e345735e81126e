#include "platform/ui/ActionBar.h"

#include "platform/ui/Density.h"

#include <QHBoxLayout>

namespace platform::ui {

ActionBar::ActionBar(QWidget *parent) : QWidget(parent), m_title(new QLabel(this))
{
    setObjectName(QStringLiteral("actionBar"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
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
    row->addLayout(m_navigation);
    row->addWidget(m_title, 1);
    row->addLayout(m_actions);
}

void ActionBar::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString ActionBar::title() const
{
    return m_title->text();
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
    return {QWidget::sizeHint().width(), qMax(px(72), QWidget::sizeHint().height())};
}

} // namespace platform::ui
