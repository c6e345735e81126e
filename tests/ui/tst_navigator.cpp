/*
 * Runs a ViewNavigator through pushes, pops and replacements and checks which screens exist, which
 * one is on top and what each is told. The calls only queue a change; processPending() or the
 * event loop applies it. Test screens write their creation, activation, deactivation and
 * destruction into one shared journal, so a test can compare the order of events. A data record
 * goes in with a push and a return record comes back with a pop. Screens that leave are deleted
 * later, so tests that expect a "destroy" line call flushDeletes() first.
 */
#include "platform/core/Timers.h"
#include "platform/ui/ViewNavigator.h"

#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <functional>

using namespace platform;
using namespace platform::ui;

namespace {

// Shared by the test screens and emptied by init() before each test and data row, so that no lines
// carry over.
QStringList journal;

// The record a TestScreen is pushed with. A rebuilt screen gets the same record again, so its
// onCreate, if set, runs again too.
struct ScreenData
{
    QString name;
    int n = 0;
    std::function<void(ViewNavigator &)> onCreate; // runs inside the constructor
};

struct Returned
{
    int unread = 0;
};

class TestScreen : public QWidget, public View
{
public:
    // The two journal lines enclose the hook: a screen built while onCreate runs would show up
    // between "create" and "created".
    TestScreen(ViewNavigator &nav, const Record &record)
        : nav(nav), data(record.value<ScreenData>())
    {
        setObjectName(data.name);
        journal << QStringLiteral("create %1").arg(data.name);
        if (data.onCreate)
            data.onCreate(nav);
        journal << QStringLiteral("created %1").arg(data.name);
    }
    ~TestScreen() override { journal << QStringLiteral("destroy %1").arg(data.name); }
    // A null from as() is written as "-", which is how a pop without a record looks; a Returned
    // with unread 3 gives "activate A 3".
    void viewActivated(const Record &returned) override
    {
        const Returned *r = returned.as<Returned>();
        journal << QStringLiteral("activate %1 %2").arg(data.name, r ? QString::number(r->unread) : QStringLiteral("-"));
    }
    void viewDeactivated() override { journal << QStringLiteral("deactivate %1").arg(data.name); }

    ViewNavigator &nav;
    ScreenData data;
};

// A screen with a typed data record.
class TypedScreen : public QWidget
{
public:
    struct Data
    {
        QString title;
        int count = 0;
    };
    // Takes its Data directly instead of a Record, and the class is no View: ViewSpec::of() works
    // with such a screen as well.
    TypedScreen(ViewNavigator &, const Data &d) : data(d) {}
    Data data;
};

ViewSpec spec(WhenCovered policy = WhenCovered::Rebuild)
{
    return ViewSpec::of<TestScreen>(QStringLiteral("TestScreen"), policy);
}

Record screen(const QString &name, int n = 0, std::function<void(ViewNavigator &)> onCreate = {})
{
    return Record::of(ScreenData{name, n, std::move(onCreate)});
}

TestScreen *top(ViewNavigator &nav)
{
    return dynamic_cast<TestScreen *>(nav.top());
}

// Reads the names from the data records and not from the widgets, so a covered screen whose widget
// is gone is still listed.
QStringList stackNames(ViewNavigator &nav)
{
    QStringList out;
    for (int i = 0; i < nav.depth(); ++i)
        out << nav.dataAt(i).value<ScreenData>().name;
    return out;
}

// The name is used as a pattern. The anchor keeps "deactivate" lines out and the space after the
// name ends it.
QStringList activations(const QString &name = QStringLiteral(".*"))
{
    return journal.filter(QRegularExpression(QStringLiteral("^activate %1 ").arg(name)));
}

// Carries out the deferred deletions now. processPending() does not, so without this a screen that
// has left could still be alive at the check.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Lets WhenCovered be a column of test data; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(platform::ui::WhenCovered)

class tst_navigator : public QObject
{
    Q_OBJECT
private slots:
    void init() { journal.clear(); }

    void pushCarriesDataRecord();
    void typedDataRecord();
    void popHandsReturnRecordBelow_data();
    void popHandsReturnRecordBelow();
    void returnRecordComesFromScreenPoppedLast();
    void coveredScreenPolicy_data();
    void coveredScreenPolicy();
    void changesFromCreation_data();
    void changesFromCreation();
    void replaceFromReplyHandler();
    void changesRunInOrderAndActivateFinalTopOnly();
    void emptyThenPush();
    void changesWaitForTheEventLoop();
    void popToEmptyAndPopOnEmpty();
};

void tst_navigator::pushCarriesDataRecord()
{
    ViewNavigator nav;
    nav.push(spec(), screen(QStringLiteral("A"), 7));
    QCOMPARE(nav.depth(), 0); // queued
    nav.processPending();
    QCOMPARE(nav.depth(), 1);
    QVERIFY(top(nav));
    QCOMPARE(top(nav)->data.n, 7);
    QCOMPARE(nav.names(), QStringList{QStringLiteral("TestScreen")});
    QCOMPARE(journal, (QStringList{"create A", "created A", "activate A -"}));
}

// The second push carries a QString where Data is expected: the screen is still built, with an
// empty title and count 0.
void tst_navigator::typedDataRecord()
{
    ViewNavigator nav;
    nav.push(ViewSpec::of<TypedScreen>(QStringLiteral("typed")), Record::of(TypedScreen::Data{"menu", 3}));
    nav.push(ViewSpec::of<TypedScreen>(QStringLiteral("typed")), Record::of(QStringLiteral("not the record")));
    nav.processPending();
    QCOMPARE(nav.depth(), 2);
    const Record firstData = nav.dataAt(0);
    auto *first = firstData.as<TypedScreen::Data>();
    QVERIFY(first);
    QCOMPARE(first->title, QStringLiteral("menu"));
    auto *shown = static_cast<TypedScreen *>(nav.top());
    QCOMPARE(shown->data.count, 0); // another type gives the default record
    QVERIFY(shown->data.title.isEmpty());
}

void tst_navigator::popHandsReturnRecordBelow_data()
{
    QTest::addColumn<WhenCovered>("policy");
    QTest::newRow("kept alive") << WhenCovered::KeepAlive;
    QTest::newRow("rebuilt") << WhenCovered::Rebuild;
}

// With KeepAlive, A is built once and only receives the 3. With Rebuild, a second A is made with n
// = 7 and then receives the 3. The journals differ for that reason, so single lines are looked for
// instead of the whole being compared.
void tst_navigator::popHandsReturnRecordBelow()
{
    QFETCH(WhenCovered, policy);
    ViewNavigator nav;
    nav.push(spec(policy), screen(QStringLiteral("A"), 7));
    nav.push(spec(), screen(QStringLiteral("B")));
    nav.processPending();
    journal.clear();

    nav.pop(Record::of(Returned{3}));
    nav.processPending();
    flushDeletes();
    QCOMPARE(stackNames(nav), QStringList{QStringLiteral("A")});
    QVERIFY(top(nav));
    QCOMPARE(top(nav)->data.n, 7); // a rebuilt screen gets its data record again
    QVERIFY(journal.contains(QStringLiteral("activate A 3")));
    QVERIFY(journal.contains(QStringLiteral("destroy B")));

    // A pop without a record hands an empty one.
    nav.push(spec(), screen(QStringLiteral("C")));
    nav.processPending();
    journal.clear();
    nav.pop();
    nav.processPending();
    QCOMPARE(activations(), QStringList{QStringLiteral("activate A -")});
}

void tst_navigator::returnRecordComesFromScreenPoppedLast()
{
    ViewNavigator nav;
    nav.push(spec(WhenCovered::KeepAlive), screen(QStringLiteral("A")));
    nav.push(spec(), screen(QStringLiteral("B")));
    nav.processPending();
    journal.clear();

    // B goes with a record, C covers A before A was on top again: A waits for C's record.
    nav.pop(Record::of(Returned{3}));
    nav.push(spec(), screen(QStringLiteral("C")));
    // The pop and the push both run in this call, so A is uncovered only in passing and must not
    // be activated; the record with 3 is dropped.
    nav.processPending();
    QVERIFY(activations(QStringLiteral("A")).isEmpty());
    nav.pop(Record::of(Returned{5}));
    nav.processPending();
    QCOMPARE(activations(QStringLiteral("A")), QStringList{QStringLiteral("activate A 5")});
}

// In both cases B is built before A is put away. A kept screen hears of it through
// viewDeactivated(), while one to be rebuilt gets no such call and is destroyed. On the way back
// the first is only activated and the second is created anew before that.
void tst_navigator::coveredScreenPolicy_data()
{
    QTest::addColumn<WhenCovered>("policy");
    QTest::addColumn<bool>("aliveWhileCovered");
    QTest::addColumn<QStringList>("journalAfterCover");
    QTest::addColumn<QStringList>("journalAfterUncover");
    QTest::newRow("kept alive") << WhenCovered::KeepAlive << true
                                << QStringList{"create B", "created B", "deactivate A", "activate B -"}
                                << QStringList{"activate A -", "destroy B"};
    QTest::newRow("rebuilt") << WhenCovered::Rebuild << false
                             << QStringList{"create B", "created B", "activate B -", "destroy A"}
                             << QStringList{"create A", "created A", "activate A -", "destroy B"};
}

void tst_navigator::coveredScreenPolicy()
{
    QFETCH(WhenCovered, policy);
    QFETCH(bool, aliveWhileCovered);
    QFETCH(QStringList, journalAfterCover);
    QFETCH(QStringList, journalAfterUncover);

    ViewNavigator nav;
    nav.resize(300, 400);
    nav.show();
    nav.push(spec(policy), screen(QStringLiteral("A")));
    nav.processPending();
    QPointer<QWidget> a = nav.top();
    QVERIFY(a && a->isVisible());
    journal.clear();

    nav.push(spec(), screen(QStringLiteral("B")));
    nav.processPending();
    flushDeletes();
    QCOMPARE(journal, journalAfterCover);
    QCOMPARE(!a.isNull(), aliveWhileCovered);
    QCOMPARE(nav.viewAt(0) != nullptr, aliveWhileCovered);
    if (a)
        QVERIFY(!a->isVisible());
    QVERIFY(nav.top()->isVisible());
    journal.clear();

    nav.pop();
    nav.processPending();
    flushDeletes();
    QCOMPARE(journal, journalAfterUncover);
    // For a rebuilt A the old pointer is null by now while the top is a new widget, so the
    // comparison gives false as expected.
    QCOMPARE(nav.top() == a.data(), aliveWhileCovered);
    QVERIFY(nav.top()->isVisible());
}

// Each case holds a request made in A's constructor, the stack it leads to, the journal before the
// deferred deletions and the lines those add. A is activated in none of them, because the next
// change is already queued when its constructor returns.
void tst_navigator::changesFromCreation_data()
{
    using Step = std::function<void(ViewNavigator &)>;
    QTest::addColumn<Step>("onCreate");
    QTest::addColumn<QStringList>("stack");
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("destroyed");

    const QStringList created{"create A", "created A"};
    QTest::newRow("replace")
        << Step([](ViewNavigator &nav) { nav.replace(spec(), screen(QStringLiteral("B"))); })
        << QStringList{"Z", "B"} << created + QStringList{"create B", "created B", "activate B -"}
        << QStringList{"destroy A", "destroy Z"};
    QTest::newRow("empty then push")
        << Step([](ViewNavigator &nav) { nav.popAllAndPush(spec(), screen(QStringLiteral("B"))); })
        << QStringList{"B"} << created + QStringList{"create B", "created B", "activate B -"}
        << QStringList{"destroy A", "destroy Z"};
    QTest::newRow("push")
        << Step([](ViewNavigator &nav) { nav.push(spec(), screen(QStringLiteral("B"))); })
        << QStringList{"Z", "A", "B"} << created + QStringList{"create B", "created B", "activate B -"}
        << QStringList{"destroy A", "destroy Z"};
    // The first Z was given up when A covered it, so the pop builds a second Z, which gets the 9.
    // "destroy Z" belongs to the first.
    QTest::newRow("pop itself")
        << Step([](ViewNavigator &nav) { nav.pop(Record::of(Returned{9})); })
        << QStringList{"Z"} << created + QStringList{"create Z", "created Z", "activate Z 9"}
        << QStringList{"destroy A", "destroy Z"};
}

void tst_navigator::changesFromCreation()
{
    using Step = std::function<void(ViewNavigator &)>;
    QFETCH(Step, onCreate);
    QFETCH(QStringList, stack);
    QFETCH(QStringList, events);
    QFETCH(QStringList, destroyed);

    ViewNavigator nav;
    nav.push(spec(), screen(QStringLiteral("Z")));
    nav.processPending();
    journal.clear();

    // A asks for the change in its constructor; the change runs after the constructor.
    nav.push(spec(), screen(QStringLiteral("A"), 0, onCreate));
    // One call applies both the push of A and the change that A queues while it is being built.
    nav.processPending();
    QCOMPARE(stackNames(nav), stack);
    QCOMPARE(journal, events);
    journal.clear();
    flushDeletes();
    // The order of the deletions is left open, so the lines are sorted before they are compared.
    journal.sort();
    QCOMPARE(journal, destroyed);
}

void tst_navigator::replaceFromReplyHandler()
{
    VirtualTimers timers;
    ViewNavigator nav;
    bool aliveInHandler = false;
    QStringList stackInHandler;
    nav.push(spec(), screen(QStringLiteral("A"), 0, [&](ViewNavigator &n) {
        // The reply arrives later, on the event loop.
        timers.once(500, [&] {
            QPointer<QWidget> me = n.top();
            n.replace(spec(), screen(QStringLiteral("B")));
            // Still on the screen that asked: its handler runs to its end.
            aliveInHandler = !me.isNull() && me == n.top();
            stackInHandler = stackNames(n);
        });
    }));
    nav.processPending();
    QCOMPARE(stackNames(nav), QStringList{QStringLiteral("A")});
    QPointer<QWidget> a = nav.top();
    journal.clear();

    // Runs the handler within this call. replace() only queues, so the handler still finds A on
    // top.
    timers.advance(500);
    QVERIFY(aliveInHandler);
    QCOMPARE(stackInHandler, QStringList{QStringLiteral("A")});
    QTRY_COMPARE(stackNames(nav), QStringList{QStringLiteral("B")}); // the event loop applies it
    flushDeletes();
    QVERIFY(a.isNull());
    // The wait above runs the event loop, which may already delete A there, so its line is taken
    // out before the order is compared.
    journal.removeAll(QStringLiteral("destroy A"));
    QCOMPARE(journal, (QStringList{"create B", "created B", "activate B -"}));
}

// Pushing B, pushing C and popping C form one batch. B ends on top and is activated once, with C's
// record of 4. It gets no deactivation when C covers it, since it had not been activated by then;
// A had been and gets one.
void tst_navigator::changesRunInOrderAndActivateFinalTopOnly()
{
    ViewNavigator nav;
    nav.push(spec(WhenCovered::KeepAlive), screen(QStringLiteral("A")));
    nav.processPending();
    journal.clear();

    nav.push(spec(WhenCovered::KeepAlive), screen(QStringLiteral("B")));
    nav.push(spec(), screen(QStringLiteral("C")));
    nav.pop(Record::of(Returned{4}));
    nav.processPending();
    QCOMPARE(stackNames(nav), (QStringList{"A", "B"}));
    QCOMPARE(activations(), QStringList{QStringLiteral("activate B 4")});
    QCOMPARE(journal.filter(QStringLiteral("deactivate")), QStringList{QStringLiteral("deactivate A")});
    // indexOf() gives -1 for a missing line, so this also fails if C was skipped instead of built.
    QVERIFY(journal.indexOf(QStringLiteral("create B")) < journal.indexOf(QStringLiteral("create C")));
}

void tst_navigator::emptyThenPush()
{
    ViewNavigator nav;
    // Kept alive, so that three widgets exist and the pointers below can show each one deleted.
    for (const char *n : {"A", "B", "C"})
        nav.push(spec(WhenCovered::KeepAlive), screen(QLatin1String(n)));
    nav.processPending();
    QList<QPointer<QWidget>> old;
    for (int i = 0; i < 3; ++i)
        old << nav.viewAt(i);
    journal.clear();

    nav.popAllAndPush(spec(), screen(QStringLiteral("D"), 1));
    nav.processPending();
    flushDeletes();
    QCOMPARE(stackNames(nav), QStringList{QStringLiteral("D")});
    for (const auto &w : old)
        QVERIFY(w.isNull());
    QCOMPARE(activations(), QStringList{QStringLiteral("activate D -")});
    QCOMPARE(top(nav)->data.n, 1);

    // Emptying alone leaves no screen.
    QSignalSpy tops(&nav, &ViewNavigator::topChanged);
    nav.popAll();
    nav.processPending();
    QCOMPARE(nav.depth(), 0);
    QCOMPARE(tops.count(), 1);
    QCOMPARE(tops.at(0).at(0).value<QWidget *>(), nullptr);
}

void tst_navigator::changesWaitForTheEventLoop()
{
    ViewNavigator nav;
    QSignalSpy tops(&nav, &ViewNavigator::topChanged);
    nav.push(spec(), screen(QStringLiteral("A")));
    nav.push(spec(), screen(QStringLiteral("B")));
    QCOMPARE(nav.depth(), 0);
    QVERIFY(nav.hasPending());
    QVERIFY(tops.wait(1000));
    QCOMPARE(stackNames(nav), (QStringList{"A", "B"}));
    // Two pushes applied together announce only the final top; A is not reported.
    QCOMPARE(tops.count(), 1);
    QCOMPARE(tops.at(0).at(0).value<QWidget *>(), nav.top());
}

void tst_navigator::popToEmptyAndPopOnEmpty()
{
    ViewNavigator nav;
    // A pop on an empty stack does nothing, and the surplus second pop further down is ignored in
    // the same way.
    nav.pop(Record::of(Returned{1}));
    nav.processPending();
    QCOMPARE(nav.depth(), 0);
    QVERIFY(journal.isEmpty());

    nav.push(spec(), screen(QStringLiteral("A")));
    nav.processPending();
    nav.pop();
    nav.pop();
    nav.processPending();
    flushDeletes();
    QCOMPARE(nav.depth(), 0);
    QCOMPARE(nav.top(), nullptr);
    QCOMPARE(journal.last(), QStringLiteral("destroy A"));
}

QTEST_MAIN(tst_navigator)
#include "tst_navigator.moc"
