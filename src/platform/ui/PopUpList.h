#pragma once
// Pick lists of label/data entries bound to a QAbstractItemModel: the label is the entry's
// Qt::DisplayRole, the data its DataRole. Relabelling an entry in the model shows at once.
//
// User picks are signalled (picked); selecting from code is silent, so that a value the code
// sets never runs a handler.

#include <QAbstractItemModel>
#include <QFrame>
#include <QListView>
#include <QPointer>
#include <QToolButton>

namespace platform::ui {

constexpr int DataRole = Qt::UserRole;

class PopUpList : public QListView
{
    Q_OBJECT
public:
    explicit PopUpList(QWidget *parent = nullptr);
    void setModel(QAbstractItemModel *model) override;

    int selectedRow() const;
    void setSelectedRow(int row);              // silent; -1 clears
    bool selectData(const QVariant &data);     // silent; the first entry whose data equals it
    QString selectedLabel() const;
    QVariant selectedData() const;

    QSize sizeHint() const override;

    // Shows each entry as a radio choice, the selected one checked.
    void setRadioChoices(bool on);
    bool radioChoices() const { return m_radio; }

signals:
    // The user tapped an entry or pressed Return on it.
    void picked(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool m_radio = false;
};

// A button holding a pop-up list: a tap opens the pop-up below the button, a pick selects the
// entry, closes the pop-up and signals picked(); closed() follows every closing, whatever its
// cause (a pick, a tap outside, close()).
class CallOut : public QToolButton
{
    Q_OBJECT
public:
    explicit CallOut(QWidget *parent = nullptr);
    ~CallOut() override;

    void setModel(QAbstractItemModel *model);
    PopUpList *list() const { return m_list; }
    QFrame *popup() const { return m_popup; }

    // When on, the caption is the selected entry's label and follows relabelling.
    void setCaptionFollowsSelection(bool on);

    bool isOpen() const;
    void open();
    void close();

signals:
    void picked(int row);
    void opened();
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void updateCaption();

    QPointer<QFrame> m_popup;
    PopUpList *m_list;
    bool m_captionFollows = false;
    QMetaObject::Connection m_modelChanged;
};

} // namespace platform::ui
