/*
 * Shows a model as a column of widgets in a scroll area, one widget for each model row that the
 * factory serves. Inserted rows are added in place and changed data is set again in the rows
 * concerned, while other structural changes rebuild the whole column. The selection is one
 * persistent index, which applySelection() turns into a state for each row. Row signals come back
 * to the list: a tap selects and then signals, and an upward drag at the end asks for more through
 * pulledPastEnd().
 */
#include "platform/ui/RowList.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>
#include <QVBoxLayout>

namespace platform::ui {

ListRow::ListRow(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground);
}

void ListRow::setState(const QString &state)
{
    // An unchanged state costs nothing, so applySelection() can go over all rows each time.
    if (m_state == state)
        return;
    m_state = state;
    setProperty("state", state);
    applyState(state);
    updateGeometry();
    update();
}

void ListRow::mousePressEvent(QMouseEvent *event)
{
    // A press of another button clears the flag, so that its release gives no tap.
    m_pressed = event->button() == Qt::LeftButton;
    m_pressPos = event->globalPosition();
    event->accept();
}

void ListRow::mouseReleaseEvent(QMouseEvent *event)
{
    const bool released = m_pressed && event->button() == Qt::LeftButton;
    // A drag is no tap: more than a finger's slop upwards.
    const bool dragUp = released && m_pressPos.y() - event->globalPosition().y() > 24;
    const bool tap = released && !dragUp && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (dragUp)
        emit draggedUp();
    if (tap)
        emit tapped();
}

void ListRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // The highlight is filled first, so that whatever the style draws lies over it.
    if (isSelected())
        p.fillRect(rect(), palette().highlight());
    QStyleOption opt;
    opt.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &opt, &p, this);
}

TextRow::TextRow(QWidget *parent) : ListRow(parent), m_label(new QLabel(this))
{
    m_label->setTextFormat(Qt::PlainText);
    m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto *l = new QVBoxLayout(this);
    l->addWidget(m_label);
}

void TextRow::setEntry(const QModelIndex &index)
{
    m_label->setText(index.data(Qt::DisplayRole).toString());
}

void TextRow::applyState(const QString &state)
{
    QPalette pal = m_label->palette();
    // Both colours come from the row's palette and not the label's, which still holds the colour
    // of the previous state.
    pal.setColor(QPalette::WindowText, state == selectedState ? palette().color(QPalette::HighlightedText)
                                                              : palette().color(QPalette::WindowText));
    m_label->setPalette(pal);
}

RowList::RowList(QWidget *parent)
    : QScrollArea(parent), m_factory([](QWidget *p) { return new TextRow(p); }), m_content(new QWidget)
{
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_layout = new QVBoxLayout(m_content);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    // The stretch stays the last item: rows are inserted in front of it, and a short list is kept
    // at the top.
    m_layout->addStretch(1);
    setWidget(m_content);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &RowList::scrolled);
}

bool RowList::atEnd() const
{
    // A list that fits its viewport has a range of 0 and is therefore at its end.
    return verticalScrollBar()->value() >= verticalScrollBar()->maximum();
}

void RowList::wheelEvent(QWheelEvent *event)
{
    const bool down = event->angleDelta().y() < 0 || event->pixelDelta().y() < 0;
    // Taken before the base class scrolls, so the wheel step that reaches the end does not signal;
    // the next one down does.
    const bool wasAtEnd = atEnd();
    QScrollArea::wheelEvent(event);
    if (down && wasAtEnd)
        emit pulledPastEnd();
}

void RowList::setRowFactory(RowFactory factory)
{
    m_factory = std::move(factory);
    rebuild();
}

void RowList::setModel(QAbstractItemModel *model)
{
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_model = model;
    // The old selection is dropped without a selectionChanged().
    m_selected = QPersistentModelIndex();
    if (model) {
        auto again = [this] { rebuild(); };
        m_connections << connect(model, &QAbstractItemModel::modelReset, this, again)
                      << connect(model, &QAbstractItemModel::layoutChanged, this, again)
                      << connect(model, &QAbstractItemModel::rowsInserted, this, &RowList::insertRows)
                      << connect(model, &QAbstractItemModel::rowsRemoved, this, again)
                      << connect(model, &QAbstractItemModel::rowsMoved, this, again)
                      << connect(model, &QAbstractItemModel::dataChanged, this, &RowList::refresh)
                      << connect(model, &QObject::destroyed, this, [this] {
                             // Cleared first, because rebuild() would otherwise ask the dying
                             // model for its rows.
                             m_model = nullptr;
                             rebuild();
                         });
    }
    rebuild();
}

void RowList::rebuild()
{
    for (ListRow *r : std::as_const(m_rows)) {
        m_layout->removeWidget(r);
        r->hide();
        // Deleted later, not now, since a slot of the row's own tapped() may have led here; hidden
        // at once so that it does not show until then.
        r->deleteLater();
    }
    m_rows.clear();
    const int n = m_model ? m_model->rowCount() : 0;
    for (int i = 0; i < n; ++i)
        makeRow(i, int(m_rows.size()));
    applySelection();
}

// Rows inserted into a flat model get rows of their own; the rows held stay as they are
// (their indexes follow the model).
void RowList::insertRows(const QModelIndex &parent, int first, int last)
{
    const bool flat = m_model && !parent.isValid() && first >= 0 && first <= m_rows.size() && last >= first;
    // The widgets held plus the new rows must make up the model's count. With 5 held and rows 2 to
    // 3 inserted, 5 + 2 must equal 7; if the factory had skipped a row before, the sum is short
    // and positions no longer match, so everything is rebuilt.
    if (!flat || m_rows.size() + (last - first + 1) != m_model->rowCount()) {
        rebuild();
        return;
    }
    int at = first;
    // The position advances only for rows that were made.
    for (int i = first; i <= last; ++i)
        at += makeRow(i, at) ? 1 : 0;
    applySelection();
}

bool RowList::makeRow(int modelRow, int at)
{
    ListRow *row = m_factory(m_content);
    if (!row)
        return false;
    row->m_index = m_model->index(modelRow, 0);
    row->setEntry(row->m_index);
    connect(row, &ListRow::tapped, this, [this, row] { tap(row); });
    connect(row, &ListRow::draggedUp, this, [this] {
        if (atEnd())
            emit pulledPastEnd();
    });
    m_layout->insertWidget(at, row);
    m_rows.insert(at, row);
    row->show();
    return true;
}

void RowList::refresh(const QModelIndex &from, const QModelIndex &to)
{
    for (ListRow *r : std::as_const(m_rows)) {
        // The range is in model rows, both ends included. New data can change a row's height,
        // hence the layout at the end.
        if (r->row() >= from.row() && r->row() <= to.row())
            r->setEntry(r->m_index);
    }
    settleLayout();
}

ListRow *RowList::rowAt(int row) const
{
    return row >= 0 && row < m_rows.size() ? m_rows.at(row) : nullptr;
}

int RowList::selectedRow() const
{
    // The persistent index follows its entry: a row inserted above a selected row 3 makes this 4,
    // and removing the entry itself gives -1.
    return m_selected.isValid() ? m_selected.row() : -1;
}

void RowList::setSelectedRow(int row)
{
    if (!m_model || row < 0 || row >= m_model->rowCount())
        m_selected = QPersistentModelIndex();
    else
        m_selected = QPersistentModelIndex(m_model->index(row, 0));
    applySelection();
}

void RowList::applySelection()
{
    for (ListRow *r : std::as_const(m_rows))
        r->setState(m_selected.isValid() && r->m_index == m_selected ? ListRow::selectedState
                                                                      : ListRow::normalState);
    settleLayout();
}

// Rows change their sizes with their states: lay them out now, so that the scroll range and
// the metrics are right at once.
void RowList::settleLayout()
{
    m_layout->activate();
    QEvent request(QEvent::LayoutRequest); // the scroll area resizes the content on it
    QCoreApplication::sendEvent(this, &request);
}

void RowList::tap(ListRow *row)
{
    const int r = row->row();
    if (r < 0)
        return;
    // Compared before the selection moves. Each tap signals rowTapped(), but selectionChanged()
    // follows only when another row was selected before, and setSelectedRow() on its own signals
    // neither.
    const bool moved = selectedRow() != r;
    setSelectedRow(r);
    // From here on only the number is used, as a slot may rebuild the rows.
    emit rowTapped(r);
    if (moved)
        emit selectionChanged(r);
}

int RowList::scrollPosition() const
{
    return verticalScrollBar()->value();
}

void RowList::setScrollPosition(int position)
{
    // The scroll bar keeps the value within its range, so a position too large ends at the bottom.
    verticalScrollBar()->setValue(position);
}

int RowList::contentHeight() const
{
    return m_layout->sizeHint().height();
}

int RowList::visibleHeight() const
{
    return viewport()->height();
}

} // namespace platform::ui
