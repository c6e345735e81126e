#pragma once
// A list whose rows are widgets built from a row template (a factory), bound to a
// QAbstractItemModel. Rows have named states ("normal", "selected") in which they may change
// their size and children; the list keeps one selected row. It reports its vertical scroll
// position with the content and visible heights.
//
// A tap on a row (outside the row's own buttons) selects it and signals rowTapped() and, when
// the selection moved, selectionChanged(). Selecting from code is silent.
//
// A pull past the end — a further wheel step down, or an upward drag on a row, while the list
// already shows its last row — signals pulledPastEnd(); a scroll bar never goes past its end.

#include <QAbstractItemModel>
#include <QLabel>
#include <QList>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QScrollArea>
#include <functional>

class QVBoxLayout;

namespace platform::ui {

class ListRow : public QWidget
{
    Q_OBJECT
public:
    static inline const QString normalState = QStringLiteral("normal");
    static inline const QString selectedState = QStringLiteral("selected");

    explicit ListRow(QWidget *parent = nullptr);
    // Fills the row from its entry: on creation and whenever the entry changes in the model.
    virtual void setEntry(const QModelIndex &index) = 0;

    QString state() const { return m_state; }
    void setState(const QString &state);
    bool isSelected() const { return m_state == selectedState; }
    int row() const { return m_index.row(); }
    QModelIndex index() const { return m_index; }

signals:
    void tapped();
    void draggedUp();

protected:
    // The state changed: show the children and set the size of that state.
    virtual void applyState(const QString &state) { Q_UNUSED(state); }
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    friend class RowList;
    QString m_state = normalState;
    QPersistentModelIndex m_index;
    bool m_pressed = false;
    QPointF m_pressPos;
};

// A row showing its entry's label as plain text; the selected state is highlighted.
class TextRow : public ListRow
{
    Q_OBJECT
public:
    explicit TextRow(QWidget *parent = nullptr);
    void setEntry(const QModelIndex &index) override;
    QLabel *label() const { return m_label; }

protected:
    void applyState(const QString &state) override;

private:
    QLabel *m_label;
};

class RowList : public QScrollArea
{
    Q_OBJECT
public:
    using RowFactory = std::function<ListRow *(QWidget *parent)>;

    explicit RowList(QWidget *parent = nullptr);

    void setRowFactory(RowFactory factory);   // the default builds TextRows
    void setModel(QAbstractItemModel *model);
    QAbstractItemModel *model() const { return m_model; }

    int count() const { return m_rows.size(); }
    ListRow *rowAt(int row) const;

    int selectedRow() const;
    QModelIndex selectedIndex() const { return m_selected; }
    void setSelectedRow(int row);   // silent; -1 clears

    int scrollPosition() const;
    void setScrollPosition(int position);
    int contentHeight() const;
    int visibleHeight() const;

signals:
    void rowTapped(int row);
    void selectionChanged(int row);
    void scrolled(int position);
    void pulledPastEnd();

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
    bool atEnd() const;
    void rebuild();
    void insertRows(const QModelIndex &parent, int first, int last);
    bool makeRow(int modelRow, int at); // a row for the model's row, at that place of the list
    void refresh(const QModelIndex &from, const QModelIndex &to);
    void applySelection();
    void settleLayout();
    void tap(ListRow *row);

    RowFactory m_factory;
    QPointer<QAbstractItemModel> m_model;
    QList<QMetaObject::Connection> m_connections;
    QWidget *m_content;
    QVBoxLayout *m_layout;
    QList<ListRow *> m_rows;
    QPersistentModelIndex m_selected;
};

} // namespace platform::ui
