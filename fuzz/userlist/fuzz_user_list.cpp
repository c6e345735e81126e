// Any bytes as a users-list reply: each User element read into a row. The row's nickname and
// sex part join back into the name attribute; the add-friend id is the member id or 0; the
// picture is the attribute or the no-photo picture of the row's sex.
#include "FuzzChecks.h"
#include "components/userListItem.h"
#include "platform/web/Xml.h"

using namespace components;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto root = platform::web::XmlElement::parse(QByteArray(reinterpret_cast<const char *>(data), int(size)));
    if (!root)
        return 0;
    const QString female = QStringLiteral("f.png"), male = QStringLiteral("m.png");
    for (const platform::web::XmlElement &user : root->children(QStringLiteral("User"))) {
        const userListItem item = userListItem::fromUser(user, nullptr, female, male);
        const QString name = user.attribute(QStringLiteral("name")).toText();
        fuzzcheck::require(!item.name.contains(QLatin1Char('$')), "a nickname holds the separator", name);
        const QString joined = name.contains(QLatin1Char('$')) ? item.name + QLatin1Char('$') + item.sexval : item.name;
        fuzzcheck::require(joined == name && (name.contains(QLatin1Char('$')) || item.sexval.isEmpty()),
                           "nickname and sex do not join back into the name", name);
        fuzzcheck::require(item.isFriendBtn == item.fake || item.isFriendBtn == QLatin1String("0"),
                           "the add-friend id is neither the member id nor 0", item.isFriendBtn);
        const QString ava = user.attribute(QStringLiteral("ava")).toText();
        fuzzcheck::require(item.ava == (ava.isEmpty() ? (item.sexval == QLatin1String("1") ? female : male) : ava),
                           "the picture is neither the row's nor the no-photo one", item.ava);
    }
    return 0;
}
