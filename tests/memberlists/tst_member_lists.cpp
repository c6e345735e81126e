// The member search form, the member list in search and friends mode and its rows: against
// the real stand-in (its members and friends) and a scripted one (batches, faults), with
// the list's 500 ms start on the virtual clock.
#include "GatewayScript.h"
#include "MemberScreens.h"
#include "StandIn.h"

#include "components/memberListItem.h"
#include "components/userSearchListRenderer.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/PopUpList.h"
#include "platform/ui/RowList.h"
#include "platform/web/Json.h"
#include "views/vipInfoView.h"
#include "views/vipListView.h"
#include "views/vipSearchView.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using components::mClass;
using components::memberListItem;
using platform::Value;
using platform::ui::Record;
using testsupport::ScreensFixture;

namespace {

using Actions = QList<QPair<QString, QString>>; // (control, what to do)

// Nicknames in the order of the item model's rows, so comparing the result with an expected list
// checks order and duplicates as well as membership.
QStringList nicks(const vipListView *list)
{
    QStringList out;
    for (const memberListItem &i : list->items()->items())
        out << i.nick;
    return out;
}

// Every row shows its picture (the avatar, or the no-photo picture).
bool picturesShown(const vipListView *list)
{
    // Polls for up to 10 s of real time while the event loop runs, so pictures can still arrive.
    // Each poll starts again at row 0 and gives up at the first empty pixmap. A list without rows
    // passes at once, so callers wait for their rows first. The cast is unchecked: it relies on
    // every row widget being a userSearchListRenderer.
    return QTest::qWaitFor([list] {
        for (int r = 0; r < list->mainList->count(); ++r)
            if (static_cast<components::userSearchListRenderer *>(list->mainList->rowAt(r))->ava->pixmap().isNull())
                return false;
        return true;
    }, 10000);
}

} // namespace

class tst_member_lists : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    // QtTest pairs a slot named X_data with X: the data slot fills the table, then X runs once per
    // row, fetching the columns by name with QFETCH.
    void memberItems_data();
    void memberItems();
    void searchArguments_data();
    void searchArguments();
    void nicknameCleaning_data();
    void nicknameCleaning();
    void nicknameFocus();
    void filtersFollowTheCatalogue();

    void searchScrolledToItsEnd();
    void pagingWatch_data();
    void pagingWatch();
    void readFaultOffersReconnect_data();
    void readFaultOffersReconnect();
    void friendsLists();
    void replacedRequestIsDropped();
    void profileFromTheList();

private:
    // The form lands at depth 1 of the navigator, record 0; a list opened from it is record 1 and
    // a profile record 2. Tests rely on these positions.
    vipSearchView *openForm(ScreensFixture &f, const QString &base);
    // Opens the list with no form beneath it, so vars must carry what the form would have passed
    // on.
    vipListView *openList(ScreensFixture &f, const QString &gateway, const Value &vars, const QString &vipId = "101");
    // The list's first request after its 500 ms, and its first batch.
    bool started(ScreensFixture &f, vipListView *list, int rows);
    // shortBy is the distance in pixels kept above the bottom; 0 goes right to the end.
    void scrollToBottom(vipListView *list, int shortBy = 0);

    // Answers from its own sample data. No test scripts answers on it, so expected names and
    // counts stay valid whatever order the tests run in.
    testsupport::StandIn m_real;
    // Takes the canned answers and faults. Each test using it sets its answer before opening the
    // list.
    testsupport::StandIn m_scripted;
};

void tst_member_lists::initTestCase()
{
    QString error;
    QVERIFY2(m_real.start(&error), qPrintable(error));
    QVERIFY2(m_scripted.start(&error), qPrintable(error));
}

vipSearchView *tst_member_lists::openForm(ScreensFixture &f, const QString &base)
{
    mClass *c = f.controller();
    testsupport::signInAs(c, QStringLiteral("101"));
    // The first entry's "-1" is what an untouched country filter sends; picking Germany sends
    // "81".
    c->countriesList = {components::listOption{QStringLiteral("---"), QStringLiteral("-1")},
                        components::listOption{QStringLiteral("Germany"), QStringLiteral("81")},
                        components::listOption{QStringLiteral("United States"), QStringLiteral("223")}};
    // The closing 2 and 1 come out again as vipPaymentsNum and vipExpired in the records of the
    // list and the profile. signInAs leaves the member's own expired at 0, so a 1 found there came
    // along with this record and not from the controller.
    vipSearchViewData d{QStringLiteral("101"), c->Texts(), c->countriesList(), base + QStringLiteral("/amfphp/gateway.php"), 2, 1};
    f.nav->push(vipSearchView::spec(), Record::of(d));
    f.settle();
    return qobject_cast<vipSearchView *>(f.nav->top());
}

// A "val" entry in vars opens the list in friends mode; the tests without it get the search. The
// list receives a client of its own here, where the form would share its one.
vipListView *tst_member_lists::openList(ScreensFixture &f, const QString &gateway, const Value &vars, const QString &vipId)
{
    mClass *c = f.controller();
    testsupport::signInAs(c, vipId);
    components::vipListViewData d;
    d.vipId = vipId;
    d.Texts = c->Texts();
    d.AMF = AMFCall::share(new AMFCall(gateway));
    d.vars = vars;
    f.nav->push(vipListView::spec(), Record::of(d));
    f.settle();
    return qobject_cast<vipListView *>(f.nav->top());
}

// Checks both sides of the delay: nothing pending at 0 ms or after 499 ms, pending as soon as the
// 500th has passed. It returns false instead of asserting, so the failure is reported in the
// calling test. Call it right after opening the list, before the clock has been moved.
bool tst_member_lists::started(ScreensFixture &f, vipListView *list, int rows)
{
    if (list->requestPending())
        return false; // nothing goes out before the 500 ms
    f.timers->advance(499);
    if (list->requestPending())
        return false;
    f.timers->advance(1);
    if (!list->requestPending())
        return false;
    // The reply travels in real time, so the virtual clock is of no use here. The row count must
    // match exactly; more rows than expected fail as well.
    return QTest::qWaitFor([&] { return !list->requestPending() && list->items()->rowCount() == rows; }, 10000);
}

void tst_member_lists::scrollToBottom(vipListView *list, int shortBy)
{
    list->mainList->setScrollPosition(list->mainList->verticalScrollBar()->maximum() - shortBy);
}

// ---- rows ----------------------------------------------------------------------------------

void tst_member_lists::memberItems_data()
{
    QTest::addColumn<QJsonObject>("row");
    QTest::addColumn<QString>("ava");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<double>("age");
    // With the year 2026 that the test passes in, the birth year 1996 gives the age of 30 expected
    // below.
    const QJsonObject base{{"user_id", "7"}, {"user_nickname", "Zoe"}, {"country", "France"}, {"state", ""},
                           {"user_birthday", "1996"}};
    // Works on a copy of base, and insert replaces a key already there, which is how the last row
    // swaps the birth year 1996 for 2026.
    auto with = [&](std::initializer_list<QPair<QString, QJsonValue>> more) {
        QJsonObject o = base;
        for (const auto &m : more)
            o.insert(m.first, m.second);
        return o;
    };
    // Without an avatar the sex picks the placeholder: code "1" takes the female picture, the
    // others tried here take the general one.
    QTest::newRow("woman without avatar") << with({{"user_sex", "1"}, {"resource_fileName", QJsonValue::Null}})
                                          << vipListView::nophoto_female_big << "Female" << 30.0;
    QTest::newRow("man without avatar") << with({{"user_sex", "0"}, {"resource_fileName", QJsonValue::Null}})
                                        << vipListView::nophoto_big << "Male" << 30.0;
    QTest::newRow("other sex code reads male") << with({{"user_sex", "7"}, {"resource_fileName", QJsonValue::Null}})
                                               << vipListView::nophoto_big << "Male" << 30.0;
    // The sex code comes as a number here and as a string in the other rows; both must read as
    // female. With an address present, no placeholder is used.
    QTest::newRow("avatar address") << with({{"user_sex", 1}, {"resource_fileName", "http://x.test/a.jpg"}})
                                    << "http://x.test/a.jpg" << "Female" << 30.0;
    // Lower edge of the age: 2026 - 2026 = 0.
    QTest::newRow("born this year") << with({{"user_sex", "0"}, {"resource_fileName", QJsonValue::Null}, {"user_birthday", "2026"}})
                                    << vipListView::nophoto_big << "Male" << 0.0;
}

// Converts one row with a fixed year, so the expected ages do not shift with the calendar, then
// hands the item to a renderer. The catalogue is a fresh one with nothing set, which is why the
// expected sexes are English.
void tst_member_lists::memberItems()
{
    QFETCH(QJsonObject, row);
    QFETCH(QString, ava);
    QFETCH(QString, sex);
    QFETCH(double, age);
    components::textClass texts;
    const memberListItem item = memberListItem::fromRow(platform::web::fromJson(row), &texts, 2026,
                                                        vipListView::nophoto_big, vipListView::nophoto_female_big);
    QCOMPARE(item.ava, ava);
    QCOMPARE(item.sex, sex);
    QCOMPARE(item.age, age);
    QCOMPARE(item.nick, QStringLiteral("Zoe"));
    // The row shows the member as plain text.
    components::userSearchListRenderer r;
    r.setItem(item);
    // A QLabel left at its default guesses the format and would render a nickname containing tags
    // as rich text. Plain text shows it literally.
    QCOMPARE(r.nickLabel->textFormat(), Qt::PlainText);
    QVERIFY(r.ageLabel->text().contains(sex));
}

// ---- the form -------------------------------------------------------------------------------

void tst_member_lists::searchArguments_data()
{
    QTest::addColumn<Actions>("actions");
    QTest::addColumn<QJsonArray>("sent");
    // Positions the tests rely on: 0 is 1 for the first request and 0 for later ones, 1 the
    // offset, 3 the nickname, 4 the gender, 5 and 6 the birth years, 7 the country, 8 the member
    // level, 9 the orientation and 10 the photo box.
    const QJsonArray defaults{1, 0, 20, "", "-1", "0", "0", "-1", "-1", "0", false};
    QTest::newRow("every filter at its first entry") << Actions{{"mainSearch", ""}} << defaults;
    // Only findByNickBtn passes the nickname on. After mainSearch position 3 stays empty even
    // though the field holds "Anna".
    QTest::newRow("a typed nickname is dropped by the filter search")
        << Actions{{"nick", "Anna"}, {"mainSearch", ""}} << defaults;
    QJsonArray picked = defaults;
    picked[4] = "1";
    // Ages travel as birth years: 40 becomes 1986 at position 5 and 20 becomes 2006 at position 6.
    picked[5] = QString::number(2026 - 40); // lower bound 40 years, above the upper bound
    picked[6] = QString::number(2026 - 20);
    picked[7] = "81";
    picked[8] = "3";
    picked[9] = "2";
    picked[10] = true;
    QTest::newRow("picked filters, ages crossed")
        << Actions{{"genderFilter", "1"}, {"ageListFrom", "40"}, {"ageListTo", "20"}, {"countriesList", "81"},
                   {"memberLevelList", "3"}, {"sexOrientationList", "2"}, {"photoBox", ""}, {"mainSearch", ""}}
        << picked;
    // The nickname search leaves the filters at their defaults; only position 3 differs.
    QJsonArray byNick = defaults;
    byNick[3] = "oHara";
    QTest::newRow("nickname cleaned") << Actions{{"nick", "o'Hara+%"}, {"findByNickBtn", ""}} << byNick;
}

void tst_member_lists::searchArguments()
{
    QFETCH(Actions, actions);
    QFETCH(QJsonArray, sent);
    ScreensFixture f(m_real.baseUrl());
    vipSearchView *form = openForm(f, m_real.baseUrl());
    QVERIFY(form);
    for (const auto &[control, arg] : actions) {
        if (control == QLatin1String("nick")) {
            form->findByNick_input->setFocus();
            form->findByNick_input->setText(arg);
        } else if (control == QLatin1String("photoBox")) {
            // A checkbox reacts only to clicks on its indicator or label. The default click in the
            // middle of the widget could miss both when the box is wider than its text, so this
            // aims near the left edge.
            QTest::mouseClick(form->photoBox, Qt::LeftButton, {}, QPoint(8, form->photoBox->height() / 2));
        } else if (auto *b = form->findChild<QPushButton *>(control)) {
            QTest::mouseClick(b, Qt::LeftButton);
        } else {
            // Open the pick list with its button, then pick the entry by its data (ages by age).
            auto *list = form->findChild<platform::ui::PopUpList *>(control);
            QVERIFY2(list, qPrintable(control));
            static const QHash<QString, QString> openers{{"genderFilter", "genderBtn"}, {"ageListFrom", "ageListFromBtn"},
                                                         {"ageListTo", "ageListToBtn"}, {"countriesList", "countriesBtn"},
                                                         {"memberLevelList", "memberLevelBtn"},
                                                         {"sexOrientationList", "sexOrientationBtn"}};
            QPushButton *opener = form->findChild<QPushButton *>(openers.value(control));
            QVERIFY2(opener, qPrintable(control));
            QTest::mouseClick(opener, Qt::LeftButton);
            QVERIFY(list->isVisible() && list->isEnabled());
            // -1 means not found and fails below with the control and value in the message. The
            // loop stops at the first match. Ages are compared by the text shown, since the table
            // gives them as ages; the other lists are compared by their data.
            int row = -1;
            for (int r = 0; r < list->model()->rowCount() && row < 0; ++r) {
                const QModelIndex i = list->model()->index(r, 0);
                if (control.startsWith(QLatin1String("ageList")) ? i.data().toString() == arg
                                                                  : i.data(platform::ui::DataRole).toString() == arg)
                    row = r;
            }
            QVERIFY2(row >= 0, qPrintable(control + QLatin1Char('=') + arg));
            // visualRect is in viewport coordinates, so an entry scrolled out of sight would lie
            // outside the viewport and the click would miss it. Scroll first, then ask for the
            // rectangle.
            list->scrollTo(list->model()->index(row, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(row, 0)).center());
            // Picking an entry must both hide and disable the list, and the button that opened it
            // must then show the choice.
            QVERIFY(!list->isVisible() && !list->isEnabled());
            QVERIFY(opener->text().contains(list->selectedLabel()));
        }
    }
    f.settle();
    auto *list = qobject_cast<vipListView *>(f.nav->top());
    QVERIFY(list);
    QCOMPARE(f.nav->depth(), 2); // the form stays beneath
    QVERIFY(!list->myCB->isVisible());
    f.timers->advance(500);
    testsupport::GatewayScript script(m_real.baseUrl());
    // Wait for the reply before reading the arguments: an answered request has certainly been
    // recorded.
    QTRY_VERIFY(!list->requestPending());
    // Compares the whole array including JSON types, so "81" sent as a number would fail.
    QCOMPARE(script.lastCall(QStringLiteral("morvessa.getVipList")).toArray(), sent);
    // Back on the form, kept alive with its choices and its client.
    const QString nickShown = form->findByNick_input->text();
    const AMFCallRef client = form->AMF;
    f.nav->pop();
    f.settle();
    // The same pointer, so the form was kept and not built anew.
    QCOMPARE(f.nav->top(), form);
    QCOMPARE(form->findByNick_input->text(), nickShown);
    QCOMPARE(form->AMF, client);
    QCOMPARE(form->genderFilter->selectedData().toString(), sent.at(4).toString());
    QCOMPARE(form->photoBox->isChecked(), sent.at(10).toBool());
    // One data row is enough; the others would save under the same name.
    if (QTest::currentDataTag() == QByteArray("every filter at its first entry"))
        testsupport::saveScreenshot(f.nav, QStringLiteral("vipSearchView"));
}

void tst_member_lists::nicknameCleaning_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("searched");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("findByNick");
    // Fetched from the catalogue's English default because a data slot has no controller to ask.
    // It has to equal the hint the form shows, which holds while the fixture runs in English.
    const QString hint = components::textClass::englishDefault(components::textClass::Text::vip_filter_nick);
    QTest::newRow("quote, plus and percent removed") << "o'Hara+%" << true << "oHara" << "oHara";
    // Whether a nickname was entered is judged before cleaning: "'+%'" is neither empty nor the
    // hint, so the search goes ahead with an empty nickname and the field stays blank, without the
    // hint.
    QTest::newRow("only removed signs: no nickname") << "'+%'" << true << "" << "";
    QTest::newRow("inner spaces and other signs kept") << "Mary Ann_1" << true << "Mary Ann_1" << "Mary Ann_1";
    // The hint left in the field counts as no nickname: no list opens, just as for an empty field
    // in the next row.
    QTest::newRow("the hint") << hint << false << hint << "";
    QTest::newRow("empty") << "" << false << hint << "";
}

void tst_member_lists::nicknameCleaning()
{
    QFETCH(QString, typed);
    QFETCH(bool, searched);
    QFETCH(QString, field);
    QFETCH(QString, findByNick);
    ScreensFixture f(m_real.baseUrl());
    vipSearchView *form = openForm(f, m_real.baseUrl());
    form->findByNick_input->setText(typed);
    QTest::mouseClick(form->findByNickBtn, Qt::LeftButton);
    f.settle();
    QCOMPARE(form->findByNick_input->text(), field);
    // Depth 1 is the form alone, 2 the form with a list on top.
    QCOMPARE(f.nav->depth(), searched ? 2 : 1);
    if (searched) {
        const Record pushed = f.nav->dataAt(1);
        const auto *d = pushed.as<components::vipListViewData>();
        QVERIFY(d);
        QCOMPARE(d->vars.field(QStringLiteral("findByNick")).toText(), findByNick);
        QCOMPARE(d->AMF, form->AMF); // every list of the form shares its client
        // The 1 and the 2 are those openForm put into the form's record.
        QCOMPARE(d->vipExpired, 1);
        QCOMPARE(d->vipPaymentsNum, 2);
    }
}

// Moves the focus between the field and the search button. The button is only focused, not
// clicked, so the form stays on top throughout.
void tst_member_lists::nicknameFocus()
{
    ScreensFixture f(m_real.baseUrl());
    vipSearchView *form = openForm(f, m_real.baseUrl());
    QLineEdit *nick = form->findByNick_input;
    const QString hint = f.controller()->Texts()->vip_filter_nick();
    QCOMPARE(nick->text(), hint);
    f.nav->activateWindow();
    // Qt gives keyboard focus only inside the active window; without this wait hasFocus could fail
    // on a slow window system.
    QVERIFY(QTest::qWaitForWindowActive(f.nav));
    nick->setFocus();
    QVERIFY(nick->hasFocus());
    QCOMPARE(nick->text(), QString()); // the hint goes on focus
    form->mainSearch->setFocus();
    QCOMPARE(nick->text(), hint); // and comes back when left empty
    nick->setFocus();
    // Typed as key events into the field, which the focus has just emptied of its hint; otherwise
    // the text would be mixed with it.
    QTest::keyClicks(nick, QStringLiteral("Emil"));
    form->mainSearch->setFocus();
    nick->setFocus();
    QCOMPARE(nick->text(), QStringLiteral("Emil")); // a typed nickname survives the focus
}

// Compares model pointers, then renames an entry in the catalogue and expects the form to follow
// without a new selection. Both age lists sit on one model, so a change to it shows in both.
void tst_member_lists::filtersFollowTheCatalogue()
{
    ScreensFixture f(m_real.baseUrl());
    vipSearchView *form = openForm(f, m_real.baseUrl());
    components::textClass *t = f.controller()->Texts();
    // The catalogue's own lists, not copies.
    QCOMPARE(form->genderFilter->model(), t->genderFilterArray());
    QCOMPARE(form->ageListFrom->model(), t->ageListArray());
    QCOMPARE(form->ageListTo->model(), t->ageListArray());
    QCOMPARE(form->memberLevelList->model(), t->memberLevelArray());
    QCOMPARE(form->sexOrientationList->model(), t->SexualOrientatonList());
    // Row 2 is the female entry with data "1". The selection is made before the renaming, so the
    // checks below prove that label and button change while the data stays.
    form->genderFilter->setSelectedRow(2);
    t->set_female_txt(QStringLiteral("Frau"));
    t->set_vip_filter_sex(QStringLiteral("Geschlecht:"));
    // The setters change the texts; the list entries are rewritten from them here, so this call
    // comes after both.
    t->relabelLists();
    QCOMPARE(form->genderFilter->selectedLabel(), QStringLiteral("Frau"));
    QVERIFY(form->genderBtn->text().startsWith(QStringLiteral("Geschlecht: Frau")));
    QCOMPARE(form->genderFilter->selectedData().toString(), QStringLiteral("1"));
}

// ---- the list --------------------------------------------------------------------------------

void tst_member_lists::searchScrolledToItsEnd()
{
    ScreensFixture f(m_real.baseUrl());
    vipSearchView *form = openForm(f, m_real.baseUrl());
    testsupport::GatewayScript script(m_real.baseUrl());
    const int asked = script.counted(QStringLiteral("call%20morvessa.getVipList"));
    QTest::mouseClick(form->mainSearch, Qt::LeftButton);
    f.settle();
    auto *list = qobject_cast<vipListView *>(f.nav->top());
    QVERIFY(list);
    // Every member the stand-in lists (not the deleted accounts), from its own database file.
    QStringList expected;
    {
        // A named connection in a block of its own: db and the query must be destroyed before
        // removeDatabase is called, or Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("check"));
        db.setDatabaseName(m_real.databasePath());
        QVERIFY(db.open());
        QSqlQuery q(db);
        // Ordered by id because the nicknames are later compared in sequence with the list.
        QVERIFY(q.exec(QStringLiteral("SELECT data FROM members ORDER BY id")));
        while (q.next()) {
            const QJsonObject m = QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
            if (m.value(QStringLiteral("kind")).toString() != QLatin1String("deleted"))
                expected << m.value(QStringLiteral("nick")).toString();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("check"));
    // Guards the checks below, which would prove nothing on an empty list.
    QVERIFY(!expected.isEmpty());
    // The first batch holds at most 20 rows: 45 members would give 20, 12 members 12.
    QVERIFY(started(f, list, qMin(int(expected.size()), 20)));
    QVERIFY(!list->loadingContainer->isVisible());
    QVERIFY(picturesShown(list));
    testsupport::saveScreenshot(f.nav, QStringLiteral("vipListView-search"));
    // Each further request at the bottom; its arguments are read once it is answered, when the
    // stand-in has surely seen it.
    QList<int> offsets{0};
    // Ends when the list stops watching for the bottom, which it does after a batch of fewer than
    // 20 rows. Scrolling sends the request at once, so it is already pending on the next line,
    // without moving the clock.
    while (list->watching()) {
        scrollToBottom(list);
        QVERIFY(list->requestPending());
        QVERIFY(list->smallIndicatorVisible());
        QTRY_VERIFY(!list->requestPending());
        QVERIFY(!list->smallIndicatorVisible());
        const QJsonArray args = script.lastCall(QStringLiteral("morvessa.getVipList")).toArray();
        QCOMPARE(args.at(0).toInt(), 0);
        offsets << args.at(1).toInt();
    }
    QCOMPARE(nicks(list), expected); // each member once, in order
    QList<int> wanted;
    // The offsets up to the last multiple of 20 not above the member count. 45 members give 0, 20,
    // 40. Exactly 40 give the same three, because the full second batch does not yet tell the list
    // that it has reached the end.
    for (int o = 0; o <= int(expected.size()) / 20 * 20; o += 20)
        wanted << o;
    QCOMPARE(offsets, wanted); // 0, 20, 40 for the sample members
    QCOMPARE(script.counted(QStringLiteral("call%20morvessa.getVipList")) - asked, int(wanted.size()));
    // selectFrom counts batches, not rows: after offsets 0, 20 and 40 it is 3.
    QCOMPARE(list->selectFrom(), int(wanted.size()));
}

void tst_member_lists::pagingWatch_data()
{
    QTest::addColumn<bool>("friends");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("shortBy");   // scrolled to this many pixels short of the bottom
    QTest::addColumn<int>("height");    // of the window
    QTest::addColumn<int>("nextOffset"); // -1: no further request
    // A batch below 20 is taken as the last one, so even the bottom brings no further request.
    QTest::newRow("19 rows never ask for more") << false << 19 << 0 << 800 << -1;
    // Together with the next row this pins the threshold to the exact bottom: one pixel above it
    // does nothing.
    QTest::newRow("20 rows, one pixel short") << false << 20 << 1 << 800 << -1;
    QTest::newRow("20 rows, at the bottom") << false << 20 << 0 << 800 << 20;
    // A shortBy of -1 means the test does not scroll. In a window 2500 pixels high the rows leave
    // nothing to scroll, so the list has to ask for more by itself.
    QTest::newRow("20 rows that do not fill the view") << false << 20 << -1 << 2500 << 20;
    // Friends mode does not page, even after a full 20 rows at the bottom.
    QTest::newRow("friends list of 20") << true << 20 << 0 << 800 << -1;
}

// Opens the list on a scripted batch, scrolls where the data row says so, and counts the requests.
// Rows with nextOffset -1 end after the check that only the first request went out; the others
// follow the paging to the second and third batch.
void tst_member_lists::pagingWatch()
{
    QFETCH(bool, friends);
    QFETCH(int, rows);
    QFETCH(int, shortBy);
    QFETCH(int, height);
    QFETCH(int, nextOffset);
    testsupport::GatewayScript script(m_scripted.baseUrl());
    const QString method = friends ? QStringLiteral("morvessa.getFriends") : QStringLiteral("morvessa.getVipList");
    // A reply is the row count followed by the rows. The same answer serves every request, so
    // later batches repeat M1 to M20; the list appends them without dropping duplicates, and the
    // counts go 20, 40, 60.
    QVERIFY(script.answer(method, QJsonArray{rows, testsupport::memberRows(rows)}));
    const int before = script.counted(QStringLiteral("call ") + method);
    ScreensFixture f(m_scripted.baseUrl());
    // Sized before the list opens, so its first layout already has the height under test.
    f.nav->setFixedSize(480, height);
    vipListView *list = openList(f, m_scripted.url(QStringLiteral("/amfphp/gateway.php")),
                                 friends ? Value::record({{"val", Value(1)}}) : Value::record({{"findByNick", Value("")}}));
    f.timers->advance(500);
    // Without scrolling there is no wait for exactly 20 rows, since the list may already have gone
    // on to its second batch by the time of the check.
    if (shortBy >= 0) {
        QTRY_COMPARE(list->items()->rowCount(), rows);
        // Makes sure there is something to scroll; with a maximum of 0 the top would already be
        // the bottom.
        QVERIFY(list->mainList->verticalScrollBar()->maximum() > 0);
        scrollToBottom(list, shortBy);
    }
    if (nextOffset < 0) {
        // Can be checked without waiting, because a request started by scrolling is pending
        // immediately.
        QVERIFY(!list->requestPending());
        QCOMPARE(script.counted(QStringLiteral("call ") + method), before + 1);
        return;
    }
    QTRY_COMPARE(script.counted(QStringLiteral("call ") + method), before + 2);
    const QJsonArray args = script.lastCall(method).toArray();
    QCOMPARE(args.at(0).toInt(), 0);
    QCOMPARE(args.at(1).toInt(), nextOffset);
    QTRY_COMPARE(list->items()->rowCount(), 2 * rows);
    if (shortBy < 0)
        return;
    // The rows shown stay where they were; the new ones follow below.
    QVERIFY(list->mainList->scrollPosition() > 0);
    // Strictly above the new bottom, so the appended batch has not dragged the view along.
    QVERIFY(list->mainList->scrollPosition() < list->mainList->verticalScrollBar()->maximum());
    // After another full batch the list watches again; the next offset is 40.
    QVERIFY(list->watching());
    scrollToBottom(list);
    QTRY_COMPARE(list->items()->rowCount(), 3 * rows);
    QCOMPARE(script.lastCall(method).toArray().at(1).toInt(), 40);
}

void tst_member_lists::readFaultOffersReconnect_data()
{
    QTest::addColumn<bool>("fault"); // a fault of the service, else a status text as the reply
    QTest::newRow("fault") << true;
    QTest::newRow("failed call") << false;
}

// Lets the first batch succeed and the second fail, then recovers through the reconnect button.
// Both ways of failing must end in the same warning with the loaded rows kept.
void tst_member_lists::readFaultOffersReconnect()
{
    QFETCH(bool, fault);
    const QString method = QStringLiteral("morvessa.getVipList");
    testsupport::GatewayScript script(m_scripted.baseUrl());
    // A full batch is needed: after fewer than 20 rows the list would not ask again, and there
    // would be no second request to fail.
    QVERIFY(script.answer(method, QJsonArray{20, testsupport::memberRows(20)}));
    ScreensFixture f(m_scripted.baseUrl());
    vipListView *list = openList(f, m_scripted.url(QStringLiteral("/amfphp/gateway.php")), Value::record({}));
    QVERIFY(started(f, list, 20));
    // Set only after the first batch has arrived, so the failure hits the paging request alone.
    // Just one of the two calls is made, depending on the data row.
    QVERIFY(fault ? script.fault(method, QStringLiteral("Test.Fault")) : script.answer(method, "NetConnection.Call.Failed"));
    scrollToBottom(list);
    QTRY_VERIFY(list->connectionWarning->isVisible());
    QCOMPARE(list->items()->rowCount(), 20); // the rows shown stay
    // The indicator stays on while the warning is up and goes away only once the repeated request
    // has brought its rows.
    QVERIFY(list->smallIndicatorVisible());
    QCOMPARE(list->reconnectVal(), 2);
    // Set before the click, because the click sends the request again. Five rows with ids from 21
    // make 20 + 5 = 25 in all, ending in M25.
    QVERIFY(script.answer(method, QJsonArray{5, testsupport::memberRows(5, 21)}));
    QTest::mouseClick(list->reconnectBtn, Qt::LeftButton);
    QVERIFY(!list->connectionWarning->isVisible());
    QCOMPARE(script.lastCall(method).toArray().at(1).toInt(), 20); // the failed request's offset
    QTRY_COMPARE(list->items()->rowCount(), 25);
    QVERIFY(!list->smallIndicatorVisible());
    QCOMPARE(nicks(list).last(), QStringLiteral("M25"));
}

void tst_member_lists::friendsLists()
{
    ScreensFixture f(m_real.baseUrl());
    vipListView *list = openList(f, m_real.url(QStringLiteral("/amfphp/gateway.php")), Value::record({{"val", Value(1)}}));
    QVERIFY(list->friendsMode());
    QVERIFY(list->myCB->isVisible());
    QVERIFY(list->loadingContainer->isVisible());
    QVERIFY(started(f, list, 3));
    QCOMPARE(nicks(list), (QStringList{"Bert", "Carl", "Emil"}));
    testsupport::GatewayScript script(m_real.baseUrl());
    // The member id goes out as the number 101 although the screen holds it as text; the second
    // argument is the friends kind, 0 for the first choice.
    QCOMPARE(script.lastCall(QStringLiteral("morvessa.getFriends")), QJsonValue(QJsonArray{101, 0}));
    QVERIFY(picturesShown(list));
    testsupport::saveScreenshot(f.nav, QStringLiteral("vipListView-friends"));
    // The second choice: the members who added this one.
    QTest::mouseClick(list->myCB, Qt::LeftButton);
    QVERIFY(list->myCB->isOpen());
    auto *choices = list->myCB->list();
    QTest::mouseClick(choices->viewport(), Qt::LeftButton, {}, choices->visualRect(choices->model()->index(1, 0)).center());
    QVERIFY(!list->myCB->isOpen());
    // Only the beginning of the button's text is compared, cut to the length of the title, so
    // anything shown after the title does not matter.
    QCOMPARE(list->myCB->text().trimmed().left(f.controller()->Texts()->friends_in_title().size()),
             f.controller()->Texts()->friends_in_title());
    // The old rows go as soon as the choice is made, before the new reply arrives.
    QCOMPARE(list->items()->rowCount(), 0);
    QCOMPARE(list->friendsKind(), 1);
    // The clock is not moved after the choice, so this request does not wait for the 500 ms start
    // as the first one does.
    QTRY_COMPARE(nicks(list), (QStringList{"Bert", "Emil"}));
    QCOMPARE(script.lastCall(QStringLiteral("morvessa.getFriends")), QJsonValue(QJsonArray{101, 1}));
}

void tst_member_lists::replacedRequestIsDropped()
{
    // Both friends requests answer slowly; the first, replaced by the second choice, is
    // answered first and must not reach the list.
    testsupport::GatewayScript script(m_real.baseUrl());
    // This address delays each getFriends reply by 300 ms, which leaves time to make the second
    // choice while the first request is still open.
    const QString slow = script.rawGateway() + QStringLiteral("/slow?method=morvessa.getFriends&ms=300");
    const int answered = script.rawStats().value(QStringLiteral("answered")).toInt();
    ScreensFixture f(m_real.baseUrl());
    vipListView *list = openList(f, slow, Value::record({{"val", Value(1)}}));
    f.timers->advance(500);
    QVERIFY(list->requestPending());
    QTest::mouseClick(list->myCB, Qt::LeftButton);
    auto *choices = list->myCB->list();
    QTest::mouseClick(choices->viewport(), Qt::LeftButton, {}, choices->visualRect(choices->model()->index(1, 0)).center());
    // Waits until the first reply has gone out. The list must still count as pending then, as it
    // is waiting for the second one.
    QTRY_VERIFY(script.rawStats().value(QStringLiteral("answered")).toInt() >= answered + 1);
    QTRY_VERIFY(!list->requestPending());
    // Exactly two answers: the first request was really answered and ignored, not left out. Had
    // its reply ended the waiting, the count here could still be one short.
    QCOMPARE(script.rawStats().value(QStringLiteral("answered")).toInt(), answered + 2);
    // Carl appears only in the first choice's list, so his absence shows that the replaced reply
    // did not get in.
    QCOMPARE(nicks(list), (QStringList{"Bert", "Emil"}));
}

// Goes from the form to the list and on to a profile, checking what each record hands to the next,
// then back to a list that must be unchanged.
void tst_member_lists::profileFromTheList()
{
    ScreensFixture f(m_real.baseUrl());
    vipSearchView *form = openForm(f, m_real.baseUrl());
    QTest::mouseClick(form->mainSearch, Qt::LeftButton);
    f.settle();
    auto *list = qobject_cast<vipListView *>(f.nav->top());
    QVERIFY(started(f, list, 20));
    // Moved off the top, so the check after going back can tell a kept position from a reset one.
    list->mainList->setScrollPosition(40);
    const QStringList rows = nicks(list);
    // A copy taken before the click, to compare with what the profile receives.
    const memberListItem tapped = list->items()->items().at(1);
    QTest::mouseClick(list->mainList->rowAt(1), Qt::LeftButton);
    f.settle();
    QVERIFY(qobject_cast<vipInfoView *>(f.nav->top()));
    // Record 2 is the profile, above the form at 0 and the list at 1.
    const Record pushed = f.nav->dataAt(2);
    const auto *d = pushed.as<vipInfoViewData>();
    QVERIFY(d);
    QCOMPARE(d->vipId, tapped.id);
    QCOMPARE(d->myVipId, QStringLiteral("101"));
    QCOMPARE(d->img, tapped.ava);
    QCOMPARE(d->AMF, form->AMF); // the form's client, through the list
    QCOMPARE(d->vipExpired, 1);  // as the menu put it into the form's record
    QCOMPARE(d->vipPaymentsNum, 2);
    QCOMPARE(d->nophoto_female_big, vipListView::nophoto_female_big);
    // Back: the list as it was, not asked again.
    testsupport::GatewayScript script(m_real.baseUrl());
    // Counted with the profile open, so any request caused by going back would show as a
    // difference.
    const int asked = script.counted(QStringLiteral("call%20morvessa.getVipList"));
    f.nav->pop();
    f.settle();
    QCOMPARE(f.nav->top(), list);
    QVERIFY(!list->requestPending());
    QCOMPARE(nicks(list), rows);
    QCOMPARE(list->mainList->scrollPosition(), 40);
    QVERIFY(list->watching());
    QCOMPARE(script.counted(QStringLiteral("call%20morvessa.getVipList")), asked);
}

// Creates the QApplication that the widgets need and runs the test slots. The .moc include after
// it is required because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_member_lists)
#include "tst_member_lists.moc"
