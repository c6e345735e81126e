// The stand-in chat script's private side over HTTP: the negotiation between the two users of
// a pair as each side's poll reports it, and the money from the script's own records (one
// charge per record at the invited's stored rate, from enough credits only), and the rate
// saved over the gateway.
#include "ChatScriptHttp.h"
#include "GatewayCall.h"
#include "ProviderPages.h"
#include "StandIn.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

using platform::web::XmlElement;
using testsupport::ChatScriptHttp;

// Checks the script without any client screens by sending the same requests the clients would send
// and reading the attributes of the answers. init() pairs Anna and Emil afresh for each test and
// each data row, and privateChat() takes such a pair to an accepted private chat. Chat ids, stored
// in anna and emil, and member ids such as 101 and 105 are different things, and each request
// expects a particular one of them.
class tst_private_service : public QObject
{
    Q_OBJECT
    testsupport::StandIn m_service;
    // Built from m_service, so it must stay declared after it: members are initialised in the
    // order of their declaration.
    ChatScriptHttp m_script{m_service};
    QString anna, emil;

    // The request is chosen by a field that carries its name and the value 1, placed before the
    // other fields. For example, get_rates becomes get_rates=1 followed by myId, oppoChatId and
    // oppoId.
    XmlElement ask(const QString &kind, const QList<QPair<QString, QString>> &vars)
    {
        QList<QPair<QString, QString>> all{{kind, "1"}};
        return m_script.element(all + vars);
    }
    // Tests compare the result with QString() to mean "nothing reported"; this matches an empty
    // text as well, since Qt treats null and empty strings as equal.
    QString attr(const XmlElement &e, const char *name) { return e.attribute(QLatin1String(name)).toText(); }
    qint64 credits(int member)
    {
        return QJsonDocument::fromJson(testsupport::httpGet(QUrl(m_service.url(QStringLiteral("/test/member-media/credits/%1").arg(member)))))
            .object()
            .value("credits")
            .toInteger();
    }
    // Anna invites Emil and he accepts: each poll step as the clients send it.
    void privateChat(const QString &inviter, const QString &invitedChat, const QString &inviterMember)
    {
        QCOMPARE(attr(m_script.poll("ask_private", inviter, "-1", invitedChat), "status"), QStringLiteral("ask_private"));
        QCOMPARE(attr(m_script.poll("ask_private_update", inviter, "-1", invitedChat), "ask_private_value"), QStringLiteral("-1"));
        // Holds only while the invitation is open; negotiation() sees 0 here after a withdrawal.
        QCOMPARE(attr(ask("check_private_status", {{"myChatId", invitedChat}}), "ok"), QStringLiteral("1"));
        QCOMPARE(attr(m_script.poll("private_confirm", invitedChat, "-1", inviterMember), "status"),
                 QStringLiteral("private_confirm_ok"));
        QCOMPARE(attr(m_script.poll("ask_private_update", inviter, "-1", invitedChat), "ask_private_value"), QStringLiteral("-2"));
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }
    void init()
    {
        // The reset comes before the entries, so that nobody left over from an earlier test can be
        // paired with Anna or Emil.
        m_script.reset();
        anna = m_script.enter("101", "Anna", "1");
        emil = m_script.enter("105", "Emil", "0");
        // The order matters. Anna finds nobody yet and gets update, Emil's request then makes the
        // pair, and Anna learns of it only from her next poll.
        QCOMPARE(ChatScriptHttp::statusOf(m_script.poll("next_stream", anna)), QStringLiteral("update"));
        QCOMPARE(ChatScriptHttp::statusOf(m_script.poll("next_stream", emil)), QStringLiteral("buildBackStream"));
        QCOMPARE(ChatScriptHttp::statusOf(m_script.poll("update", anna)), QStringLiteral("buildBackStream"));
    }

    void negotiation()
    {
        // Asked as Anna, so oppo_rate is Emil's rate and my_balance is hers. ask_private is 0
        // because no invitation is open.
        const XmlElement rates = ask("get_rates", {{"myId", "101"}, {"oppoChatId", emil}, {"oppoId", "105"}});
        QCOMPARE(attr(rates, "ask_private"), QStringLiteral("0"));
        QCOMPARE(attr(rates, "oppo_rate"), QStringLiteral("10"));
        QCOMPARE(attr(rates, "my_balance"), QString::number(credits(101)));
        QCOMPARE(attr(rates, "private_description"),
                 QStringLiteral("One to one: camera tips, film talk and a look behind the scenes."));
        // The request's answer carries the partner again.
        const XmlElement asked = m_script.poll("ask_private", anna, "-1", emil);
        QCOMPARE(attr(asked, "Name"), QStringLiteral("Emil"));
        // Emil is invited, and waits for nobody's answer of his own meanwhile.
        const XmlElement invited = m_script.poll("update", emil);
        // The invitation carries the inviter's member id, not her chat id.
        QCOMPARE(attr(invited, "user_ask_private_id"), QStringLiteral("101"));
        QCOMPARE(attr(invited, "user_ask_private_nick"), QStringLiteral("Anna"));
        QCOMPARE(attr(ask("get_rates", {{"myId", "105"}, {"oppoChatId", anna}, {"oppoId", "101"}}), "ask_private"),
                 QStringLiteral("1"));
        // Declined: Anna hears 0, the invitation is gone.
        ask("get_oppo_ask_private_from_db", {{"myChatId", emil}, {"oppoId", "101"}, {"val", "0"}});
        QCOMPARE(attr(m_script.poll("ask_private_update", anna, "-1", emil), "ask_private_value"), QStringLiteral("0"));
        QCOMPARE(attr(m_script.poll("update", emil), "user_ask_private_id"), QString());
        // Withdrawn: Emil hears "-3" once.
        m_script.poll("ask_private", anna, "-1", emil);
        ask("set_private_db", {{"myChatId", anna}, {"backUserId", emil}, {"value", "3"}});
        QCOMPARE(attr(m_script.poll("update", emil), "user_ask_private_id"), QStringLiteral("-3"));
        QCOMPARE(attr(m_script.poll("update", emil), "user_ask_private_id"), QString());
        QCOMPARE(attr(ask("check_private_status", {{"myChatId", emil}}), "ok"), QStringLiteral("0"));
        // Accepted: both private; a third user who names Anna hears she is in private.
        privateChat(anna, emil, "101");
        QCOMPARE(attr(m_script.poll("update", anna), "oppo_in_private"), QStringLiteral("1"));
        QCOMPARE(attr(m_script.poll("update", emil), "oppo_in_private"), QStringLiteral("1"));
        const QString bert = m_script.enter("102", "Bert", "0");
        // Although Bert is turned away, the answer still names the user he chose.
        const XmlElement chosen = m_script.poll("private", bert, "-1", anna);
        QCOMPARE(attr(chosen, "status"), QStringLiteral("in_private"));
        QCOMPARE(attr(chosen, "Name"), QStringLiteral("Anna"));
        // Anna leaves the private chat: Emil hears "0" once.
        ask("set_private_db", {{"myChatId", anna}, {"backUserId", emil}, {"value", "0"}});
        QCOMPARE(attr(m_script.poll("update", emil), "oppo_in_private"), QStringLiteral("0"));
        QCOMPARE(attr(m_script.poll("update", emil), "oppo_in_private"), QString());
        // A confirmation nobody asked for starts nothing.
        QCOMPARE(attr(m_script.poll("private_confirm", emil, "-1", "101"), "status"), QStringLiteral("not_available"));
    }

    void chargeFromTheRecord()
    {
        // Taken from the service, so the checks below depend on the differences and not on fixed
        // balances.
        const qint64 annaBefore = credits(101), emilBefore = credits(105);
        // No private chat: no record.
        QCOMPARE(attr(ask("set_private_start", {{"myChatId", "105"}, {"oppoId", "101"}}), "private_history_id"), QStringLiteral("0"));
        privateChat(anna, emil, "101");
        // Only the invited side gets a record, in which the inviter pays.
        QCOMPARE(attr(ask("set_private_start", {{"myChatId", "101"}, {"oppoId", "105"}}), "private_history_id"), QStringLiteral("0"));
        const QString record = attr(ask("set_private_start", {{"myChatId", "105"}, {"oppoId", "101"}}), "private_history_id");
        QVERIFY(record.toInt() > 0);
        // The record and the claimed rate of 500 stay the same for each call; only who asks and
        // who is to pay vary. The absurd rate makes it obvious if the script ever used the
        // client's number.
        const auto charge = [&](const QString &payee, const QString &payer) {
            return attr(ask("take_money", {{"myId", payee}, {"oppoId", payer}, {"private_history_id", record},
                                           {"backUserId", anna}, {"myPrivateRate", "500"}}),
                        "result");
        };
        QCOMPARE(charge("101", "105"), QStringLiteral("0")); // not the record's payee
        // Succeeds after the refused attempt above, so a refusal doesn't use up the record.
        QCOMPARE(charge("105", "101"), QStringLiteral("1"));
        QCOMPARE(charge("105", "101"), QStringLiteral("0")); // once per record
        QCOMPARE(credits(101), annaBefore - 10);            // the stored rate, not the client's
        // The payee gains exactly what the payer loses.
        QCOMPARE(credits(105), emilBefore + 10);
        QCOMPARE(attr(ask("set_private_history", {{"myId", "105"}, {"oppoId", "101"}, {"value", record}}), "result"),
                 QStringLiteral("1"));

        // Emil invites Anna at her rate of 25, more than he holds: nothing moves.
        ask("set_private_db", {{"myChatId", emil}, {"backUserId", anna}, {"value", "0"}});
        // Now Emil is the inviter and would pay, while Anna is the invited and asks for the money.
        privateChat(emil, anna, "105");
        const QString second = attr(ask("set_private_start", {{"myChatId", "101"}, {"oppoId", "105"}}), "private_history_id");
        // A higher id proves that a new record was made and the charged one wasn't reused.
        QVERIFY(second.toInt() > record.toInt());
        // The claimed rate is 0 here, which anybody could afford. The refusal therefore shows that
        // the stored 25 is what gets compared with Emil's balance, even after the 10 he has just
        // earned.
        QCOMPARE(attr(ask("take_money", {{"myId", "101"}, {"oppoId", "105"}, {"private_history_id", second},
                                         {"backUserId", emil}, {"myPrivateRate", "0"}}),
                      "result"),
                 QStringLiteral("0"));
        QCOMPARE(credits(101), annaBefore - 10);
        QCOMPARE(credits(105), emilBefore + 10);
        const QJsonArray rows = QJsonDocument::fromJson(testsupport::httpGet(QUrl(m_service.url("/test/private/history")))).array();
        // The newest record is the last row. It keeps the rate of 25 although no charge was made.
        QCOMPARE(rows.last().toObject().value("charged").toInt(), 0);
        QCOMPARE(rows.last().toObject().value("rate").toInt(), 25);
    }

    void offers()
    {
        const QByteArray body = m_script.post({{"payments_from_mobile", "1"}, {"userid", "105"}, {"gateway", "zombaio"},
                                               {"private_credits", "1"}});
        const auto root = XmlElement::parse(body);
        QVERIFY(root);
        const QList<XmlElement> buttons = root->children(QStringLiteral("pay_button"));
        QCOMPARE(buttons.size(), 3);
        QCOMPARE(attr(buttons.at(0), "amount"), QStringLiteral("10"));
        // The link is fetched as it stands, so it has to be a complete address. Its page must
        // offer the same 10 credits as the first button.
        const QUrl link(attr(buttons.at(0), "link"));
        QCOMPARE(link.scheme(), QStringLiteral("http"));
        QVERIFY(testsupport::httpGet(link).contains("10 credits"));
    }

    // Whole numbers from 0 to 999 are accepted, with both limits tested and 1000 and -1 just
    // outside them. The result column is 1 for a saved rate and 0 for a refused one.
    void saveRate_data()
    {
        QTest::addColumn<QString>("rate");
        QTest::addColumn<int>("result");
        QTest::newRow("0") << "0" << 1;
        QTest::newRow("999") << "999" << 1;
        QTest::newRow("12") << "12" << 1;
        QTest::newRow("1000") << "1000" << 0;
        QTest::newRow("negative") << "-1" << 0;
        QTest::newRow("fraction") << "12.5" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("words") << "ten" << 0;
    }
    // Anna's rate is saved under her member id and read back by asking for rates as Emil, for whom
    // she is the partner.
    void saveRate()
    {
        QFETCH(QString, rate);
        QFETCH(int, result);
        const QString gateway = m_service.url(QStringLiteral("/amfphp/gateway.php"));
        // Needed for the refused rows, where the old rate must survive.
        const int before = attr(ask("get_rates", {{"myId", "105"}, {"oppoChatId", anna}, {"oppoId", "101"}}), "oppo_rate").toInt();
        const platform::Value r = testsupport::gatewayCall(gateway, QStringLiteral("pellaro.saveVipRate"),
                                                           {platform::Value("101"), platform::Value(rate), platform::Value("")});
        QCOMPARE(r.toInt(), result);
        const QString stored = attr(ask("get_rates", {{"myId", "105"}, {"oppoChatId", anna}, {"oppoId", "101"}}), "oppo_rate");
        // With "12" the stored text must be 12; with "12.5" it must still be the rate read before
        // the call.
        QCOMPARE(stored, result ? rate : QString::number(before));
        // Puts back 25, the rate that chargeFromTheRecord() expects of Anna and each further row
        // starts from.
        testsupport::gatewayCall(gateway, QStringLiteral("pellaro.saveVipRate"),
                                 {platform::Value("101"), platform::Value("25"), platform::Value("")});
    }
};

// Qt Test runs the private slots in the order of their declaration and calls init() before each
// data row too.
QTEST_MAIN(tst_private_service)
#include "tst_private_service.moc"
