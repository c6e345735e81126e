// AMF3 against byte tables written by hand from the format's definition.

#include "AmfBytes.h"

#include "platform/amf/Amf3.h"

#include <QTest>

using platform::Value;
using namespace platform::amf;
using amftest::arrayWith;
using amftest::bytes;

// Checks the AMF3 encoder and decoder with Qt Test, both through the one-shot calls encodeAmf3 and
// decodeAmf3 and through Amf3Reader and Amf3Writer, which keep their reference tables from one
// value to the next. Table rows pair values with wire bytes, or broken bytes with a part of the
// expected error. Much of the suite is about references: which strings, objects and traits take a
// slot, when the writer uses a slot again, and what a reference costs against the reader's budget.
// Other slots check repeated member names and that what was read survives being written again.
Q_DECLARE_METATYPE(platform::amf::Limits)

namespace {

// DecodeOnly fits wire forms the writer does not choose for the given value, such as vectors or
// references between separately built values; EncodeOnly fits ints outside the 29-bit range, which
// are written as doubles.
enum Direction { Both, EncodeOnly, DecodeOnly };

} // namespace

class TestAmf3 : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this slot to fill the table for golden(); the _data ending makes the link.
    void golden_data();
    void golden();
    void readerKeepsTablesAcrossValues();
    void writerKeepsTablesAcrossValues();
    void positionalReadOfAssociativeArray();
    void repeatedNames();
    void reencoding_data();
    void reencoding();
    void badInput_data();
    void badInput();
    void referencesCountAgainstTheBudget();
    void aValueWrittenOnceThenReferenced();
};

void TestAmf3::golden_data()
{
    // golden() fetches these columns by name and type, so both places must change together.
    QTest::addColumn<int>("direction");
    QTest::addColumn<Value>("value");
    QTest::addColumn<QByteArray>("wire");

    QTest::newRow("undefined") << int(Both) << Value() << bytes("00");
    QTest::newRow("null") << int(Both) << Value(nullptr) << bytes("01");
    QTest::newRow("false") << int(Both) << Value(false) << bytes("02");
    QTest::newRow("true") << int(Both) << Value(true) << bytes("03");

    // U29: 7 bits in each of the first three bytes, all 8 in the fourth.
    QTest::newRow("int 0") << int(Both) << Value(0) << bytes("04 00");
    QTest::newRow("int 127") << int(Both) << Value(127) << bytes("04 7f");
    // 128 needs two groups: 1 with the continuation bit gives 81, then 00.
    QTest::newRow("int 128") << int(Both) << Value(128) << bytes("04 81 00");
    QTest::newRow("int 16383") << int(Both) << Value(16383) << bytes("04 ff 7f");
    QTest::newRow("int 16384") << int(Both) << Value(16384) << bytes("04 81 80 00");
    QTest::newRow("int 2097151") << int(Both) << Value(2097151) << bytes("04 ff ff 7f");
    // With four bytes the shifts are 22, 15, 8 and 0. 2097152 >> 15 = 64, and with the
    // continuation bit that is c0 in the second place.
    QTest::newRow("int 2097152") << int(Both) << Value(2097152) << bytes("04 80 c0 80 00");
    QTest::newRow("int 268435455") << int(Both) << Value(268435455) << bytes("04 bf ff ff ff");
    QTest::newRow("int -1") << int(Both) << Value(-1) << bytes("04 ff ff ff ff");
    // Negative ints are 29-bit two's complement. -268435456 has only the top bit set, and
    // 0x10000000 >> 22 = 64 gives the first byte c0.
    QTest::newRow("int -268435456") << int(Both) << Value(-268435456) << bytes("04 c0 80 80 00");
    QTest::newRow("last byte above 0x7f") << int(Both) << Value(0x2000FF) << bytes("04 80 c0 80 ff");
    // 268435456 is 2^28, one above the largest 29-bit signed int, so it goes out as a double; the
    // next row is one below the smallest.
    QTest::newRow("int 268435456 promoted") << int(EncodeOnly) << Value(268435456)
                                            << bytes("05 41 b0 00 00 00 00 00 00");
    QTest::newRow("int -268435457 promoted") << int(EncodeOnly) << Value(-268435457)
                                             << bytes("05 c1 b0 00 00 01 00 00 00");
    // 80 01 is a padded form of 1. The reader accepts it, while the writer would give 04 01.
    QTest::newRow("non-minimal U29") << int(DecodeOnly) << Value(1) << bytes("04 80 01");
    QTest::newRow("double 1.5") << int(Both) << Value(1.5) << bytes("05 3f f8 00 00 00 00 00 00");
    // The marker follows the type of the value, not its size: 2.0 must not turn into an int in
    // either direction.
    QTest::newRow("integral double stays double") << int(Both) << Value(2.0) << bytes("05 40 00 00 00 00 00 00 00");

    QTest::newRow("empty string") << int(Both) << Value("") << bytes("06 01");
    QTest::newRow("string") << int(Both) << Value("bob") << bytes("06 07 'bob'");
    QTest::newRow("unicode, 4-byte char") << int(Both) << Value(QString::fromUtf8("\u00e9\u20ac\U0001F600"))
                                          << bytes("06 13 c3 a9 e2 82 ac f0 9f 98 80");
    // The low bit of the number after the marker tells inline data from a reference: 05 is 2 << 1
    // | 1, an inline length of 2, while 00 is a reference to string 0. The 01 after the array
    // count is the empty name that ends the named part.
    QTest::newRow("string reference") << int(Both) << Value::array({"ab", "ab"}) << bytes("09 05 01  06 05 'ab'  06 00");
    // Empty strings take no slot, so "a" is string 0 although an empty string came before it.
    // Counting them would shift every later reference.
    QTest::newRow("empty string never a reference")
        << int(Both) << Value::array({"", "a", "", "a"}) << bytes("09 09 01  06 01  06 03 'a'  06 01  06 00");
    QTest::newRow("keys and values share the string table")
        << int(Both) << Value::record({{"ab", "ab"}}) << bytes("0a 0b 01  05 'ab' 06 00  01");

    // 0b is binary 1011: inline object, inline traits, not externalizable, dynamic, with no sealed
    // names. The second object's 01 is an inline object with a reference to traits 0, its name 'a'
    // is string 0, and the last 01 ends its dynamic members.
    QTest::newRow("anonymous traits reused")
        << int(Both) << Value::array({Value::record({{"a", 1}}), Value::record({{"a", 2}})})
        << bytes("09 05 01  0a 0b 01 03 'a' 04 01 01  0a 01 00 04 02 01");
    // Members of a typed record are sealed: 13 is one sealed name (1 << 4) with both inline bits
    // set. The names sit in the traits, so the second object is just 0a 01 and its value, without
    // an end marker.
    QTest::newRow("typed sealed traits reused")
        << int(Both) << Value::array({Value::record({{"x", 1}}, "P"), Value::record({{"x", 2}}, "P")})
        << bytes("09 05 01  0a 13 03 'P' 03 'x' 04 01  0a 01 04 02");
    // The class is the same but the member names differ, so the traits cannot be shared. Only the
    // class name is reused, as string 0.
    QTest::newRow("typed with other members gets new traits")
        << int(Both) << Value::array({Value::record({{"x", 1}}, "P"), Value::record({{"y", 2}}, "P")})
        << bytes("09 05 01  0a 13 03 'P' 03 'x' 04 01  0a 13 00 03 'y' 04 02");
    // The first object has dynamic traits with an empty class name, the second sealed traits with
    // a one-byte name. If the writer's traits lookup mixed up the two, the second would go out as
    // a reference and come back without its class.
    QTest::newRow("anonymous and a class named \\x01 keep their own traits")
        << int(Both) << Value::array({Value::object(), Value::object("\x01")})
        << bytes("09 05 01  0a 0b 01 01  0a 03 03 01");
    // 1b declares one sealed name and also the dynamic bit, so y follows the sealed value as a
    // name and value pair up to the closing 01. Both kinds end up as plain fields in order.
    QTest::newRow("sealed and dynamic members")
        << int(DecodeOnly) << Value::record({{"x", 1}, {"y", 2}}, "P")
        << bytes("0a 1b 03 'P' 03 'x' 04 01  03 'y' 04 02 01");
    QTest::newRow("nested objects")
        << int(Both) << Value::record({{"inner", Value::record({{"v", "x"}})}})
        << bytes("0a 0b 01  0b 'inner' 0a 01 03 'v' 06 03 'x' 01  01");
    // The outer array is object 0 and the record object 1, written as 1 << 1 = 02.
    QTest::newRow("object reference")
        << int(DecodeOnly) << Value::array({Value::record({{"a", 1}}), Value::record({{"a", 1}})})
        << bytes("09 05 01  0a 0b 01 03 'a' 04 01 01  0a 02");

    QTest::newRow("dense array") << int(Both) << Value::array({1, "a"}) << bytes("09 05 01 04 01 06 03 'a'");
    QTest::newRow("empty array") << int(Both) << Value::array() << bytes("09 01 01");
    // Named entries come before the dense ones, and the count 05 covers only the two dense items.
    QTest::newRow("mixed array") << int(Both) << arrayWith({1, 2}, {{"x", 3}}) << bytes("09 05  03 'x' 04 03 01  04 01 04 02");
    QTest::newRow("array reference")
        << int(DecodeOnly) << Value::array({Value::array({1}), Value::array({1})}) << bytes("09 05 01  09 03 01 04 01  09 02");

    // Copies of this value keep its identity, which is what lets the writer use a reference. The
    // row after the next has equal but separately built arrays, and those must be written in full.
    const Value shared = Value::array({1});
    QTest::newRow("the same array twice: a reference")
        << int(Both) << Value::array({shared, shared}) << bytes("09 05 01  09 03 01 04 01  09 02");
    QTest::newRow("equal arrays that are not the same: written twice")
        << int(Both) << Value::array({Value::array({1}), Value::array({1})}) << bytes("09 05 01  09 03 01 04 01  09 03 01 04 01");
    // The date takes object slot 1, so the shared array is slot 2 and its reference is 2 << 1 =
    // 04. Leaving dates out of the table would make that reference point to the wrong slot.
    QTest::newRow("dates take object slots")
        << int(Both) << Value::array({Value::date(1e12), shared, shared})
        << bytes("09 07 01  08 01 42 6d 1a 94 a2 00 00 00  09 03 01 04 01  09 04");
    const Value record = Value::record({{"a", 1}});
    // Two tables are at work: the inner record reuses traits 0 of the outer one (0a 01), while its
    // second appearance refers to object 1 (0a 02).
    QTest::newRow("the same object in two places")
        << int(Both) << Value::record({{"x", record}, {"y", record}})
        << bytes("0a 0b 01  03 'x' 0a 01 03 'a' 04 01 01  03 'y' 0a 02  01");
    const Value blob = Value::bytes("ab");
    QTest::newRow("the same byte array twice")
        << int(Both) << Value::array({blob, blob}) << bytes("09 05 01  0c 05 'ab'  0c 02");
    const Value xml = Value::xml("<a/>");
    QTest::newRow("the same xml twice")
        << int(Both) << Value::array({xml, xml}) << bytes("09 05 01  0b 09 '<a/>'  0b 02");
    QTest::newRow("date") << int(Both) << Value::date(1e12) << bytes("08 01 42 6d 1a 94 a2 00 00 00");
    QTest::newRow("date reference")
        << int(DecodeOnly) << Value::array({Value::date(1e12), Value::date(1e12)})
        << bytes("09 05 01  08 01 42 6d 1a 94 a2 00 00 00  08 02");
    QTest::newRow("byte array") << int(Both) << Value::bytes(QByteArray("\x01\x02\x03", 3)) << bytes("0c 07 01 02 03");
    QTest::newRow("xml") << int(Both) << Value::xml("<a/>") << bytes("0b 09 '<a/>'");
    QTest::newRow("xml document") << int(DecodeOnly) << Value::xml("<a/>") << bytes("07 09 '<a/>'");
    // The outer array is slot 0, the empty xml slot 1 and the empty array slot 2. Unlike an empty
    // string, an empty xml counts. The reference comes with the object marker 0a and still gives
    // the xml, since the slot decides what is returned.
    QTest::newRow("empty xml takes an object slot")
        << int(DecodeOnly) << Value::array({Value::xml(""), Value::array(), Value::xml("")})
        << bytes("09 07 01  0b 01  09 01 01  0a 02");

    // After the count comes a flag byte for a fixed length, which leaves no trace in the value.
    // The items are four-byte big-endian numbers without markers.
    QTest::newRow("vector of int") << int(DecodeOnly) << Value::array({1, -1})
                                   << bytes("0d 05 00  00 00 00 01  ff ff ff ff");
    // The same bytes that are -1 in the int vector are 4294967295 here, hence the qint64.
    QTest::newRow("vector of uint") << int(DecodeOnly) << Value::array({Value(qint64(4294967295LL))})
                                    << bytes("0e 03 00  ff ff ff ff");
    QTest::newRow("vector of double") << int(DecodeOnly) << Value::array({1.5})
                                      << bytes("0f 03 01  3f f8 00 00 00 00 00 00");
    // The extra 01 is an empty type name; the items behind it carry their own markers.
    QTest::newRow("vector of object") << int(DecodeOnly) << Value::array({7, "a"})
                                      << bytes("10 05 00 01  04 07 06 03 'a'");
    // The 00 is the weak-keys flag. Keys are full values, and since a record has text names the
    // int key 2 becomes "2".
    QTest::newRow("dictionary") << int(DecodeOnly) << Value::record({{"k", 1}, {"2", true}})
                                << bytes("11 05 00  06 03 'k' 04 01  04 02 03");

    // 07 sets the externalizable bit, so the class defines its own body; for this one it is a
    // single value, returned in place of the wrapper. 43 is 33 << 1 | 1, the length of the class
    // name.
    QTest::newRow("ArrayCollection gives its source")
        << int(DecodeOnly) << Value::array({5})
        << bytes("0a 07 43 'flex.messaging.io.ArrayCollection'  09 03 01 04 05");
    QTest::newRow("ObjectProxy gives its object")
        << int(DecodeOnly) << Value::record({{"a", 1}})
        << bytes("0a 07 3b 'flex.messaging.io.ObjectProxy'  0a 0b 01 03 'a' 04 01 01");
    // The wrapper takes slot 1 and its inner array slot 2. A reference to slot 1 must give the
    // unwrapped array too, not an empty wrapper.
    QTest::newRow("reference to an ArrayCollection")
        << int(DecodeOnly) << Value::array({Value::array({5}), Value::array({5})})
        << bytes("09 05 01  0a 07 43 'flex.messaging.io.ArrayCollection' 09 03 01 04 05  0a 02");

    // The "one parameter" argument list: every argument in one array.
    QTest::newRow("argument list bob, 42") << int(Both) << Value::array({"bob", 42}) << bytes("09 05 01 06 07 'bob' 04 2a");
    QTest::newRow("argument list record, 12")
        << int(Both) << Value::array({Value::record({{"login", "ann"}, {"pass", ""}}), 12})
        << bytes("09 05 01  0a 0b 01 0b 'login' 06 07 'ann' 09 'pass' 06 01 01  04 0c");
}

void TestAmf3::golden()
{
    QFETCH(int, direction);
    QFETCH(Value, value);
    QFETCH(QByteArray, wire);
    // Rows marked Both pin the exact bytes as well as the meaning, so a change in how the writer
    // picks references shows up here.
    if (direction != DecodeOnly)
        QCOMPARE(amftest::hex(encodeAmf3(value)), amftest::hex(wire));
    if (direction != EncodeOnly) {
        Value got;
        QString error;
        QVERIFY2(decodeAmf3(wire, got, &error), qPrintable(error));
        QCOMPARE(got, value);
    }
}

void TestAmf3::readerKeepsTablesAcrossValues()
{
    // Strings, objects and traits of an earlier value can be referenced by a later one.
    const QByteArray wire = bytes("0a 0b 01 03 'a' 06 03 'b' 01   06 02   0a 00   0a 01 00 06 00 01");
    Amf3Reader r(wire);
    Value v;
    QVERIFY2(r.read(v), qPrintable(r.error()));
    QCOMPARE(v, Value::record({{"a", "b"}}));
    QVERIFY2(r.read(v), qPrintable(r.error()));
    QCOMPARE(v, Value("b"));
    QVERIFY(r.read(v));
    QCOMPARE(v, Value::record({{"a", "b"}}));
    QVERIFY(r.read(v));
    QCOMPARE(v, Value::record({{"a", "a"}}));
    QVERIFY(r.atEnd());
}

void TestAmf3::writerKeepsTablesAcrossValues()
{
    Amf3Writer w;
    w.write(Value::record({{"a", "b"}}));
    w.write(Value("b"));
    w.write(Value::record({{"a", 1}}));
    // The third value has neither its class name nor its member name spelled out: 01 is traits 0
    // and 00 is string 0, both from the first write.
    QCOMPARE(amftest::hex(w.data()), amftest::hex(bytes("0a 0b 01 03 'a' 06 03 'b' 01  06 02  0a 01 00 04 01 01")));
}

void TestAmf3::positionalReadOfAssociativeArray()
{
    Value v;
    QVERIFY(decodeAmf3(bytes("09 01  03 '0' 06 03 'a'  03 '1' 06 03 'b'  01"), v));
    // Numeric names do not count as dense items, so the length stays 0 while at() still finds them
    // by index.
    QCOMPARE(v.length(), 0);
    QCOMPARE(v.at(0), Value("a"));
    QCOMPARE(v.at(1), Value("b"));
    QVERIFY(v.at(2).isUndefined());
}

void TestAmf3::repeatedNames()
{
    // A repeated name keeps its first place and takes the last value, in small and large
    // objects alike.
    for (int n : {2, 40}) {
        QByteArray wire = bytes("0a 0b 01");
        Value expected = Value::object();
        for (int i = 0; i < n; ++i) {
            const QByteArray key = "k" + QByteArray::number(i);
            // char(i) is a complete one-byte U29 only below 128, which bounds n. For "k0" the
            // length byte is 2 << 1 | 1 = 05.
            wire += char(key.size() << 1 | 1) + key + bytes("04") + char(i);
            expected.set(QString::fromLatin1(key), i);
        }
        // As a name, 00 is a reference and not the end; the end is the inline empty string 01.
        wire += bytes("00 04 63 01"); // "k0" again (string reference 0) = 99
        expected.set("k0", 99);
        Value got;
        QString error;
        QVERIFY2(decodeAmf3(wire, got, &error), qPrintable(error));
        QCOMPARE(got, expected);
        QCOMPARE(got.fields().size(), n);
        QCOMPARE(got.fields().first().first, QStringLiteral("k0"));
    }
}

void TestAmf3::reencoding_data()
{
    // Inputs that the fuzzer found: what is read must write back to the same value.
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("dictionary holding a class named \\x01")
        << QByteArray::fromBase64("EQURBQAGA2sAACkAAgMJBQEKCwMBAQRhAQoBAAQGAgEAAwAAAAAC");
}

void TestAmf3::reencoding()
{
    QFETCH(QByteArray, wire);
    Amf3Reader r(wire);
    Value v;
    int values = 0;
    // One reader goes through all values of the row, so later ones may refer to earlier ones,
    // while each re-encoding starts with empty tables. A read error ends the loop, and the check
    // after it demands at least one value.
    while (!r.atEnd() && r.read(v)) {
        ++values;
        Value back;
        QString error;
        QVERIFY2(decodeAmf3(encodeAmf3(v), back, &error), qPrintable(error));
        QCOMPARE(back, v);
    }
    QVERIFY(values > 0);
}

void TestAmf3::badInput_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("why");

    QTest::newRow("nothing") << QByteArray() << "no value";
    // Both bytes have the continuation bit set, so a third is due.
    QTest::newRow("truncated U29") << bytes("04 ff ff") << "truncated";
    QTest::newRow("truncated double") << bytes("05 3f f8") << "truncated";
    // ff ff ff ff is 0x1fffffff; without the inline bit that leaves a length of 268435455 against
    // three bytes.
    QTest::newRow("huge string in a few bytes") << bytes("06 ff ff ff ff 'abc'") << "truncated";
    QTest::newRow("huge byte array") << bytes("0c ff ff ff fd 00") << "truncated";
    QTest::newRow("huge xml") << bytes("0b ff ff ff ff 00") << "truncated";
    QTest::newRow("string reference out of range") << bytes("06 00") << "string reference 0 out of range";
    // Reference numbers in the messages are already shifted: 02 >> 1 = 1.
    QTest::newRow("object reference out of range") << bytes("0a 02") << "object reference 1 out of range";
    QTest::newRow("date reference out of range") << bytes("08 04") << "out of range";
    QTest::newRow("traits reference out of range") << bytes("0a 01") << "traits reference 0 out of range";
    // The array is entered as slot 0 before its items are read, so 09 00 finds it still open and
    // must be refused.
    QTest::newRow("array holding itself") << bytes("09 03 01 09 00") << "contains it";
    QTest::newRow("object holding itself") << bytes("0a 0b 01 03 'a' 0a 00 01") << "contains it";
    QTest::newRow("absurd array count") << bytes("09 ff ff ff ff 01 01") << "truncated";
    QTest::newRow("array shorter than its count") << bytes("09 07 01 01 01") << "truncated";
    // The number is 0x0ffffff3: the low bits 0011 mean inline traits without dynamic members, and
    // the rest is a count of 16777215 sealed names.
    QTest::newRow("absurd sealed count") << bytes("0a bf ff ff f3 01 03 'a'") << "truncated";
    QTest::newRow("dynamic object without end") << bytes("0a 0b 01 03 'a' 04 01") << "truncated";
    QTest::newRow("absurd vector count") << bytes("0d ff ff ff ff 00 00 00 00 01") << "truncated";
    QTest::newRow("absurd dictionary count") << bytes("11 ff ff ff ff 00 01 01") << "truncated";
    // Only the class knows how long an externalizable body is, so the reader cannot skip one it
    // does not know and has to stop.
    QTest::newRow("unknown externalizable class") << bytes("0a 07 07 'Foo' 01") << "externalizable class \"Foo\"";
    QTest::newRow("unknown marker") << bytes("12") << "marker 0x12";
    QTest::newRow("deep nesting of arrays") << amftest::repeat(bytes("09 03 01"), 65) + bytes("01") << "nesting";
    // The first object defines the traits and the name 'a'; each repeat is then three bytes, 0a 01
    // 00, which opens one more object under that name.
    QTest::newRow("deep nesting of objects") << bytes("0a 0b 01 03 'a'") + amftest::repeat(bytes("0a 01 00"), 70) + bytes("01")
                                             << "nesting";
    QTest::newRow("trailing bytes") << bytes("01 01") << "after the value";
}

void TestAmf3::badInput()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, why);
    Value v = Value("untouched");
    QString error;
    QVERIFY(!decodeAmf3(wire, v, &error));
    QVERIFY2(error.contains(why), qPrintable(error));
    // A failed decode must not leave a half-read value in the output.
    QCOMPARE(v, Value("untouched"));
}

void TestAmf3::referencesCountAgainstTheBudget()
{
    // A chain where each array holds the previous one twice doubles its size at every
    // step: 30 steps in 100 bytes would stand for a billion values. Slot k stands for about
    // 3 * 2^k values and one budget covers every value of the reader, so reading slot 18
    // (as large as all before it together) goes over 2^20.
    QByteArray wire = bytes("09 03 01 01");      // slot 0: [null]
    // Here i is both the loop count and the slot pointed to, and i << 1 is its reference, at most
    // 58 and so a single byte.
    for (int i = 0; i < 30; ++i)                  // slot i+1: [&i, &i]
        wire += bytes("09 05 01") + (bytes("09") + char(i << 1)) + (bytes("09") + char(i << 1));
    Value v;
    QString error;
    // The first limit is the nesting depth. The longest chain is 31 arrays deep, below 64, so only
    // the value budget can stop this reader.
    Amf3Reader r(wire, Limits{64, 1 << 20});
    int read = 0;
    while (r.read(v))
        ++read;
    QVERIFY2(r.error().contains("more than"), qPrintable(r.error()));
    // Slots 0 to 17 cost 786411 values together and slot 18 another 786431, which passes 1048576.
    // Eighteen reads succeed and the nineteenth fails.
    QCOMPARE(read, 18);
}

void TestAmf3::aValueWrittenOnceThenReferenced()
{
    // One 100 KB byte array held a hundred times goes out once plus a reference each time,
    // and reads back as one shared array.
    const Value blob = Value::bytes(QByteArray(100 * 1024, 'b'));
    Value holder = Value::array();
    for (int i = 0; i < 100; ++i)
        holder.append(Value::record({{"n", i}, {"data", blob}}));
    const QByteArray wire = encodeAmf3(holder);
    // A second copy would add 102400 bytes. With references a record takes about 9 bytes, some 900
    // in all, so 2000 leaves room without hiding a copy.
    QVERIFY2(wire.size() < 100 * 1024 + 2000, qPrintable(QString::number(wire.size())));
    Value back;
    QString error;
    QVERIFY2(decodeAmf3(wire, back, &error), qPrintable(error));
    QCOMPARE(back, holder);
    // Equal contents would not prove sharing; the identities have to match. The re-encoding below
    // depends on it, as the writer refers back only to the same value.
    QCOMPARE(back.at(99).field("data").identity(), back.at(0).field("data").identity());
    // Written again, it stays as small.
    QCOMPARE(encodeAmf3(back).size(), wire.size());
}

QTEST_GUILESS_MAIN(TestAmf3)
#include "tst_amf3.moc"
