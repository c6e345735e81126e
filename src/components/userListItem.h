#pragma once
// One row of the chat's users list, with its texts ready for display, and the list of rows
// as a model for the list control (the record under userListModel::ItemRole).

#include "components/ItemListModel.h"

#include <QAbstractListModel>
#include <QList>
#include <QMetaType>
#include <QString>

namespace platform::web {
class XmlElement;
}

namespace components {

class textClass;

struct userListItem
{
    QString id;                      // chat id
    QString name;                    // nickname
    QString lang;                    // ", " + language
    QString country;                 // country, + ", " + city when known
    QString age;                     // "Age: 31"
    QString inFriend;                // the in-friends text
    QString vip_user_add_to_friends; // caption of the add-friend button
    QString messages_button_send1;   // caption of the message button
    QString fake;                    // member id; above 1 for a member
    QString isFriend;                // above 0 when already a friend
    QString isFriendBtn;             // the member id, or 0 when already a friend
    QString clickTxt;                // the tap hint
    QString sexval;                  // "1" female
    QString sex;                     // sex text
    QString ava;                     // picture address, or a no-photo picture

    // The row of one User element of a users-list reply, with the texts of the moment.
    static userListItem fromUser(const platform::web::XmlElement &user, const textClass *texts,
                                 const QString &noPhotoFemale, const QString &noPhotoMale);
};

class userListModel : public ItemListModel<userListItem>
{
public:
    explicit userListModel(QObject *parent = nullptr)
        : ItemListModel(parent, [](const userListItem &item) { return item.name; })
    {
    }
};

} // namespace components

Q_DECLARE_METATYPE(components::userListItem)
