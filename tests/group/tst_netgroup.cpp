// The group transport against a real mosquitto: each member on its own broker sessions.

#include "GroupTestSupport.h"

#include "platform/amf/Amf3.h"
#include "platform/group/GroupRecords.h"
#include "platform/group/MqttSession_p.h"

#include <QSignalSpy>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace grouptest;
using platform::Value;
using platform::group::GroupSpec;
using platform::group::detail::MqttSession;
using platform::group::detail::SessionOptions;

namespace {

// Two groups with separate broker accounts, so that a test can log in validly to one and try to
// reach the other. Several tests share them on one broker and therefore count only what arrives
// after their own members joined.
const QString kGroupA = QStringLiteral("transport-test-a");
const QString kGroupB = QStringLiteral("transport-test-b");

// One field for each kind of value that has to survive the trip: text beyond the basic plane,
// whole and fractional numbers, a boolean, null, a date and a nested array. fromId is text and
// toId a number on purpose, so a transport that turned one into the other would fail the
// comparison. The tests tell records apart by the text field.
Value chatRecord(const QString &text)
{
    // An AMF3 array has a numbered part and a named part. Filling both checks that neither is lost
    // in encoding.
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
    // Stays -1 until the broker refuses the login, then holds its code. open() tests for >= 0, so
    // a code of 0 would count as a refusal too.
    int refused = -1;
    // Three states: -1 no answer yet, 0 not granted, 1 granted. A test that subscribes a second
    // time has to set it back to -1 first, or it would see the earlier answer.
    int subscribed = -1;
    QList<QByteArray> messages;

    RawClient()
    {
        // The handlers write into this object through the captured pointer, so a RawClient has to
        // stay where it was built.
        QObject::connect(&session, &MqttSession::opened, &session, [this] { opened = true; });
        QObject::connect(&session, &MqttSession::refused, &session, [this](int rc, const QString &) { refused = rc; });
        QObject::connect(&session, &MqttSession::subscribed, &session, [this](bool ok) { subscribed = ok; });
        QObject::connect(&session, &MqttSession::message, &session, [this](const QByteArray &m) { messages << m; });
    }
    bool open(quint16 port, const QString &groupName, const QString &password, quint32 maxPacket = 0)
    {
        SessionOptions o;
        // 0 stands for no declared limit. The record cap test relies on that for the client that
        // is to receive everything.
        o.maxPacket = maxPacket;
        o.host = "127.0.0.1";
        o.port = port;
        // A broker ends an existing session when another client connects with the same id. The
        // address tells apart clients alive at the same time, and the clock tells this one from an
        // earlier one at the same address.
        o.clientId = QByteArray("raw-") + QByteArray::number(quintptr(this), 16)
                     + QByteArray::number(QDateTime::currentMSecsSinceEpoch());
        o.username = GroupSpec::groupIdFor(groupName, 0x1f).toLatin1();
        o.password = password.toUtf8();
        session.open(o);
        // The wait ends on either outcome so that a refusal does not cost the full ten seconds;
        // the final test then turns a refusal into false.
        return QTest::qWaitFor([this] { return opened || refused >= 0; }, 10000) && opened;
    }
};

// A scripted MQTT 5 broker on loopback: accepts every CONNECT and SUBSCRIBE, answers pings,
// records what the clients declared and sends them the PUBLISH packets a test asks for. It
// stands in for a broker that does what the real one is configured never to do.
class FakeBroker
{
public:
    struct Client
    {
        QTcpSocket *socket = nullptr;
        QByteArray buffer;
        // It becomes -2 when the CONNECT holds a property that maxPacketOf() cannot step over.
        qint64 maxPacket = -1;      // the CONNECT's maximum packet size; -1 none declared
        int subscribeOptions = -1;  // the options byte of the last SUBSCRIBE
        QByteArray topic;
    };

    FakeBroker()
    {
        // Port 0 lets the system choose a free port, so several of these brokers can run side by
        // side; port() tells which one it was.
        m_server.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            // One newConnection signal can stand for several waiting connections, hence the loop.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // Once the test stops reading, what the client sends piles up in the kernel.
                s->setReadBufferSize(64 * 1024);
                Client c;
                c.socket = s;
                m_clients.push_back(c);
                // The handler keeps the socket and not a pointer to its Client: the vector may
                // move its elements when another connection is added. read() looks the Client up
                // again each time.
                QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
            }
        });
    }
    quint16 port() const { return m_server.serverPort(); }
    const std::vector<Client> &clients() const { return m_clients; }
    const Client *subscriber() const
    {
        // A member opens two sessions, one for the connection and one for the group, and the
        // group's is the one that subscribes. The pointer is good only until another client
        // connects, as that may move the vector's storage.
        for (const Client &c : m_clients) {
            if (c.subscribeOptions >= 0)
                return &c;
        }
        return nullptr;
    }
    // From now on nothing more is read from any client.
    void stopReading() { m_reading = false; }
    // A QoS 0 PUBLISH to the subscribed client.
    void publish(const QByteArray &payload, bool retain)
    {
        // There must be a subscriber by now, so a test calls this after joinMember() has
        // succeeded.
        const Client *c = subscriber();
        // The order on the wire: topic length, topic, a zero for an empty property list, payload.
        // At QoS 0 there is no packet id between topic and properties.
        QByteArray body = u16(c->topic.size()) + c->topic + QByteArray(1, '\0') + payload;
        // The high four bits, 3, say PUBLISH. The lowest bit is the retain flag, giving 0x31 for a
        // stored message and 0x30 for a live one.
        c->socket->write(packet(char(0x30 | (retain ? 1 : 0)), body));
    }

private:
    // High byte first, as MQTT wants it: a group topic has 13 + 32 = 45 characters, which gives 00
    // 2d.
    static QByteArray u16(qsizetype n)
    {
        QByteArray out(2, '\0');
        out[0] = char(n >> 8);
        out[1] = char(n & 0xff);
        return out;
    }
    static QByteArray packet(char type, const QByteArray &body)
    {
        QByteArray out(1, type);
        qsizetype n = body.size();
        // Writes the length seven bits at a time, lowest first, with the top bit meaning that more
        // follows. For 300: 300 % 128 = 44 goes out as 0xac, then 2 as 0x02. Testing at the end
        // makes an empty body still get its length byte, 0.
        do {
            char b = char(n % 128);
            n /= 128;
            out += n ? char(b | 0x80) : b;
        } while (n);
        return out + body;
    }
    // Reads a variable byte integer at pos; -1 when incomplete.
    static qint64 varint(const QByteArray &b, qsizetype &pos)
    {
        qint64 v = 0;
        // MQTT allows four such bytes, so the shift stops before 28. For ac 02 the result is 44 +
        // (2 << 7) = 300. pos has moved even when -1 comes back, so a caller that tries again must
        // start from a fresh position.
        for (int shift = 0; shift < 28 && pos < b.size(); shift += 7) {
            const auto c = quint8(b[pos++]);
            v |= qint64(c & 0x7f) << shift;
            if (!(c & 0x80))
                return v;
        }
        return -1;
    }
    static quint32 be(const QByteArray &b, qsizetype pos, int bytes)
    {
        quint32 v = 0;
        // The caller makes sure that the bytes are there; up to four fit the result. For 00 2d
        // this gives 0 * 256 + 45 = 45.
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | quint8(b[pos + i]);
        return v;
    }
    // The maximum packet size among a property list, or -1.
    static qint64 maxPacketOf(const QByteArray &b, qsizetype pos, qsizetype end)
    {
        // Properties carry no common length field, so the walk has to know the size of each kind
        // in order to reach the next one. The cases are grouped by that size.
        while (pos < end) {
            const auto id = quint8(b[pos++]);
            switch (id) {
            case 0x27:
                return be(b, pos, 4);
            case 0x11: case 0x18: case 0x02:
                pos += 4;
                break;
            case 0x21: case 0x22: case 0x23: case 0x13:
                pos += 2;
                break;
            case 0x17: case 0x19: case 0x01:
                pos += 1;
                break;
            // Text or binary data behind a two-byte length: for 00 03 61 62 63 the position moves
            // on by 2 + 3 = 5.
            case 0x15: case 0x16: case 0x03: case 0x08: case 0x09:
                pos += 2 + be(b, pos, 2);
                break;
            // A name and a value, each with its own length, so the step is taken twice.
            case 0x26:
                pos += 2 + be(b, pos, 2);
                pos += 2 + be(b, pos, 2);
                break;
            default:
                // Without knowing the size of this property there is no way to find the next. The
                // separate value makes a test that expects a packet size fail with a number that
                // tells this case from "none declared".
                return -2;   // not a CONNECT property
            }
        }
        return -1;
    }
    void read(QTcpSocket *s)
    {
        // The bytes are left in the socket. Its read buffer fills to the 64 KiB set above, then
        // the kernel's does, and after that the client's writes have nowhere to go.
        if (!m_reading)
            return;
        Client *c = nullptr;
        // There is a match for each socket, because the constructor adds the Client before it
        // connects readyRead.
        for (Client &x : m_clients) {
            if (x.socket == s)
                c = &x;
        }
        c->buffer += s->readAll();
        // One read may bring several packets or just part of one. The loop handles what is
        // complete and leaves the rest in the buffer for the next readyRead.
        for (;;) {
            qsizetype pos = 1;
            if (c->buffer.size() < 2)
                return;
            const qint64 len = varint(c->buffer, pos);
            // pos now stands behind the length bytes, so pos + len is the size of the whole
            // packet.
            if (len < 0 || c->buffer.size() < pos + len)
                return;
            const QByteArray body = c->buffer.mid(pos, len);
            const auto type = quint8(c->buffer[0]) >> 4;
            // body is a copy made beforehand, so dropping the packet here does not touch it.
            c->buffer.remove(0, pos + len);
            if (type == 1) {           // CONNECT: name, level, flags, keep-alive, properties
                // Steps over the protocol name with its length, then level, flags and the two
                // keep-alive bytes. With the name "MQTT" that is 2 + 4 + 4 = 10, where the
                // property length begins.
                qsizetype p = 2 + be(body, 0, 2) + 4;
                const qint64 plen = varint(body, p);
                c->maxPacket = maxPacketOf(body, p, p + plen);
                // The CONNACK: no flags, reason 0 for accepted and an empty property list. User
                // name and password are not looked at, which is why the tests may join with any
                // password here.
                s->write(packet(0x20, QByteArray("\0\0\0", 3)));
            } else if (type == 8) {    // SUBSCRIBE: packet id, properties, filter, options
                qsizetype p = 2;
                const qint64 plen = varint(body, p);
                p += plen;
                const quint32 tlen = be(body, p, 2);
                c->topic = body.mid(p + 2, tlen);
                // The options byte comes directly after the filter. Only the first filter of the
                // packet is read.
                c->subscribeOptions = quint8(body[p + 2 + tlen]);
                // The SUBACK repeats the packet id so that the client can match it to its request,
                // then has an empty property list and reason 1, QoS 1 granted.
                s->write(packet(char(0x90), body.left(2) + QByteArray("\0\x01", 2)));
            } else if (type == 12) {   // PINGREQ
                // Other packet types are taken out of the buffer without an answer; a client's
                // PUBLISH, for one, gets no acknowledgement.
                s->write(packet(char(0xd0), {}));
            }
        }
    }

    QTcpServer m_server;
    std::vector<Client> m_clients;
    bool m_reading = true;
};

// The options value is part of the id, so 0x1f here has to be the one the members' specs use;
// otherwise raw clients and members would be on different topics.
QByteArray topicOf(const QString &groupName)
{
    return QByteArray("vemora/group/") + GroupSpec::groupIdFor(groupName, 0x1f).toLatin1();
}

// Three tests compare a status description with this text, so it has to stay word for word what
// the transport reports.
const QString kNoAnswer = QStringLiteral("The group service did not answer within the keep-alive time.");

// A record that encodes to exactly `size` bytes.
QByteArray recordOfSize(qsizetype size)
{
    // A first guess that leaves four bytes for the encoding around the text. The loop corrects it,
    // since the length field in front of the text itself grows with the length.
    qsizetype chars = size - 4;
    for (;;) {
        const QByteArray bytes = platform::group::encodeRecord(Value(QString(chars, QLatin1Char('x'))));
        if (bytes.size() == size)
            return bytes;
        // Each letter is one byte, so the difference can be added directly: if 996 letters give
        // 999 bytes and 1000 are wanted, the next round tries 997. The loop ends on an exact hit
        // only.
        chars += size - bytes.size();
    }
}

// The session objects of a member: once they are all gone, nothing more can be reported.
bool sessionsGone(const Member &m)
{
    // The sessions are children of the connection and of the group, so an empty search means they
    // were deleted. An object that does not exist counts as having none.
    return (!m.nc || m.nc->findChildren<MqttSession *>().isEmpty())
        && (!m.group || m.group->findChildren<MqttSession *>().isEmpty());
}

} // namespace

// Most tests need to show that something did not arrive. They do it without waiting for a fixed
// time: a marker record is sent after the questionable one, and once the marker is there, the
// other would have been too. Tests that stop, freeze or leave something on a broker start a
// private one, and FakeBroker covers behaviour that needs a scripted peer.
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
    void unfinishedTcpConnectEndsWithinTheKeepAlive();
    void brokerThatStopsAnsweringEndsTheConnection();
    void retainedPostsAreNeverReplayed();
    void memberDeclaresItsLimitsToTheBroker();
    void messagesFlaggedRetainedAreDropped();
    void closingDoesNotWaitForABrokerThatStoppedReading();
    void postsBeyondTheRecordCapNeverReachAMember_data();
    void postsBeyondTheRecordCapNeverReachAMember();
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
    // post() returns the message id, or an empty string when nothing was sent. The receivers must
    // report the same id, which is checked below.
    const QString id = a.group->post(record);
    QVERIFY(!id.isEmpty());
    // A marker after it: once it has arrived, a duplicate of the first would have too.
    QVERIFY(!a.group->post(chatRecord(QStringLiteral("marker a"))).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(b.received().size(), 2, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(c.received().size(), 2, 10000);
    for (Member *m : {&b, &c}) {
        QVERIFY2(m->received()[0] == record, qPrintable(m->received()[0].debugString()));
        QCOMPARE(m->received()[1].field("text").toText(), QStringLiteral("marker a"));
        // Entry 0 is the join, so the first post is entry 1.
        const Value notify = m->groupStatus[1];
        QCOMPARE(notify.field("messageID").toText(), id);
        QCOMPARE(notify.field("level").toText(), QStringLiteral("status"));
    }

    // A reply from b reaches a and c; a never sees its own posts.
    QVERIFY(!b.group->post(chatRecord(QStringLiteral("reply b"))).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(a.received().size(), 1, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(c.received().size(), 3, 10000);
    QCOMPARE(a.received()[0].field("text").toText(), QStringLiteral("reply b"));
    // c already has the reply, and b has still just the two records from a: its own post did not
    // come back to it.
    QCOMPARE(b.received().size(), 2);
    // Nothing but posts after the join on any group.
    for (Member *m : {&a, &b, &c}) {
        const QStringList cs = codes(m->groupStatus);
        QCOMPARE(cs.count("NetGroup.Connect.Success"), 1);
        // One entry for the join and one for each record: a ends with 2, b with 3 and c with 4. An
        // unexpected status of any kind breaks the sum.
        QCOMPARE(cs.size(), 1 + int(m->received().size()));
    }
}

void tst_NetGroup::membershipNeedsThePostingPassword_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("no password") << QString();
    QTest::newRow("wrong password") << QStringLiteral("not-the-password");
    QTest::newRow("another group's password") << testGroupPassword(kGroupB);
    // The text is the group's publish password, given where the posting password belongs. Knowing
    // one must not stand in for the other.
    QTest::newRow("the publish password's place") << QStringLiteral("pub");
}

void tst_NetGroup::membershipNeedsThePostingPassword()
{
    GROUPTEST_BROKER_PORT(port);
    QFETCH(QString, password);
    const QString url = serviceUrl(port);
    Member member, outsider;
    QVERIFY(joinMember(member, url, specFor(kGroupA, testGroupPassword(kGroupA), QStringLiteral("pub"))));
    // joinMember() gives false here; the statuses after it make sure that the reason was a
    // rejection and not a timeout.
    QVERIFY(!joinMember(outsider, url, specFor(kGroupA, password, QStringLiteral("pub"))));
    QCOMPARE(codes(outsider.groupStatus), QStringList({"NetGroup.Connect.Rejected"}));
    QCOMPARE(outsider.groupStatus[0].field("level").toText(), QStringLiteral("error"));
    QVERIFY(outsider.hasConnectionCode("NetGroup.Connect.Rejected"));
    QVERIFY(!outsider.group->joined());

    // It can post nothing, and reads nothing that the member posts.
    QVERIFY(outsider.group->post(chatRecord("from outside")).isEmpty());
    QVERIFY(!member.group->post(chatRecord("inside")).isEmpty());
    // The witness joins after "inside" was posted, so it expects the marker alone. When that has
    // arrived, the outsider has had its chance to receive both.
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
    // The login is valid, but for group B, while the topic is group A's. What is tested is
    // therefore the broker's access list and not the password check.
    QVERIFY(other.session.subscribe(topicOf(kGroupA)));
    // The broker may grant the subscription; it never delivers the group's posts to it.
    QTRY_VERIFY_WITH_TIMEOUT(other.subscribed >= 0, 10000);
    // True means that the session took the packet for sending, not that the broker passed it on.
    QVERIFY(other.session.publish(topicOf(kGroupA), platform::group::encodeRecord(chatRecord("forged"))));

    // The member's own traffic proves the order: a later valid post arrives, the forged one not.
    RawClient insider;
    QVERIFY(insider.open(port, kGroupA, testGroupPassword(kGroupA)));
    QVERIFY(insider.session.publish(topicOf(kGroupA), platform::group::encodeRecord(chatRecord("genuine"))));
    QTRY_COMPARE_WITH_TIMEOUT(member.received().size(), 1, 10000);
    QCOMPARE(member.received()[0].field("text").toText(), QStringLiteral("genuine"));
    // The broker handed "genuine" to every allowed reader at once. A post on the other
    // account's own group, sent after that, reaches it after anything of that round would have.
    other.subscribed = -1;
    // The second subscription needs its own answer, which is why subscribed was set back just
    // before.
    QVERIFY(other.session.subscribe(topicOf(kGroupB)));
    QTRY_VERIFY_WITH_TIMEOUT(other.subscribed == 1, 10000);
    RawClient bPoster;
    QVERIFY(bPoster.open(port, kGroupB, testGroupPassword(kGroupB)));
    const QByteArray markerB = platform::group::encodeRecord(chatRecord("marker b"));
    QVERIFY(bPoster.session.publish(topicOf(kGroupB), markerB));
    QTRY_VERIFY_WITH_TIMEOUT(!other.messages.isEmpty(), 10000);
    // Compares the whole list, so a record of group A that had slipped through would show up
    // before the marker.
    QCOMPARE(other.messages, QList<QByteArray>({markerB}));
    QCOMPARE(member.received().size(), 1);
}

void tst_NetGroup::connectionOutcomes_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    // Read from the environment here because the rows are built before the test body runs. When
    // the variable is not set, the value is 0.
    const quint16 port = quint16(qEnvironmentVariableIntValue("VEMORA_MQTT_PORT"));
    const QString base = QStringLiteral("mqtt://127.0.0.1:%1").arg(port);
    QTest::newRow("service key") << serviceUrl(port) << "NetConnection.Connect.Success";
    QTest::newRow("trailing slash") << serviceUrl(port) + "/" << "NetConnection.Connect.Success";
    // Rejected means that the broker answered and said no. The rows expecting Failed are those
    // where no such answer exists: nobody listens, or the address is not accepted in the first
    // place.
    QTest::newRow("wrong key") << base + "/wrong-key" << "NetConnection.Connect.Rejected";
    QTest::newRow("no key") << base << "NetConnection.Connect.Rejected";
    QTest::newRow("nothing listening") << QStringLiteral("mqtt://127.0.0.1:%1/k").arg(freePort())
                                       << "NetConnection.Connect.Failed";
    // Uses the real broker's port, so the scheme is the one thing wrong with it.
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
    // The remaining checks follow from this one value: connected, with a peer id and level
    // "status", or not connected, without an id and with level "error".
    const bool ok = expected == QLatin1String("NetConnection.Connect.Success");
    QCOMPARE(m.nc->connected(), ok);
    QCOMPARE(m.nc->nearID().isEmpty(), !ok);
    QCOMPARE(m.connectionStatus[0].field("level").toText(), ok ? QStringLiteral("status") : QStringLiteral("error"));
}

void tst_NetGroup::brokerStoppingGivesOneClosedStatus()
{
    GROUPTEST_BROKER_PORT(shared);
    Q_UNUSED(shared);
    // Stopping the shared broker would take it away from the tests that follow.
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
    // Once the members' sessions are gone, nothing more can be reported.
    for (Member *m : {&a, &b, &idle})
        QTRY_VERIFY_WITH_TIMEOUT(sessionsGone(*m), 10000);
    // Delivers what is still queued, so that a second Closed status would be in the lists before
    // they are counted.
    QCoreApplication::sendPostedEvents();
    for (Member *m : {&a, &b, &idle}) {
        QCOMPARE(codes(m->connectionStatus).count("NetConnection.Connect.Closed"), 1);
        QCOMPARE(codes(m->connectionStatus).last(), QStringLiteral("NetConnection.Connect.Closed"));
        QVERIFY(!m->nc->connected());
    }
    // The loss is reported on the connection. The group adds no status of its own, but it is no
    // longer joined and takes no posts.
    QCOMPARE(codes(a.groupStatus), QStringList({"NetGroup.Connect.Success"}));
    QVERIFY(!a.group->joined());
    QVERIFY(a.group->post(chatRecord("after the loss")).isEmpty());

    // No reconnect on its own; a new connect to the stopped broker fails.
    a.connectionStatus.clear();
    // The same object can be used again. The list was emptied first, so that the wait sees the new
    // attempt and not the old statuses.
    a.nc->connect(url);
    QTRY_VERIFY_WITH_TIMEOUT(!a.connectionStatus.isEmpty(), 10000);
    QCOMPARE(codes(a.connectionStatus), QStringList({"NetConnection.Connect.Failed"}));
}

void tst_NetGroup::badPostsAreDroppedAndTheGroupGoesOn_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("delivered");
    const QByteArray valid = platform::group::encodeRecord(chatRecord("raw but valid"));
    // The control row: it shows that this route does deliver a good record, so the rows that
    // expect nothing fail because of their payload.
    QTest::newRow("valid record from a raw client") << valid << true;
    QTest::newRow("garbage") << QByteArray("\xff\xfe garbage \x00\x01", 14) << false;
    QTest::newRow("truncated") << valid.left(valid.size() / 2) << false;
    // 04 01 is a complete AMF3 integer behind a complete record. A decoder that stopped after the
    // first value would not notice it.
    QTest::newRow("trailing bytes") << valid + QByteArray("\x04\x01", 2) << false;
    QTest::newRow("empty") << QByteArray() << false;
    // A string marker followed by the largest length the format can state, 0x0fffffff or
    // 268,435,455 bytes, with nothing behind it. The length has to be checked against the data
    // before memory is reserved for it.
    QTest::newRow("absurd string length") << QByteArray("\x06\xff\xff\xff\xff", 5) << false;
    // Read as AMF3, 09 opens an array, the next 09 announces four items, and the next a
    // four-letter key made of the following four bytes. Its value is again an array, so seven
    // bytes make a level and 5000 bytes go about 700 levels deep.
    QTest::newRow("deep nesting") << QByteArray(5000, '\x09') << false;
    // A well-formed string of a size that post() refuses, so it has to come from a raw client.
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
        // The marker accounts for one record and the payload for a second if it was valid.
        QCOMPARE(m->received().size(), delivered ? 2 : 1);
        if (delivered)
            QCOMPARE(m->received()[0], chatRecord("raw but valid"));
        QVERIFY(m->group->joined());
        QVERIFY(m->nc->connected());
    }
    // The members go on talking.
    QVERIFY(!b.group->post(chatRecord("still here")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(a.received().last().field("text").toText() == QLatin1String("still here"), 10000);
    // Nothing was added after the join: a bad payload is not reported to the listener as an error.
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
    // Joining needs an answer from the broker, and the event loop has not run since join(). The
    // post is refused and not kept for later, as the single record at the listener shows in the
    // end.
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
    // close() itself reports nothing. The status comes when the event loop runs, so a caller is
    // not called back in the middle of its own call.
    QVERIFY(!c.hasConnectionCode("NetConnection.Connect.Closed"));
    QTRY_VERIFY_WITH_TIMEOUT(c.hasConnectionCode("NetConnection.Connect.Closed"), 10000);
    QVERIFY(!c.group->joined());
    // Closing a second time must not lead to a second status; the count below checks that.
    c.nc->close();

    QVERIFY(!a.group->post(chatRecord("after closing")).isEmpty());
    // Joins after the first post and so expects the marker alone. Its arrival also means that both
    // records have gone round before b and c are checked.
    Member witness;
    QVERIFY(joinMember(witness, serviceUrl(port), spec));
    QVERIFY(!a.group->post(chatRecord("marker")).isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(witness.received().size(), 1, 10000);
    QCOMPARE(b.received().size(), 0);
    QCOMPARE(c.received().size(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(sessionsGone(c), 10000);
    QCoreApplication::sendPostedEvents();
    QCOMPARE(codes(c.connectionStatus).count("NetConnection.Connect.Closed"), 1);
    QCOMPARE(codes(b.groupStatus), QStringList({"NetGroup.Connect.Success"}));
}

void tst_NetGroup::joinWithoutAnOpenConnectionFails_data()
{
    QTest::addColumn<int>("situation");
    // The numbers steer the test body: 0 has no connection at all, 1 joins while connecting, 2
    // joins after close(), and 3 has an open connection but an unreadable spec.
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
        // Here the group was built without join(), so the test connects the status list itself.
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
    // The failure is reported from the event loop and not from inside the constructor, so a
    // listener connected right after construction still hears it.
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
    // A wrong password is what makes the broker reject the join; the other triggers need the right
    // one.
    const QString spec = specFor(kGroupA, rejected ? QStringLiteral("wrong") : testGroupPassword(kGroupA));

    // Two bystanders on the same group. They show at the end that deleting one member does not
    // disturb the others.
    Member poster, witness;
    QVERIFY(joinMember(poster, serviceUrl(port), specFor(kGroupA, testGroupPassword(kGroupA))));
    QVERIFY(joinMember(witness, serviceUrl(port), specFor(kGroupA, testGroupPassword(kGroupA))));

    // Plain pointers, because the handlers delete these objects themselves. The QPointers turn
    // null when that happens, which is how the rest of the test knows.
    auto *nc = new platform::group::GroupConnection;
    QPointer<platform::group::GroupConnection> ncAlive(nc);
    QPointer<platform::group::NetGroup> group;
    bool fired = false;
    // fired makes it act once. It is set before the deletion, so that a status caused by the
    // deletion itself cannot start a second one.
    auto check = [&](const Value &info, QObject *victim) {
        if (code(info) == trigger && !fired) {
            fired = true;
            delete victim;
        }
    };
    QObject::connect(nc, &platform::group::GroupConnection::netStatus, nc, [&](const Value &info) {
        if (!deleteGroup)
            check(info, nc);
        // check() may just have deleted the connection. ncAlive is null then, and no group may be
        // built on it.
        if (code(info) == QLatin1String("NetConnection.Connect.Success") && ncAlive) {
            group = new platform::group::NetGroup(nc, spec);
            QObject::connect(group, &platform::group::NetGroup::netStatus, group, [&](const Value &i) {
                if (deleteGroup)
                    check(i, group);
            });
        }
    });
    nc->connect(failing ? QStringLiteral("mqtt://127.0.0.1:%1/k").arg(freePort()) : serviceUrl(port));
    // This status needs someone else's record, since a member does not receive its own. The poster
    // therefore waits until the group has joined.
    if (trigger == QLatin1String("NetGroup.Posting.Notify")) {
        QTRY_VERIFY_WITH_TIMEOUT(group && group->joined(), 10000);
        QVERIFY(!poster.group->post(chatRecord("for the doomed")).isEmpty());
    }
    QTRY_VERIFY_WITH_TIMEOUT(fired, 10000);
    QCOMPARE(deleteGroup ? bool(group) : bool(ncAlive), false);
    // Whatever was still queued for it goes nowhere; the poster's group carries on.
    QVERIFY(!poster.group->post(chatRecord("after")).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(!witness.received().isEmpty()
                                 && witness.received().last().field("text").toText() == QLatin1String("after"),
                             10000);
    // Removes whatever the handlers left, the group before the connection it was built on.
    // Deleting a null pointer does nothing, so the order works for both kinds of row.
    delete group.data();
    delete ncAlive.data();
    QVERIFY(poster.group->joined());
}

// A server that accepts and never answers: the connect ends within the keep-alive.
void tst_NetGroup::silentServerEndsInFailure()
{
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    // Remembers the accepted sockets. A non-empty list tells the test that TCP connected, so the
    // failure that follows is about the missing MQTT answer.
    QList<QTcpSocket *> held;
    QObject::connect(&silent, &QTcpServer::newConnection, &silent, [&] {
        while (QTcpSocket *s = silent.nextPendingConnection())
            held << s;
    });
    Member m;
    m.nc = std::make_unique<platform::group::GroupConnection>();
    // Five seconds, so that the failure falls well inside the 15-second wait below.
    m.nc->setKeepAlive(5);
    QObject::connect(m.nc.get(), &platform::group::GroupConnection::netStatus, m.nc.get(),
                     [&m](const Value &info) { m.connectionStatus << info; });
    m.nc->connect(QStringLiteral("mqtt://127.0.0.1:%1/k").arg(silent.serverPort()));
    QTRY_VERIFY_WITH_TIMEOUT(!held.isEmpty(), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!m.connectionStatus.isEmpty(), 15000);
    QCOMPARE(codes(m.connectionStatus), QStringList({"NetConnection.Connect.Failed"}));
    QCOMPARE(m.connectionStatus[0].field("description").toText(), kNoAnswer);
    QVERIFY(!m.nc->connected());
}

// A listener whose backlog is full never completes the TCP handshake: only the keep-alive
// bound on the connection's timers ends the connect.
void tst_NetGroup::unfinishedTcpConnectEndsWithinTheKeepAlive()
{
    // A plain socket on which accept() is not called, so that connections stay in its backlog and
    // fill it.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    // QVERIFY leaves the function when it fails; the guard closes the descriptor on that path as
    // well.
    const auto closeFd = qScopeGuard([fd] { ::close(fd); });
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    QVERIFY(::bind(fd, reinterpret_cast<sockaddr *>(&addr), len) == 0);
    QVERIFY(::listen(fd, 0) == 0);
    // The address was bound with port 0, so the port the system chose has to be read back.
    QVERIFY(::getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) == 0);
    const quint16 port = ntohs(addr.sin_port);
    QTcpSocket first, second;   // the one the backlog holds, then one more
    first.connectToHost(QHostAddress::LocalHost, port);
    // The backlog must be full before the connect under test starts, or its handshake could still
    // complete.
    QTRY_VERIFY_WITH_TIMEOUT(first.state() == QAbstractSocket::ConnectedState, 10000);
    second.connectToHost(QHostAddress::LocalHost, port);

    // Time moves only through advance(), so the limit can be tested to the millisecond. The clock
    // is declared before the member and is therefore destroyed after it, as the connection holds a
    // pointer to it.
    platform::VirtualTimers clock;
    Member m;
    m.nc = std::make_unique<platform::group::GroupConnection>();
    m.nc->setKeepAlive(5);
    m.nc->setTimers(&clock);
    QObject::connect(m.nc.get(), &platform::group::GroupConnection::netStatus, m.nc.get(),
                     [&m](const Value &info) { m.connectionStatus << info; });
    m.nc->connect(QStringLiteral("mqtt://127.0.0.1:%1/k").arg(port));
    // Five seconds are 5000 ms: nothing may be reported after 4999, and the next millisecond ends
    // the attempt.
    clock.advance(4999);
    QVERIFY(m.connectionStatus.isEmpty());
    clock.advance(1);
    QTRY_VERIFY_WITH_TIMEOUT(!m.connectionStatus.isEmpty(), 10000);
    QCOMPARE(codes(m.connectionStatus), QStringList({"NetConnection.Connect.Failed"}));
    QCOMPARE(m.connectionStatus[0].field("description").toText(), kNoAnswer);
    QVERIFY(!m.nc->connected());
}

// An open connection whose broker stops answering (the process is stopped, its sockets stay
// open) ends within the keep-alive, saying why.
void tst_NetGroup::brokerThatStopsAnsweringEndsTheConnection()
{
    PrivateBroker broker;
    QVERIFY(broker.start());
    Member m;
    m.keepAlive = 5;
    QVERIFY(joinMember(m, serviceUrl(broker.port()), specFor(kGroupA, testGroupPassword(kGroupA))));
    // The sockets remain open, so TCP gives no sign of trouble. The missing answers are all the
    // connection has to go by.
    broker.freeze();
    QTRY_VERIFY_WITH_TIMEOUT(m.hasConnectionCode("NetConnection.Connect.Closed"), 30000);
    const Value closed = m.connectionStatus.last();
    QCOMPARE(code(closed), QStringLiteral("NetConnection.Connect.Closed"));
    QCOMPARE(closed.field("description").toText(), kNoAnswer);
    QVERIFY(!m.group->joined());
}

// A client of the group asks the broker to keep its post: no member, joined before, after or
// again, ever receives it, and the broker has nothing to hand to a client that asks for it.
void tst_NetGroup::retainedPostsAreNeverReplayed()
{
    PrivateBroker broker;
    QVERIFY(broker.start());
    const QString url = serviceUrl(broker.port());
    const QString spec = specFor(kGroupA, testGroupPassword(kGroupA));
    // Shared by both command-line tools, so that they use the same account, topic and QoS 1 as a
    // member would.
    const QStringList login{"-h", "127.0.0.1", "-p", QString::number(broker.port()), "-V", "mqttv5",
                            "-q", "1", "-u", GroupSpec::groupIdFor(kGroupA, 0x1f),
                            "-P", testGroupPassword(kGroupA), "-t", QString::fromLatin1(topicOf(kGroupA))};
    Member early;
    QVERIFY(joinMember(early, url, spec));

    QProcess pub;
    pub.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -r asks for the message to be kept, and -s reads the whole of standard input as one message,
    // which lets binary data through.
    pub.start("mosquitto_pub", login + QStringList{"-r", "-s"});
    QVERIFY(pub.waitForStarted(5000));
    pub.write(platform::group::encodeRecord(chatRecord("stored")));
    // The tool sends when its input ends, so the channel has to be closed before waiting for it.
    pub.closeWriteChannel();
    QVERIFY(pub.waitForFinished(10000));

    Member late;
    QVERIFY(joinMember(late, url, spec));
    // Leaves and joins again over the connection that is still open, for the "again" case.
    early.group.reset();
    early.groupStatus.clear();
    early.join(spec);
    QTRY_VERIFY_WITH_TIMEOUT(early.group->joined(), 10000);

    // A raw subscriber that takes whatever the broker kept, printing the first message.
    QProcess sub;
    sub.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // -C 1 ends the program after one message and -F %x prints the payload as hex, so the binary
    // record can be compared as text.
    sub.start("mosquitto_sub", login + QStringList{"-C", "1", "-F", "%x"});
    QVERIFY(sub.waitForStarted(5000));
    // Live posts until the subscriber has its first message: a kept one would come first.
    RawClient poster;
    QVERIFY(poster.open(broker.port(), kGroupA, testGroupPassword(kGroupA)));
    const QByteArray marker = platform::group::encodeRecord(chatRecord("live"));
    // There is no signal for when the tool has subscribed, so a live record is sent in each round
    // until the tool has one and exits. Waiting 50 ms for the exit also sets the pace.
    QVERIFY(QTest::qWaitFor([&] {
        poster.session.publish(topicOf(kGroupA), marker);
        return sub.waitForFinished(50);
    }, 20000));
    QCOMPARE(sub.readAllStandardOutput().trimmed(), marker.toHex());

    for (Member *m : {&early, &late}) {
        QTRY_VERIFY_WITH_TIMEOUT(!m->received().isEmpty(), 10000);
        for (const Value &post : m->received())
            QCOMPARE(post.field("text").toText(), QStringLiteral("live"));
    }
}

void tst_NetGroup::memberDeclaresItsLimitsToTheBroker()
{
    FakeBroker fake;
    Member m;
    // Any password will do, as the scripted broker accepts every login.
    QVERIFY(joinMember(m, QStringLiteral("mqtt://127.0.0.1:%1/k").arg(fake.port()), specFor(kGroupA, "pw")));
    // The connection's session and the group's: each takes no packet larger than a record.
    QCOMPARE(fake.clients().size(), size_t(2));
    for (const FakeBroker::Client &c : fake.clients())
        QCOMPARE(c.maxPacket, qint64(platform::group::kMaxRecordPacketBytes));
    // The group's subscription: QoS 1, not its own posts, no retained messages.
    QVERIFY(fake.subscriber());
    QCOMPARE(fake.subscriber()->topic, topicOf(kGroupA));
    // 0x25 in total. Comparing the whole byte also catches an option that was added, not just one
    // that went missing.
    QCOMPARE(fake.subscriber()->subscribeOptions, 0x01 | 0x04 | 0x20);
}

// A broker that hands out a stored message anyway: the member drops it.
void tst_NetGroup::messagesFlaggedRetainedAreDropped()
{
    FakeBroker fake;
    Member m;
    QVERIFY(joinMember(m, QStringLiteral("mqtt://127.0.0.1:%1/k").arg(fake.port()), specFor(kGroupA, "pw")));
    // The stored record goes first, so that the live one serves as the marker. The two differ in
    // the retain flag and the text, so a count of 1 can only come from the flag.
    fake.publish(platform::group::encodeRecord(chatRecord("stored")), true);
    fake.publish(platform::group::encodeRecord(chatRecord("live")), false);
    QTRY_VERIFY_WITH_TIMEOUT(!m.received().isEmpty()
                                 && m.received().last().field("text").toText() == QLatin1String("live"),
                             10000);
    QCOMPARE(m.received().size(), 1);
    QVERIFY(m.group->joined());
}

// Posts pile up behind a broker that reads nothing more: closing drops them with the
// session at once, instead of waiting for the keep-alive (an hour here) to end the socket.
void tst_NetGroup::closingDoesNotWaitForABrokerThatStoppedReading()
{
    FakeBroker fake;
    Member m;
    m.keepAlive = 3600;
    QVERIFY(joinMember(m, QStringLiteral("mqtt://127.0.0.1:%1/k").arg(fake.port()), specFor(kGroupA, "pw")));
    fake.stopReading();
    // Far more than the kernel's socket buffers of both ends hold.
    const Value big(QString(250 * 1024, QLatin1Char('x')));
    // 100 records of 250 KiB are over 24 MiB. Each post is still accepted, which means that they
    // wait on the sending side, and this is the state close() has to cope with.
    for (int i = 0; i < 100; ++i)
        QVERIFY(!m.group->post(big).isEmpty());
    m.nc->close();
    QVERIFY(!m.group->joined());
    // Ten seconds against a keep-alive of an hour: the status cannot have come from the keep-alive
    // running out.
    QTRY_VERIFY_WITH_TIMEOUT(m.hasConnectionCode("NetConnection.Connect.Closed"), 10000);
}

void tst_NetGroup::postsBeyondTheRecordCapNeverReachAMember_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::addColumn<bool>("toMember");
    QTest::addColumn<bool>("toDeclaredCap");   // a raw client declaring only the packet cap
    const qsizetype cap = platform::group::kMaxRecordBytes;
    QTest::newRow("at the cap") << cap << true << true;
    // The declared packet size leaves room for the topic and headers, so the broker still delivers
    // this record. The member has to drop it by its own check of the record size.
    QTest::newRow("one byte over") << cap + 1 << false << true;
    // The record alone is as large as the packet may be. Topic and headers come on top, so the
    // broker holds it back from clients that declared the limit.
    QTest::newRow("over the declared packet size") << qsizetype(platform::group::kMaxRecordPacketBytes) << false << false;
    QTest::newRow("300 KiB") << qsizetype(300 * 1024) << false << false;
}

// The broker takes packets up to four times the record cap; what keeps larger posts from a
// member is the cap it declared. A raw client that declares nothing gets every one of them.
void tst_NetGroup::postsBeyondTheRecordCapNeverReachAMember()
{
    GROUPTEST_BROKER_PORT(port);
    QFETCH(qsizetype, size);
    QFETCH(bool, toMember);
    QFETCH(bool, toDeclaredCap);
    Member member;
    QVERIFY(joinMember(member, serviceUrl(port), specFor(kGroupB, testGroupPassword(kGroupB))));
    RawClient declared, undeclared, poster;
    QVERIFY(declared.open(port, kGroupB, testGroupPassword(kGroupB), platform::group::kMaxRecordPacketBytes));
    QVERIFY(undeclared.open(port, kGroupB, testGroupPassword(kGroupB)));
    for (RawClient *c : {&declared, &undeclared}) {
        QVERIFY(c->session.subscribe(topicOf(kGroupB)));
        QTRY_COMPARE_WITH_TIMEOUT(c->subscribed, 1, 10000);
    }
    QVERIFY(poster.open(port, kGroupB, testGroupPassword(kGroupB)));
    const QByteArray big = recordOfSize(size);
    const QByteArray marker = platform::group::encodeRecord(chatRecord("marker"));
    QVERIFY(poster.session.publish(topicOf(kGroupB), big));
    QVERIFY(poster.session.publish(topicOf(kGroupB), marker));

    // The marker has to reach each client, including those that did not get the large record: one
    // that is too big is left out and must not end the session.
    for (RawClient *c : {&declared, &undeclared})
        QTRY_VERIFY_WITH_TIMEOUT(!c->messages.isEmpty() && c->messages.last() == marker, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!member.received().isEmpty()
                                 && member.received().last().field("text").toText() == QLatin1String("marker"),
                             10000);
    // Shows that the broker did take the large record and pass it on, so its absence elsewhere is
    // due to the receiver's limits.
    QCOMPARE(undeclared.messages, QList<QByteArray>({big, marker}));
    QCOMPARE(declared.messages.size(), toDeclaredCap ? 2 : 1);
    QCOMPARE(member.received().size(), toMember ? 2 : 1);
    // Encoding the received value again must give the same bytes, which shows that a record right
    // at the cap was not cut.
    if (toMember)
        QCOMPARE(platform::group::encodeRecord(member.received()[0]), big);
    QVERIFY(member.group->joined());
}

// Provides a main() with an event loop but no GUI, which the sockets and timers in these tests
// need.
QTEST_GUILESS_MAIN(tst_NetGroup)
#include "tst_netgroup.moc"
