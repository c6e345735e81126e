// The stand-in chat script's partner poll over HTTP: who is paired with whom by the users'
// choices, what each side is told and when, and the answers for unknown and busy users.
#include "ChatScriptHttp.h"
#include "StandIn.h"

#include <QDate>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>
#include <QtTest>

#include "platform/web/Xml.h"

using platform::web::XmlElement;

// Each test enters users through m_script, lets them poll in a chosen order and checks the status
// and attributes of the replies. The order is the substance of the tests: whoever polls
// next_stream first waits, and whoever polls second is paired or not.
class tst_poll_service : public QObject
{
    Q_OBJECT
    testsupport::StandIn m_service;
    // Built on m_service, so it has to be declared after it.
    testsupport::ChatScriptHttp m_script{m_service};

    // Returns the user's chat id, which the polls take as me and partner. It is not the member id:
    // Anna enters as member 101 and is polled for under the id returned here.
    QString enter(const QString &member, const QString &nick, const QString &sex, const QString &birthYear = QString(),
                  const QString &previousId = QString())
    {
        return m_script.enter(member, nick, sex, birthYear, previousId);
    }
    // The default whom of -1 accepts anybody. The private status names the wanted user's chat id
    // in partner.
    XmlElement poll(const QString &status, const QString &me, const QString &whom = QStringLiteral("-1"),
                    const QString &partner = QStringLiteral("0"))
    {
        return m_script.poll(status, me, whom, partner);
    }
    static QString statusOf(const XmlElement &e) { return testsupport::ChatScriptHttp::statusOf(e); }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }
    // Qt Test calls this before each test and each data row, so member ids such as 101 can be
    // entered again without old pairs.
    void init() { m_script.reset(); }

    void pairsAndTellsBothOnce()
    {
        const QString anna = enter("101", "Anna", "1", "1994");
        const QString emil = enter("105", "Emil", "0");
        QCOMPARE(statusOf(poll("next_stream", anna)), QStringLiteral("update")); // nobody yet
        const XmlElement toEmil = poll("next_stream", emil);
        QCOMPARE(statusOf(toEmil), QStringLiteral("buildBackStream"));
        QCOMPARE(toEmil.attribute("oppo_id").toText(), anna);
        QCOMPARE(toEmil.attribute("Name").toText(), QStringLiteral("Anna"));
        QCOMPARE(toEmil.attribute("oppo_sex").toText(), QStringLiteral("1"));
        // The age is the difference of the years alone: in 2030 a birth year of 1994 gives 36,
        // whatever the birthday.
        QCOMPARE(toEmil.attribute("oppo_age").toText(), QString::number(QDate::currentDate().year() - 1994));
        // oppo_fake carries the member id, where oppo_id above carries the chat id.
        QCOMPARE(toEmil.attribute("oppo_fake").toText(), QStringLiteral("101"));
        QCOMPARE(toEmil.attribute("oppo_member_level").toText(), QStringLiteral("3"));
        QCOMPARE(toEmil.attribute("oppo_stream").toText(), QStringLiteral("stAnna"));
        QVERIFY(toEmil.hasAttribute("oppo_server"));
        QVERIFY(toEmil.hasAttribute("vip_verified"));
        QVERIFY(toEmil.hasAttribute("oppo_in_friends"));
        // Anna hears of Emil on her next poll, once; then the pair lasts.
        const XmlElement toAnna = poll("update", anna);
        QCOMPARE(statusOf(toAnna), QStringLiteral("buildBackStream"));
        QCOMPARE(toAnna.attribute("oppo_id").toText(), emil);
        // The same poll again gives a plain update, so the news of the partner was used up by the
        // first.
        QCOMPARE(statusOf(poll("update", anna)), QStringLiteral("update"));
        QCOMPARE(statusOf(poll("update", emil)), QStringLiteral("update"));
        // Emil moves on: Anna is told once, and Emil waits alone.
        QCOMPARE(statusOf(poll("next_stream", emil)), QStringLiteral("update"));
        QCOMPARE(statusOf(poll("update", anna)), QStringLiteral("not_available"));
        // Emil's own next_stream left him waiting, so Anna gets him back: having just parted does
        // not keep two users apart.
        QCOMPARE(statusOf(poll("next_stream", anna)), QStringLiteral("buildBackStream"));
    }

    void choicesOfBothSides_data()
    {
        QTest::addColumn<QString>("waiterWhom");  // a woman waiting
        QTest::addColumn<QString>("seekerWhom");  // a man looking
        QTest::addColumn<bool>("paired");
        // The choices use the codes of the sex given to enter: 0 men, 1 women, -1 anybody.
        QTest::newRow("anybody, anybody") << "-1" << "-1" << true;
        QTest::newRow("she wants men") << "0" << "1" << true;
        // One refusal is enough: he would take anybody, but his sex 0 is not the 1 she asks for.
        QTest::newRow("she wants women") << "1" << "-1" << false;
        QTest::newRow("he wants men") << "-1" << "0" << false;
    }
    void choicesOfBothSides()
    {
        QFETCH(QString, waiterWhom);
        QFETCH(QString, seekerWhom);
        QFETCH(bool, paired);
        const QString her = enter("106", "Bella", "1");
        const QString him = enter("107", "Adam", "0");
        // She polls first and gets update in every row, so only his poll below shows whether the
        // two choices fit.
        QCOMPARE(statusOf(poll("next_stream", her, waiterWhom)), QStringLiteral("update"));
        QCOMPARE(statusOf(poll("next_stream", him, seekerWhom)), paired ? QStringLiteral("buildBackStream") : QStringLiteral("update"));
    }

    void unknownAndBusyUsers()
    {
        QCOMPARE(statusOf(poll("update", "999999")), QStringLiteral("disconnected"));
        QCOMPARE(statusOf(poll("next_stream", "")), QStringLiteral("disconnected"));
        const QString a = enter("101", "Anna", "1");
        const QString b = enter("105", "Emil", "0");
        const QString c = enter("108", "Clara", "1");
        QCOMPARE(statusOf(poll("next_stream", a)), QStringLiteral("update"));
        QCOMPARE(statusOf(poll("next_stream", b)), QStringLiteral("buildBackStream"));
        // Anna and Emil are a pair: Clara cannot have Anna, but gets a free user she names.
        QCOMPARE(statusOf(poll("private", c, "-1", a)), QStringLiteral("not_available"));
        const QString d = enter("107", "Adam", "0");
        // Adam has only polled update and never asked for a partner, yet Clara can name him.
        QCOMPARE(statusOf(poll("update", d)), QStringLiteral("update"));
        const XmlElement chosen = poll("private", c, "-1", d);
        QCOMPARE(statusOf(chosen), QStringLiteral("buildBackStream"));
        QCOMPARE(chosen.attribute("oppo_id").toText(), d);
        QCOMPARE(statusOf(poll("update", d)), QStringLiteral("buildBackStream"));
        // A user who registered again under a new chat id has left the pair.
        QVERIFY(enter("105", "Emil", "0", QString(), b) != b);
        QCOMPARE(statusOf(poll("update", a)), QStringLiteral("not_available"));
        QCOMPARE(statusOf(poll("update", b)), QStringLiteral("disconnected"));
    }
};

QTEST_MAIN(tst_poll_service)
#include "tst_poll_service.moc"
