/*
 * Shows a model's entries as a list, and as a button that drops such a list down. A click or
 * Return in the list ends in picked(), which the button answers by closing its pop-up, renewing
 * its caption and signalling picked() itself. The selection lives in the view's selection model;
 * the label and data getters read it from there through selectedRow(). The caption listens to that
 * selection model and to the data model, so it also follows selections made from code.
 */
#include "platform/ui/PopUpList.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

namespace platform::ui {

namespace {

// Draws an entry as a radio button: checked when the entry is selected.
class RadioDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const QWidget *w = option.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        QStyleOptionViewItem item = option;
        initStyleOption(&item, index);
        // Read before the flag is cleared below. The style then draws the item with neither
        // highlight nor text, and the radio button and the label are painted over it.
        const bool on = item.state & QStyle::State_Selected;
        item.state &= ~QStyle::State_Selected;
        item.text.clear();
        style->drawControl(QStyle::CE_ItemViewItem, &item, painter, w);

        QStyleOptionButton radio;
        radio.initFrom(w);
        radio.state = (option.state & QStyle::State_Enabled ? QStyle::State_Enabled : QStyle::State_None)
            | (on ? QStyle::State_On : QStyle::State_Off);
        const int side = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &radio, w);
        // With an indicator 16 pixels wide the circle covers 4 to 20 from the left and the text
        // starts at 16 + 12 = 28. sizeHint() adds the same side + 12, so the two must change
        // together.
        radio.rect = QRect(option.rect.left() + 4, option.rect.center().y() - side / 2, side, side);
        style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &radio, painter, w);

        const QRect textRect = option.rect.adjusted(side + 12, 0, 0, 0);
        painter->save();
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, index.data(Qt::DisplayRole).toString());
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        const QWidget *w = option.widget;
        QStyle *style = w ? w->style() : QApplication::style();
        const int side = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, w);
        return {s.width() + side + 12, qMax(s.height(), side + 8)};
    }
};

} // namespace

PopUpList::PopUpList(QWidget *parent) : QListView(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(false);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &i) { emit picked(i.row()); });
}

// Return and Enter pick the current entry (a tap picks through clicked, so that one tap never
// gives two picks on styles that activate on a single click).
void PopUpList::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        const QModelIndex i = currentIndex();
        // Selected before the signal, so that a slot calling selectedRow() or selectedData() gets
        // the picked entry. The event ends here and does not reach the base class.
        selectionModel()->select(i, QItemSelectionModel::ClearAndSelect);
        emit picked(i.row());
        return;
    }
    QListView::keyPressEvent(event);
}

void PopUpList::setModel(QAbstractItemModel *model)
{
    QListView::setModel(model);
}

int PopUpList::selectedRow() const
{
    // A view has no selection model until a model is set.
    if (!selectionModel())
        return -1;
    const QModelIndexList rows = selectionModel()->selectedIndexes();
    return rows.isEmpty() ? -1 : rows.first().row();
}

void PopUpList::setSelectedRow(int row)
{
    if (!model() || !selectionModel())
        return;
    // Blocks the signals of the view but not those of its selection model, so a CallOut still
    // renews its caption after a silent selection.
    const QSignalBlocker block(this);
    if (row < 0 || row >= model()->rowCount(rootIndex())) {
        selectionModel()->clearSelection();
        return;
    }
    const QModelIndex index = model()->index(row, modelColumn(), rootIndex());
    // The current entry moves along with the selection, so that Return and the arrow keys go on
    // from this row.
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    scrollTo(index);
}

bool PopUpList::selectData(const QVariant &data)
{
    if (!model())
        return false;
    // When no entry matches, the selection stays as it was.
    for (int r = 0; r < model()->rowCount(rootIndex()); ++r) {
        if (model()->index(r, modelColumn(), rootIndex()).data(DataRole) == data) {
            setSelectedRow(r);
            return true;
        }
    }
    return false;
}

QString PopUpList::selectedLabel() const
{
    const int r = selectedRow();
    return r < 0 ? QString() : model()->index(r, modelColumn(), rootIndex()).data(Qt::DisplayRole).toString();
}

QVariant PopUpList::selectedData() const
{
    const int r = selectedRow();
    return r < 0 ? QVariant() : model()->index(r, modelColumn(), rootIndex()).data(DataRole);
}

void PopUpList::setRadioChoices(bool on)
{
    if (m_radio == on)
        return;
    m_radio = on;
    // The view does not own its delegate, so the old one has to be deleted here, after the new one
    // is in place. One with another parent is left to that parent.
    QAbstractItemDelegate *old = itemDelegate();
    setItemDelegate(on ? static_cast<QAbstractItemDelegate *>(new RadioDelegate(this))
                       : static_cast<QAbstractItemDelegate *>(new QStyledItemDelegate(this)));
    if (old && old->parent() == this)
        old->deleteLater();
    viewport()->update();
}

QSize PopUpList::sizeHint() const
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    int h = 0;
    // At most eight rows count towards the height; a longer list scrolls. Twelve rows of 20 pixels
    // with a frame of 1 give 8 * 20 + 2 + 4 = 166.
    for (int r = 0; r < rows && r < 8; ++r)
        h += sizeHintForRow(r);
    return {qMax(QListView::sizeHint().width(), sizeHintForColumn(modelColumn()) + 24),
            h + 2 * frameWidth() + 4};
}

CallOut::CallOut(QWidget *parent) : QToolButton(parent)
{
    // Being a Qt::Popup window, it is hidden by Qt on a tap outside, without a call to close().
    // That is why the event filter watches for the hiding.
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::StyledPanel);
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(2, 2, 2, 2);
    m_list = new PopUpList(m_popup);
    layout->addWidget(m_list);
    m_popup->installEventFilter(this);
    connect(this, &QToolButton::clicked, this, [this] { isOpen() ? close() : open(); });
    connect(m_list, &PopUpList::picked, this, [this](int row) {
        // Hiding sends its event at once, so closed() goes out before picked(), and the caption is
        // already new when the slots of picked() run.
        close();
        updateCaption();
        emit picked(row);
    });
}

CallOut::~CallOut()
{
    // The pop-up is a child and is deleted only after this destructor has run, so its events must
    // no longer be sent here.
    if (m_popup)
        m_popup->removeEventFilter(this);
}

void CallOut::setModel(QAbstractItemModel *model)
{
    disconnect(m_modelChanged);
    m_list->setModel(model);
    if (model)
        m_modelChanged = connect(model, &QAbstractItemModel::dataChanged, this, [this] { updateCaption(); });
    // The view gets a new selection model with each model, so this connection must follow
    // m_list->setModel().
    connect(m_list->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { updateCaption(); });
    updateCaption();
}

void CallOut::setCaptionFollowsSelection(bool on)
{
    m_captionFollows = on;
    updateCaption();
}

void CallOut::updateCaption()
{
    // With nothing selected the button keeps its last caption.
    if (m_captionFollows && m_list->selectedRow() >= 0)
        setText(m_list->selectedLabel());
}

bool CallOut::isOpen() const
{
    return m_popup && m_popup->isVisible();
}

void CallOut::open()
{
    if (isOpen())
        return;
    m_popup->adjustSize();
    // The pop-up is at least as wide as the button and, below, at most as large as the free screen
    // area.
    QSize size = m_popup->sizeHint().expandedTo(QSize(width(), 0));
    QPoint at = mapToGlobal(QPoint(0, height()));
    if (const QScreen *s = screen()) {
        const QRect avail = s->availableGeometry();
        size = size.boundedTo(avail.size());
        // Without room below, the pop-up goes above the button: with the button's top at 700, its
        // height 30, a pop-up of 400 and a screen ending at 1000, 730 + 400 is too far, so y
        // becomes 300. It never starts above the free area.
        if (at.y() + size.height() > avail.bottom())
            at.setY(qMax(avail.top(), mapToGlobal(QPoint(0, 0)).y() - size.height()));
        at.setX(qBound(avail.left(), at.x(), avail.right() - size.width()));
    }
    m_popup->setGeometry(QRect(at, size));
    m_popup->show();
    // Gives the keys to the list, where Return picks.
    m_list->setFocus();
    emit opened();
}

void CallOut::close()
{
    if (isOpen())
        m_popup->hide();
}

bool CallOut::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popup && event->type() == QEvent::Hide)
        emit closed();
    return QToolButton::eventFilter(watched, event);
}

} // namespace platform::ui
