// The main menu's labels that the controller writes.

#include "components/mClass.h"

#include "components/controls.h"

#include <cmath>

namespace components {

void mClass::setUnreadLabel(double count)
{
    QString caption = Texts()->messages_header();
    if (count > 0)
        caption += QLatin1Char('(') + platform::Value::numberToText(count) + QLatin1Char(')');
    controls::setText(sexView_object, QStringLiteral("messagesBtn"), caption);
}

void mClass::hideVipWarning()
{
    QWidget *menu = sexView_object;
    controls::setVisible(menu, QStringLiteral("vipWarning"), false);
    controls::setColor(menu, QStringLiteral("vipWarning"), QStringLiteral("#FF0000"));
    controls::setText(menu, QStringLiteral("vipWarning"), Texts()->only_vip_text());
}

} // namespace components
