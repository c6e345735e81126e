// Comment threading (sortComments), the items made of comment rows, and the comment row's
// two states.
#include "TestMain.h"

#include "components/commentsListRenderer.h"
#include "components/sortComments.h"
#include "components/threadedCommentItem.h"
#include "platform/core/Services.h"
#include "platform/core/Timers.h"
#include "platform/ui/Density.h"
#include "platform/ui/RowList.h"

#include <QDir>
#include <QNetworkAccessManager>
#include <QTest>
#include <QVBoxLayout>

using namespace components;
using platform::Value;
using platform::ui::px;

namespace {

// Rows written as "name:comment_id:parent_id" separated by blanks; a parent of "-" leaves
// parent_id out, "null" sends null, "''" the empty text; ids as text unless they start
// with "#" (numbers).
QList<Value> rows(const QString &spec)
{
    QList<Value> out;
    // Blank pieces are skipped, so an empty spec gives an empty list. Without that, "" would yield
    // one empty piece and p.at(1) below would be out of range.
    for (const QString &r : spec.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Every piece needs both colons, since positions 1 and 2 are read unchecked. "A:#5:0"
        // gives the name A, the number 5 as id and the text "0" as parent.
        const QStringList p = r.split(QLatin1Char(':'));
        const auto value = [](const QString &t) { return t.startsWith('#') ? Value(t.mid(1).toDouble()) : Value(t); };
        // The name doubles as the comment body. parent_id is not set here, so a parent of "-"
        // needs no branch below: the field simply stays missing.
        Value row = Value::record({{"comment_id", value(p.at(1))}, {"autor_name", p.at(0)}, {"comment_body", p.at(0)}});
        if (p.at(2) == QLatin1String("null"))
            row.set("parent_id", Value::null());
        else if (p.at(2) == QLatin1String("''"))
            row.set("parent_id", Value(""));
        else if (p.at(2) != QLatin1String("-"))
            row.set("parent_id", value(p.at(2)));
        out << row;
    }
    return out;
}

// Reduces rows to their authors in list order, so one QCOMPARE checks both which rows survived and
// how they were arranged.
QStringList names(const QList<Value> &rows)
{
    QStringList out;
    for (const Value &r : rows)
        out << r.field("autor_name").toText();
    return out;
}

// One top-level row with a fixed id and body; only the fields that decide the label and the
// picture vary. The body carries markup, so a test can tell whether it is passed on unchanged.
Value author(const QString &name, const QString &picture, const QString &sex)
{
    return Value::record({{"comment_id", "1"}, {"parent_id", "0"}, {"autor_name", name}, {"comment_body", "Hi <b>there</b>"},
                          {"resource_fileName", picture}, {"user_sex", sex}});
}

const QString kMale = QStringLiteral(":/pictures/noPhoto_male.png");
const QString kFemale = QStringLiteral(":/pictures/noPhoto_female.png");

} // namespace

class tst_comment_threads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void threading_data();
    void threading();
    void itemOfARow_data();
    void itemOfARow();
    void noCommentsIsOneItem();
    void rowStates_data();
    void rowStates();
};

void tst_comment_threads::initTestCase()
{
    // Registered once for the whole class and kept until cleanupTestCase, so the data rows of
    // every test function share these two services.
    platform::Services::provide<platform::Timers>(new platform::VirtualTimers);
    platform::Services::provide<QNetworkAccessManager>(new QNetworkAccessManager);
}

void tst_comment_threads::cleanupTestCase()
{
    platform::Services::clear();
}

void tst_comment_threads::threading_data()
{
    QTest::addColumn<QString>("received");
    QTest::addColumn<QStringList>("threaded");

    // Top-level rows go newest first: H, B, A. Replies are then placed in received order, each
    // directly after its parent: C after A, D after A and so before C, E after C, G after H. F
    // names 99, which no row has, and is left out.
    QTest::newRow("replies under their comments, a missing parent dropped")
        << "A:1:0 B:2:0 C:3:1 D:4:1 E:5:3 F:6:99 G:7:8 H:8:0" << QStringList{"H", "G", "B", "A", "D", "C", "E"};
    // X names Y, which is itself a reply and is not placed yet when X's turn comes. G above is
    // kept in spite of its later parent because H is top level.
    QTest::newRow("a reply whose parent comes later is dropped") << "A:1:0 X:2:3 Y:3:1" << QStringList{"A", "Y"};
    QTest::newRow("no parent_id: dropped; \"\" is top level") << "A:1:- B:2:''" << QStringList{"B"};
    QTest::newRow("null and \"0\" are top level; text that is no number is dropped")
        << "A:1:null B:2:0 C:3:x D:4:#0" << QStringList{"D", "B", "A"};
    // The parents "5" and "05" both match the numeric id 5. C arrives after B, so it is put
    // between A and B.
    QTest::newRow("ids compared as numbers, later replies first") << "A:#5:0 B:6:5 C:7:05" << QStringList{"A", "C", "B"};
    // A and B share the id 1 and stand as B, A once the newest is first. R follows A, so "last"
    // refers to the threaded order, not to the order received.
    QTest::newRow("the last comment of an id takes the reply") << "A:1:0 B:1:0 R:2:1" << QStringList{"B", "A", "R"};
    QTest::newRow("nothing") << "" << QStringList{};
    // Each row names the other as its parent. With no top-level row to start from, neither can be
    // placed and the result is empty.
    QTest::newRow("only replies") << "A:1:2 B:2:1" << QStringList{};
}

void tst_comment_threads::threading()
{
    QFETCH(QString, received);
    QFETCH(QStringList, threaded);
    const QList<Value> in = rows(received);
    const QList<Value> out = sortComments(in);
    QCOMPARE(names(out), threaded);
    // The same rows, untouched.
    for (const Value &r : out)
        QVERIFY(in.contains(r));
}

void tst_comment_threads::itemOfARow_data()
{
    QTest::addColumn<Value>("row");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("ava");

    QTest::newRow("with a picture") << author("Anna", "http://x.test/a.jpg", "1") << "Anna:" << "http://x.test/a.jpg";
    // A missing picture arrives as the text "null", not as a null value; the sex then picks the
    // replacement.
    QTest::newRow("a woman without one") << author("Dora", "null", "1") << "Dora:" << kFemale;
    QTest::newRow("a man without one") << author("Emil", "null", "0") << "Emil:" << kMale;
    QTest::newRow("sex missing: male") << author("X", "null", "") << "X:" << kMale;
}

void tst_comment_threads::itemOfARow()
{
    QFETCH(Value, row);
    QFETCH(QString, label);
    QFETCH(QString, ava);
    // The male picture comes before the female one in the argument list. Both are plain strings,
    // so swapping them would compile and show only in the rows without a picture.
    const threadedCommentItem item = threadedCommentItem::fromRow(row, kMale, kFemale);
    QCOMPARE(item.label, label);
    QCOMPARE(item.ava, ava);
    QCOMPARE(item.comment, QStringLiteral("Hi <b>there</b>"));
    // From the rating screen the no-photo pictures are empty: no picture at all.
    if (row.field("resource_fileName").toText() == QLatin1String("null"))
        QCOMPARE(threadedCommentItem::fromRow(row, QString(), QString()).ava, QString());
}

void tst_comment_threads::noCommentsIsOneItem()
{
    const QList<threadedCommentItem> none = threadedCommentItem::listOf({}, kMale, kFemale, QStringLiteral("No comments yet"));
    QCOMPARE(none.size(), 1);
    QCOMPARE(none.first().comment, QStringLiteral("No comments yet"));
    // The no-photo pictures are passed in, yet the placeholder must not use them: it has no
    // author, hence neither a label nor a picture.
    QVERIFY(none.first().label.isEmpty() && none.first().ava.isEmpty());
    // With rows present the fourth argument adds nothing: two rows give exactly two items.
    const QList<threadedCommentItem> two =
        threadedCommentItem::listOf({author("A", "null", "1"), author("B", "null", "0")}, kMale, kFemale, "none");
    QCOMPARE(two.size(), 2);
    QCOMPARE(two.at(1).label, QStringLiteral("B:"));
}

void tst_comment_threads::rowStates_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<QString>("shot");
    QTest::newRow("normal") << false << "commentsListRenderer-normal";
    QTest::newRow("selected") << true << "commentsListRenderer-selected";
}

void tst_comment_threads::rowStates()
{
    QFETCH(bool, selected);
    QFETCH(QString, shot);
    QWidget frame;
    frame.resize(480, 500);
    auto *layout = new QVBoxLayout(&frame);
    auto *list = new platform::ui::RowList(&frame);
    // The factory has to be in place before the model is set, so that the list builds its rows
    // with it. The unchecked cast of rowAt(0) below relies on this type.
    list->setRowFactory([](QWidget *parent) { return new commentsListRenderer(parent); });
    layout->addWidget(list);
    commentsListModel model;
    const QString longText = QStringLiteral("A long comment <i>that</i> goes on and on, so that the selected row shows "
                                            "more of it than the normal row does; it keeps going for a while longer.");
    Value first = author("Anna", "null", "1");
    first.set("comment_body", longText);
    model.setItems(threadedCommentItem::listOf({first, author("Emil", "null", "0")}, kMale, kFemale, "none"));
    list->setModel(&model);
    frame.show();
    QVERIFY(QTest::qWaitForWindowExposed(&frame));
    auto *row = static_cast<commentsListRenderer *>(list->rowAt(0));
    if (selected)
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(row->isSelected(), selected);
    // Layout requests are posted events. Delivering them now makes the heights compared below
    // those of the current state rather than those from before the click.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    QCOMPARE(row->comment->text(), longText); // as written
    QCOMPARE(row->comment->textFormat(), Qt::PlainText);
    QCOMPARE(row->label->textFormat(), Qt::PlainText);
    // Heights are compared through px(), so they hold at any display density. Selecting grows the
    // text block from 55 to 105 units, which is the visible difference between the two states.
    QCOMPARE(row->textBlock->height(), px(selected ? 105 : 55));
    if (selected) {
        QCOMPARE(row->height(), px(120));
        QCOMPARE(row->ava->y(), px(30));
    }
    QVERIFY(row->ava->isVisibleTo(row));

    const QString dir = testsupport::screenshotDir();
    // QPixmap::save does not create directories, so without this the save below would fail on a
    // fresh checkout.
    QDir().mkpath(dir);
    QVERIFY(frame.grab().save(dir + QLatin1Char('/') + shot + QStringLiteral(".png")));
}

QTEST_MAIN(tst_comment_threads)
#include "tst_comment_threads.moc"
