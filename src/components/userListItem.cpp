#include "components/userListItem.h"

namespace components {

QVariant userListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const userListItem &item = m_items.at(index.row());
    if (role == ItemRole)
        return QVariant::fromValue(item);
    if (role == Qt::DisplayRole)
        return item.name;
    return {};
}

void userListModel::setItems(const QList<userListItem> &items)
{
    beginResetModel();
    m_items = items;
    endResetModel();
}

void userListModel::append(const QList<userListItem> &items)
{
    if (items.isEmpty())
        return;
    beginInsertRows({}, int(m_items.size()), int(m_items.size() + items.size() - 1));
    m_items += items;
    endInsertRows();
}

} // namespace components
