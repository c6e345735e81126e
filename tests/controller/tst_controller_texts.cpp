// Loading a language's texts through the real gateway of the stand-in.
#include "ControllerFixture.h"
#include "GatewayScript.h"
#include "StandIn.h"
#include "com/qiv/amfphp/AMFPhp.h"

#include <QApplication>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QTest>

using namespace components;

class tst_controller_texts : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void loadsAndRelabels_data();
    void loadsAndRelabels();
    void startInfoAndSignInTextsFollowTheLastFlag();
    void closingTheSlotCancelsThePendingLoad();
    void answerFreesOnlyTheClientThatAnswered();

private:
    testsupport::StandIn m_standIn;
};

void tst_controller_texts::initTestCase()
{
    QString error;
    QVERIFY2(m_standIn.start(&error), qPrintable(error));
}

void tst_controller_texts::loadsAndRelabels_data()
{
    QTest::addColumn<unsigned>("first");
    QTest::addColumn<unsigned>("view");
    QTest::addColumn<bool>("relabelled");
    QTest::newRow("menu: view 0 relabels") << 1u << 0u << true;
    QTest::newRow("language screen: view 1 keeps labels") << 1u << 1u << false;
    QTest::newRow("first argument has no effect") << 0u << 0u << true;
}

void tst_controller_texts::loadsAndRelabels()
{
    QFETCH(unsigned, first);
    QFETCH(unsigned, view);
    QFETCH(bool, relabelled);
    testsupport::ControllerFixture f(m_standIn.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    textClass *t = c->Texts();
    const QString englishNext = t->next();
    const QString englishNotSet = t->not_set_txt();

    // Controls bound the way screens bind them.
    QLabel nextLabel(t->next());
    QObject::connect(t, &textClass::nextChanged, &nextLabel, &QLabel::setText);
    QComboBox relation;
    relation.setModel(t->RelationList());
    relation.setCurrentIndex(2);
    const QString dataBefore = t->RelationList()->dataAt(2);

    c->myLanguage = QStringLiteral("de");
    c->getTextsAppTexts(first, view);
    QVERIFY(c->amfPhp);
    QTRY_VERIFY(t->next() != englishNext);
    QTRY_VERIFY(!c->amfPhp); // the slot is emptied when the reply arrives
    QCOMPARE(nextLabel.text(), t->next());

    testsupport::GatewayScript script(m_standIn.baseUrl());
    QCOMPARE(script.lastCall(QStringLiteral("pellaro.getChatTexts")), QJsonValue(QJsonArray{"de", "de"}));

    QVERIFY(t->not_set_txt() != englishNotSet);
    QCOMPARE(t->RelationList()->labelAt(0) == t->not_set_txt(), relabelled);
    QCOMPARE(relation.itemText(0) == t->not_set_txt(), relabelled);
    QCOMPARE(relation.currentIndex(), 2);
    QCOMPARE(t->RelationList()->dataAt(2), dataBefore);
}

void tst_controller_texts::startInfoAndSignInTextsFollowTheLastFlag()
{
    // Texts applied from elsewhere use the flag of the last texts request.
    testsupport::ControllerFixture f(m_standIn.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    textClass *t = c->Texts();
    c->myLanguage = QStringLiteral("de");
    c->getTextsAppTexts(1, 1);
    QTRY_VERIFY(!c->amfPhp);
    const QString label = t->genderFilterArray()->labelAt(0);
    platform::Value texts = platform::Value::object();
    texts.set(QStringLiteral("not_set"), platform::Value("unset-1"));
    c->textsLoaded(texts);
    QCOMPARE(t->not_set_txt(), QStringLiteral("unset-1"));
    QCOMPARE(t->genderFilterArray()->labelAt(0), label);

    // A value that is not a texts object fills nothing but still relabels with flag 0.
    c->myLanguage = QStringLiteral("en");
    c->getTextsAppTexts(1, 0);
    QTRY_VERIFY(!c->amfPhp);
    t->set_not_set_txt(QStringLiteral("unset-2"));
    c->textsLoaded(platform::Value("not texts"));
    QCOMPARE(t->genderFilterArray()->labelAt(0), QStringLiteral("unset-2"));
}

void tst_controller_texts::closingTheSlotCancelsThePendingLoad()
{
    testsupport::ControllerFixture f(m_standIn.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    // The gateway's answer, 3 s late: it would arrive unless the request is cut.
    testsupport::GatewayScript script(m_standIn.baseUrl());
    c->conn_url = script.rawGateway() + QStringLiteral("/slow?ms=3000");
    const QJsonObject before = script.rawStats();
    const QString englishNext = c->Texts()->next();
    c->myLanguage = QStringLiteral("de");
    c->getTextsAppTexts(1, 0);
    QPointer<AMFPhp> pending = c->amfPhp.data();
    QVERIFY(pending);
    QTRY_COMPARE(script.rawStats().value("requests").toInt(), before.value("requests").toInt() + 1); // on its way
    c->nullAMFPhp(); // as the next user of the slot does
    QVERIFY(!c->amfPhp);
    QTRY_VERIFY(!pending); // closed and freed
    // The server saw the request abandoned: no answer can come.
    QTRY_COMPARE(script.rawStats().value("abandoned").toInt(), before.value("abandoned").toInt() + 1);
    QCOMPARE(script.rawStats().value("answered").toInt(), before.value("answered").toInt());
    QCOMPARE(c->Texts()->next(), englishNext); // its callback never ran
}

void tst_controller_texts::answerFreesOnlyTheClientThatAnswered()
{
    testsupport::ControllerFixture f(m_standIn.baseUrl() + QStringLiteral("/"));
    mClass *c = f.controller();
    const QString englishNext = c->Texts()->next();
    c->myLanguage = QStringLiteral("de");
    c->getTextsAppTexts(1, 0);
    QPointer<AMFPhp> answering = c->amfPhp.data();
    // Another user puts its own client in the slot without closing the pending one.
    QObject owner;
    QPointer<AMFPhp> other = new AMFPhp(&owner);
    c->amfPhp = other.data();
    QTRY_VERIFY(c->Texts()->next() != englishNext); // the answer has been applied
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(other); // alive
    QCOMPARE(c->amfPhp.data(), other.data()); // and still in the slot
    QTRY_VERIFY(!answering);
}

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    tst_controller_texts t;
    return QTest::qExec(&t, argc, argv);
}
#include "tst_controller_texts.moc"
