// The own profile editor against the real stand-in: opened from the menu with Anna's record as
// her sign-in builds it, its checks, the form as the chat script gets it, the saved record,
// the states of the picked country and the answers shown.

#include "../memberlists/MemberScreens.h"
#include "GatewayCall.h"
#include "GatewayScript.h"
#include "SignInCheck.h"
#include "StandIn.h"

#include "amfphp/getStates.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/PopUpList.h"
#include "views/chooseSexView.h"
#include "views/editProfileView.h"
#include "views/returnRecords.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <memory>

using components::mClass;
using platform::Value;
using platform::ui::Record;
using platform::ui::ViewSpec;
using testsupport::ScreensFixture;

namespace {

bool shown(QWidget *w, QWidget *screen)
{
    return w && w->isVisibleTo(screen);
}

QColor colourOf(QWidget *w)
{
    return w->palette().color(QPalette::WindowText);
}

// Messages of the process while it lives.
QStringList *g_messages = nullptr;
void collect(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (g_messages)
        *g_messages << text;
}

} // namespace

class tst_editor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void opening();
    void picking();
    void checks_data();
    void checks();
    void formAsSent();
    void saveWritesRecord();
    void refusedSave();
    void savedAfterLeaving();
    void transportFailure();
    void staleStatesReply_data();
    void staleStatesReply();
    void openedAtSignIn();
    void countryWithoutStates();

private:
    // The menu with Anna signed in on the stand-in (its start information's countries and
    // languages on the controller), and the editor opened from its button.
    editProfileView *openEditor(ScreensFixture &f, testsupport::StandIn &standIn, const QString &conn_url = {});
    // Opens the picker's list and taps the entry with that data; false when there is none.
    bool pick(editProfileView *v, QPushButton *picker, const QString &data);
    // Anna's record lacks a religion: picked, the form passes every check.
    bool complete(editProfileView *v) { return pick(v, v->religionEdit_btn, QStringLiteral("2")); }
    // The editor open, its country's states there and the form complete.
    bool ready(editProfileView *v)
    {
        return v && QTest::qWaitFor([v] { return v->stateEdit_btn->isEnabled(); }, 10000) && complete(v);
    }
    // Saves and waits for the answer's box.
    bool saveAndWait(editProfileView *v);
    QJsonArray lastForm(testsupport::StandIn &standIn);

    // A stand-in of its own for a test that saves, so that the others see Anna as she was.
    testsupport::StandIn &fresh()
    {
        m_fresh = std::make_unique<testsupport::StandIn>();
        QString error;
        if (!m_fresh->start(&error))
            qWarning("stand-in: %s", qPrintable(error));
        return *m_fresh;
    }

    testsupport::StandIn m_real;
    std::unique_ptr<testsupport::StandIn> m_fresh;
};

void tst_editor::initTestCase()
{
    QString error;
    QVERIFY2(m_real.start(&error), qPrintable(error));
}

editProfileView *tst_editor::openEditor(ScreensFixture &f, testsupport::StandIn &standIn, const QString &conn_url)
{
    mClass *c = f.controller();
    const Value info = testsupport::gatewayCall(standIn.url(QStringLiteral("/amfphp/gateway.php")),
                                                QStringLiteral("pellaro.getStartInfo"), {Value(1), Value(12), Value("en")});
    QList<components::listOption> countries{{QStringLiteral("---"), QStringLiteral("-1")}};
    for (int i = 0; i < info.at(1).length(); ++i)
        countries.append({info.at(1).at(i).field(QStringLiteral("name")).toText(),
                          info.at(1).at(i).field(QStringLiteral("id")).toText()});
    c->countriesList = countries;
    QList<components::listOption> languages;
    for (int i = 0; i < info.at(0).length(); ++i)
        languages.append({info.at(0).at(i).field(QStringLiteral("language_name")).toText(),
                          info.at(0).at(i).field(QStringLiteral("language_639_1")).toText()});
    c->LanguagesList = languages;
    if (!conn_url.isEmpty())
        c->conn_url = conn_url;

    const Value reply = testsupport::signInReply(c, standIn.baseUrl(), 101);
    if (!reply.isArray())
        return nullptr;
    f.nav->push(chooseSexView::spec(), Record::of(reply));
    f.settle();
    auto *menu = qobject_cast<chooseSexView *>(f.nav->top());
    if (!menu || !menu->profileEditButton->isEnabled())
        return nullptr;
    QTest::mouseClick(menu->profileEditButton, Qt::LeftButton);
    f.settle();
    return qobject_cast<editProfileView *>(f.nav->top());
}

bool tst_editor::pick(editProfileView *v, QPushButton *picker, const QString &data)
{
    QTest::mouseClick(picker, Qt::LeftButton);
    if (!v->mainList->isVisible())
        return false;
    QAbstractItemModel *items = v->mainList->model();
    for (int r = 0; r < items->rowCount(); ++r) {
        const QModelIndex i = items->index(r, 0);
        if (i.data(platform::ui::DataRole).toString() != data)
            continue;
        v->mainList->scrollTo(i);
        QTest::mouseClick(v->mainList->viewport(), Qt::LeftButton, {}, v->mainList->visualRect(i).center());
        return !v->mainList->isVisible();
    }
    return false;
}

bool tst_editor::saveAndWait(editProfileView *v)
{
    QTest::mouseClick(v->saveBtn, Qt::LeftButton);
    return QTest::qWaitFor([&] { return shown(v->resWarnBorder, v); }, 10000);
}

QJsonArray tst_editor::lastForm(testsupport::StandIn &standIn)
{
    return testsupport::GatewayScript(standIn.baseUrl()).lastCall(QStringLiteral("profileEdit")).toArray();
}

// The editor opens with the member's record: texts, sex, pickers with their entries' labels,
// empty passwords, the state of the record's country.
void tst_editor::opening()
{
    ScreensFixture f(m_real.baseUrl());
    editProfileView *v = openEditor(f, m_real);
    QVERIFY(v);
    const auto *texts = f.controller()->Texts();
    QCOMPARE(v->editNick_cmb->text(), QStringLiteral("Anna"));
    QCOMPARE(v->editEmail_cmb->text(), QStringLiteral("anna@example.test"));
    QCOMPARE(v->editCity_input->text(), QStringLiteral("Boston"));
    QCOMPARE(v->about_input->toPlainText(), QStringLiteral("I love photography, hiking and long talks over coffee."));
    QVERIFY(v->editPass_input->text().isEmpty() && v->retypePass_input->text().isEmpty());
    QCOMPARE(v->editPass_input->echoMode(), QLineEdit::Password);
    QCOMPARE(v->retypePass_input->echoMode(), QLineEdit::Password);
    QCOMPARE(v->editSex_lbl->text(), texts->female_txt());
    QCOMPARE(v->birthComboData, QStringLiteral("1994"));
    QVERIFY(v->editAge_btn->text().startsWith(QStringLiteral("1994")));
    QCOMPARE(v->countryComboData, QStringLiteral("223"));
    QVERIFY(v->countryComboBtn->text().startsWith(QStringLiteral("United States")));
    QCOMPARE(v->orientationComboData, QStringLiteral("1"));
    QCOMPARE(v->orientationComboStr, texts->sexual_orientation_1());
    QCOMPARE(v->relationComboStr, texts->relationship_status1());
    QCOMPARE(v->religionComboData, QStringLiteral("0"));
    QCOMPARE(v->languageComboData, QStringLiteral("en"));
    QVERIFY(!v->languageComboStr.isEmpty());
    // The record's own state stays when its country's states arrive.
    QTRY_VERIFY_WITH_TIMEOUT(v->stateEdit_btn->isEnabled(), 10000);
    QCOMPARE(v->stateComboStr, QStringLiteral("California"));
    QCOMPARE(v->stateComboData, QStringLiteral("5"));
    QCOMPARE(v->statesList.size(), 4);
    QVERIFY(!v->firstOpen);
    for (QLabel *l : v->checkedCaptions())
        QCOMPARE(colourOf(l), QColor(editProfileView::captionColour));
    // Nothing lies outside the phone's width.
    for (QWidget *w : v->findChildren<QWidget *>())
        if (w->isVisibleTo(v) && w->parentWidget() && w->parentWidget()->objectName() == QLatin1String("editCard"))
            QVERIFY2(w->mapTo(v, QPoint(w->width(), 0)).x() <= v->width(), qPrintable(w->objectName()));
    testsupport::saveScreenshot(f.nav, QStringLiteral("editProfileView-form"));
}

// One shared list: a picker fills it with its entries and preselects its label; only a
// change of the selection picks; another picker's button swaps the entries. Values no entry
// has show an empty label and go as they are.
void tst_editor::picking()
{
    ScreensFixture f(m_real.baseUrl());
    editProfileView *v = openEditor(f, m_real);
    QVERIFY(v);
    const auto *texts = f.controller()->Texts();
    QTest::mouseClick(v->relationEdit_btn, Qt::LeftButton);
    QVERIFY(shown(v->mainList, v) && v->mainList->isEnabled());
    QCOMPARE(v->mainList->model(), static_cast<QAbstractItemModel *>(texts->RelationList()));
    QCOMPARE(v->mainList->selectedLabel(), texts->relationship_status1());
    testsupport::saveScreenshot(f.nav, QStringLiteral("editProfileView-list"));
    // The selected entry tapped again: nothing picked, the list stays.
    const QModelIndex selected = v->mainList->model()->index(v->mainList->selectedRow(), 0);
    QTest::mouseClick(v->mainList->viewport(), Qt::LeftButton, {}, v->mainList->visualRect(selected).center());
    QVERIFY(shown(v->mainList, v));
    QCOMPARE(v->relationComboData, QStringLiteral("1"));
    // Another picker while it is open: its entries; a pick goes to that picker.
    QTest::mouseClick(v->smokeEdit_btn, Qt::LeftButton);
    QCOMPARE(v->mainList->model(), static_cast<QAbstractItemModel *>(texts->smokeList()));
    QVERIFY(pick(v, v->smokeEdit_btn, QStringLiteral("2")));
    QCOMPARE(v->smokeComboData, QStringLiteral("2"));
    QCOMPARE(v->smokeComboStr, texts->smokeList()->labelOfData(QStringLiteral("2")));
    QVERIFY(v->smokeEdit_btn->text().startsWith(v->smokeComboStr));
    QCOMPARE(v->relationComboData, QStringLiteral("1"));
    QVERIFY(!v->mainList->isEnabled());

    // A record with a detail code no list has and a birth year the list lacks.
    components::vipDetailPtr d = f.controller()->vipDetail();
    d->build = QStringLiteral("77");
    d->birthday = QStringLiteral("1901");
    f.nav->pop();
    f.settle();
    QTest::mouseClick(qobject_cast<chooseSexView *>(f.nav->top())->profileEditButton, Qt::LeftButton);
    f.settle();
    v = qobject_cast<editProfileView *>(f.nav->top());
    QVERIFY(v);
    QVERIFY(v->buildComboStr.isEmpty());
    QCOMPARE(v->editAge_btn->text().left(4), QStringLiteral("1901"));
    QTest::mouseClick(v->editAge_btn, Qt::LeftButton);
    QCOMPARE(v->mainList->selectedRow(), 0); // "---"
    QCOMPARE(v->mainList->selectedLabel(), QStringLiteral("---"));
    QTest::mouseClick(v->editAge_btn, Qt::LeftButton); // the list stays open
    QTRY_VERIFY_WITH_TIMEOUT(v->stateEdit_btn->isEnabled(), 10000);
    QVERIFY(complete(v));
    QCOMPARE(v->profileEditForm().field(QStringLiteral("build")).toText(), QStringLiteral("77"));
    QCOMPARE(v->profileEditForm().field(QStringLiteral("age")).toText(), QStringLiteral("1901"));
}

void tst_editor::checks_data()
{
    QTest::addColumn<QString>("blank");   // the control made empty, or "" for none
    QTest::addColumn<QString>("typed");   // what the text control holds instead
    QTest::addColumn<QStringList>("red"); // the captions that turn red
    QTest::newRow("nickname") << "editNick_cmb" << "" << QStringList{"editNick_lbl"};
    QTest::newRow("e-mail") << "editEmail_cmb" << "" << QStringList{"editEmail_lbl"};
    QTest::newRow("about") << "about_input" << "" << QStringList{"about_lbl"};
    QTest::newRow("birth year ---") << "editAge_btn" << "" << QStringList{"editAge_lbl"};
    QTest::newRow("country ---") << "countryComboBtn" << "" << QStringList{"editCountry_lbl"};
    for (const char *detail : {"relation", "ethnicity", "intent", "star", "build", "religion", "education",
                               "occupation", "eatmeat", "drink", "smoke"})
        QTest::newRow(detail) << QStringLiteral("%1Edit_btn").arg(QLatin1String(detail)) << ""
                              << QStringList{QStringLiteral("%1_lbl").arg(QLatin1String(detail))};
    QTest::newRow("all eleven details") << "details" << ""
                                        << QStringList{"relation_lbl",  "ethnicity_lbl",  "intent_lbl",  "star_lbl",
                                                       "build_lbl",     "religion_lbl",   "education_lbl",
                                                       "occupation_lbl", "eatmeat_lbl",   "drink_lbl",   "smoke_lbl"};
    QTest::newRow("nickname and birth year")
        << "nickAndAge" << "" << QStringList{"editNick_lbl", "editAge_lbl"};
    QTest::newRow("blank nickname passes") << "editNick_cmb" << "   " << QStringList{};
    QTest::newRow("blank about passes") << "about_input" << " \n " << QStringList{};
    QTest::newRow("e-mail of any form passes") << "editEmail_cmb" << "x" << QStringList{};
    QTest::newRow("passwords unlike pass") << "editPass_input" << "one" << QStringList{};
}

// Each missing value turns its caption red and sends nothing; a later save with every value
// there turns all captions back and sends once.
void tst_editor::checks()
{
    QFETCH(QString, blank);
    QFETCH(QString, typed);
    QFETCH(QStringList, red);
    testsupport::StandIn &standIn = fresh(); // the test changes Anna's profile
    ScreensFixture f(standIn.baseUrl());
    editProfileView *v = openEditor(f, standIn);
    QVERIFY(ready(v));
    testsupport::GatewayScript script(standIn.baseUrl());
    const int sent = script.counted(QStringLiteral("chat profileEdit"));

    const QString keepNick = v->editNick_cmb->text();
    QList<QPushButton *> emptied;
    if (blank == QLatin1String("nickAndAge")) {
        v->editNick_cmb->clear();
        emptied << v->editAge_btn;
    } else if (blank == QLatin1String("details")) {
        for (QPushButton *b : {v->relationEdit_btn, v->ethnicityEdit_btn, v->intentEdit_btn, v->starEdit_btn,
                               v->buildEdit_btn, v->religionEdit_btn, v->educationEdit_btn, v->occupationEdit_btn,
                               v->eatmeatEdit_btn, v->drinkEdit_btn, v->smokeEdit_btn})
            emptied << b;
    } else if (auto *line = v->findChild<QLineEdit *>(blank)) {
        line->setText(typed);
    } else if (blank == QLatin1String("about_input")) {
        v->about_input->setPlainText(typed);
    } else if (auto *b = v->findChild<QPushButton *>(blank)) {
        emptied << b;
    }
    for (QPushButton *b : emptied)
        QVERIFY2(pick(v, b, b == v->countryComboBtn ? QStringLiteral("-1") : QStringLiteral("0")), qPrintable(b->objectName()));
    if (blank == QLatin1String("countryComboBtn"))
        QVERIFY(!shown(v->stateEdit_btn, v) && !v->stateEdit_btn->isEnabled());

    QTest::mouseClick(v->saveBtn, Qt::LeftButton);
    QStringList turned;
    for (QLabel *l : v->checkedCaptions()) {
        const QColor c = colourOf(l);
        QVERIFY2(c == QColor(editProfileView::missingColour) || c == QColor(editProfileView::captionColour),
                 qPrintable(l->objectName()));
        if (c == QColor(editProfileView::missingColour))
            turned << l->objectName();
    }
    turned.sort();
    red.sort();
    QCOMPARE(turned, red);
    if (!red.isEmpty()) {
        QVERIFY(!shown(v->resWarnBorder, v)); // the red captions are the only sign
        if (blank == QLatin1String("details"))
            testsupport::saveScreenshot(f.nav, QStringLiteral("editProfileView-missing"));
        // Everything filled in again: one save goes, the captions turn back.
        v->editNick_cmb->setText(keepNick);
        v->editEmail_cmb->setText(QStringLiteral("anna@example.test"));
        v->about_input->setPlainText(QStringLiteral("About me."));
        for (QPushButton *b : emptied)
            QVERIFY(pick(v, b, b == v->countryComboBtn ? QStringLiteral("81")
                                   : b == v->editAge_btn       ? QStringLiteral("1990")
                                                               : QStringLiteral("1")));
        QVERIFY(saveAndWait(v));
        for (QLabel *l : v->checkedCaptions())
            QCOMPARE(colourOf(l), QColor(editProfileView::captionColour));
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(shown(v->resWarnBorder, v), 10000);
    }
    QCOMPARE(script.counted(QStringLiteral("chat profileEdit")), sent + 1);
}

// The chat script gets the 28 variables in order, with the texts as typed.
void tst_editor::formAsSent()
{
    testsupport::StandIn &standIn = fresh(); // the test changes Anna's profile
    ScreensFixture f(standIn.baseUrl());
    editProfileView *v = openEditor(f, standIn);
    QVERIFY(ready(v));
    v->editNick_cmb->setText(QStringLiteral("Änna & Co"));
    v->editEmail_cmb->setText(QStringLiteral("anna+new@example.test"));
    v->editPass_input->setText(QStringLiteral("p%26ss=1"));
    v->retypePass_input->setText(QStringLiteral("p%26ss=1"));
    v->editCity_input->setText(QStringLiteral("Köln"));
    v->editFName_input->setText(QStringLiteral("Anna"));
    v->editLName_input->setText(QStringLiteral("B."));
    v->about_input->setPlainText(QStringLiteral("line one\nline two: a+b=c"));
    QVERIFY(pick(v, v->editAge_btn, QStringLiteral("1990")));
    QVERIFY(pick(v, v->languageComboBtn, QStringLiteral("de")));
    QVERIFY(pick(v, v->orientationComboBtn, QStringLiteral("4")));
    QVERIFY(pick(v, v->countryComboBtn, QStringLiteral("81")));
    QTRY_COMPARE_WITH_TIMEOUT(v->stateComboStr, QStringLiteral("Bayern"), 10000); // the first by name
    QVERIFY(pick(v, v->stateEdit_btn, QStringLiteral("3")));
    QVERIFY(saveAndWait(v));

    const QList<QPair<QString, QString>> expected = {
        {"profileEdit", "1"}, {"id", "101"}, {"nick", "Änna & Co"}, {"email", "anna+new@example.test"},
        {"oldemail", "anna@example.test"}, {"newpass", "p%26ss=1"}, {"retypepass", "p%26ss=1"}, {"city", "Köln"},
        {"age", "1990"}, {"lang", "de"}, {"sexorientation", "4"}, {"country", "81"}, {"state", "3"},
        {"relation", "1"}, {"ethnicity", "3"}, {"intent", "4"}, {"star", "5"}, {"build", "2"}, {"religion", "2"},
        {"education", "4"}, {"occupation", "3"}, {"eatmeat", "1"}, {"drink", "2"}, {"smoke", "1"},
        {"fname", "Anna"}, {"lname", "B."}, {"about", "line one\nline two: a+b=c"}, {"user_sex", "1"}};
    const QJsonArray got = lastForm(standIn);
    QCOMPARE(int(got.size()), 28);
    for (int i = 0; i < 28; ++i) {
        QCOMPARE(got.at(i).toArray().at(0).toString(), expected.at(i).first);
        QCOMPARE(got.at(i).toArray().at(1).toString(), expected.at(i).second);
    }
}

// A saved profile: the green answer for 4000 ms, the 24 fields in the shared record, the
// service's profile showing them, the menu's title the new nickname; a later refusal shows
// red and keeps the saved state. The password appears in no message of the process.
void tst_editor::saveWritesRecord()
{
    testsupport::StandIn &standIn = fresh(); // the test changes Anna's profile
    ScreensFixture f(standIn.baseUrl());
    editProfileView *v = openEditor(f, standIn);
    QVERIFY(ready(v));
    QStringList messages;
    g_messages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(collect);
    f.controller()->Debug = true;
    v->editNick_cmb->setText(QStringLiteral("Annabel"));
    v->editEmail_cmb->setText(QStringLiteral("annabel@example.test"));
    v->editPass_input->setText(QStringLiteral("Secret-4711"));
    v->retypePass_input->setText(QStringLiteral("Secret-4711"));
    v->editCity_input->setText(QStringLiteral("Hamburg"));
    v->editFName_input->setText(QStringLiteral("Anna"));
    v->editLName_input->setText(QStringLiteral("Berg"));
    v->about_input->setPlainText(QStringLiteral("Now in Hamburg."));
    QVERIFY(pick(v, v->editAge_btn, QStringLiteral("1991")));
    QVERIFY(pick(v, v->languageComboBtn, QStringLiteral("de")));
    QVERIFY(pick(v, v->orientationComboBtn, QStringLiteral("3")));
    QVERIFY(pick(v, v->countryComboBtn, QStringLiteral("81")));
    QTRY_COMPARE_WITH_TIMEOUT(v->stateComboStr, QStringLiteral("Bayern"), 10000);
    QVERIFY(pick(v, v->stateEdit_btn, QStringLiteral("3")));
    QVERIFY(pick(v, v->smokeEdit_btn, QStringLiteral("3")));
    QVERIFY(saveAndWait(v));
    qInstallMessageHandler(previous);
    g_messages = nullptr;
    for (const QString &m : std::as_const(messages))
        QVERIFY2(!m.contains(QLatin1String("Secret-4711")), qPrintable(m));

    QCOMPARE(v->resWarnMsg->text(), QStringLiteral("Your profile was saved."));
    QCOMPARE(colourOf(v->resWarnMsg), QColor(editProfileView::savedColour));
    QVERIFY(v->profileEdited);
    testsupport::saveScreenshot(f.nav, QStringLiteral("editProfileView-saved"));
    const components::vipDetailPtr d = f.controller()->vipDetail();
    QCOMPARE(d->vip_nick, QStringLiteral("Annabel"));
    QCOMPARE(d->email, QStringLiteral("annabel@example.test"));
    QCOMPARE(d->birthday, QStringLiteral("1991"));
    QCOMPARE(d->sexual_orientation, 3.0);
    QCOMPARE(d->countryId, QStringLiteral("81"));
    QCOMPARE(d->country, QStringLiteral("Germany"));
    QCOMPARE(d->state, QStringLiteral("Hamburg"));
    QCOMPARE(d->stateId, QStringLiteral("3"));
    QCOMPARE(d->city, QStringLiteral("Hamburg"));
    QCOMPARE(d->religion, QStringLiteral("2"));
    QCOMPARE(d->smoke, QStringLiteral("3"));
    QCOMPARE(d->relationship, QStringLiteral("1"));
    QCOMPARE(d->fname, QStringLiteral("Anna"));
    QCOMPARE(d->lname, QStringLiteral("Berg"));
    QCOMPARE(d->about, QStringLiteral("Now in Hamburg."));
    QCOMPARE(d->lang, QStringLiteral("de"));
    QCOMPARE(d->vip, QStringLiteral("101"));
    QCOMPARE(d->usex, 1.0);
    // The service's profile page reads the same.
    const Value profile = testsupport::gatewayCall(standIn.url(QStringLiteral("/amfphp/gateway.php")),
                                                   QStringLiteral("morvessa.getVipInfo"), {Value(101)})
                              .at(0);
    QCOMPARE(profile.at(0).toText(), QStringLiteral("Annabel"));
    QCOMPARE(profile.at(1).toText(), QStringLiteral("1991"));
    QCOMPARE(profile.at(3).toText(), QStringLiteral("Hamburg"));
    QCOMPARE(profile.at(4).toText(), QStringLiteral("Now in Hamburg."));
    QCOMPARE(profile.at(5).toText(), QStringLiteral("3"));
    QCOMPARE(profile.at(7).toText(), QStringLiteral("Germany"));
    QCOMPARE(profile.at(8).toText(), QStringLiteral("Hamburg"));

    f.timers->advance(editProfileView::messageMs - 1);
    QVERIFY(shown(v->resWarnBorder, v));
    f.timers->advance(1);
    QVERIFY(!shown(v->resWarnBorder, v));

    // The next save sends the saved address as the old one; a refusal is red, the record stays.
    v->editEmail_cmb->setText(QStringLiteral("no-at-sign"));
    QVERIFY(saveAndWait(v));
    QCOMPARE(lastForm(standIn).at(4).toArray().at(1).toString(), QStringLiteral("annabel@example.test"));
    QCOMPARE(colourOf(v->resWarnMsg), QColor(editProfileView::missingColour));
    QCOMPARE(v->resWarnMsg->text(), QStringLiteral("Please enter a valid e-mail address."));
    QCOMPARE(d->email, QStringLiteral("annabel@example.test"));
    QVERIFY(v->profileEdited);

    QTest::mouseClick(v->backBtn, Qt::LeftButton);
    f.settle();
    auto *menu = qobject_cast<chooseSexView *>(f.nav->top());
    QVERIFY(menu);
    QCOMPARE(menu->actionBar->title(), QStringLiteral("Annabel"));
}

// The stand-in's refusal: its message in red, nothing written, nothing saved to hand back.
void tst_editor::refusedSave()
{
    ScreensFixture f(m_real.baseUrl());
    editProfileView *v = openEditor(f, m_real);
    QVERIFY(ready(v));
    v->editNick_cmb->setText(QStringLiteral("Someone else"));
    v->editPass_input->setText(QStringLiteral("a"));
    v->retypePass_input->setText(QStringLiteral("b"));
    QVERIFY(saveAndWait(v));
    QCOMPARE(v->resWarnMsg->text(), QStringLiteral("The two passwords differ."));
    QCOMPARE(colourOf(v->resWarnMsg), QColor(editProfileView::missingColour));
    QCOMPARE(f.controller()->vipDetail()->vip_nick, QStringLiteral("Anna"));
    QVERIFY(!v->profileEdited);
    f.timers->advance(editProfileView::messageMs);
    QVERIFY(!shown(v->resWarnBorder, v));
}

// The member leaves before the answer: the saved values still reach the record.
void tst_editor::savedAfterLeaving()
{
    testsupport::StandIn &standIn = fresh(); // the test changes Anna's profile
    ScreensFixture f(standIn.baseUrl());
    editProfileView *v = openEditor(f, standIn);
    QVERIFY(ready(v));
    v->editNick_cmb->setText(QStringLiteral("Gone Anna"));
    QPointer<editProfileView> editor(v);
    QTest::mouseClick(v->saveBtn, Qt::LeftButton);
    QTest::mouseClick(v->backBtn, Qt::LeftButton);
    f.settle();
    QTRY_VERIFY(!editor);
    QTRY_COMPARE_WITH_TIMEOUT(f.controller()->vipDetail()->vip_nick, QStringLiteral("Gone Anna"), 10000);
    QCOMPARE(f.controller()->vipDetail()->religion, QStringLiteral("2"));
}

// A save that fails in transport: the connection problem in red for 4000 ms, nothing written.
void tst_editor::transportFailure()
{
    ScreensFixture f(m_real.baseUrl());
    editProfileView *v = openEditor(f, m_real);
    QVERIFY(ready(v));
    // The chat script answers HTTP 500.
    f.controller()->resURL = testsupport::GatewayScript(m_real.baseUrl()).rawGateway() + QStringLiteral("/status?code=500");
    f.nav->pop();
    f.settle();
    QTest::mouseClick(qobject_cast<chooseSexView *>(f.nav->top())->profileEditButton, Qt::LeftButton);
    f.settle();
    v = qobject_cast<editProfileView *>(f.nav->top());
    QVERIFY(ready(v));
    v->editNick_cmb->setText(QStringLiteral("Not saved"));
    QVERIFY(saveAndWait(v));
    QCOMPARE(v->resWarnMsg->text(), f.controller()->Texts()->connProblem_txt());
    QCOMPARE(colourOf(v->resWarnMsg), QColor(editProfileView::missingColour));
    QCOMPARE(f.controller()->vipDetail()->vip_nick, QStringLiteral("Anna"));
    QVERIFY(!v->profileEdited);
    QCOMPARE(v->editNick_cmb->text(), QStringLiteral("Not saved"));
    f.timers->advance(editProfileView::messageMs - 1);
    QVERIFY(shown(v->resWarnBorder, v));
    f.timers->advance(1);
    QVERIFY(!shown(v->resWarnBorder, v));
}

void tst_editor::staleStatesReply_data()
{
    QTest::addColumn<QString>("country"); // picked while the record's country's states are on the way
    QTest::addColumn<QString>("state");   // the state then shown
    QTest::addColumn<int>("states");      // and the states to pick from
    QTest::newRow("another country") << "81" << "Bayern" << 3;
    QTest::newRow("no country") << "-1" << "California" << 0;
}

// The states of an earlier country that answer after the country was picked anew are
// ignored: the picked country's first state stays, and "---" keeps the state hidden.
void tst_editor::staleStatesReply()
{
    QFETCH(QString, country);
    QFETCH(QString, state);
    QFETCH(int, states);
    testsupport::GatewayScript script(m_real.baseUrl());
    // The United States' states answer 1500 ms late; the others at once.
    const QString slow = script.rawGateway() + QStringLiteral("/slow?ms=1500&method=morvessa.getStates&arg=223");
    ScreensFixture f(m_real.baseUrl());
    editProfileView *v = openEditor(f, m_real, slow);
    QVERIFY(v);
    const QList<getStates *> opening = v->findChildren<getStates *>();
    QCOMPARE(opening.size(), 1);
    QSignalSpy late(opening.first(), &getStates::callEvent);
    QVERIFY(pick(v, v->countryComboBtn, country));
    if (states > 0)
        QTRY_COMPARE_WITH_TIMEOUT(v->stateComboStr, state, 10000);
    QVERIFY(late.isEmpty());
    QVERIFY(late.wait(10000));
    QCoreApplication::processEvents();
    QCOMPARE(v->stateComboStr, state);
    QCOMPARE(v->statesList.size(), states);
    QCOMPARE(shown(v->stateEdit_btn, v), states > 0);
    QCOMPARE(v->stateEdit_btn->isEnabled(), states > 0);
    if (states > 0) {
        QCOMPARE(v->stateComboData, QStringLiteral("1"));
        QTest::mouseClick(v->stateEdit_btn, Qt::LeftButton);
        QCOMPARE(v->mainList->model()->rowCount(), states);
    }
}

// The sign-in reply asks for the editor: it opens over the menu at once.
void tst_editor::openedAtSignIn()
{
    ScreensFixture f(m_real.baseUrl());
    Value reply = testsupport::signInReply(f.controller(), m_real.baseUrl(), 101);
    QVERIFY(reply.isArray());
    reply.setAt(41, Value(1));
    f.nav->push(chooseSexView::spec(), Record::of(reply));
    f.settle();
    QCOMPARE(f.nav->depth(), 2);
    auto *v = qobject_cast<editProfileView *>(f.nav->top());
    QVERIFY(v);
    QCOMPARE(v->editNick_cmb->text(), QStringLiteral("Anna"));
    QTest::mouseClick(v->backBtn, Qt::LeftButton);
    f.settle();
    QVERIFY(qobject_cast<chooseSexView *>(f.nav->top()));
}

// A country without states clears the state: "---" and 0 go with it, nothing to pick.
void tst_editor::countryWithoutStates()
{
    ScreensFixture f(m_real.baseUrl());
    editProfileView *v = openEditor(f, m_real);
    QVERIFY(v);
    QTRY_VERIFY_WITH_TIMEOUT(v->stateEdit_btn->isEnabled(), 10000);
    QCOMPARE(v->stateComboStr, QStringLiteral("California"));
    QVERIFY(pick(v, v->countryComboBtn, QStringLiteral("74"))); // France
    QTRY_COMPARE_WITH_TIMEOUT(v->stateComboData, QStringLiteral("0"), 10000);
    QCOMPARE(v->stateComboStr, QStringLiteral("---"));
    QVERIFY(v->statesList.isEmpty());
    QVERIFY(!v->stateEdit_btn->isEnabled());
    QVERIFY(v->stateEdit_btn->text().startsWith(QStringLiteral("---")));
    QCOMPARE(v->profileEditForm().field(QStringLiteral("state")).toText(), QStringLiteral("0"));
    QCOMPARE(v->profileEditForm().field(QStringLiteral("country")).toText(), QStringLiteral("74"));
}

QTEST_MAIN(tst_editor)
#include "tst_editor.moc"
