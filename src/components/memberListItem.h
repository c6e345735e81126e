#pragma once
// One member of the member search and friends lists, built from the row the service sends,
// and the list of them as a model for the list control (the record under ItemRole).

#include "components/ItemListModel.h"
#include "platform/core/Value.h"

#include <QAbstractListModel>
#include <QList>
#include <QMetaType>
#include <QString>

namespace components {

class textClass;

struct memberListItem
{
    QString id;
    QString nick;
    QString ava;     // the avatar's address, or a no-photo picture
    QString sex_num; // "1" female
    QString sex;     // the catalogue's female or male text
    QString country;
    QString state;
    double age = 0;

    // From a member row of "morvessa.getVipList" / "morvessa.getFriends"; the age is the
    // given year minus the birth year read as a number.
    static memberListItem fromRow(const platform::Value &row, const textClass *texts, int currentYear,
                                  const QString &nophotoBig, const QString &nophotoFemaleBig);
};

class memberListModel : public ItemListModel<memberListItem>
{
public:
    explicit memberListModel(QObject *parent = nullptr)
        : ItemListModel(parent, [](const memberListItem &item) { return item.nick; })
    {
    }
};

} // namespace components

Q_DECLARE_METATYPE(components::memberListItem)
