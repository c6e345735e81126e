// Bans found at sign-in and the time-left text.

#include "components/mClass.h"

#include "platform/core/Services.h"
#include "platform/ui/ViewNavigator.h"

#include <algorithm>
#include <cmath>

namespace components {

QString mClass::banTextOfKind(int kind) const
{
    const textClass *t = Texts();
    switch (kind) {
    case 3: return t->adv_ban_text();
    case 4: return t->adult_ban_text();
    case 5: return t->too_young_text();
    case 6: return t->inappropriate_text();
    default: return QString();
    }
}

QString mClass::TimeSpan(double end, double now) const
{
    // A ban whose end has passed (or is no number) has no time left; the span is clamped
    // before it becomes a whole number, to what a double holds exactly.
    constexpr double kLongest = 9007199254740992.0; // 2^53 ms
    const double left = end - now;
    const qint64 span = left > 0 ? qint64(std::min(left, kLongest)) : 0;
    const qint64 days = span / 86400000;
    const qint64 hours = (span / 3600000) % 24;
    const qint64 minutes = (span / 60000) % 60;
    const textClass *t = Texts();
    return QString::number(days) + QLatin1Char(' ') + t->days_7_text() + QLatin1Char(' ') + QString::number(hours)
        + QLatin1Char(' ') + t->hours_24_ext() + QLatin1Char(' ') + QString::number(minutes) + QLatin1Char(' ')
        + t->min_5_text();
}

void mClass::banInfoAtStart(int kind, double endMs)
{
    stopChat = true;
    getstop = 1;
    banViewData data;
    data.banText = banTextOfKind(kind);
    const double now = double(timers()->now().toMSecsSinceEpoch());
    data.ban_time_left = Texts()->ban_time_left() + QStringLiteral(": ") + TimeSpan(endMs, now);
    auto *nav = platform::ui::ViewNavigator::of(sexView_object);
    if (!nav || banView_object.isNull())
        return;
    nav->popAllAndPush(banView_object, platform::ui::Record::of(data));
}

} // namespace components
