#pragma once
// One member of the member search and friends lists, built from the row the service sends,
// and the list of them as a model for the list control (the record under ItemRole).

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

class memberListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { ItemRole = Qt::UserRole + 1 };
    explicit memberListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_items.size());
    }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    const QList<memberListItem> &items() const { return m_items; }
    void clear();
    void append(const QList<memberListItem> &items);

private:
    QList<memberListItem> m_items;
};

} // namespace components

Q_DECLARE_METATYPE(components::memberListItem)
