#pragma once
// The bar at the top of a screen: a navigation area (left), the title, an action area (right).

#include <QLabel>
#include <QWidget>

class QHBoxLayout;

namespace platform::ui {

class ActionBar : public QWidget
{
    Q_OBJECT
public:
    explicit ActionBar(QWidget *parent = nullptr);

    void setTitle(const QString &title);   // plain text
    QString title() const;
    QLabel *titleLabel() const { return m_title; }

    void addNavigation(QWidget *w);
    void addAction(QWidget *w);
    QHBoxLayout *navigationArea() const { return m_navigation; }
    QHBoxLayout *actionArea() const { return m_actions; }

    QSize sizeHint() const override;

private:
    QHBoxLayout *m_navigation;
    QLabel *m_title;
    QHBoxLayout *m_actions;
};

} // namespace platform::ui
