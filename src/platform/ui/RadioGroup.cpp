/*
 * Maps the buttons of an exclusive QButtonGroup to text values. The value is noted on press and
 * compared on click, so changed() needs both signals from the group and stays silent when code
 * sets the selection.
 */
#include "platform/ui/RadioGroup.h"

namespace platform::ui {

RadioGroup::RadioGroup(QObject *parent) : QObject(parent)
{
    m_group.setExclusive(true);
    connect(&m_group, &QButtonGroup::buttonPressed, this, [this] { m_before = selectedValue(); });
    // Tapping the button that is already checked is a click too, but leaves the value equal to
    // m_before.
    connect(&m_group, &QButtonGroup::buttonClicked, this, [this] {
        const QString now = selectedValue();
        if (now != m_before)
            emit changed(now);
    });
}

void RadioGroup::addButton(QRadioButton *button, const QString &value)
{
    // The group decides exclusivity, whatever parents the buttons have.
    button->setAutoExclusive(false);
    m_group.addButton(button);
    m_values.insert(button, value);
    // The button is half destroyed by now, so its pointer serves only as a key.
    connect(button, &QObject::destroyed, this, [this, button] { m_values.remove(button); });
}

QAbstractButton *RadioGroup::button(const QString &value) const
{
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it)
        if (it.value() == value)
            return it.key();
    return nullptr;
}

QString RadioGroup::selectedValue() const
{
    return m_values.value(m_group.checkedButton());
}

void RadioGroup::setSelectedValue(const QString &value)
{
    if (QAbstractButton *b = button(value)) {
        b->setChecked(true);
        return;
    }
    // An exclusive group does not let its checked button be unchecked, so the rule is lifted for
    // the loop.
    m_group.setExclusive(false);
    for (QAbstractButton *b : m_group.buttons())
        b->setChecked(false);
    m_group.setExclusive(true);
}

} // namespace platform::ui
