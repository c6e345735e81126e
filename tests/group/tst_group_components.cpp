// The chat's group classes on the real broker: status events in code form on the connector,
// in record form on the group.

#include "GroupTestSupport.h"

#include "components/CirrusConnector.h"
#include "components/GroupClass.h"

#include <QTest>

using namespace grouptest;
using components::CirrusConnector;
using components::GroupClass;
using platform::Value;

namespace {

// Both names have to be listed in the sample data's test_groups, since testGroupPassword returns
// an empty string for a name it doesn't find. kOtherGroup is never joined: it only supplies a
// password that belongs to a different group.
const QString kGroup = QStringLiteral("connector-test-a");
const QString kOtherGroup = QStringLiteral("connector-test-b");

// One chat client with a log of every status its connector and its group emit. The slots capture
// this, so an instance has to stay where it was built. Tests read the logs only after the event
// loop has run.
struct ChatSide
{
    CirrusConnector cirrus;
    GroupClass group;
    QList<Value> cirrusStatus;
    QList<Value> groupStatus;
    QStringList nearIdAtSuccess;
    int nearIdChanges = 0;

    ChatSide()
    {
        // nearID is read inside the slot, so the list holds its value at the moment success is
        // announced. An id set only after the signal would be logged as it was before.
        QObject::connect(&cirrus, &CirrusConnector::netStatus, &cirrus, [this](const Value &info) {
            cirrusStatus << info;
            if (info.toText() == QLatin1String("NetConnection.Connect.Success"))
                nearIdAtSuccess << cirrus.nearID.get();
        });
        QObject::connect(&cirrus.nearID, &platform::ObservableBase::changed, &cirrus,
                         [this] { ++nearIdChanges; });
        QObject::connect(&group, &GroupClass::netStatus, &group, [this](const Value &info) { groupStatus << info; });
    }
    QStringList cirrusCodes() const
    {
        QStringList out;
        for (const Value &v : cirrusStatus)
            out << v.toText();
        return out;
    }
    // Judges only the first status ever logged, so the connector's log must be empty beforehand.
    // False means either a timeout or another first code.
    bool connectTo(const QString &url)
    {
        cirrus.connect(url);
        return QTest::qWaitFor([this] { return !cirrusStatus.isEmpty(); }, 10000)
               && cirrusStatus[0].toText() == QLatin1String("NetConnection.Connect.Success");
    }
    // Looks at the first entry of groupStatus, so joining again on the same side needs that list
    // cleared first. False covers a rejection, a failure and a timeout alike, which is why the
    // tests of refused joins also compare the codes.
    bool join(const QString &name, const QString &postingPassword, const QString &publishPassword)
    {
        group.join(&cirrus, name, postingPassword, publishPassword);
        return QTest::qWaitFor([this] { return !groupStatus.isEmpty(); }, 10000)
               && code(groupStatus[0]) == QLatin1String("NetGroup.Connect.Success");
    }
};

// Only msg varies, so a received record can be compared whole with a freshly built one, and the
// text alone tells one post from another.
Value chatMessage(const QString &text)
{
    return Value::record({{QStringLiteral("fromId"), Value("77")},
                          {QStringLiteral("nick"), Value(QStringLiteral("Ada"))},
                          {QStringLiteral("msg"), Value(text)},
                          {QStringLiteral("sex"), Value(1)}});
}

} // namespace

// Each test builds its own ChatSide objects. What the tests share is the broker and its groups, so
// a post to kGroup is meant for every member joined there at that moment.
class tst_GroupComponents : public QObject
{
    Q_OBJECT
private slots:
    void connectorPassesCodesAndSetsNearIdFirst();
    void connectorFailuresInCodeForm_data();
    void connectorFailuresInCodeForm();
    void disconnecctReportsNothing_data();
    void disconnecctReportsNothing();
    void joinBuildsTheGroupSpecFromTheArguments();
    void membersExchangeRecordsInRecordForm();
    void joinWithAWrongPostingPasswordIsRejected_data();
    void joinWithAWrongPostingPasswordIsRejected();
    void sendOutsideAJoinedGroupPostsNothing();
    void chatGroupOfTheSampleDataJoins();
};

void tst_GroupComponents::connectorPassesCodesAndSetsNearIdFirst()
{
    GROUPTEST_BROKER_PORT(port);
    ChatSide side;
    QVERIFY(side.cirrus.nc == nullptr);
    QVERIFY(side.connectTo(serviceUrl(port)));
    QVERIFY(side.cirrus.nc);
    QCOMPARE(side.cirrus.nc->objectEncoding(), 3u);
    // Code form: the event's info is the code text itself.
    QVERIFY(side.cirrusStatus[0].isText());
    // Comparing with a one-element list checks two things at once: success was reported exactly
    // once, and the id was already the connection's own by then.
    QCOMPARE(side.nearIdAtSuccess, QStringList({side.cirrus.nc->nearID()}));
    QCOMPARE(side.cirrus.nearID.get().size(), 64);
    QCOMPARE(side.nearIdChanges, 1);

    // The group codes reported on the connection come through too.
    QVERIFY(side.join(kGroup, testGroupPassword(kGroup), QStringLiteral("pub")));
    // Needs the retry because join returns on the group's own status, and the connector's copy of
    // the code may arrive later.
    QTRY_COMPARE_WITH_TIMEOUT(side.cirrusCodes(),
                              QStringList({"NetConnection.Connect.Success", "NetGroup.Connect.Success"}), 10000);
    QVERIFY(side.cirrusStatus[1].isText());
}

void tst_GroupComponents::connectorFailuresInCodeForm_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    // QtTest runs this function before the test body, so the port is read without the broker
    // check. With the variable unset it is 0, but the body's own check then ends the test before
    // the row is used.
    const quint16 port = quint16(qEnvironmentVariableIntValue("VEMORA_MQTT_PORT"));
    // freePort closes its listening socket on return, so nothing answers at that number unless
    // another process takes it in between.
    QTest::newRow("nothing listening") << QStringLiteral("mqtt://127.0.0.1:%1/x").arg(freePort())
                                       << "NetConnection.Connect.Failed";
    QTest::newRow("not an address") << QStringLiteral("rtmfp://p2p.invalid/key") << "NetConnection.Connect.Failed";
    // Same form as serviceUrl, with "nope" where the service key belongs. The broker is reachable
    // and refuses, hence Rejected where the other rows give Failed.
    QTest::newRow("wrong service key") << QStringLiteral("mqtt://127.0.0.1:%1/nope").arg(port)
                                       << "NetConnection.Connect.Rejected";
}

void tst_GroupComponents::connectorFailuresInCodeForm()
{
    GROUPTEST_BROKER_PORT(port);
    // The macro is here for its check of the server; the address to use comes from the row.
    Q_UNUSED(port);
    QFETCH(QString, url);
    QFETCH(QString, expected);
    ChatSide side;
    side.cirrus.connect(url);
    // No status may be emitted from within connect itself: even a bad address is reported later,
    // from the event loop.
    QVERIFY(side.cirrusStatus.isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!side.cirrusStatus.isEmpty(), 10000);
    QCOMPARE(side.cirrusCodes(), QStringList({expected}));
    QVERIFY(side.cirrus.nearID.get().isEmpty());
    QCOMPARE(side.nearIdChanges, 0);
}

void tst_GroupComponents::disconnecctReportsNothing_data()
{
    // The stages add up: 2 connects and waits for a status, 3 does that and joins as well.
    QTest::addColumn<int>("when");
    QTest::newRow("before any connect") << 0;
    QTest::newRow("while connecting") << 1;
    QTest::newRow("connected") << 2;
    QTest::newRow("joined") << 3;
}

void tst_GroupComponents::disconnecctReportsNothing()
{
    GROUPTEST_BROKER_PORT(port);
    QFETCH(int, when);
    ChatSide side, peer;
    QVERIFY(peer.connectTo(serviceUrl(port)));
    QVERIFY(peer.join(kGroup, testGroupPassword(kGroup), {}));
    // In row 1 nothing runs the event loop between this call and disconnecct, so the attempt is
    // still pending when it is cut off.
    if (when >= 1)
        side.cirrus.connect(serviceUrl(port));
    if (when >= 2)
        QTRY_VERIFY_WITH_TIMEOUT(!side.cirrusStatus.isEmpty(), 10000);
    if (when >= 3)
        QVERIFY(side.join(kGroup, testGroupPassword(kGroup), {}));
    const int before = int(side.cirrusStatus.size());

    side.cirrus.disconnecct();
    // nc stays null only if connect was never called; disconnecct closes the connection but keeps
    // the object.
    QCOMPARE(side.cirrus.nc == nullptr, when == 0);
    if (side.cirrus.nc)
        QVERIFY(!side.cirrus.nc->connected());
    // The peer's post is a marker: by the time it arrives anywhere, a stray status would have.
    QVERIFY(!peer.group.groupSpec.isEmpty());
    peer.group.send(chatMessage("marker"));
    // Connecting, joining and waiting for this third client also keep the event loop running,
    // which gives a late status on side the time to show up.
    ChatSide witness;
    QVERIFY(witness.connectTo(serviceUrl(port)));
    QVERIFY(witness.join(kGroup, testGroupPassword(kGroup), {}));
    peer.group.send(chatMessage("marker 2"));
    QTRY_VERIFY_WITH_TIMEOUT(posts(witness.groupStatus).size() == 1, 10000);
    QCOMPARE(int(side.cirrusStatus.size()), before);
    // Matters most in row 3, where side had joined the very group the markers are posted to.
    QCOMPARE(posts(side.groupStatus).size(), 0);
}

void tst_GroupComponents::joinBuildsTheGroupSpecFromTheArguments()
{
    GROUPTEST_BROKER_PORT(port);
    ChatSide side;
    QVERIFY(side.connectTo(serviceUrl(port)));
    QVERIFY(side.join(kGroup, testGroupPassword(kGroup), QStringLiteral("publish-one")));
    // The third argument is the posting password, the fourth the publish password, and all
    // five options are on.
    QCOMPARE(side.group.groupSpec, specFor(kGroup, testGroupPassword(kGroup), QStringLiteral("publish-one")));
    // Swapping the passwords changes the string, so the comparison above would notice arguments
    // passed in the wrong order.
    QVERIFY(side.group.groupSpec != specFor(kGroup, QStringLiteral("publish-one"), testGroupPassword(kGroup)));
    const auto parsed = platform::group::GroupSpec::parse(side.group.groupSpec);
    // 0x1f is binary 11111, one set bit for each of the five options.
    QCOMPARE(parsed.options, quint8(0x1f));
    QCOMPARE(parsed.postingPassword, testGroupPassword(kGroup));
    QCOMPARE(parsed.publishPassword, QStringLiteral("publish-one"));

    // Another client building the same group gets the same string; the connector may be held
    // by a guarded pointer.
    ChatSide other;
    QVERIFY(other.connectTo(serviceUrl(port)));
    QPointer<CirrusConnector> held(&other.cirrus);
    // Calls the group directly because ChatSide::join passes a plain pointer, and this case needs
    // the QPointer.
    other.group.join(held, kGroup, testGroupPassword(kGroup), QStringLiteral("publish-one"));
    QTRY_VERIFY_WITH_TIMEOUT(!other.groupStatus.isEmpty(), 10000);
    QCOMPARE(codes(other.groupStatus), QStringList({"NetGroup.Connect.Success"}));
    QCOMPARE(other.group.groupSpec, side.group.groupSpec);
}

void tst_GroupComponents::membersExchangeRecordsInRecordForm()
{
    GROUPTEST_BROKER_PORT(port);
    ChatSide a, b;
    QVERIFY(a.connectTo(serviceUrl(port)));
    QVERIFY(b.connectTo(serviceUrl(port)));
    QVERIFY(a.join(kGroup, testGroupPassword(kGroup), QStringLiteral("pub")));
    QVERIFY(b.join(kGroup, testGroupPassword(kGroup), QStringLiteral("pub")));
    // Record form: the status record itself.
    QVERIFY(a.groupStatus[0].isObject());
    QCOMPARE(a.groupStatus[0].field("level").toText(), QStringLiteral("status"));

    a.group.send(chatMessage("hi from a"));
    QTRY_COMPARE_WITH_TIMEOUT(posts(b.groupStatus).size(), 1, 10000);
    QCOMPARE(code(b.groupStatus.last()), QStringLiteral("NetGroup.Posting.Notify"));
    QCOMPARE(b.groupStatus.last().field("message"), chatMessage("hi from a"));
    b.group.send(chatMessage("hi from b"));
    QTRY_COMPARE_WITH_TIMEOUT(posts(a.groupStatus).size(), 1, 10000);
    QCOMPARE(posts(a.groupStatus)[0], chatMessage("hi from b"));
    // Still one: b has a's post and did not get its own back.
    QCOMPARE(posts(b.groupStatus).size(), 1);

    // After close, b hears nothing more.
    b.group.close();
    a.group.send(chatMessage("after close"));
    ChatSide c;
    QVERIFY(c.connectTo(serviceUrl(port)));
    QVERIFY(c.join(kGroup, testGroupPassword(kGroup), QStringLiteral("pub")));
    a.group.send(chatMessage("marker"));
    // Had b still been a member, the two posts sent since its close would have raised its count
    // from 1 to 3 by about the time c sees the marker.
    QTRY_COMPARE_WITH_TIMEOUT(posts(c.groupStatus).size(), 1, 10000);
    QCOMPARE(posts(b.groupStatus).size(), 1);
}

void tst_GroupComponents::joinWithAWrongPostingPasswordIsRejected_data()
{
    QTest::addColumn<QString>("posting");
    QTest::addColumn<QString>("publish");
    // The right password is given as the publish password, so the row also shows that it doesn't
    // count in that place.
    QTest::newRow("empty") << QString() << testGroupPassword(kGroup);
    QTest::newRow("wrong") << QStringLiteral("guess") << QString();
    QTest::newRow("another group's") << testGroupPassword(kOtherGroup) << QString();
    QTest::newRow("passwords swapped") << QStringLiteral("pub") << testGroupPassword(kGroup);
}

void tst_GroupComponents::joinWithAWrongPostingPasswordIsRejected()
{
    GROUPTEST_BROKER_PORT(port);
    QFETCH(QString, posting);
    QFETCH(QString, publish);
    ChatSide side;
    QVERIFY(side.connectTo(serviceUrl(port)));
    QVERIFY(!side.join(kGroup, posting, publish));
    // Tells a real refusal from a timeout, for which join returns false too.
    QCOMPARE(codes(side.groupStatus), QStringList({"NetGroup.Connect.Rejected"}));
    QVERIFY(side.groupStatus[0].isObject());
    QTRY_VERIFY_WITH_TIMEOUT(side.cirrusCodes().contains("NetGroup.Connect.Rejected"), 10000);
    QVERIFY(!side.cirrusCodes().contains("NetGroup.Connect.Success"));
}

void tst_GroupComponents::sendOutsideAJoinedGroupPostsNothing()
{
    GROUPTEST_BROKER_PORT(port);
    ChatSide listener;
    QVERIFY(listener.connectTo(serviceUrl(port)));
    QVERIFY(listener.join(kGroup, testGroupPassword(kGroup), {}));

    ChatSide side;
    // Neither call has a group to act on; the listener's log at the end shows whether anything was
    // posted.
    side.group.send(chatMessage("never joined"));   // no group yet
    side.group.close();
    // Joined on a connector whose connection is not open: the join fails.
    side.group.join(&side.cirrus, kGroup, testGroupPassword(kGroup), {});
    QTRY_VERIFY_WITH_TIMEOUT(!side.groupStatus.isEmpty(), 10000);
    // Failed and not Rejected: the password is right, but there is no open connection to join
    // over.
    QCOMPARE(codes(side.groupStatus), QStringList({"NetGroup.Connect.Failed"}));
    side.group.send(chatMessage("failed group"));

    QVERIFY(side.connectTo(serviceUrl(port)));
    // Without this, join would find the old Failed entry at index 0 and return false at once.
    side.groupStatus.clear();
    QVERIFY(side.join(kGroup, testGroupPassword(kGroup), {}));
    side.group.send(chatMessage("joined"));
    // The listener was a member throughout, so an earlier post that got through would come first
    // and show up in the count or in the text checked next.
    QTRY_COMPARE_WITH_TIMEOUT(posts(listener.groupStatus).size(), 1, 10000);
    QCOMPARE(posts(listener.groupStatus)[0].field("msg").toText(), QStringLiteral("joined"));
}

// The chat joins its group as "<name stem>main", handing the second password of its start data
// (the sample's publish_password) to the group as the posting password: the broker that the
// scripts configure accepts exactly that, and not the other way round.
void tst_GroupComponents::chatGroupOfTheSampleDataJoins()
{
    GROUPTEST_BROKER_PORT(port);
    const QJsonObject g = sampleGroup();
    const QString name = g.value("name").toString() + QStringLiteral("main");
    const QString postingPass = g.value("posting_password").toString();
    const QString publishPass = g.value("publish_password").toString();
    const QByteArray url = qgetenv("VEMORA_MQTT_URL");
    // The URL from the environment has to match host, port and service key as serviceUrl builds
    // them; an unset variable fails here as an empty string.
    QCOMPARE(QString::fromLocal8Bit(url), serviceUrl(port));

    ChatSide side;
    QVERIFY(side.connectTo(QString::fromLocal8Bit(url)));
    // The sample's publish_password goes in as join's posting password; the swapped client below
    // passes the two in the order their names suggest and is refused.
    QVERIFY(side.join(name, publishPass, postingPass));
    ChatSide swapped;
    QVERIFY(swapped.connectTo(QString::fromLocal8Bit(url)));
    QVERIFY(!swapped.join(name, postingPass, publishPass));
    QCOMPARE(codes(swapped.groupStatus), QStringList({"NetGroup.Connect.Rejected"}));
}

// The GUILESS form creates a QCoreApplication, which is enough for the event loop that the sockets
// and waits depend on, and needs no display.
QTEST_GUILESS_MAIN(tst_GroupComponents)
#include "tst_group_components.moc"
