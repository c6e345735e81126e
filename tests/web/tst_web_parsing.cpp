// Reading of reply bodies without a server: URL-encoded variables, XML documents, JSON.
#include "platform/web/Json.h"
#include "platform/web/Variables.h"
#include "platform/web/Xml.h"

#include <QSet>
#include <QTest>

using namespace platform;
using namespace platform::web;

// Qt Test runs each private slot as a test and calls the slot of the same name ending in _data
// first to fill its table of rows. The tests build their input in memory, pass it to Variables,
// XmlElement or parseJson, and compare the parsed result along with the error text or empty result
// that signals failure. They share no state, so they can run singly or in another order.
class tst_web_parsing : public QObject
{
    Q_OBJECT
private slots:
    void decodesVariables_data();
    void decodesVariables();
    void encodeDecodeRoundTrip();
    void xmlDepthLimit();
    void xmlTextAndAttributeOrder();
    void xmlEntityExpansionIsBounded_data();
    void xmlEntityExpansionIsBounded();
    void jsonKinds();
};

// Rows with readable false expect no pairs at all, even where part of the text is well formed:
// "ok=1&enc" must not yield ok=1.
void tst_web_parsing::decodesVariables_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QStringList>("pairs"); // name, value, name, value...

    QTest::newRow("two pairs") << QByteArray("ok=12&enc=ab") << true << QStringList{"ok", "12", "enc", "ab"};
    QTest::newRow("plus is a space") << QByteArray("n=a+b") << true << QStringList{"n", "a b"};
    QTest::newRow("escaped plus") << QByteArray("n=a%2Bb") << true << QStringList{"n", "a+b"};
    QTest::newRow("lower-case escape") << QByteArray("n=%c3%bc") << true << QStringList{"n", QString::fromUtf8("\u00fc")};
    QTest::newRow("empty values") << QByteArray("a=&b=") << true << QStringList{"a", "", "b", ""};
    QTest::newRow("value holds =") << QByteArray("a=1=2") << true << QStringList{"a", "1=2"};
    QTest::newRow("empty pairs skipped") << QByteArray("&&a=1&") << true << QStringList{"a", "1"};
    QTest::newRow("duplicates kept in order") << QByteArray("a=1&a=2") << true << QStringList{"a", "1", "a", "2"};
    QTest::newRow("empty text") << QByteArray() << true << QStringList{};
    QTest::newRow("pair without =") << QByteArray("ok=1&enc") << false << QStringList{};
    QTest::newRow("escape cut short") << QByteArray("a=%2") << false << QStringList{};
    QTest::newRow("escape at the end") << QByteArray("a=%") << false << QStringList{};
    QTest::newRow("escape not hex") << QByteArray("a=%zz") << false << QStringList{};
    QTest::newRow("escape in the name") << QByteArray("%g1=1") << false << QStringList{};
    // Builds "&v0=0&v1=1..." up to v19999, with values cycling through 0 to 6, so v8 holds 1. The
    // leading & makes an empty first pair, which decoding has to skip.
    QByteArray many;
    QStringList manyPairs;
    for (int i = 0; i < 20000; ++i) {
        many += "&v" + QByteArray::number(i) + "=" + QByteArray::number(i % 7);
        manyPairs << "v" + QString::number(i) << QString::number(i % 7);
    }
    QTest::newRow("many names") << many << true << manyPairs;
}

void tst_web_parsing::decodesVariables()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, readable);
    QFETCH(QStringList, pairs);

    QString error;
    const Variables v = Variables::decode(text, &error);
    // decode returns a Variables object either way, so the error text is what tells an empty but
    // readable text from a failed one.
    QCOMPARE(error.isEmpty(), readable);
    QStringList got;
    for (const auto &i : v.items())
        got << i.first << i.second;
    QCOMPARE(got, pairs);

    // As an object: each name once, in the order it first came, with its first value.
    QStringList firsts; // name, value, ...
    // The set only answers whether a name was seen. Its own iteration order is unspecified, so the
    // expected order comes from items(): a=1&a=2 gives just a, 1 here.
    QSet<QString> seen;
    for (const auto &i : v.items())
        if (!seen.contains(i.first)) {
            seen.insert(i.first);
            firsts << i.first << i.second;
        }
    const Value object = v.toValue();
    QStringList fields;
    for (const auto &f : object.fields())
        fields << f.first << f.second.toText();
    QCOMPARE(fields, firsts);
}

void tst_web_parsing::encodeDecodeRoundTrip()
{
    Variables v;
    // Names and values hold the separators and the escape sign themselves, so the round trip works
    // only if encoding escapes them. U+1F600 takes two UTF-16 units in a QString and four bytes in
    // UTF-8.
    v.add("a+b", "x&y=z%").add(QString::fromUtf8("\u00fc"), QString::fromUtf8("\U0001F600 +")).add("n", 12).add("e", "");
    QString error;
    // The number 12 travels as text, so equality also requires that the added number compares
    // equal to its decoded form.
    QCOMPARE(Variables::decode(v.encoded(), &error), v);
    QVERIFY(error.isEmpty());
    QCOMPARE(v.field("n").toNumber(), 12.0);
    // An absent name gives undefined, which keeps it distinct from a name present with an empty
    // value, such as e.
    QVERIFY(v.field("missing").isUndefined());
}

void tst_web_parsing::xmlDepthLimit()
{
    // nested(2) gives <a><a></a></a>, so depth counts the root element too.
    auto nested = [](int depth) { return QByteArray("<a>").repeated(depth) + QByteArray("</a>").repeated(depth); };
    QString error;
    QVERIFY(XmlElement::parse(nested(256), &error));
    QVERIFY(error.isEmpty());
    // The limit is inclusive: 256 levels parse and one more fails. The message must name the
    // limit, while its other wording stays free.
    QVERIFY(!XmlElement::parse(nested(257), &error));
    QVERIFY(error.contains(QLatin1String("256")));
    // Deep but unclosed documents, and huge depths, end the same way.
    QVERIFY(!XmlElement::parse(QByteArray("<a>").repeated(100000), &error));
}

void tst_web_parsing::xmlTextAndAttributeOrder()
{
    const auto root = XmlElement::parse("<r z=\"1\" a=\"2\" m=\"3\">one<c>two<d>three</d></c>four<![CDATA[<five>]]></r>");
    QVERIFY(root);
    QStringList names;
    for (const auto &a : root->attributes())
        names << a.first;
    // Sorted names would read a, m, z, so this fails if attributes pass through a sorted
    // container. The extra parentheses keep the commas in the braces from splitting the macro's
    // arguments.
    QCOMPARE(names, (QStringList{"z", "a", "m"}));
    // Text is gathered from the element and its descendants in document order, with CDATA content
    // taken literally, so <five> is text and not a child.
    QCOMPARE(root->text(), QStringLiteral("onetwothreefour<five>"));
    QCOMPARE(root->child("c").text(), QStringLiteral("twothree"));
}

void tst_web_parsing::xmlEntityExpansionIsBounded_data()
{
    QTest::addColumn<QByteArray>("document");
    // Ten levels of ten references each: 10^10 characters if expanded in full.
    QByteArray dtd = "<!DOCTYPE r [<!ENTITY e0 \"xxxxxxxxxx\">";
    // Each entity refers ten times to the one before it: e1 stands for 100 characters, e2 for
    // 1000. The document itself stays tiny.
    for (int i = 1; i < 10; ++i) {
        dtd += "<!ENTITY e" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            dtd += "&e" + QByteArray::number(i - 1) + ";";
        dtd += "\">";
    }
    dtd += "]>";
    QTest::newRow("in text") << dtd + "<r>&e9;</r>";
    // The same entities are referenced from an attribute value, so a bound applied only to element
    // text would not pass.
    QTest::newRow("in an attribute") << dtd + "<r a=\"&e9;\"/>";
}

void tst_web_parsing::xmlEntityExpansionIsBounded()
{
    QFETCH(QByteArray, document);
    QString error;
    const auto root = XmlElement::parse(document, &error);
    // Excess expansion must fail the whole parse with a message; a root with shortened text is not
    // accepted.
    QVERIFY(!root);
    QVERIFY(!error.isEmpty());
}

void tst_web_parsing::jsonKinds()
{
    // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so the test asks only that
    // big is a number and does not compare its value.
    const auto v = parseJson("{\"i\": 3599, \"big\": 9007199254740993, \"d\": 1.5, \"s\": \"x\", \"b\": false,"
                             " \"n\": null, \"a\": [1, \"2\", {\"k\": \"v\"}], \"o\": {\"p\": 0}}");
    QVERIFY(v);
    QVERIFY(v->field("i").isInt());
    QCOMPARE(v->field("i").intValue(), 3599);
    QVERIFY(v->field("d").isNumber());
    QCOMPARE(v->field("d").toNumber(), 1.5);
    QVERIFY(v->field("big").isNumber());
    QVERIFY(v->field("s").isText());
    QVERIFY(v->field("b").isBool());
    QVERIFY(v->field("n").isNull());
    QCOMPARE(v->field("a").length(), 3);
    QVERIFY(v->field("a").at(1).isText());
    QCOMPARE(v->field("a").at(2).field("k").toText(), QStringLiteral("v"));
    QVERIFY(v->field("o").field("p").strictEquals(Value(0)));

    QString error;
    // Unclosed input, empty input and text after a complete value each give an empty optional. The
    // error argument may be left out.
    QVERIFY(parseJson("[1, 2", &error) == std::nullopt);
    QVERIFY(!error.isEmpty());
    QVERIFY(!parseJson(""));
    QVERIFY(!parseJson("{} trailing"));
}

// The guiless main creates a QCoreApplication, so the tests need no display. The moc include below
// it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(tst_web_parsing)
#include "tst_web_parsing.moc"
