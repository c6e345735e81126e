// The stand-in chat script's moderation requests over HTTP: whom it takes a ban and a sex
// correction from, and what the banned user's next poll says.
#include "ChatScriptHttp.h"
#include "StandIn.h"

#include <QtTest>

using platform::web::XmlElement;
using Vars = QList<QPair<QString, QString>>;

// Sends moderation requests straight to the script, with no client in between, and judges each by
// its reply and by what later polls say. A test enters two or three chat users, pairs them through
// pairUp() or leaves the target unpaired, sends the request, and polls again to see the stored
// effect. Users have two ids: enter() takes a member id and returns the chat id that polls and
// targets use, while admin_id carries the member id.
class tst_moderation_service : public QObject
{
    Q_OBJECT
    testsupport::StandIn m_service;
    // Built from m_service, so it must stay declared after it: members are constructed in
    // declaration order.
    testsupport::ChatScriptHttp m_script{m_service};

    static XmlElement root(const QByteArray &body)
    {
        const auto r = XmlElement::parse(body);
        // An unparsable body becomes an empty element, so the test fails on a comparison instead
        // of dereferencing an empty result.
        return r ? *r : XmlElement();
    }
    // Two chat users paired by the poll.
    void pairUp(const QString &a, const QString &b)
    {
        // The order matters: the first user finds nobody and keeps waiting, and the second is
        // matched with the first. A failed QCOMPARE here leaves only this helper, not the calling
        // test.
        QCOMPARE(testsupport::ChatScriptHttp::statusOf(m_script.poll("next_stream", a)), QStringLiteral("update"));
        QCOMPARE(testsupport::ChatScriptHttp::statusOf(m_script.poll("next_stream", b)), QStringLiteral("buildBackStream"));
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }
    // Runs before each data row, so a user left waiting by an earlier row cannot be matched in
    // pairUp().
    void init() { m_script.reset(); }

    void setBanTakenFrom_data()
    {
        QTest::addColumn<QString>("admin"); // the member id the request names
        QTest::addColumn<bool>("partnered");
        QTest::addColumn<bool>("get");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("period");
        QTest::addColumn<QString>("bannedFor"); // the target's next poll, "" no ban
        // The request gives the period in seconds and the poll reports it as a code: 300 comes
        // back as 1, and 2592000 (30 days) as 8.
        QTest::newRow("administrator of the partner") << "170" << true << true << "3" << "300" << "1";
        QTest::newRow("30 days") << "170" << true << true << "5" << "2592000" << "8";
        QTest::newRow("administrator of another user") << "170" << false << true << "3" << "300" << "";
        QTest::newRow("member who is no administrator") << "101" << true << true << "3" << "300" << "";
        QTest::newRow("sent as a form") << "170" << true << false << "3" << "300" << "";
        QTest::newRow("period outside the table") << "170" << true << true << "3" << "301" << "";
        QTest::newRow("kind 2") << "170" << true << true << "2" << "300" << "";
    }
    void setBanTakenFrom()
    {
        QFETCH(QString, admin);
        QFETCH(bool, partnered);
        QFETCH(bool, get);
        QFETCH(QString, type);
        QFETCH(QString, period);
        QFETCH(QString, bannedFor);
        const QString adminChat = m_script.enter(admin, QStringLiteral("Boss"), QStringLiteral("1"));
        const QString guest = m_script.enter(QStringLiteral("0"), QStringLiteral("Gus"), QStringLiteral("0"));
        if (partnered) {
            pairUp(adminChat, guest);
        } else {
            // The administrator does have a partner here, just not the target. The guest polls
            // only after that pair is made; polling earlier would make the guest the match.
            pairUp(adminChat, m_script.enter(QStringLiteral("0"), QStringLiteral("Other"), QStringLiteral("0")));
            QCOMPARE(testsupport::ChatScriptHttp::statusOf(m_script.poll("next_stream", guest)), QStringLiteral("update"));
        }
        const Vars vars{{"setBan", "1"},        {"user_id", guest},        {"type", type}, {"period", period},
                        {"admin_name", "Boss"}, {"admin_id", admin}, {"oppoVipId", "0"}};
        const XmlElement reply = root(get ? m_script.get(vars) : m_script.post(vars));
        // A refusal is an ordinary reply with done at 0, so the poll below is needed to prove that
        // nothing was stored.
        QCOMPARE(reply.attribute(QStringLiteral("done")).toText(), bannedFor.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"));
        const XmlElement next = m_script.poll("update", guest);
        QCOMPARE(next.attribute(QStringLiteral("banned_for")).toText(), bannedFor);
        QCOMPARE(next.attribute(QStringLiteral("banned_status")).toText(), bannedFor.isEmpty() ? QString() : type);
        // The administrator's pair ends with the ban.
        if (!bannedFor.isEmpty())
            QCOMPARE(testsupport::ChatScriptHttp::statusOf(m_script.poll("update", adminChat)), QStringLiteral("not_available"));
    }

    void sexCorrectionTakenFrom_data()
    {
        QTest::addColumn<QString>("admin");
        QTest::addColumn<bool>("partnered");
        QTest::addColumn<QString>("val");
        QTest::addColumn<QString>("edited");
        QTest::addColumn<QString>("sex"); // the sex stored afterwards
        // The guest enters with sex 0, so 1 in the last column means the correction was stored and
        // 0 that it was refused.
        QTest::newRow("administrator of the partner") << "170" << true << "1" << "1" << "1";
        QTest::newRow("administrator of another user") << "170" << false << "1" << "0" << "0";
        QTest::newRow("member who is no administrator") << "105" << true << "1" << "0" << "0";
        QTest::newRow("no administrator named") << "" << true << "1" << "0" << "0";
        QTest::newRow("sex 2") << "170" << true << "2" << "0" << "0";
    }
    void sexCorrectionTakenFrom()
    {
        QFETCH(QString, admin);
        QFETCH(bool, partnered);
        QFETCH(QString, val);
        QFETCH(QString, edited);
        QFETCH(QString, sex);
        // Member 170 enters the chat in each row; only the admin_id sent with the request varies.
        // The refusals of 105 and of the empty id therefore rest on the id named, not on who is
        // paired.
        const QString adminChat = m_script.enter(QStringLiteral("170"), QStringLiteral("Boss"), QStringLiteral("1"));
        const QString guest = m_script.enter(QStringLiteral("0"), QStringLiteral("Gus"), QStringLiteral("0"));
        if (partnered)
            pairUp(adminChat, guest);
        const XmlElement reply = root(m_script.post(
            {{"changeUserSex", "1"}, {"oppoVipId", "0"}, {"oppoId", guest}, {"val", val}, {"admin_id", admin}}));
        QCOMPARE(reply.attribute(QStringLiteral("edited")).toText(), edited);
        // The reply names the sex now stored even when it refuses: the row that sends 2 gets
        // edited 0 and sex 0.
        QCOMPARE(reply.attribute(QStringLiteral("sex")).toText(), sex);
        // The partner that the next pairing tells of has the stored sex.
        m_script.reset();
        // The reset undoes the pairing but must keep the guest's id and sex, as the guest polls
        // again without entering anew. Olga polls first because her following update is the one
        // that reports oppo_sex.
        const QString other = m_script.enter(QStringLiteral("0"), QStringLiteral("Olga"), QStringLiteral("1"));
        pairUp(other, guest);
        QCOMPARE(m_script.poll("update", other).attribute(QStringLiteral("oppo_sex")).toText(), sex);
    }
};

QTEST_MAIN(tst_moderation_service)
#include "tst_moderation_service.moc"
