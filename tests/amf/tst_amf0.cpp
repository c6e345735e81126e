// AMF0 against byte tables written by hand from the format's definition.

#include "AmfBytes.h"

#include "platform/amf/Amf0.h"

#include <QTest>

using platform::Value;
using namespace platform::amf;
using amftest::arrayWith;
using amftest::bytes;

// Checks encodeAmf0, decodeAmf0 and Amf0Reader with Qt Test. The _data slots fill tables of wire
// bytes with the value or error text they should give, and the slot of the same base name runs
// once per row. Golden rows go through the encoder, the decoder or both; bad rows must fail with a
// matching message and leave the output value alone. The remaining slots cover the 65535-byte
// string limit, several values read through one reader, numeric keys in associative arrays, the
// value budget and an error that persists.
Q_DECLARE_METATYPE(platform::amf::Limits)

namespace {

// Picks which halves of golden() run for a row. DecodeOnly marks wire forms that the reader
// accepts although the writer picks another, such as 0c for a short string; EncodeOnly marks ints,
// which go out as AMF0 doubles.
enum Direction { Both, EncodeOnly, DecodeOnly };

} // namespace

class TestAmf0 : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls a slot ending in _data to fill the table for the slot without that ending, so
    // the two names must change together.
    void golden_data();
    void golden();
    void longString();
    void sequence();
    void positionalReadOfEcmaArray();
    void badInput_data();
    void badInput();
    void referencesCountAgainstTheBudget();
    void errorSticks();
};

void TestAmf0::golden_data()
{
    // Names and types here must match the QFETCH calls in golden(). The enum travels as an int,
    // hence the int(...) in the rows.
    QTest::addColumn<int>("direction");
    QTest::addColumn<Value>("value");
    QTest::addColumn<QByteArray>("wire");

    const Value one = 1.0;
    QTest::newRow("number 0") << int(Both) << Value(0.0) << bytes("00 00 00 00 00 00 00 00 00");
    QTest::newRow("number 1.5") << int(Both) << Value(1.5) << bytes("00 3f f8 00 00 00 00 00 00");
    // 42 is 1.3125 * 2^5: the exponent field is 1023 + 5 = 0x404 and the fraction 5/16 gives the
    // next digit 5, so 40 45 and then zeros.
    QTest::newRow("int as number") << int(EncodeOnly) << Value(42) << bytes("00 40 45 00 00 00 00 00 00");
    QTest::newRow("large int as number") << int(EncodeOnly) << Value(qint64(1234567890123))
                                         << bytes("00 42 71 f7 1f b0 4c b0 00");
    QTest::newRow("true") << int(Both) << Value(true) << bytes("01 01");
    QTest::newRow("false") << int(Both) << Value(false) << bytes("01 00");
    QTest::newRow("bool any non-zero") << int(DecodeOnly) << Value(true) << bytes("01 02");
    QTest::newRow("empty string") << int(Both) << Value("") << bytes("02 00 00");
    QTest::newRow("string") << int(Both) << Value("bob") << bytes("02 00 03 'bob'");
    // The explicit length 3 keeps the text from ending at the NUL. On the wire the length prefix
    // alone bounds the string.
    QTest::newRow("string with NUL") << int(Both) << Value(QString::fromUtf8("a\0b", 3)) << bytes("02 00 03 61 00 62");
    // The prefix counts UTF-8 bytes: 2 + 3 + 4 = 9 for three characters.
    QTest::newRow("unicode, 4-byte char") << int(Both) << Value(QString::fromUtf8("\u00e9\u20ac\U0001F600"))
                                          << bytes("02 00 09 c3 a9 e2 82 ac f0 9f 98 80");
    QTest::newRow("null") << int(Both) << Value(nullptr) << bytes("05");
    QTest::newRow("undefined") << int(Both) << Value() << bytes("06");
    QTest::newRow("unsupported reads undefined") << int(DecodeOnly) << Value() << bytes("0d");
    // Member names carry a two-byte length but no 02 marker, unlike string values. An empty name
    // followed by 09 closes the object.
    QTest::newRow("object") << int(Both) << Value::record({{"a", one}, {"b", "x"}})
                            << bytes("03 00 01 'a' 00 3f f0 00 00 00 00 00 00  00 01 'b' 02 00 01 'x'  00 00 09");
    QTest::newRow("empty object") << int(Both) << Value::object() << bytes("03 00 00 09");
    QTest::newRow("typed object") << int(Both) << Value::record({{"x", true}}, "P")
                                  << bytes("10 00 01 'P'  00 01 'x' 01 01  00 00 09");
    QTest::newRow("nested objects")
        << int(Both) << Value::record({{"in", Value::record({{"v", Value(nullptr)}})}})
        << bytes("03 00 02 'in' 03 00 01 'v' 05 00 00 09 00 00 09");
    QTest::newRow("strict array") << int(Both) << Value::array({one, "a"})
                                  << bytes("0a 00 00 00 02  00 3f f0 00 00 00 00 00 00  02 00 01 'a'");
    QTest::newRow("empty strict array") << int(Both) << Value::array() << bytes("0a 00 00 00 00");
    QTest::newRow("ecma array, named part") << int(Both) << arrayWith({}, {{"k", Value(nullptr)}})
                                            << bytes("08 00 00 00 01  00 01 'k' 05  00 00 09");
    // An array with both dense and named parts is written in AMF3 after the 11 switch: 03 is one
    // dense item (1 << 1 | 1), the named part comes first and ends with 01, then the dense item
    // follows.
    QTest::newRow("mixed array goes behind the switch")
        << int(Both) << arrayWith({"x"}, {{"k", true}}) << bytes("11 09 03  03 'k' 03 01  06 03 'x'");
    // The count says 0x63 = 99 but one entry follows; the reader must stop at the end marker, not
    // at the count.
    QTest::newRow("ecma count is only a hint") << int(DecodeOnly) << arrayWith({}, {{"a", Value(nullptr)}})
                                               << bytes("08 00 00 00 63  00 01 'a' 05  00 00 09");
    QTest::newRow("date, zone 0") << int(Both) << Value::date(1e12)
                                  << bytes("0b 42 6d 1a 94 a2 00 00 00  00 00");
    // The zone is a signed 16-bit number after the double: 65536 - 60 = 65476 = 0xffc4.
    QTest::newRow("date with zone") << int(Both) << Value::date(1e12, -60)
                                    << bytes("0b 42 6d 1a 94 a2 00 00 00  ff c4");
    QTest::newRow("xml document") << int(Both) << Value::xml("<a/>") << bytes("0f 00 00 00 04 '<a/>'");
    QTest::newRow("long string marker") << int(DecodeOnly) << Value("ab") << bytes("0c 00 00 00 02 'ab'");
    QTest::newRow("bytes behind the switch") << int(Both) << Value::bytes(QByteArray("\x01\x02\x03", 3))
                                             << bytes("11 0c 07 01 02 03");
    QTest::newRow("switch to amf3 int") << int(DecodeOnly) << Value(5) << bytes("11 04 05");
    // Containers take table slots in the order they start, so the outer array is 0 and the first
    // record is 1, which 07 00 01 names.
    QTest::newRow("reference to an earlier object")
        << int(DecodeOnly) << Value::array({Value::record({{"a", one}}), Value::record({{"a", one}})})
        << bytes("0a 00 00 00 02  03 00 01 'a' 00 3f f0 00 00 00 00 00 00 00 00 09  07 00 01");
    // Typed objects and ecma arrays take slots too: the outer array is 0, the object 1 and the
    // ecma array 2.
    QTest::newRow("reference to a typed object and an ecma array")
        << int(DecodeOnly)
        << Value::array({Value::record({}, "T"), arrayWith({}, {{"k", true}}), Value::record({}, "T"),
                         arrayWith({}, {{"k", true}})})
        << bytes("0a 00 00 00 04  10 00 01 'T' 00 00 09  08 00 00 00 01 00 01 'k' 01 01 00 00 09  07 00 01  07 00 02");
    // Each 11 switches for one value only, yet 06 00 in the second refers to the string read
    // behind the first. The AMF3 string table must therefore outlive a single switched value.
    QTest::newRow("amf3 tables kept across switched values")
        << int(DecodeOnly) << Value::array({"bob", "bob"}) << bytes("0a 00 00 00 02  11 06 07 'bob'  11 06 00");
}

void TestAmf0::golden()
{
    QFETCH(int, direction);
    QFETCH(Value, value);
    QFETCH(QByteArray, wire);
    // Comparing hex text makes a failure show the bytes in readable form.
    if (direction != DecodeOnly)
        QCOMPARE(amftest::hex(encodeAmf0(value)), amftest::hex(wire));
    if (direction != EncodeOnly) {
        Value got;
        QString error;
        QVERIFY2(decodeAmf0(wire, got, &error), qPrintable(error));
        QCOMPARE(got, value);
        // The zone gets its own comparison, so the -60 row tests it whatever equality of dates
        // covers.
        if (value.isDate())
            QCOMPARE(got.dateTimezone(), value.dateTimezone());
    }
}

void TestAmf0::longString()
{
    // Above 65535 UTF-8 bytes a string takes the long form; at the limit it does not.
    const QString atLimit(0xFFFF, QLatin1Char('a'));
    // At the limit the header is the marker and a two-byte length; one more byte turns it into a
    // marker and a four-byte length, so the overhead grows from 3 to 5.
    QCOMPARE(encodeAmf0(atLimit).left(3), bytes("02 ff ff"));
    QCOMPARE(encodeAmf0(atLimit).size(), 3 + 0xFFFF);
    const QString over = atLimit + QStringLiteral("b");
    const QByteArray wire = encodeAmf0(over);
    QCOMPARE(wire.left(5), bytes("0c 00 01 00 00"));
    QCOMPARE(wire.size(), 5 + 0x10000);
    // The limit counts bytes, not characters: 21846 three-byte characters are 65538 bytes.
    const QString wide(21846, QChar(0x20AC));
    QCOMPARE(encodeAmf0(wide).left(5), bytes("0c 00 01 00 02"));
    Value back;
    QVERIFY(decodeAmf0(wire, back));
    QCOMPARE(back.textValue(), over);
}

void TestAmf0::sequence()
{
    // Command messages are several values in a row.
    const QByteArray wire = bytes("02 00 07 'connect'  00 3f f0 00 00 00 00 00 00  05  03 00 00 09");
    Amf0Reader r(wire);
    Value v;
    QVERIFY(r.read(v));
    QCOMPARE(v, Value("connect"));
    // One marker, two length bytes and seven letters make 10: a read stops right behind its own
    // value.
    QCOMPARE(r.position(), 10);
    QVERIFY(r.read(v));
    QCOMPARE(v, Value(1.0));
    QVERIFY(r.read(v));
    QVERIFY(v.isNull());
    QVERIFY(!r.atEnd());
    QVERIFY(r.read(v));
    QVERIFY(v.isObject());
    QVERIFY(r.atEnd());
    // Reading at the end is an error, so a loop over values has to ask atEnd() first.
    QVERIFY(!r.read(v));
    QVERIFY(!r.error().isEmpty());
}

void TestAmf0::positionalReadOfEcmaArray()
{
    // Positional replies may arrive as associative arrays with numeric keys.
    Value v;
    QVERIFY(decodeAmf0(bytes("08 00 00 00 02  00 01 '0' 02 00 01 'a'  00 01 '1' 00 40 00 00 00 00 00 00 00  00 00 09"), v));
    QCOMPARE(v.at(0), Value("a"));
    QCOMPARE(v.at(1).toNumber(), 2.0);
    // An index with no matching key gives undefined rather than an error.
    QVERIFY(v.at(2).isUndefined());
}

void TestAmf0::badInput_data()
{
    // The second column holds only a part of the expected message, which badInput() looks for with
    // contains().
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("why");

    QTest::newRow("nothing") << QByteArray() << "no value";
    QTest::newRow("truncated number") << bytes("00 3f f0 00") << "truncated";
    QTest::newRow("truncated string") << bytes("02 00 05 'ab'") << "truncated";
    // The length field claims 4294967295 bytes while five follow.
    QTest::newRow("4 GB long string in 10 bytes") << bytes("0c ff ff ff ff 'abcde'") << "truncated";
    QTest::newRow("4 GB xml") << bytes("0f ff ff ff f0 'abc'") << "truncated";
    QTest::newRow("absurd strict array count") << bytes("0a ff ff ff ff 05 05") << "truncated";
    QTest::newRow("truncated strict array") << bytes("0a 00 00 00 03 05 05") << "truncated";
    QTest::newRow("object without end") << bytes("03 00 01 'a' 05") << "truncated";
    // After an empty name only 09 may follow; 05 here must not be read as the value of a member
    // with an empty name.
    QTest::newRow("empty name without end marker") << bytes("03 00 00 05") << "object end";
    // The double is complete, but only one of the two zone bytes is there.
    QTest::newRow("truncated date") << bytes("0b 42 6d 1a 94 a2 00 00 00 00") << "truncated";
    QTest::newRow("reference out of range") << bytes("07 00 00") << "out of range";
    QTest::newRow("reference past the table") << bytes("0a 00 00 00 02 03 00 00 09 07 00 05") << "out of range";
    // The object holds slot 0 from its start, so a member can name it while it is still open. That
    // has to be refused, as it would make a value that contains itself.
    QTest::newRow("self reference") << bytes("03 00 01 'a' 07 00 00 00 00 09") << "contains it";
    QTest::newRow("array holding itself") << bytes("0a 00 00 00 01 07 00 00") << "contains it";
    QTest::newRow("stray object end") << bytes("09") << "marker 0x09";
    QTest::newRow("movie clip") << bytes("04") << "marker 0x04";
    QTest::newRow("record set") << bytes("0e") << "marker 0x0e";
    QTest::newRow("unknown marker") << bytes("12") << "marker 0x12";
    // The AMF3 length ff ff ff ff means 268435455 inline bytes, and none follow. The failure
    // behind the switch must surface as an error of the AMF0 decoder.
    QTest::newRow("bad amf3 behind the switch") << bytes("11 06 ff ff ff ff") << "truncated";
    // No limits are passed by badInput(), so the default ones must refuse 65 nested arrays.
    QTest::newRow("deep nesting") << amftest::repeat(bytes("0a 00 00 00 01"), 65) + bytes("05") << "nesting";
    QTest::newRow("deep nesting of objects") << amftest::repeat(bytes("03 00 01 'a'"), 70) + bytes("05") << "nesting";
    QTest::newRow("trailing bytes") << bytes("05 05") << "after the value";
}

void TestAmf0::badInput()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, why);
    // A marker value shows whether a failed decode wrote to its output.
    Value v = Value("untouched");
    QString error;
    QVERIFY(!decodeAmf0(wire, v, &error));
    QVERIFY2(error.contains(why), qPrintable(error));
    QCOMPARE(v, Value("untouched"));
}

void TestAmf0::referencesCountAgainstTheBudget()
{
    // Each reference repeats what it points to: [x, &x, &x, ...] with x an array of 8
    // values costs 9 per repetition, so 100 repetitions pass 2000 but not 500.
    QByteArray wire = bytes("0a 00 00 00 65  0a 00 00 00 08") + amftest::repeat(bytes("05"), 8);
    // The outer array is slot 0 and x is slot 1. The total is about 1 + 9 + 100 * 9 = 910 values,
    // between the two budgets below; 0x65 = 101 counts x and its 100 references.
    wire += amftest::repeat(bytes("07 00 01"), 100);
    Value v;
    QString error;
    QVERIFY2(decodeAmf0(wire, v, &error, Limits{64, 2000}), qPrintable(error));
    QCOMPARE(v.length(), 101);
    QVERIFY(!decodeAmf0(wire, v, &error, Limits{64, 500}));
    QVERIFY2(error.contains("more than 500"), qPrintable(error));
}

void TestAmf0::errorSticks()
{
    // 12 is an unknown marker and 05 a valid null. The second read must fail with the same message
    // instead of resuming at the null.
    const QByteArray wire = bytes("12 05");
    Amf0Reader r(wire);
    Value v;
    QVERIFY(!r.read(v));
    const QString first = r.error();
    QVERIFY(!r.read(v));
    QCOMPARE(r.error(), first);
}

QTEST_GUILESS_MAIN(TestAmf0)
#include "tst_amf0.moc"
