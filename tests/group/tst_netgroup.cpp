// The group transport against a real mosquitto: each member on its own broker sessions.

#include "GroupTestSupport.h"

#include "platform/amf/Amf3.h"
#include "platform/group/GroupRecords.h"
#include "platform/group/MqttSession_p.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace grouptest;
using platform::Value;
using platform::group::GroupSpec;
using platform::group::detail::MqttSession;
using platform::group::detail::SessionOptions;

namespace {

const QString kGroupA = QStringLiteral("transport-test-a");
const QString kGroupB = QStringLiteral("transport-test-b");

Value chatRecord(const QString &text)
{
    Value nested = Value::array({Value(1), Value(2.5), Value("drei")});
    nested.set(QStringLiteral("named"), Value(true));
    return Value::record({{QStringLiteral("type"), Value("msg")},
                          {QStringLiteral("fromId"), Value("1042")},
                          {QStringLiteral("toId"), Value(2077)},
                          {QStringLiteral("nick"), Value(QStringLiteral("Zoë «ß» 😀"))},
                          {QStringLiteral("text"), Value(text)},
                          {QStringLiteral("color"), Value(0x336699)},
                          {QStringLiteral("size"), Value(12.75)},
                          {QStringLiteral("vip"), Value(false)},
                          {QStringLiteral("avatar"), Value::null()},
                          {QStringLiteral("sent"), Value::date(1798370000000.0)},
                          {QStringLiteral("extra"), nested}});
}

// A raw client with a group's credentials, as any MQTT tool could be.
struct RawClient
{
    MqttSession session;
    bool opened = false;
    int refused = -1;
    int subscribed = -1;
    QList<QByteArray> messages;

    RawClient()
    {
        QObject::connect(&session, &MqttSession::opened, &session, [this] { opened = true; });
        QObject::connect(&session, &MqttSession::refused, &session, [this](int rc, const QString &) { refused = rc; });
        QObject::connect(&session, &MqttSession::subscribed, &session, [this](bool ok) { subscribed = ok; });
        QObject::connect(&session, &MqttSession::message, &session, [this](const QByteArray &m) { messages << m; });
    }
    bool open(quint16 port, const QString &groupName, const QString &password)
    {
        SessionOptions o;
        o.host = "127.0.0.1";
        o.port = port;
        o.clientId = QByteArray("raw-") + QByteArray::number(quintptr(this), 16)
                     + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        o.username = GroupSpec::groupIdFor(groupName, 0x1f).toLatin1();
        o.password = password.toUtf8();
        session.open(o);
        return QTest::qWaitFor([this] { return opened || refused >= 0; }, 10000) && opened;
    }
};

QByteArray topicOf(const QString &groupName)
{
    return QByteArray("vemora/group/") + GroupSpec::groupIdFor(groupName, 0x1f).toLatin1();
}

} // namespace

class tst_NetGroup : public QObject
{
    Q_OBJECT
private slots:
    void threeMembersExchangeRecords();
    void membershipNeedsThePostingPassword_data();
    void membershipNeedsThePostingPassword();
    void anotherGroupsAccountCanNeitherReadNorPost();
    void connectionOutcomes_data();
    void connectionOutcomes();
    void brokerStoppingGivesOneClosedStatus();
    void badPostsAreDroppedAndTheGroupGoesOn_data();
    void badPostsAreDroppedAndTheGroupGoesOn();
    void postBeforeTheJoinIsAcceptedIsDropped();
    void closingEndsDeliveryAndReportsOnce();
    void joinWithoutAnOpenConnectionFails_data();
    void joinWithoutAnOpenConnectionFails();
    void listenersMayDeleteFromTheirSlots_data();
    void listenersMayDeleteFromTheirSlots();
    void silentServerEndsInFailure();
};

void tst_NetGroup::threeMembersExchangeRecords()
{
    GROUPTEST_BROKER_PORT(port);
    const QString url = serviceUrl(port);
    const QString spec = specFor(kGroupA, testGroupPassword(kGroupA), QStringLiteral("pub"));
    Member a, b, c;
    QVERIFY(joinMember(a, url, spec));
    QVERIFY(joinMember(b, url, spec));
    QVERIFY(joinMember(c, url, spec));

    // The join is reported on the connection too, after its own success.
    QCOMPARE(codes(a.connectionStatus),
             QStringList({"NetConnection.Connect.Success", "NetGroup.Connect.Success"}));
    QCOMPARE(codes(a.groupStatus), QStringList({"NetGroup.Connect.Success"}));
    QVERIFY(!a.groupStatus[0].field("group").toText().contains(
        QString::fromLatin1(testGroupPassword(kGroupA).toUtf8().toHex())));

    // Peer ids: 64 hex digits, one per connection.
    QCOMPARE(a.nc->nearID().size(), 64);
    QVERIFY(a.nc->nearID() != b.nc->nearID());

    const Value record = chatRecord(QStringLiteral("hello group"));
    const QString id = a.group->post(record);
    QVERIFY(!id.isEmpty());
    // A marker after it: once it has arrived, a duplicate of the first would have too.
    QVERIFY(!a.group->post(chatRecord(QStringLiteral("marker a"))).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(b.received().size(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(c.received().size(), 2, 10000);
    for (Member *m : {&b, &c}) {
        QVERIFY2(m->received()[0] == record, qPrintable(m->received()[0].debugString()));
        QCOMPARE(m->received()[1].field("text").toText(), QStringLiteral("marker a"));
        const Value notify = m->groupStatus[1];
        QCOMPARE(notify.field("messageID").toText(), id);
        QCOMPARE(notify.field("level").toText(), QStringLiteral("status"));
    }

    // A reply from b reaches a and c; a never sees its own posts.
    QVERIFY(!b.group->post(chatRecord(QStringLiteral("reply b"))).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(a.received().size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(c.received().size(), 3, 10000);
    QCOMPARE(a.received()[0].field("text").toText(), QStringLiteral("reply b"));
    QCOMPARE(b.received().size(), 2);
    // Nothing but posts after the join on any group.
    for (Member *m : {&a, &b, &c}) {
        const QStringList cs = codes(m->groupStatus);
        QCOMPARE(cs.count("NetGroup.Connect.Success"), 1);
        QCOMPARE(cs.size(), 1 + int(m->received().size()));
    }
}

void tst_NetGroup::membershipNeedsThePostingPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("no password") << QString();
    QTest::newRow("wrong password") << QStringLiteral("not-the-password");
    QTest::newRow("another group's password") << testGroupPassword(kGroupB);
    QTest::newRow("the publish password's place") << QStringLiteral("pub");
}

void tst_NetGroup::membershipNeedsThePostingPassword()
{
    GROUPTEST_BROKER_PORT(port);
    QFETCH(QString, password);
    const QString url = serviceUrl(port);
    Member member, outsider;
    QVERIFY(joinMember(member, url, specFor(kGroupA, testGroupPassword(kGroupA), QStringLiteral("pub"))));
    QVERIFY(!joinMember(outsider, url, specFor(kGroupA, password, QStringLiteral("pub"))));
    QCOMPARE(codes(outsider.groupStatus), QStringList({"NetGroup.Connect.Rejected"}));
    QCOMPARE(outsider.groupStatus[0].field("level").toText(), QStringLiteral("error"));
    QVERIFY(outsider.hasConnectionCode("NetGroup.Connect.Rejected"));
    QVERIFY(!outsider.group->joined());

    // It can post nothing, and reads nothing that the member posts.
    QVERIFY(outsider.group->post(chatRecord("from outside")).isEmpty());
    QVERIFY(!member.group->post(chatRecord("inside")).isEmpty());
    Member witness;
    QVERIFY(joinMember(witness, url, specFor(kGroupA, testGroupPassword(kGroupA), QStringLiteral("pub"))));
    QVERIFY(!member.group->post(chatRecord("marker")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(witness.received().size(), 1, 10000);
    QCOMPARE(outsider.received().size(), 0);
    // The connection itself stays usable.
    QVERIFY(outsider.nc->connected());
}

void tst_NetGroup::anotherGroupsAccountCanNeitherReadNorPost()
{
    GROUPTEST_BROKER_PORT(port);
    Member member;
    QVERIFY(joinMember(member, serviceUrl(port), specFor(kGroupA, testGroupPassword(kGroupA))));

    RawClient other;
    QVERIFY(other.open(port, kGroupB, testGroupPassword(kGroupB)));
    QVERIFY(other.session.subscribe(topicOf(kGroupA)));
    // The broker may grant the subscription; it never delivers the group's posts to it.
    QTRY_VERIFY_WITH_TIMEOUT(other.subscribed >= 0, 10000);
    QVERIFY(other.session.publish(topicOf(kGroupA), platform::group::encodeRecord(chatRecord("forged"))));

    // The member's own traffic proves the order: a later valid post arrives, the forged one not.
    RawClient insider;
    QVERIFY(insider.open(port, kGroupA, testGroupPassword(kGroupA)));
    QVERIFY(insider.session.publish(topicOf(kGroupA), platform::group::encodeRecord(chatRecord("genuine"))));
    QTRY_COMPARE_WITH_TIMEOUT(member.received().size(), 1, 10000);
    QCOMPARE(member.received()[0].field("text").toText(), QStringLiteral("genuine"));
    QTest::qWait(200);
    QCOMPARE(other.messages.size(), 0);
    QCOMPARE(member.received().size(), 1);
}

void tst_NetGroup::connectionOutcomes_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    const quint16 port = quint16(qEnvironmentVariableIntValue("VEMORA_MQTT_PORT"));
    const QString base = QStringLiteral("mqtt://127.0.0.1:%1").arg(port);
    QTest::newRow("service key") << serviceUrl(port) << "NetConnection.Connect.Success";
    QTest::newRow("trailing slash") << serviceUrl(port) + "/" << "NetConnection.Connect.Success";
    QTest::newRow("wrong key") << base + "/wrong-key" << "NetConnection.Connect.Rejected";
    QTest::newRow("no key") << base << "NetConnection.Connect.Rejected";
    QTest::newRow("nothing listening") << QStringLiteral("mqtt://127.0.0.1:%1/k").arg(freePort())
                                       << "NetConnection.Connect.Failed";
    QTest::newRow("other scheme") << QStringLiteral("rtmfp://127.0.0.1:%1/k").arg(port)
                                  << "NetConnection.Connect.Failed";
    QTest::newRow("empty") << QString() << "NetConnection.Connect.Failed";
    QTest::newRow("path with folders") << base + "/a/b" << "NetConnection.Connect.Failed";
    QTest::newRow("user info") << QStringLiteral("mqtt://u:p@127.0.0.1:%1/k").arg(port)
                               << "NetConnection.Connect.Failed";
}

void tst_NetGroup::connectionOutcomes()
{
    GROUPTEST_BROKER_PORT(port);
    Q_UNUSED(port);
    QFETCH(QString, url);
    QFETCH(QString, expected);
    Member m;
    m.connectTo(url);
    // Never reported inside the call.
    QVERIFY(m.connectionStatus.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!m.connectionStatus.isEmpty(), 10000);
    QCOMPARE(codes(m.connectionStatus), QStringList({expected}));
    const bool ok = expected == QLatin1String("NetConnection.Connect.Success");
    QCOMPARE(m.nc->connected(), ok);
    QCOMPARE(m.nc->nearID().isEmpty(), !ok);
    QCOMPARE(m.connectionStatus[0].field("level").toText(), ok ? QStringLiteral("status") : QStringLiteral("error"));
}

void tst_NetGroup::brokerStoppingGivesOneClosedStatus()
{
    GROUPTEST_BROKER_PORT(shared);
    Q_UNUSED(shared);
    PrivateBroker broker;
    QVERIFY(broker.start());
    const QString url = serviceUrl(broker.port());
    const QString spec = specFor(kGroupA, testGroupPassword(kGroupA));
    Member a, b, idle;
    QVERIFY(joinMember(a, url, spec));
    QVERIFY(joinMember(b, url, spec));
    idle.connectTo(url);   // a connection without a group
    QTRY_VERIFY_WITH_TIMEOUT(idle.nc->connected(), 10000);

    broker.stop();
    for (Member *m : {&a, &b, &idle})
        QTRY_VERIFY_WITH_TIMEOUT(m->hasConnectionCode("NetConnection.Connect.Closed"), 10000);
    // Let the other sessions' endings arrive, if they were going to report anything.
    QTest::qWait(300);
    for (Member *m : {&a, &b, &idle}) {
        QCOMPARE(codes(m->connectionStatus).count("NetConnection.Connect.Closed"), 1);
        QCOMPARE(codes(m->connectionStatus).last(), QStringLiteral("NetConnection.Connect.Closed"));
        QVERIFY(!m->nc->connected());
    }
    QCOMPARE(codes(a.groupStatus), QStringList({"NetGroup.Connect.Success"}));
    QVERIFY(!a.group->joined());
    QVERIFY(a.group->post(chatRecord("after the loss")).isEmpty());

    // No reconnect on its own; a new connect to the stopped broker fails.
    a.connectionStatus.clear();
    a.nc->connect(url);
    QTRY_VERIFY_WITH_TIMEOUT(!a.connectionStatus.isEmpty(), 10000);
    QCOMPARE(codes(a.connectionStatus), QStringList({"NetConnection.Connect.Failed"}));
}

void tst_NetGroup::badPostsAreDroppedAndTheGroupGoesOn_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("delivered");
    const QByteArray valid = platform::group::encodeRecord(chatRecord("raw but valid"));
    QTest::newRow("valid record from a raw client") << valid << true;
    QTest::newRow("garbage") << QByteArray("\xff\xfe garbage \x00\x01", 14) << false;
    QTest::newRow("truncated") << valid.left(valid.size() / 2) << false;
    QTest::newRow("trailing bytes") << valid + QByteArray("\x04\x01", 2) << false;
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("absurd string length") << QByteArray("\x06\xff\xff\xff\xff", 5) << false;
    QTest::newRow("deep nesting") << QByteArray(5000, '\x09') << false;
    QTest::newRow("huge record") << platform::amf::encodeAmf3(Value(QString(300 * 1024, QLatin1Char('x'))))
                                 << false;
}

void tst_NetGroup::badPostsAreDroppedAndTheGroupGoesOn()
{
    GROUPTEST_BROKER_PORT(port);
    QFETCH(QByteArray, payload);
    QFETCH(bool, delivered);
    const QString spec = specFor(kGroupB, testGroupPassword(kGroupB));
    Member a, b;
    QVERIFY(joinMember(a, serviceUrl(port), spec));
    QVERIFY(joinMember(b, serviceUrl(port), spec));

    // A client with the group's credentials posts the payload, then a valid marker: the
    // marker arrives after whatever became of the payload.
    RawClient rogue;
    QVERIFY(rogue.open(port, kGroupB, testGroupPassword(kGroupB)));
    QVERIFY(rogue.session.publish(topicOf(kGroupB), payload));
    QVERIFY(rogue.session.publish(topicOf(kGroupB), platform::group::encodeRecord(chatRecord("marker"))));
    for (Member *m : {&a, &b}) {
        QTRY_VERIFY_WITH_TIMEOUT(!m->received().isEmpty()
                                     && m->received().last().field("text").toText() == QLatin1String("marker"),
                                 10000);
        QCOMPARE(m->received().size(), delivered ? 2 : 1);
        if (delivered)
            QCOMPARE(m->received()[0], chatRecord("raw but valid"));
        QVERIFY(m->group->joined());
        QVERIFY(m->nc->connected());
    }
    // The members go on talking.
    QVERIFY(!b.group->post(chatRecord("still here")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(a.received().last().field("text").toText() == QLatin1String("still here"), 10000);
    QCOMPARE(codes(a.connectionStatus),
             QStringList({"NetConnection.Connect.Success", "NetGroup.Connect.Success"}));
}

void tst_NetGroup::postBeforeTheJoinIsAcceptedIsDropped()
{
    GROUPTEST_BROKER_PORT(port);
    const QString spec = specFor(kGroupA, testGroupPassword(kGroupA));
    Member early, listener;
    QVERIFY(joinMember(listener, serviceUrl(port), spec));
    early.connectTo(serviceUrl(port));
    QTRY_VERIFY_WITH_TIMEOUT(early.nc->connected(), 10000);
    early.join(spec);
    QVERIFY(early.group->post(chatRecord("too early")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(early.group->joined(), 10000);
    // A record too large to travel is not posted either.
    QVERIFY(early.group->post(chatRecord(QString(300 * 1024, QLatin1Char('x')))).isEmpty());
    QVERIFY(!early.group->post(chatRecord("in time")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(listener.received().size(), 1, 10000);
    QCOMPARE(listener.received()[0].field("text").toText(), QStringLiteral("in time"));
}

void tst_NetGroup::closingEndsDeliveryAndReportsOnce()
{
    GROUPTEST_BROKER_PORT(port);
    const QString spec = specFor(kGroupA, testGroupPassword(kGroupA));
    Member a, b, c;
    QVERIFY(joinMember(a, serviceUrl(port), spec));
    QVERIFY(joinMember(b, serviceUrl(port), spec));
    QVERIFY(joinMember(c, serviceUrl(port), spec));

    // A closed group hears nothing more and posts nothing; its connection stays open.
    b.group->close();
    QVERIFY(!b.group->joined());
    QVERIFY(b.group->post(chatRecord("closed")).isEmpty());
    QVERIFY(b.nc->connected());

    // Closing a connection: one closed status, from the event loop; its group ends with it.
    c.nc->close();
    QVERIFY(!c.hasConnectionCode("NetConnection.Connect.Closed"));
    QTRY_VERIFY_WITH_TIMEOUT(c.hasConnectionCode("NetConnection.Connect.Closed"), 10000);
    QVERIFY(!c.group->joined());
    c.nc->close();

    QVERIFY(!a.group->post(chatRecord("after closing")).isEmpty());
    Member witness;
    QVERIFY(joinMember(witness, serviceUrl(port), spec));
    QVERIFY(!a.group->post(chatRecord("marker")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(witness.received().size(), 1, 10000);
    QCOMPARE(b.received().size(), 0);
    QCOMPARE(c.received().size(), 0);
    QTest::qWait(100);
    QCOMPARE(codes(c.connectionStatus).count("NetConnection.Connect.Closed"), 1);
    QCOMPARE(codes(b.groupStatus), QStringList({"NetGroup.Connect.Success"}));
}

void tst_NetGroup::joinWithoutAnOpenConnectionFails_data()
{
    QTest::addColumn<int>("situation");
    QTest::newRow("no connection") << 0;
    QTest::newRow("connection still opening") << 1;
    QTest::newRow("connection closed") << 2;
    QTest::newRow("bad group spec") << 3;
}

void tst_NetGroup::joinWithoutAnOpenConnectionFails()
{
    GROUPTEST_BROKER_PORT(port);
    QFETCH(int, situation);
    Member m;
    QString spec = specFor(kGroupA, testGroupPassword(kGroupA));
    if (situation == 0) {
        m.group = std::make_unique<platform::group::NetGroup>(nullptr, spec);
        QObject::connect(m.group.get(), &platform::group::NetGroup::netStatus, m.group.get(),
                         [&m](const Value &info) { m.groupStatus << info; });
    } else {
        m.connectTo(serviceUrl(port));
        if (situation >= 2) {
            QTRY_VERIFY_WITH_TIMEOUT(m.nc->connected(), 10000);
            if (situation == 2)
                m.nc->close();
            else
                spec = QStringLiteral("G:0101");
        }
        m.join(spec);
    }
    QVERIFY(m.groupStatus.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!m.groupStatus.isEmpty(), 10000);
    QCOMPARE(codes(m.groupStatus), QStringList({"NetGroup.Connect.Failed"}));
    QVERIFY(!m.group->joined());
}

void tst_NetGroup::listenersMayDeleteFromTheirSlots_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("deleteGroup");   // else the connection
    QTest::newRow("connection, on its success") << "NetConnection.Connect.Success" << false;
    QTest::newRow("connection, on the group's success") << "NetGroup.Connect.Success" << false;
    QTest::newRow("connection, on a rejected join") << "NetGroup.Connect.Rejected" << false;
    QTest::newRow("connection, on its failure") << "NetConnection.Connect.Failed" << false;
    QTest::newRow("group, on its success") << "NetGroup.Connect.Success" << true;
    QTest::newRow("group, on a rejected join") << "NetGroup.Connect.Rejected" << true;
    QTest::newRow("group, on a post") << "NetGroup.Posting.Notify" << true;
}

// A controller drops its connection or group from inside a status handler.
void tst_NetGroup::listenersMayDeleteFromTheirSlots()
{
    GROUPTEST_BROKER_PORT(port);
    QFETCH(QString, trigger);
    QFETCH(bool, deleteGroup);
    const bool failing = trigger == QLatin1String("NetConnection.Connect.Failed");
    const bool rejected = trigger == QLatin1String("NetGroup.Connect.Rejected");
    const QString spec = specFor(kGroupA, rejected ? QStringLiteral("wrong") : testGroupPassword(kGroupA));

    Member poster;
    QVERIFY(joinMember(poster, serviceUrl(port), specFor(kGroupA, testGroupPassword(kGroupA))));

    auto *nc = new platform::group::GroupConnection;
    QPointer<platform::group::GroupConnection> ncAlive(nc);
    QPointer<platform::group::NetGroup> group;
    bool fired = false;
    auto check = [&](const Value &info, QObject *victim) {
        if (code(info) == trigger && !fired) {
            fired = true;
            delete victim;
        }
    };
    QObject::connect(nc, &platform::group::GroupConnection::netStatus, nc, [&](const Value &info) {
        if (!deleteGroup)
            check(info, nc);
        if (code(info) == QLatin1String("NetConnection.Connect.Success") && ncAlive) {
            group = new platform::group::NetGroup(nc, spec);
            QObject::connect(group, &platform::group::NetGroup::netStatus, group, [&](const Value &i) {
                if (deleteGroup)
                    check(i, group);
            });
        }
    });
    nc->connect(failing ? QStringLiteral("mqtt://127.0.0.1:%1/k").arg(freePort()) : serviceUrl(port));
    if (trigger == QLatin1String("NetGroup.Posting.Notify")) {
        QTRY_VERIFY_WITH_TIMEOUT(group && group->joined(), 10000);
        QVERIFY(!poster.group->post(chatRecord("for the doomed")).isEmpty());
    }
    QTRY_VERIFY_WITH_TIMEOUT(fired, 10000);
    QCOMPARE(deleteGroup ? bool(group) : bool(ncAlive), false);
    // Whatever was still queued for it goes nowhere; the poster's group carries on.
    QVERIFY(!poster.group->post(chatRecord("after")).isEmpty());
    QTest::qWait(100);
    delete ncAlive.data();
    QVERIFY(poster.group->joined());
}

// A server that accepts and never answers: the connect ends within the keep-alive.
void tst_NetGroup::silentServerEndsInFailure()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (QTcpSocket *s = silent.nextPendingConnection())
            held << s;
    });
    Member m;
    m.nc = std::make_unique<platform::group::GroupConnection>();
    m.nc->setKeepAlive(5);
    QObject::connect(m.nc.get(), &platform::group::GroupConnection::netStatus, m.nc.get(),
                     [&m](const Value &info) { m.connectionStatus << info; });
    m.nc->connect(QStringLiteral("mqtt://127.0.0.1:%1/k").arg(silent.serverPort()));
    QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m.connectionStatus.isEmpty(), 15000);
    QCOMPARE(codes(m.connectionStatus), QStringList({"NetConnection.Connect.Failed"}));
    QVERIFY(!m.nc->connected());
}

QTEST_GUILESS_MAIN(tst_NetGroup)
#include "tst_netgroup.moc"
