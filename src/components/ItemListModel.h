/*
 * Holds the records in one QList and wraps each change to it in the begin and end calls Qt's model
 * contract asks for, so attached views stay in step. Whole-list changes, clear() included, go
 * through setItems() as a model reset, while append() announces just the new rows. Views read back
 * through rowCount() and data().
 */
#pragma once
// A list of display records as a model for a list control: the record under ItemRole, a
// text of it under Qt::DisplayRole when a reader is given.

#include <QAbstractListModel>
#include <QList>
#include <QVariant>
#include <functional>

namespace components {

template<class T>
class ItemListModel : public QAbstractListModel
{
public:
    enum Role { ItemRole = Qt::UserRole + 1 };
    using Display = std::function<QString(const T &)>;

    explicit ItemListModel(QObject *parent = nullptr, Display display = {})
        : QAbstractListModel(parent), m_display(std::move(display))
    {
    }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_items.size());
    }
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override
    {
        if (!index.isValid() || index.row() >= m_items.size())
            return {};
        const T &item = m_items.at(index.row());
        if (role == ItemRole)
            return QVariant::fromValue(item);
        if (role == Qt::DisplayRole && m_display)
            return m_display(item);
        return {};
    }

    const QList<T> &items() const { return m_items; }
    // A row outside the list gives a default-constructed T, because QList::value() checks the
    // range.
    T at(int row) const { return m_items.value(row); }
    void setItems(const QList<T> &items)
    {
        beginResetModel();
        m_items = items;
        endResetModel();
    }
    void append(const QList<T> &items)
    {
        if (items.isEmpty())
            return;
        // Both row numbers are inclusive: 2 records added to 3 announce rows 3 to 4. An empty list
        // would put the last row before the first, hence the early return above.
        beginInsertRows({}, int(m_items.size()), int(m_items.size() + items.size() - 1));
        m_items += items;
        endInsertRows();
    }
    void clear()
    {
        if (!m_items.isEmpty())
            setItems({});
    }

private:
    QList<T> m_items;
    Display m_display;
};

} // namespace components
