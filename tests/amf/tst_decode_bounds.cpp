// Small hostile values that would decode to thousands of times their size are refused with a
// decode error through every way values arrive: a remoting reply over HTTP, an RTMP command
// and data message from a server, and a group record, each with the product's own limits.

#include "../remoting/RemotingFixture.h"
#include "../rtmp/RtmpFixture.h"
#include "../rtmp/ScriptedServer.h"
#include "AmfBytes.h"

#include "platform/amf/Amf0.h"
#include "platform/amf/Amf3.h"
#include "platform/amf/AmfLimits.h"
#include "platform/amf/Packet.h"
#include "platform/core/Timers.h"
#include "platform/group/GroupRecords.h"
#include "platform/remoting/RemotingConnection.h"

#include <QTest>
#include <memory>

using platform::Value;
using namespace platform::amf;
using amftest::bytes;

namespace {

constexpr int kWait = 10000; // a bound on real servers, not a test clock

QByteArray u29(quint32 v)
{
    QByteArray out;
    Amf3Writer::appendU29(out, v);
    return out;
}

// One AMF3 array holding [null], then arrays that each hold the one before twice: 8 bytes a
// level, twice the values every level.
QByteArray doublingChain(int levels)
{
    QByteArray out = bytes("09") + u29(quint32(levels + 1) << 1 | 1) + bytes("01  09 03 01 01");
    for (int i = 1; i <= levels; ++i) // slot i + 1 holds slot i twice (the outer array is slot 0)
        out += bytes("09 05 01 09") + u29(quint32(i) << 1) + bytes("09") + u29(quint32(i) << 1);
    return out;
}

// A string of `chars` characters, then `count` references to it.
QByteArray repeatedString(int chars, int count)
{
    return bytes("09") + u29(quint32(count + 1) << 1 | 1) + bytes("01  06") + u29(quint32(chars) << 1 | 1)
        + QByteArray(chars, 'x') + amftest::repeat(bytes("06 00"), count);
}

// A dictionary whose keys are all the one array of `items` references to a string of `chars`
// characters: each key's text is that array joined, items * chars characters.
QByteArray arrayKeys(int chars, int items, int keys)
{
    QByteArray array = bytes("09") + u29(quint32(items) << 1 | 1) + bytes("01  06") + u29(quint32(chars) << 1 | 1)
        + QByteArray(chars, 'k') + amftest::repeat(bytes("06 00"), items - 1);
    // The dictionary is slot 0, the array slot 1; the first key is the array itself.
    QByteArray out = bytes("11") + u29(quint32(keys) << 1 | 1) + bytes("00") + array + bytes("04 00");
    for (int i = 1; i < keys; ++i)
        out += bytes("09 02  04") + u29(quint32(i));
    return out;
}

// `arrays` arrays of 200 items, a distinct number and 199 references to one string of 300
// characters, then a dictionary keyed by each of them: every key is a different text of some
// 60000 characters, from 3 bytes each.
QByteArray distinctArrayKeys(int arrays)
{
    QByteArray out = bytes("09") + u29(quint32(arrays + 1) << 1 | 1) + bytes("01");
    for (int k = 0; k < arrays; ++k) { // the outer array is slot 0, array k slot k + 1
        out += bytes("09") + u29(200 << 1 | 1) + bytes("01 04") + u29(quint32(k));
        out += k == 0 ? bytes("06") + u29(300 << 1 | 1) + QByteArray(300, 's') + amftest::repeat(bytes("06 00"), 198)
                      : amftest::repeat(bytes("06 00"), 199);
    }
    out += bytes("11") + u29(quint32(arrays) << 1 | 1) + bytes("00");
    for (int k = 0; k < arrays; ++k)
        out += bytes("09") + u29(quint32(k + 1) << 1) + bytes("00");
    return out;
}

void hostileRows()
{
    QTest::addColumn<QByteArray>("amf3");
    QTest::addColumn<QString>("why");
    // 250 bytes for 2^31 values.
    QTest::newRow("references doubling at every level") << doublingChain(30) << "more than";
    // 68 KB for 30000 copies of 16000 bytes (480 MB as text).
    QTest::newRow("one long string referenced everywhere") << repeatedString(8000, 30000) << "more than";
    // 112 KB whose keys, few values each, would join to 4000 texts of a million characters
    // (8 GB).
    QTest::newRow("dictionary keys joining a shared array") << arrayKeys(100000, 10, 4000) << "more than";
    // 4 KB whose ten keys hold 1.2 MB of distinct text: a key is refused once its text grows
    // far past the key's own bytes, within any budget.
    QTest::newRow("dictionary keys each joining an array of its own") << distinctArrayKeys(10) << "more than";
}

} // namespace

class TestDecodeBounds : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void decodedSizeIsMuchLargerThanTheInput_data() { hostileRows(); }
    void decodedSizeIsMuchLargerThanTheInput();
    void remotingReply_data() { hostileRows(); }
    void remotingReply();
    void rtmpCommand_data() { hostileRows(); }
    void rtmpCommand();
    void rtmpDataMessage_data() { hostileRows(); }
    void rtmpDataMessage();
    void groupRecord_data() { hostileRows(); }
    void groupRecord();
    void oneBudgetForAWholeMessage();

private:
    remotingtest::Fixture m_fx;
};

void TestDecodeBounds::initTestCase()
{
    QString error;
    QVERIFY2(m_fx.start(&error), qPrintable(error));
}

void TestDecodeBounds::decodedSizeIsMuchLargerThanTheInput()
{
    // What the rows stand for: even limits of 4000 times the input's size stop them.
    QFETCH(QByteArray, amf3);
    const qsizetype bound = 4000 * amf3.size();
    Amf3Reader r(amf3, Limits{64, bound, bound});
    Value v;
    QVERIFY(!r.read(v));
    QVERIFY2(r.error().contains("more than"), qPrintable(r.error()));
}

void TestDecodeBounds::remotingReply()
{
    QFETCH(QByteArray, amf3);
    QFETCH(QString, why);
    const QByteArray reply = bytes("00 03 00 00 00 01 00 0b '/1/onResult' 00 04 'null' 00 00 00 00 11") + amf3;
    platform::VirtualTimers timers;
    platform::remoting::RemotingConnection c(&m_fx.nam, &timers);
    c.connect(m_fx.raw(QStringLiteral("/raw?hex=") + QString::fromLatin1(reply.toHex())));
    QList<Value> statuses;
    int answers = 0;
    QObject::connect(&c, &platform::remoting::RemotingConnection::netStatus, &c,
                     [&](const Value &info) { statuses << info; });
    c.call(QStringLiteral("test.echo"), {[&](const Value &) { ++answers; }, [&](const Value &) { ++answers; }},
           {Value::array()});
    QVERIFY(QTest::qWaitFor([&] { return !statuses.isEmpty() || answers > 0; }, kWait));
    QCOMPARE(answers, 0);
    QCOMPARE(statuses.size(), 1);
    QCOMPARE(statuses.first().field("code"), Value("NetConnection.Call.Failed"));
    const QString description = statuses.first().field("description").toText();
    QVERIFY2(description.contains("undecodable reply") && description.contains(why), qPrintable(description));
}

void TestDecodeBounds::rtmpCommand()
{
    // A server call whose argument is the hostile value, behind the AMF3 switch.
    QFETCH(QByteArray, amf3);
    QFETCH(QString, why);
    rtmptest::ScriptedServer server;
    platform::rtmp::NetConnection nc;
    rtmptest::StatusLog log(&nc);
    rtmptest::RecordingClient client({QStringLiteral("poke")});
    nc.setClient(&client);
    nc.connect(server.url());
    QVERIFY(QTest::qWaitFor([&] { return nc.connected(); }, kWait));
    const QByteArray body = bytes("02 00 04 'poke'  00 00 00 00 00 00 00 00 00  05  11") + amf3;
    server.send(platform::rtmp::Message{20, 0, 0, 3, body});
    QVERIFY(QTest::qWaitFor([&] { return log.records.size() >= 2; }, kWait));
    QCOMPARE(log.codes(), (QStringList{"NetConnection.Connect.Success", "NetConnection.Connect.Closed"}));
    const QString description = log.records.last().field("description").toText();
    QVERIFY2(description.contains("undecodable command") && description.contains(why), qPrintable(description));
    QVERIFY(client.calls.isEmpty());
    QVERIFY(!nc.connected());
}

void TestDecodeBounds::rtmpDataMessage()
{
    // A data message that cannot be read is dropped and the stream goes on: the next one,
    // a plain value, is the only one its client receives.
    QFETCH(QByteArray, amf3);
    rtmptest::ScriptedServer server;
    platform::rtmp::NetConnection nc;
    rtmptest::StatusLog log(&nc);
    nc.connect(server.url());
    QVERIFY(QTest::qWaitFor([&] { return nc.connected(); }, kWait));
    platform::rtmp::NetStream stream(&nc);
    QVERIFY(QTest::qWaitFor([&] { return stream.streamId() != 0; }, kWait));
    rtmptest::RecordingClient client({QStringLiteral("poke")});
    stream.setClient(&client);
    stream.play(QStringLiteral("cam"));
    const QByteArray body = bytes("02 00 04 'poke'  11") + amf3;
    server.send(platform::rtmp::Message{18, stream.streamId(), 0, 5, body});
    server.sendData(stream.streamId(), QStringLiteral("poke"), {Value("after")});
    QVERIFY(QTest::qWaitFor([&] { return !client.calls.isEmpty(); }, kWait));
    QCOMPARE(client.calls.size(), 1);
    QVERIFY(client.calls.first().args == QList<Value>{Value("after")}); // (no dump of a hostile value)
    QVERIFY(nc.connected());
}

void TestDecodeBounds::groupRecord()
{
    QFETCH(QByteArray, amf3);
    QFETCH(QString, why);
    QVERIFY(amf3.size() <= platform::group::kMaxRecordBytes);
    Value v = Value("untouched");
    QVERIFY(!platform::group::decodeRecord(amf3, v));
    QCOMPARE(v, Value("untouched"));
    // The reason, with the same limits.
    QString error;
    QVERIFY(!decodeAmf3(amf3, v, &error, kGroupRecordLimits));
    QVERIFY2(error.contains(why), qPrintable(error));
}

void TestDecodeBounds::oneBudgetForAWholeMessage()
{
    // Values that are each within the limits but not all together: the values of one RTMP
    // message (one reader), the bodies of one remoting packet.
    const QByteArray value = repeatedString(8000, 300); // 4.8 MB held
    QByteArray message;
    for (int i = 0; i < 20; ++i)
        message += bytes("11") + value;
    Amf0Reader reader(message, kRtmpMessageLimits);
    Value v;
    int read = 0;
    while (reader.read(v))
        ++read;
    QCOMPARE(read, 3);
    QVERIFY2(reader.error().contains("more than"), qPrintable(reader.error()));

    Packet packet;
    for (int i = 0; i < 20; ++i)
        packet.messages.append({QStringLiteral("/%1/onResult").arg(i), "null", Value(), PacketMessage::Form::Amf3});
    QByteArray wire = bytes("00 03 00 00") + char(0) + char(20);
    for (int i = 0; i < 20; ++i) {
        const QByteArray target = "/" + QByteArray::number(i) + "/onResult";
        wire += QByteArray(1, char(0)) + char(target.size()) + target + bytes("00 04 'null' 00 00 00 00 11") + value;
    }
    QString error;
    QVERIFY(!decodePacket(wire, packet, &error));
    QVERIFY2(error.contains("more than"), qPrintable(error));
    QCOMPARE(packet.messages.size(), 20); // untouched
}

QTEST_GUILESS_MAIN(TestDecodeBounds)
#include "tst_decode_bounds.moc"
