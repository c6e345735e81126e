/*
 * Pins down how Value turns loosely typed data into numbers, text and truth values, how two values
 * compare, and how arrays and records are read, copied and joined. Most checks come in pairs: Qt
 * Test calls the slot ending in _data first to fill a table, then runs the slot of the same name
 * once per row, which fetches its columns by name. Each test builds its own values, so the slots
 * share no state and need no order among themselves.
 */
#include "platform/core/Value.h"

#include <QTest>
#include <cmath>

using platform::Value;


class tst_value : public QObject
{
    Q_OBJECT
private slots:
    void numberRead_data();
    void numberRead();
    void equality_data();
    void equality();
    void isSet_data();
    void isSet();
    void numberToText_data();
    void numberToText();
    void positionalRead();
    void unsignedAndSigned_data();
    void unsignedAndSigned();
    void copiesAreIndependent();
    void textOfArrays_data();
    void textOfArrays();
    void textOfSharedArraysIsBounded();
};

// NaN in the second column marks input that must not read as a number. Blanks around a number are
// skipped, but what remains has to be a number as a whole: "1e3" gives 1000, while "5x" and "1 2"
// give NaN rather than 5 or 1.
void tst_value::numberRead_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<double>("number"); // NaN: not a number
    const double nan = std::nan("");
    QTest::newRow("int") << Value(17) << 17.0;
    QTest::newRow("text 17") << Value("17") << 17.0;
    QTest::newRow("blanks around") << Value(" 17 ") << 17.0;
    QTest::newRow("tab and newline") << Value("\t17\r\n") << 17.0;
    QTest::newRow("nbsp is not a blank") << Value(QStringLiteral("\u00a017")) << nan;
    QTest::newRow("5x") << Value("5x") << nan;
    QTest::newRow("empty") << Value("") << 0.0;
    QTest::newRow("only blanks") << Value("   ") << 0.0;
    // Null reads as 0 like empty text, but a missing value reads as NaN, so the two must stay
    // distinct kinds.
    QTest::newRow("null") << Value::null() << 0.0;
    QTest::newRow("missing") << Value() << nan;
    QTest::newRow("negative") << Value("-1") << -1.0;
    QTest::newRow("plus sign") << Value("+4") << 4.0;
    QTest::newRow("fraction") << Value("3.7") << 3.7;
    QTest::newRow("leading dot") << Value(".5") << 0.5;
    QTest::newRow("exponent") << Value("1e3") << 1000.0;
    QTest::newRow("bad exponent") << Value("1e") << nan;
    QTest::newRow("hex is not read") << Value("0x1A") << nan;
    QTest::newRow("two numbers") << Value("1 2") << nan;
    QTest::newRow("arabic digits are not digits") << Value(QStringLiteral("\u0661")) << nan;
    QTest::newRow("true") << Value(true) << 1.0;
    QTest::newRow("false") << Value(false) << 0.0;
    QTest::newRow("object") << Value::object() << nan;
    QTest::newRow("empty array") << Value::array() << 0.0;
    // Both array rows match a reading through the array's text: an empty array joins to "", which
    // is 0, and an array holding "8" joins to "8".
    QTest::newRow("one-element array") << Value::array({Value("8")}) << 8.0;
}

void tst_value::numberRead()
{
    QFETCH(Value, value);
    QFETCH(double, number);
    const double got = value.toNumber();
    // NaN is unequal even to itself, so it gets a test of its own, and a failure prints the number
    // that came out instead.
    if (std::isnan(number))
        QVERIFY2(std::isnan(got), qPrintable(QString::number(got)));
    else
        QCOMPARE(got, number);
    // isNumeric has to agree with toNumber on every row, so empty text and null count as numeric
    // too.
    QCOMPARE(value.isNumeric(), !std::isnan(number));
}

void tst_value::equality_data()
{
    QTest::addColumn<Value>("a");
    QTest::addColumn<Value>("b");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<bool>("loose");
    // Strict equality also demands the same kind, so text never strictly equals a number; loose
    // equality converts first.
    QTest::newRow("\"0\" vs 0") << Value("0") << Value(0) << false << true;
    QTest::newRow("0 vs 0.0") << Value(0) << Value(0.0) << true << true;
    QTest::newRow("\"17\" vs 17") << Value("17") << Value(17) << false << true;
    QTest::newRow("\" 17 \" vs 17") << Value(" 17 ") << Value(17) << false << true;
    QTest::newRow("\"5x\" vs 5") << Value("5x") << Value(5) << false << false;
    QTest::newRow("\"\" vs 0") << Value("") << Value(0) << false << true;
    // Two texts are compared as texts even loosely. Both "" and "0" loosely equal 0 but not each
    // other, so loose equality is not transitive and cannot serve to group values.
    QTest::newRow("\"\" vs \"0\"") << Value("") << Value("0") << false << false;
    // Null converts to 0 in toNumber, yet it is not loosely equal to 0; it loosely equals a
    // missing value.
    QTest::newRow("null vs 0") << Value::null() << Value(0) << false << false;
    QTest::newRow("null vs missing") << Value::null() << Value() << false << true;
    QTest::newRow("missing vs \"\"") << Value() << Value("") << false << false;
    QTest::newRow("text vs same text") << Value("OK") << Value("OK") << true << true;
    QTest::newRow("true vs 1") << Value(true) << Value(1) << false << true;
    QTest::newRow("true vs \"1\"") << Value(true) << Value("1") << false << true;
    QTest::newRow("NaN vs NaN") << Value(std::nan("")) << Value(std::nan("")) << false << false;
}

void tst_value::equality()
{
    QFETCH(Value, a);
    QFETCH(Value, b);
    QFETCH(bool, strict);
    QFETCH(bool, loose);
    // Each pair is compared both ways round, since neither comparison may depend on which side a
    // value stands.
    QCOMPARE(a.strictEquals(b), strict);
    QCOMPARE(b.strictEquals(a), strict);
    QCOMPARE(a.looseEquals(b), loose);
    QCOMPARE(b.looseEquals(a), loose);
}

void tst_value::isSet_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<bool>("set");
    QTest::newRow("missing") << Value() << false;
    QTest::newRow("null") << Value::null() << false;
    QTest::newRow("empty text") << Value("") << false;
    QTest::newRow("number 0") << Value(0) << false;
    QTest::newRow("double 0") << Value(0.0) << false;
    QTest::newRow("NaN") << Value(std::nan("")) << false;
    // Here the kind matters: the number 0 is unset, but the text "0" is set although it reads as
    // 0.
    QTest::newRow("text \"0\" is set") << Value("0") << true;
    QTest::newRow("text blank is set") << Value(" ") << true;
    QTest::newRow("number 5") << Value(5) << true;
    QTest::newRow("empty array") << Value::array() << true;
}

void tst_value::isSet()
{
    QFETCH(Value, value);
    QFETCH(bool, set);
    QCOMPARE(value.isSet(), set);
}

// The text carries as many digits as the double needs to be told apart, hence the 17 of 0.1+0.2.
// The rows also fix where exponents begin: 0.000001 stays plain and 1e-7 does not, and 1e21 is
// written with one. Negative zero loses its sign.
void tst_value::numberToText_data()
{
    QTest::addColumn<double>("number");
    QTest::addColumn<QString>("text");
    QTest::newRow("5") << 5.0 << "5";
    QTest::newRow("-0") << -0.0 << "0";
    QTest::newRow("3.7") << 3.7 << "3.7";
    QTest::newRow("0.1+0.2") << (0.1 + 0.2) << "0.30000000000000004";
    QTest::newRow("1e21") << 1e21 << "1e+21";
    QTest::newRow("123456789012") << 123456789012.0 << "123456789012";
    QTest::newRow("0.000001") << 0.000001 << "0.000001";
    QTest::newRow("1e-7") << 1e-7 << "1e-7";
    QTest::newRow("-2.5") << -2.5 << "-2.5";
}

void tst_value::numberToText()
{
    QFETCH(double, number);
    QFETCH(QString, text);
    QCOMPARE(Value::numberToText(number), text);
    QCOMPARE(Value(number).toText(), text);
}

void tst_value::positionalRead()
{
    // A dense reply and an associative one with numeric keys read the same by position.
    Value dense = Value::array({Value("a"), Value(2)});
    Value assoc = Value::array();
    // The keys go in as "1" before "0", so a positional read that followed insertion order would
    // fail here.
    assoc.set(QStringLiteral("1"), Value(2));
    assoc.set(QStringLiteral("0"), Value("a"));
    for (const Value &v : {dense, assoc}) {
        QVERIFY(v.at(0).strictEquals(Value("a")));
        QVERIFY(v.at(1).strictEquals(Value(2)));
        QVERIFY(v.at(2).isUndefined());
        QVERIFY(v.at(-1).isUndefined());
    }
    QVERIFY(dense.field(QStringLiteral("1")).strictEquals(Value(2)));
    // Only the plain decimal form of an index finds an item; "01" is just another name.
    QVERIFY(dense.field(QStringLiteral("01")).isUndefined());

    Value rec = Value::record({{"code", Value("NetConnection.Call.Failed")}, {"level", Value("error")}});
    QCOMPARE(rec["code"].toText(), QStringLiteral("NetConnection.Call.Failed"));
    QVERIFY(rec["nothing"].isUndefined());
    // Reading into something that holds no items yields a missing value, so lookups can be chained
    // without checking each step.
    QVERIFY(Value("text").at(0).isUndefined());
    QVERIFY(Value().field(QStringLiteral("x")).isUndefined());
}

// The fraction is dropped, then the number wraps modulo 2^32: -1 becomes 4294967295 unsigned, and
// the same bits read as signed give -1 again. What is not a number becomes 0.
void tst_value::unsignedAndSigned_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<quint32>("uint");
    QTest::addColumn<int>("sint");
    QTest::newRow("5") << Value("5") << 5u << 5;
    QTest::newRow("3.9 truncates") << Value(3.9) << 3u << 3;
    QTest::newRow("-1 wraps") << Value("-1") << 4294967295u << -1;
    QTest::newRow("junk is 0") << Value("abc") << 0u << 0;
    QTest::newRow("missing is 0") << Value() << 0u << 0;
    QTest::newRow("2^32 wraps to 0") << Value(4294967296.0) << 0u << 0;
}

void tst_value::unsignedAndSigned()
{
    QFETCH(Value, value);
    QFETCH(quint32, uint);
    QFETCH(int, sint);
    QCOMPARE(value.toUInt(), uint);
    QCOMPARE(value.toInt(), sint);
}

void tst_value::copiesAreIndependent()
{
    Value a = Value::record({{"n", Value(1)}});
    Value b = a;
    // Writing to the copy must leave the source alone: a keeps 1 while b holds 2.
    b.set(QStringLiteral("n"), Value(2));
    b.append(Value("x")); // objects have no dense part: left as they are
    QCOMPARE(b.fields().size(), 1);
    QCOMPARE(a["n"].toNumber(), 1.0);
    QCOMPARE(b["n"].toNumber(), 2.0);
    QVERIFY(!a.sameAs(b));
    Value c = a;
    QVERIFY(c.sameAs(a));
    QVERIFY(c.strictEquals(a)); // same instance until written
}

void tst_value::textOfArrays_data()
{
    QTest::addColumn<Value>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << Value::array() << "";
    QTest::newRow("items joined") << Value::array({1, "a", 2.5}) << "1,a,2.5";
    // Missing and null items add no text but keep their separators, so three items still give two
    // commas.
    QTest::newRow("missing items empty") << Value::array({Value(), 1, Value::null()}) << ",1,";
    QTest::newRow("nested") << Value::array({Value::array({1, 2}), Value::array(), 3}) << "1,2,,3";
    QTest::newRow("object item") << Value::array({Value::object()}) << "[object Object]";
    // The array is built in a lambda because the named entry has to be set after construction.
    QTest::newRow("named entries not part of it") << [] { Value a = Value::array({1}); a.set("x", 2); return a; }() << "1";
}

void tst_value::textOfArrays()
{
    QFETCH(Value, value);
    QFETCH(QString, text);
    QCOMPARE(value.toText(), text);
}

void tst_value::textOfSharedArraysIsBounded()
{
    // 60 levels that each hold the level below twice: 2^60 items joined, cut at the bound
    // without walking them all.
    Value v = Value::array({QString(100, QLatin1Char('x'))});
    // Copies share their content until written, so each round adds one small array while the
    // joined text doubles.
    for (int i = 0; i < 60; ++i)
        v = Value::array({v, v});
    const QString text = v.toText();
    QCOMPARE(text.size(), Value::kMaxJoinedText);
    QVERIFY(text.startsWith(QString(100, QLatin1Char('x')) + QLatin1Char(',')));
    // A long text item is cut too.
    const QString longItem(Value::kMaxJoinedText + 10, QLatin1Char('y'));
    // Uncut, this would be 12 characters over the bound: "a", the comma and the 10 extra.
    QCOMPARE(Value::array({"a", longItem}).toText().size(), Value::kMaxJoinedText);
    // Text values themselves are never cut.
    QCOMPARE(Value(longItem).toText().size(), longItem.size());
}

QTEST_GUILESS_MAIN(tst_value)
#include "tst_value.moc"
