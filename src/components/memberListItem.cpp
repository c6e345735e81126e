#include "components/memberListItem.h"

#include "components/textClass.h"

namespace components {

using platform::Value;

memberListItem memberListItem::fromRow(const Value &row, const textClass *texts, int currentYear,
                                       const QString &nophotoBig, const QString &nophotoFemaleBig)
{
    memberListItem item;
    item.id = row.field(QStringLiteral("user_id")).toText();
    item.nick = row.field(QStringLiteral("user_nickname")).toText();
    item.sex_num = row.field(QStringLiteral("user_sex")).toText();
    const bool female = row.field(QStringLiteral("user_sex")).looseEquals(Value(1));
    const Value ava = row.field(QStringLiteral("resource_fileName"));
    item.ava = ava.isNull() ? (female ? nophotoFemaleBig : nophotoBig) : ava.toText();
    // texts is used for either sex, so it must not be null.
    item.sex = female ? texts->female_txt() : texts->male_txt();
    item.country = row.field(QStringLiteral("country")).toText();
    item.state = row.field(QStringLiteral("state")).toText();
    // With currentYear 2024 and a birth year of 1990 the age is 34, even before that year's
    // birthday.
    item.age = currentYear - row.field(QStringLiteral("user_birthday")).toNumber();
    return item;
}

} // namespace components
