#pragma once
// The bar at the top of a screen: a navigation area (left), the title, an action area (right).
// A title longer than its room is shown elided; the bar never asks for more width for it.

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
    QString title() const;                 // the whole title, as set
    QLabel *titleLabel() const { return m_title; }

    void addNavigation(QWidget *w);
    void addAction(QWidget *w);
    QHBoxLayout *navigationArea() const { return m_navigation; }
    QHBoxLayout *actionArea() const { return m_actions; }

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showTitle();
    QString m_fullTitle;
    QHBoxLayout *m_navigation;
    QLabel *m_title;
    QHBoxLayout *m_actions;
};

} // namespace platform::ui
