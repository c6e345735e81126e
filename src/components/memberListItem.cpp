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
    item.sex = female ? texts->female_txt() : texts->male_txt();
    item.country = row.field(QStringLiteral("country")).toText();
    item.state = row.field(QStringLiteral("state")).toText();
    item.age = currentYear - row.field(QStringLiteral("user_birthday")).toNumber();
    return item;
}

QVariant memberListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const memberListItem &item = m_items.at(index.row());
    if (role == ItemRole)
        return QVariant::fromValue(item);
    if (role == Qt::DisplayRole)
        return item.nick;
    return {};
}

void memberListModel::clear()
{
    if (m_items.isEmpty())
        return;
    beginResetModel();
    m_items.clear();
    endResetModel();
}

void memberListModel::append(const QList<memberListItem> &items)
{
    if (items.isEmpty())
        return;
    beginInsertRows({}, int(m_items.size()), int(m_items.size() + items.size() - 1));
    m_items += items;
    endInsertRows();
}

} // namespace components
