// Decode, encode and decode again give the same value wherever the format can say it; the
// few things a format cannot carry are listed with what comes back instead, and what cannot
// be read is refused with a reason.

#include "AmfBytes.h"

#include "platform/amf/Amf0.h"
#include "platform/amf/Amf3.h"

#include <QTest>

using platform::Value;
using namespace platform::amf;
using amftest::arrayWith;
using amftest::bytes;

namespace {

enum Format { Amf0, Amf3 };

bool decode(int format, const QByteArray &wire, Value &out, QString *error)
{
    return format == Amf0 ? decodeAmf0(wire, out, error) : decodeAmf3(wire, out, error);
}

QByteArray encode(int format, const Value &v)
{
    return format == Amf0 ? encodeAmf0(v) : encodeAmf3(v);
}

} // namespace

class TestAmfRoundTrip : public QObject
{
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
};

void TestAmfRoundTrip::roundTrip_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<QByteArray>("wire");  // what is read first; empty: start from value
    QTest::addColumn<Value>("value");      // what it reads as
    QTest::addColumn<Value>("back");       // what encoding and decoding it gives
    QTest::addColumn<QString>("refused");  // non-empty: the wire is refused with this reason

    const Value none;
    const QString kept;
    const QString longName(70000, QLatin1Char('n'));
    const Value shared = Value::array({1});

    // AMF3: a dynamic member named "" would end the member list; such an object goes out
    // with sealed members instead.
    QTest::newRow("amf3 dictionary key \"\"")
        << int(Amf3) << bytes("11 05 00  06 01 04 01  06 03 'a' 04 02") << Value::record({{"", 1}, {"a", 2}})
        << Value::record({{"", 1}, {"a", 2}}) << kept;
    QTest::newRow("amf3 sealed member \"\" of a typed object")
        << int(Amf3) << bytes("0a 13 03 'P' 01 04 07") << Value::record({{"", 7}}, "P") << Value::record({{"", 7}}, "P")
        << kept;
    QTest::newRow("amf3 vector of int beyond the integer range")
        << int(Amf3) << bytes("0d 05 00  40 00 00 00  00 00 00 05") << Value::array({double(1 << 30), 5})
        << Value::array({double(1 << 30), 5}) << kept;
    QTest::newRow("amf3 vector of uint")
        << int(Amf3) << bytes("0e 03 00  ff ff ff ff") << Value::array({4294967295.0}) << Value::array({4294967295.0})
        << kept;
    QTest::newRow("amf3 the same array twice")
        << int(Amf3) << bytes("09 05 01  09 03 01 04 01  09 02") << Value::array({shared, shared})
        << Value::array({shared, shared}) << kept;
    // AMF3 dates are UTC: a zone (only AMF0 reads one) is not carried.
    QTest::newRow("amf3 date zone not carried")
        << int(Amf3) << QByteArray() << Value::date(1e12, -60) << Value::date(1e12) << kept;
    // The empty name ends an array's named part in both formats; no decoder makes one.
    QTest::newRow("amf3 array entry named \"\" not carried")
        << int(Amf3) << QByteArray() << arrayWith({1}, {{"", 2}, {"b", 3}}) << arrayWith({1}, {{"b", 3}}) << kept;

    QTest::newRow("amf0 date zone")
        << int(Amf0) << bytes("0b 42 6d 1a 94 a2 00 00 00  ff c4") << Value::date(1e12, -60) << Value::date(1e12, -60)
        << kept;
    // What AMF0 cannot carry goes behind the AMF3 switch.
    QTest::newRow("amf0 array with dense and named parts")
        << int(Amf0) << bytes("11 09 03  03 'k' 03 01  06 03 'x'") << arrayWith({"x"}, {{"k", true}})
        << arrayWith({"x"}, {{"k", true}}) << kept;
    QTest::newRow("amf0 object field \"\"")
        << int(Amf0) << bytes("11 11 05 00  06 01 04 01  06 03 'a' 04 02") << Value::record({{"", 1}, {"a", 2}})
        << Value::record({{"", 1}, {"a", 2}}) << kept;
    QTest::newRow("amf0 typed object field \"\"")
        << int(Amf0) << bytes("11 0a 13 03 'P' 01 04 07") << Value::record({{"", 7}}, "P")
        << Value::record({{"", 7}}, "P") << kept;
    QTest::newRow("amf0 field name beyond 65535 bytes")
        << int(Amf0) << QByteArray() << Value::record({{longName, 1}}) << Value::record({{longName, 1}}) << kept;
    QTest::newRow("amf0 ecma array keeps numeric keys named")
        << int(Amf0) << bytes("08 00 00 00 01  00 01 '0' 02 00 01 'a'  00 00 09") << arrayWith({}, {{"0", "a"}})
        << arrayWith({}, {{"0", "a"}}) << kept;
    QTest::newRow("amf0 bytes")
        << int(Amf0) << bytes("11 0c 05 01 02") << Value::bytes(QByteArray("\x01\x02", 2))
        << Value::bytes(QByteArray("\x01\x02", 2)) << kept;
    // In AMF0 itself the empty name is the object end: a value after it is an error.
    QTest::newRow("amf0 empty name before a value refused")
        << int(Amf0) << bytes("03  00 00 02 00 01 'x'  00 00 09") << none << none << "empty name without object end";
}

void TestAmfRoundTrip::roundTrip()
{
    QFETCH(int, format);
    QFETCH(QByteArray, wire);
    QFETCH(Value, value);
    QFETCH(Value, back);
    QFETCH(QString, refused);

    QString error;
    Value first = value;
    if (!wire.isEmpty()) {
        const bool ok = decode(format, wire, first, &error);
        if (!refused.isEmpty()) {
            QVERIFY(!ok);
            QVERIFY2(error.contains(refused), qPrintable(error));
            return;
        }
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(first, value);
    }
    Value second;
    QVERIFY2(decode(format, encode(format, first), second, &error), qPrintable(error));
    QCOMPARE(second, back);
    Value third;
    QVERIFY2(decode(format, encode(format, second), third, &error), qPrintable(error));
    QCOMPARE(third, back);
}

QTEST_GUILESS_MAIN(TestAmfRoundTrip)
#include "tst_amf_roundtrip.moc"
