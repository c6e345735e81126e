/*
 * Drives the list controls as a user and a screen would, and checks what they show, select and
 * announce. Item models feed the lists: the pop-up list paints its entries, while RowList holds
 * one widget per model row, made by a factory. Input goes in as synthetic mouse and key events and
 * signal spies count what comes out, which tells a user's pick from a selection made in code,
 * which has to stay silent. Selections are also followed through relabelled, inserted and removed
 * rows. The radio group needs no model; each button is added with its value.
 */
#include "TestMain.h"
#include "platform/ui/PopUpList.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/RowList.h"

#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QVBoxLayout>

using namespace platform::ui;

namespace {

// Builds a one-column model from pairs of label and data. The label becomes the item's text and
// the second string goes under DataRole, the value the tests later use with selectData() and
// selectedData(). The caller owns the model.
std::unique_ptr<QStandardItemModel> options(const QList<QPair<QString, QString>> &entries)
{
    auto m = std::make_unique<QStandardItemModel>();
    for (const auto &e : entries) {
        auto *item = new QStandardItem(e.first);
        item->setData(e.second, DataRole);
        m->appendRow(item);
    }
    return m;
}

const QList<QPair<QString, QString>> languages{{"English", "en"}, {"German", "de"}, {"French", "fr"}};

// Clicks the middle of an entry. visualRect() answers in viewport coordinates, so the click goes
// to the viewport and not to the list itself. The entry has to be laid out and in view, so open or
// show the list first.
void tapRow(PopUpList *list, int row)
{
    const QRect r = list->visualRect(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
}

// A row template: 50 high, 120 when selected with a button that only the selected row shows.
class MemberRow : public ListRow
{
public:
    explicit MemberRow(QWidget *parent) : ListRow(parent)
    {
        auto *l = new QVBoxLayout(this);
        name = new QLabel(this);
        // The label lies on top of the row; letting mouse events through it makes a press on the
        // name reach the row beneath.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        friendBtn = new QPushButton(QStringLiteral("add"), this);
        l->addWidget(name);
        l->addWidget(friendBtn);
        friendBtn->hide();
        setFixedHeight(50);
    }
    void setEntry(const QModelIndex &index) override { name->setText(index.data().toString()); }
    // Any state other than selectedState gives the normal look: height 50 and no button.
    void applyState(const QString &state) override
    {
        const bool sel = state == selectedState;
        friendBtn->setVisible(sel);
        setFixedHeight(sel ? 120 : 50);
    }
    QLabel *name;
    QPushButton *friendBtn;
};

// The cast is unchecked, so use this only on a list whose factory makes MemberRow and with a row
// in range.
MemberRow *memberRow(RowList &list, int i)
{
    return static_cast<MemberRow *>(list.rowAt(i));
}

} // namespace

class tst_lists : public QObject
{
    Q_OBJECT
private slots:
    void popUpListFollowsRelabelledModel();
    void pickClosesAndSelects();
    void closingInAnyWay_data();
    void closingInAnyWay();
    void selectingFromCodeIsSilent();
    void radioChoicesShowTheSelection();
    void rowListSelection();
    void rowListFollowsTheModel();
    void rowListInsertKeepsTheRowsHeld_data();
    void rowListInsertKeepsTheRowsHeld();
    void rowListScrollMetrics();
    void radioGroupValues();
};

// Compares grabbed images to see that an open list repaints when an entry's text changes. The
// entry with data "de" is selected for each grab, so the label is what changes from one picture to
// the next.
void tst_lists::popUpListFollowsRelabelledModel()
{
    auto model = options(languages);
    QWidget window;
    window.resize(300, 400);
    CallOut callout(&window);
    callout.setModel(model.get());
    callout.setCaptionFollowsSelection(true);
    callout.list()->selectData(QStringLiteral("de"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(callout.text(), QStringLiteral("German"));

    QTest::mouseClick(&callout, Qt::LeftButton);
    QVERIFY(callout.isOpen());
    PopUpList *list = callout.list();
    const QImage before = list->grab().toImage();

    // The catalogue relabels the entry in place: the open list and the caption show it.
    model->item(1)->setText(QStringLiteral("Deutsch"));
    QCOMPARE(callout.text(), QStringLiteral("Deutsch"));
    const QImage relabelled = list->grab().toImage();
    QVERIFY(relabelled != before);
    model->item(1)->setText(QStringLiteral("German"));
    QCOMPARE(list->grab().toImage(), before);

    // The same list built on already-relabelled entries looks the same.
    model->item(1)->setText(QStringLiteral("Deutsch"));
    auto fresh = options({{"English", "en"}, {"Deutsch", "de"}, {"French", "fr"}});
    list->setModel(fresh.get());
    // Selected again by data after the change of model, so that both pictures have entry 1
    // selected.
    list->selectData(QStringLiteral("de"));
    QCOMPARE(list->grab().toImage(), relabelled);
}

void tst_lists::pickClosesAndSelects()
{
    auto model = options(languages);
    QWidget window;
    window.resize(300, 400);
    CallOut callout(&window);
    callout.setText(QStringLiteral("Language"));
    callout.setModel(model.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy picked(&callout, &CallOut::picked);
    QSignalSpy closed(&callout, &CallOut::closed);

    QTest::mouseClick(&callout, Qt::LeftButton);
    QVERIFY(callout.isOpen());
    // Relabelled while the list is open, so the pick has to give the label as it is now, not as it
    // was on opening.
    model->item(2)->setText(QStringLiteral("Français"));
    tapRow(callout.list(), 2);
    QCOMPARE(picked.count(), 1);
    QCOMPARE(picked.at(0).at(0).toInt(), 2);
    QVERIFY(!callout.isOpen());
    QCOMPARE(closed.count(), 1);
    QCOMPARE(callout.list()->selectedLabel(), QStringLiteral("Français"));
    QCOMPARE(callout.list()->selectedData().toString(), QStringLiteral("fr"));
    QCOMPARE(callout.text(), QStringLiteral("Language")); // the caption is the screen's unless it follows

    // The keyboard picks too.
    QTest::mouseClick(&callout, Qt::LeftButton);
    QVERIFY(callout.isOpen());
    // Just one more pick is expected from this line and the Return key together, so moving the
    // current index must not count as one.
    callout.list()->setCurrentIndex(model->index(0, 0));
    QTest::keyClick(callout.list(), Qt::Key_Return);
    QCOMPARE(picked.count(), 2);
    QCOMPARE(picked.at(1).at(0).toInt(), 0);
    QCOMPARE(callout.list()->selectedData().toString(), QStringLiteral("en"));
}

void tst_lists::closingInAnyWay_data()
{
    QTest::addColumn<int>("how");
    QTest::newRow("escape") << 0;
    QTest::newRow("close from code") << 1;
    QTest::newRow("tap on the button again") << 2;
}

void tst_lists::closingInAnyWay()
{
    QFETCH(int, how);
    auto model = options(languages);
    QWidget window;
    window.resize(300, 400);
    CallOut callout(&window);
    callout.setModel(model.get());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy picked(&callout, &CallOut::picked);
    QSignalSpy closed(&callout, &CallOut::closed);
    QSignalSpy opened(&callout, &CallOut::opened);
    callout.open();
    QVERIFY(callout.isOpen());
    switch (how) {
    case 0:
        QTest::keyClick(callout.list(), Qt::Key_Escape);
        break;
    case 1:
        callout.close();
        break;
    case 2:
        callout.click();
        break;
    }
    QVERIFY(!callout.isOpen());
    QCOMPARE(closed.count(), 1);
    // One opened in all: in the button case the click has to close the list without opening it
    // again.
    QCOMPARE(opened.count(), 1);
    QCOMPARE(picked.count(), 0);
    QCOMPARE(callout.list()->selectedRow(), -1);
}

// Covers both ways of selecting from code, by data and by row. selectData() returns whether it
// found an entry: "fr" selects row 2, while "xx" matches nothing, returns false and leaves row 2
// selected.
void tst_lists::selectingFromCodeIsSilent()
{
    auto model = options(languages);
    CallOut callout;
    callout.setModel(model.get());
    QSignalSpy picked(&callout, &CallOut::picked);
    QSignalSpy listPicked(callout.list(), &PopUpList::picked);
    QVERIFY(callout.list()->selectData(QStringLiteral("fr")));
    QCOMPARE(callout.list()->selectedRow(), 2);
    QVERIFY(!callout.list()->selectData(QStringLiteral("xx")));
    QCOMPARE(callout.list()->selectedRow(), 2);
    callout.list()->setSelectedRow(0);
    QCOMPARE(callout.list()->selectedLabel(), QStringLiteral("English"));
    // -1 clears the selection, and the data is then an invalid QVariant, not an empty string.
    callout.list()->setSelectedRow(-1);
    QCOMPARE(callout.list()->selectedRow(), -1);
    QCOMPARE(callout.list()->selectedData(), QVariant());
    QCOMPARE(picked.count(), 0);
    QCOMPARE(listPicked.count(), 0);
}

void tst_lists::radioChoicesShowTheSelection()
{
    auto model = options({{"All", "-1"}, {"Men", "0"}, {"Women", "1"}});
    PopUpList list;
    list.setModel(model.get());
    list.setRadioChoices(true);
    list.resize(200, 150);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.setSelectedRow(0);
    const QImage first = list.grab().toImage();
    QSignalSpy picked(&list, &PopUpList::picked);
    tapRow(&list, 2);
    QCOMPARE(picked.count(), 1);
    QCOMPARE(list.selectedData().toString(), QStringLiteral("1"));
    const QImage third = list.grab().toImage();
    QVERIFY(first != third);
    // The picture with the third entry chosen is kept on disk; save() does not create folders, so
    // the path is made first.
    QVERIFY(QDir().mkpath(testsupport::screenshotDir()));
    QVERIFY(third.save(QDir(testsupport::screenshotDir()).filePath(QStringLiteral("radio-choices.png"))));
    // The checked mark follows the selection: back on the first entry it looks as before.
    list.setSelectedRow(0);
    QCOMPARE(list.grab().toImage(), first);
    // The plain look differs from the radio look.
    list.setRadioChoices(false);
    QVERIFY(list.grab().toImage() != first);
}

// Tells two signals apart: rowTapped counts taps, selectionChanged only the taps that move the
// selection. After the first tap both stand at 1, after a second tap on the same row at 2 and 1.
// The button, the abandoned press and the selections from code leave both counts there.
void tst_lists::rowListSelection()
{
    auto model = options({{"Ann", "1"}, {"Bob", "2"}, {"Cid", "3"}, {"Dee", "4"}});
    RowList list;
    list.resize(300, 600);
    list.setRowFactory([](QWidget *p) { return new MemberRow(p); });
    list.setModel(model.get());
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QSignalSpy tapped(&list, &RowList::rowTapped);
    QSignalSpy changed(&list, &RowList::selectionChanged);
    QCOMPARE(list.count(), 4);
    QCOMPARE(memberRow(list, 1)->name->text(), QStringLiteral("Bob"));
    QCOMPARE(list.selectedRow(), -1);

    QTest::mouseClick(list.rowAt(2), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(list.selectedRow(), 2);
    QCOMPARE(tapped.count(), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toInt(), 2);
    for (int i = 0; i < 4; ++i) {
        const bool sel = i == 2;
        QCOMPARE(list.rowAt(i)->state(), sel ? ListRow::selectedState : ListRow::normalState);
        QCOMPARE(memberRow(list, i)->friendBtn->isVisible(), sel);
        QCOMPARE(list.rowAt(i)->height(), sel ? 120 : 50);
    }

    // Again on the selected row: a tap, no change.
    QTest::mouseClick(list.rowAt(2), Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(tapped.count(), 2);
    QCOMPARE(changed.count(), 1);

    // The row's own button is not a tap on the row.
    QSignalSpy button(memberRow(list, 2)->friendBtn, &QPushButton::clicked);
    QTest::mouseClick(memberRow(list, 2)->friendBtn, Qt::LeftButton);
    QCOMPARE(button.count(), 1);
    QCOMPARE(tapped.count(), 2);

    // A press that leaves the row before the release is no tap.
    QTest::mousePress(list.rowAt(0), Qt::LeftButton, {}, QPoint(10, 10));
    // Row 0 is 50 high, so a release at y 400 in its own coordinates falls well outside it.
    QTest::mouseRelease(list.rowAt(0), Qt::LeftButton, {}, QPoint(10, 400));
    QCOMPARE(tapped.count(), 2);
    QCOMPARE(list.selectedRow(), 2);

    // From code: silent, and the states follow.
    list.setSelectedRow(0);
    QCOMPARE(list.rowAt(0)->state(), ListRow::selectedState);
    QCOMPARE(list.rowAt(2)->state(), ListRow::normalState);
    list.setSelectedRow(-1);
    for (int i = 0; i < 4; ++i)
        QVERIFY(!list.rowAt(i)->isSelected());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(tapped.count(), 2);
}

// Follows one selected entry through changes of the model. Cid, at row 2 and soon renamed, moves
// to row 1 when Ann is removed and back to row 2 when Abe is inserted in front; removing its own
// row gives -1. The list is never shown, so its rows have to exist without that.
void tst_lists::rowListFollowsTheModel()
{
    auto model = options({{"Ann", "1"}, {"Bob", "2"}, {"Cid", "3"}});
    RowList list;
    list.setRowFactory([](QWidget *p) { return new MemberRow(p); });
    list.setModel(model.get());
    list.setSelectedRow(2);

    model->item(2)->setText(QStringLiteral("Cyd"));
    QCOMPARE(memberRow(list, 2)->name->text(), QStringLiteral("Cyd"));

    model->removeRow(0); // the selection stays on its entry
    QCOMPARE(list.count(), 2);
    QCOMPARE(list.selectedRow(), 1);
    QVERIFY(list.rowAt(1)->isSelected());
    QCOMPARE(memberRow(list, 1)->name->text(), QStringLiteral("Cyd"));

    model->insertRow(0, new QStandardItem(QStringLiteral("Abe")));
    QCOMPARE(list.count(), 3);
    QCOMPARE(memberRow(list, 0)->name->text(), QStringLiteral("Abe"));
    QCOMPARE(list.selectedRow(), 2);

    model->removeRow(2); // the selected entry goes
    QCOMPARE(list.selectedRow(), -1);
    for (int i = 0; i < list.count(); ++i)
        QVERIFY(!list.rowAt(i)->isSelected());

    // clear() resets the model instead of removing row after row, and the list has to drop its
    // rows on that path as well.
    model->clear();
    QCOMPARE(list.count(), 0);
}

// Each case inserts two rows at one position and names the full order expected afterwards. The
// selected entry, Cid at row 2, ends at row 4, 4 and 2 in the three cases.
void tst_lists::rowListInsertKeepsTheRowsHeld_data()
{
    QTest::addColumn<int>("at");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("at the start") << 0 << QStringList{"New1", "New2", "Ann", "Bob", "Cid", "Dee"};
    QTest::newRow("in the middle") << 2 << QStringList{"Ann", "Bob", "New1", "New2", "Cid", "Dee"};
    QTest::newRow("at the end, as a page") << 4 << QStringList{"Ann", "Bob", "Cid", "Dee", "New1", "New2"};
}

void tst_lists::rowListInsertKeepsTheRowsHeld()
{
    QFETCH(int, at);
    QFETCH(QStringList, names);
    auto model = options({{"Ann", "1"}, {"Bob", "2"}, {"Cid", "3"}, {"Dee", "4"}});
    RowList list;
    list.resize(300, 600);
    list.setRowFactory([](QWidget *p) { return new MemberRow(p); });
    list.setModel(model.get());
    list.show();
    list.setSelectedRow(2);
    // Holds the row widgets themselves, so that comparing pointers after the insertion shows
    // whether they were kept or made anew.
    QList<ListRow *> held;
    for (int i = 0; i < list.count(); ++i)
        held << list.rowAt(i);

    // insertRows() adds rows without text and setData() fills them afterwards, so the list has to
    // follow both kinds of change.
    model->insertRows(at, 2);
    model->setData(model->index(at, 0), QStringLiteral("New1"));
    model->setData(model->index(at + 1, 0), QStringLiteral("New2"));
    QStringList shown;
    for (int i = 0; i < list.count(); ++i)
        shown << memberRow(list, i)->name->text();
    QCOMPARE(shown, names);
    // The rows held are the same rows, moved on; the selection stays with its entry.
    for (int i = 0; i < held.size(); ++i)
        QCOMPARE(list.rowAt(i < at ? i : i + 2), held.at(i));
    QCOMPARE(list.rowAt(list.selectedRow()), held.at(2));
    QVERIFY(held.at(2)->isSelected());
    QCOMPARE(list.rowAt(at)->row(), at);
    // Laid out in the new order.
    for (int i = 1; i < list.count(); ++i)
        QVERIFY(list.rowAt(i)->y() > list.rowAt(i - 1)->y());
}

// Rows lie edge to edge, so the content height is the plain sum: 30 * 50 = 1500, and 29 * 50 + 120
// = 1570 once a row is selected. The height is read right after the selection, with no turn of the
// event loop between, so it has to be up to date already.
void tst_lists::rowListScrollMetrics()
{
    QList<QPair<QString, QString>> many;
    for (int i = 0; i < 30; ++i)
        many.append({QStringLiteral("member %1").arg(i), QString::number(i)});
    auto model = options(many);
    RowList list;
    list.resize(300, 400);
    list.setRowFactory([](QWidget *p) { return new MemberRow(p); });
    list.setModel(model.get());
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    QCOMPARE(list.contentHeight(), 30 * 50);
    QCOMPARE(list.visibleHeight(), list.viewport()->height());
    list.setSelectedRow(3);
    QCOMPARE(list.contentHeight(), 29 * 50 + 120);

    QSignalSpy scrolled(&list, &RowList::scrolled);
    QCOMPARE(list.scrollPosition(), 0);
    list.setScrollPosition(600);
    QCOMPARE(list.scrollPosition(), 600);
    // Unlike a selection, a scroll made from code is announced, with the new position as argument.
    QCOMPARE(scrolled.count(), 1);
    QCOMPARE(scrolled.at(0).at(0).toInt(), 600);
    // The bottom: position plus visible height is the content height.
    list.setScrollPosition(100000);
    // A position far past the end is held at the largest possible one, 1570 less the visible
    // height.
    QCOMPARE(list.scrollPosition() + list.visibleHeight(), list.contentHeight());
}

QTEST_MAIN(tst_lists)
// Radio buttons in different parents, one group: a tap selects one value and is heard; code
// selects silently, and a value no button has clears the selection.
void tst_lists::radioGroupValues()
{
    QWidget window;
    auto *left = new QWidget(&window);
    auto *right = new QWidget(&window);
    auto *l = new QVBoxLayout(&window);
    l->addWidget(left);
    l->addWidget(right);
    auto *any = new QRadioButton(QStringLiteral("Everybody"), left);
    auto *men = new QRadioButton(QStringLiteral("Men"), right);
    auto *women = new QRadioButton(QStringLiteral("Women"), right);
    new QVBoxLayout(right);
    right->layout()->addWidget(men);
    right->layout()->addWidget(women);
    // Qt makes radio buttons exclusive only among siblings, and "any" has another parent than the
    // other two. Unchecking it when "women" is tapped is therefore up to the group.
    RadioGroup group;
    group.addButton(any, QStringLiteral("-1"));
    group.addButton(men, QStringLiteral("0"));
    group.addButton(women, QStringLiteral("1"));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy changed(&group, &RadioGroup::changed);
    QCOMPARE(group.selectedValue(), QString());

    group.setSelectedValue(QStringLiteral("-1"));
    QVERIFY(any->isChecked());
    QCOMPARE(changed.count(), 0);
    // A radio button reacts on its indicator and label, not over its whole stretched width, so the
    // click is aimed near the left end.
    QTest::mouseClick(women, Qt::LeftButton, {}, QPoint(8, women->height() / 2));
    QCOMPARE(group.selectedValue(), QStringLiteral("1"));
    QVERIFY(!any->isChecked());
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("1"));
    // A tap on the checked button changes nothing.
    QTest::mouseClick(women, Qt::LeftButton, {}, QPoint(8, women->height() / 2));
    QVERIFY(women->isChecked());
    QCOMPARE(changed.count(), 1);

    group.setSelectedValue(QStringLiteral("7"));
    QCOMPARE(group.selectedValue(), QString());
    QVERIFY(!any->isChecked() && !men->isChecked() && !women->isChecked());
    QCOMPARE(changed.count(), 1);
    // Deleting a button takes it out of the group, so its value no longer finds one.
    delete men;
    QCOMPARE(group.button(QStringLiteral("0")), nullptr);
}

#include "tst_lists.moc"
