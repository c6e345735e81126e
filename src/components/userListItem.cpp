/*
 * Turns one XML user element into a display record. It copies the attributes, splits the combined
 * name attribute into nickname and sex code, and uses that code to choose the sex text and the
 * no-photo picture. Captions are copied from the text object, so a record keeps the wording it was
 * built with.
 */
#include "components/userListItem.h"

#include "components/textClass.h"
#include "platform/web/Xml.h"

namespace components {

userListItem userListItem::fromUser(const platform::web::XmlElement &user, const textClass *texts,
                                    const QString &noPhotoFemale, const QString &noPhotoMale)
{
    const auto attr = [&user](const char *name) { return user.attribute(QLatin1String(name)).toText(); };
    userListItem item;
    item.id = attr("id");
    const QString name = attr("name");
    // The part before the first dollar sign is the nickname and the rest is the sex code: "kim$1"
    // gives "kim" and "1". Without a dollar sign the whole text is the name and the code stays
    // empty, which counts as male below.
    const qsizetype dollar = name.indexOf(QLatin1Char('$'));
    item.name = dollar < 0 ? name : name.left(dollar);
    item.sexval = dollar < 0 ? QString() : name.mid(dollar + 1);
    const bool female = item.sexval == QLatin1String("1");
    item.lang = QStringLiteral(", ") + attr("lang");
    item.country = attr("country");
    if (!attr("city").isEmpty())
        item.country += QStringLiteral(", ") + attr("city");
    item.fake = attr("fake");
    item.isFriend = attr("isFriend");
    // A friend gets "0" here, which is not above 1, so the row's friendBtnVisible() keeps the add
    // button hidden. Otherwise the member id itself decides.
    item.isFriendBtn = user.attribute(QStringLiteral("isFriend")).toNumber() > 0 ? QStringLiteral("0") : item.fake;
    item.ava = attr("ava").isEmpty() ? (female ? noPhotoFemale : noPhotoMale) : attr("ava");
    // Without texts the captions, the sex text and the age stay empty; the attributes above are
    // filled in all the same.
    if (texts) {
        item.sex = female ? texts->female_txt() : texts->male_txt();
        QString age = texts->age_txt();
        // The check is needed because at(0) must not be called on an empty string.
        if (!age.isEmpty())
            age[0] = age.at(0).toUpper();
        item.age = age + QStringLiteral(": ") + attr("age");
        item.inFriend = texts->friends_in_title();
        item.vip_user_add_to_friends = texts->vip_user_add_to_friends();
        item.messages_button_send1 = texts->messages_button_send1();
        item.clickTxt = texts->tap_txt();
    }
    return item;
}

} // namespace components
