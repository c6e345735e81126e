#pragma once
// A group of radio buttons with a selected value: each button stands for one value (text).
// Not shown itself; it finds its place among a screen's children by its object name.
//
// A tap that checks another button signals changed(); selecting from code is silent.

#include <QButtonGroup>
#include <QHash>
#include <QObject>
#include <QRadioButton>
#include <QString>

namespace platform::ui {

class RadioGroup : public QObject
{
    Q_OBJECT
public:
    explicit RadioGroup(QObject *parent = nullptr);

    void addButton(QRadioButton *button, const QString &value);
    QList<QAbstractButton *> buttons() const { return m_group.buttons(); }
    QAbstractButton *button(const QString &value) const;

    // The value of the checked button, "" when none is.
    QString selectedValue() const;
    // Checks the button of the value, or none for a value that no button has; silent.
    void setSelectedValue(const QString &value);

signals:
    // The user checked another button.
    void changed(const QString &value);

private:
    QButtonGroup m_group;
    QHash<QAbstractButton *, QString> m_values;
    QString m_before; // the value when the button was pressed
};

} // namespace platform::ui
