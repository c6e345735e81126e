// The remoting envelope against byte tables written by hand.

#include "../amf/AmfBytes.h"

#include "platform/amf/Packet.h"

#include <QTest>

using platform::Value;
using namespace platform::amf;
using amftest::bytes;

namespace {

// Builds the one-message packet of a client call. The arguments are wrapped twice: the outer array
// is the body's parameter list and holds one element, the inner array with args. With no args the
// inner array is still there, so the wire carries one empty AMF3 array and not zero parameters.
Packet request(const QString &target, const QString &response, const QList<Value> &args)
{
    Packet p;
    PacketMessage m;
    m.target = target;
    m.response = response;
    m.body = Value::array({Value::array(args)});
    // In this form the outer array is written as an AMF0 strict array (0a), and its element sits
    // behind the marker 11, which switches to AMF3 for that value.
    m.form = PacketMessage::Form::Arguments;
    p.messages.append(m);
    return p;
}

} // namespace

// Qt Test runs the private slots in order and feeds a slot from the _data slot of the same name.
// Fixed wire tables catch an error that encoder and decoder share, which a round trip alone would
// hide.
class TestPacket : public QObject
{
    Q_OBJECT
private slots:
    void requests_data();
    void requests();
    void replies_data();
    void replies();
    void replyForms();
    void tablesStartAfreshPerBody();
    void parametersShareTheBodysTables_data();
    void parametersShareTheBodysTables();
    void badPackets_data();
    void badPackets();
};

// A row's wire is version 3, no headers, one message, target and response with two-byte lengths, a
// four-byte body length, then the body. For "bob", 42 the body takes 5 bytes of strict array
// header, 4 of switch and AMF3 array header, 5 for the text and 2 for the number: 16, written 00
// 00 00 10.
void TestPacket::requests_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QList<Value>>("args");
    QTest::addColumn<QByteArray>("wire");

    // One parameter: a strict array of one element, the argument list as one AMF3 array.
    QTest::newRow("two arguments") << "Svc.login" << QList<Value>{"bob", 42}
                                   << bytes("00 03  00 00  00 01  00 09 'Svc.login'  00 02 '/1'  00 00 00 10"
                                            "  0a 00 00 00 01  11 09 05 01 06 07 'bob' 04 2a");
    QTest::newRow("no arguments") << "morvessa.startMobile" << QList<Value>{}
                                  << bytes("00 03 00 00 00 01  00 14 'morvessa.startMobile'  00 02 '/1'  00 00 00 09"
                                           "  0a 00 00 00 01  11 09 01 01");
    // 0a 0b 01 starts an anonymous dynamic object. Its fields follow as name and value until the
    // empty name 01; names carry no type marker, while the text value '7' has its 06.
    QTest::newRow("record and number")
        << "pellaro.checkUser" << QList<Value>{Value::record({{"id", "7"}}), 12}
        << bytes("00 03 00 00 00 01  00 11 'pellaro.checkUser'  00 02 '/1'  00 00 00 15"
                 "  0a 00 00 00 01  11 09 05 01  0a 0b 01 05 'id' 06 03 '7' 01  04 0c");
    // The first 'de' is inline: 05 is length 2 doubled plus the inline bit. The second is 06 00,
    // low bit clear, which refers to entry 0 of the string table.
    QTest::newRow("texts reuse the string table across arguments")
        << "pellaro.getChatTexts" << QList<Value>{"de", "de"}
        << bytes("00 03 00 00 00 01  00 14 'pellaro.getChatTexts'  00 02 '/1'  00 00 00 0f"
                 "  0a 00 00 00 01  11 09 05 01 06 05 'de' 06 00");
}

void TestPacket::requests()
{
    QFETCH(QString, target);
    QFETCH(QList<Value>, args);
    QFETCH(QByteArray, wire);
    QCOMPARE(amftest::hex(encodePacket(request(target, "/1", args))), amftest::hex(wire));
    // The stand-in reads it back with the same code.
    Packet back;
    QString error;
    // Decodes the table's bytes and not the encoder's output, so the reader is held to the same
    // fixed bytes as the writer.
    QVERIFY2(decodePacket(wire, back, &error), qPrintable(error));
    QCOMPARE(back.messages.size(), 1);
    QCOMPARE(back.messages.first().target, target);
    QCOMPARE(back.messages.first().response, QStringLiteral("/1"));
    QCOMPARE(back.messages.first().body, Value::array({Value::array(args)}));
}

void TestPacket::replies_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("target");
    QTest::addColumn<Value>("body");

    // This body is 5 bytes long, yet the next three rows announce 0, -1 and 1. All must decode
    // alike: the reader finds the end of a body from the value itself, not from the length field.
    const QByteArray okBody = bytes("11 06 05 'ok'");
    QTest::newRow("result, length 0") << bytes("00 03 00 00 00 01 00 0b '/1/onResult' 00 04 'null' 00 00 00 00") + okBody
                                      << "/1/onResult" << Value("ok");
    QTest::newRow("result, length -1") << bytes("00 03 00 00 00 01 00 0b '/1/onResult' 00 04 'null' ff ff ff ff") + okBody
                                       << "/1/onResult" << Value("ok");
    QTest::newRow("result, length 1") << bytes("00 03 00 00 00 01 00 0b '/1/onResult' 00 04 'null' 00 00 00 01") + okBody
                                      << "/1/onResult" << Value("ok");
    // Two headers come first, one with its true length 9 and one with length -1. The decoder must
    // parse their AMF0 values to find where the message count starts; a skip by length would lose
    // its place at the second.
    QTest::newRow("headers are read past")
        << bytes("00 03  00 02  00 12 'AppendToGatewayUrl' 00 00 00 00 09 02 00 06 '?sid=1'"
                 "  00 0b 'Credentials' 01 ff ff ff ff 03 00 01 'u' 05 00 00 09"
                 "  00 01 00 0b '/2/onResult' 00 04 'null' 00 00 00 00 11 04 07")
        << "/2/onResult" << Value(7);
    // A reply without the switch marker is plain AMF0: 02 is a text with a two-byte length.
    QTest::newRow("amf0 reply") << bytes("00 00 00 00 00 01 00 0b '/1/onResult' 00 04 'null' 00 00 00 05 02 00 02 'ok'")
                                << "/1/onResult" << Value("ok");
    QTest::newRow("fault")
        << bytes("00 03 00 00 00 01 00 0b '/1/onStatus' 00 04 'null' 00 00 00 00"
                 "  11 0a 0b 01 09 'code' 06 07 'E.1' 17 'description' 06 07 'bad' 01")
        << "/1/onStatus" << Value::record({{"code", "E.1"}, {"description", "bad"}});
    // The AMF3 array has a dense count of 0 and carries its items under the names '0' and '1', so
    // the expected value is built with set() and not from a list.
    QTest::newRow("positional reply as an associative array")
        << bytes("00 03 00 00 00 01 00 0b '/1/onResult' 00 04 'null' 00 00 00 00"
                 "  11 09 01 03 '0' 06 03 'a' 03 '1' 04 05 01")
        << "/1/onResult" << [] { Value v = Value::array(); v.set("0", "a"); v.set("1", 5); return v; }();
}

void TestPacket::replies()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, target);
    QFETCH(Value, body);
    Packet p;
    QString error;
    QVERIFY2(decodePacket(wire, p, &error), qPrintable(error));
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages.first().target, target);
    QCOMPARE(p.messages.first().response, QStringLiteral("null"));
    QCOMPARE(p.messages.first().body, body);
}

void TestPacket::replyForms()
{
    // How the stand-in writes its answers: the value behind the switch, or plain AMF0.
    Packet p;
    // The length fields are exact here: 5 bytes for the switched text, 14 (0e) for the AMF0 object
    // including its end mark 00 00 09.
    p.messages.append({"/3/onResult", "null", Value("ok"), PacketMessage::Form::Amf3});
    p.messages.append({"/4/onStatus", "null", Value::record({{"code", "X"}}), PacketMessage::Form::Amf0});
    QCOMPARE(amftest::hex(encodePacket(p)),
             amftest::hex(bytes("00 03 00 00 00 02  00 0b '/3/onResult' 00 04 'null' 00 00 00 05 11 06 05 'ok'"
                                "  00 0b '/4/onStatus' 00 04 'null' 00 00 00 0e 03 00 04 'code' 02 00 01 'X' 00 00 09")));
}

void TestPacket::tablesStartAfreshPerBody()
{
    // Within a body the AMF3 tables carry across switched values; a second body starts
    // with empty tables, so its reference to "ok" is out of range.
    const QByteArray within = bytes("00 03 00 00 00 01 00 02 '/1' 00 02 '/1' 00 00 00 00  0a 00 00 00 02 11 06 05 'ok' 11 06 00");
    Packet p;
    QVERIFY(decodePacket(within, p));
    QCOMPARE(p.messages.first().body, Value::array({"ok", "ok"}));
    // The second body's 06 00 would resolve to "ok" if the tables survived the first body, so the
    // packet as a whole must be refused.
    const QByteArray across = bytes("00 03 00 00 00 02  00 02 '/1' 00 02 '/1' 00 00 00 00 11 06 05 'ok'"
                                    "  00 02 '/2' 00 02 '/2' 00 00 00 00 11 06 00");
    QString error;
    QVERIFY(!decodePacket(across, p, &error));
    QVERIFY2(error.contains("string reference 0 out of range"), qPrintable(error));
}

void TestPacket::parametersShareTheBodysTables_data()
{
    // Several parameters, each behind the switch: one set of AMF3 tables for the body, in the
    // writer as in the reader.
    QTest::addColumn<QList<Value>>("params");
    QTest::addColumn<QByteArray>("body"); // the body as written; empty: not compared

    const Value record = Value::record({{"id", "7"}});
    const Value blob = Value::bytes(QByteArray(300, 'z'));
    // 'a' takes string entry 0 and 'b' entry 1, so the repeated 'b' is 06 02: index 1 shifted left
    // by one. With fresh tables per parameter it would have been 06 00.
    QTest::newRow("a text, then an array repeating another")
        << QList<Value>{"a", Value::array({"b", "b"})}
        << bytes("0a 00 00 00 02  11 06 03 'a'  11 09 05 01 06 03 'b' 06 02");
    QTest::newRow("a later parameter refers to an earlier one's text")
        << QList<Value>{"x", Value::array({"y", "x"})}
        << bytes("0a 00 00 00 02  11 06 03 'x'  11 09 05 01 06 03 'y' 06 00");
    // The second record's 01 refers to trait set 0. Its field name is then 00, a reference to the
    // string 'a', because a dynamic field's name is not part of the traits.
    QTest::newRow("anonymous traits across parameters")
        << QList<Value>{Value::record({{"a", 1}}), Value::record({{"a", 2}})}
        << bytes("0a 00 00 00 02  11 0a 0b 01 03 'a' 04 01 01  11 0a 01 00 04 02 01");
    // 13 announces inline traits with one sealed field and no dynamic part. The second P needs
    // just 01 and the value. Q has the same field but another class name, so it writes new traits,
    // with 'x' as string reference 1 (02).
    QTest::newRow("typed traits across parameters")
        << QList<Value>{Value::record({{"x", 1}}, "P"), Value::record({{"x", 2}}, "P"), Value::record({{"x", 3}}, "Q")}
        << bytes("0a 00 00 00 03  11 0a 13 03 'P' 03 'x' 04 01  11 0a 01 04 02  11 0a 13 03 'Q' 02 04 03");
    // Objects have their own table: the record is entry 0, so inside the array it shrinks to 0a
    // 00.
    QTest::newRow("the same record in two parameters")
        << QList<Value>{record, Value::array({record})}
        << bytes("0a 00 00 00 02  11 0a 0b 01 05 'id' 06 03 '7' 01  11 09 03 01 0a 00");
    // 300 bytes need a length header of two bytes (300 * 2 + 1 is above 127), and the blob's
    // second use can refer back to the first.
    QTest::newRow("names, texts, records and bytes mixed")
        << QList<Value>{Value::record({{"k", "v"}}), "k", Value::array({blob, "v", Value::record({{"k", 0}})}), blob, 5}
        << QByteArray();
}

void TestPacket::parametersShareTheBodysTables()
{
    QFETCH(QList<Value>, params);
    QFETCH(QByteArray, body);
    Packet p;
    p.messages.append({"Svc.call", "/1", Value::array(params), PacketMessage::Form::Arguments});
    const QByteArray wire = encodePacket(p);
    const QByteArray head = bytes("00 03 00 00 00 01  00 08 'Svc.call'  00 02 '/1'");
    // The 4 skipped bytes are the body length, which this test leaves uncompared.
    if (!body.isEmpty())
        QCOMPARE(amftest::hex(wire.mid(head.size() + 4)), amftest::hex(body));
    Packet back;
    QString error;
    QVERIFY2(decodePacket(wire, back, &error), qPrintable(error));
    QCOMPARE(back.messages.size(), 1);
    QCOMPARE(back.messages.first().body, Value::array(params));
}

// "why" is a fragment of the expected error text, so a row also checks that decoding stopped for
// the intended reason.
void TestPacket::badPackets_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("why");

    QTest::newRow("empty") << QByteArray() << "truncated";
    QTest::newRow("version only") << bytes("00 03") << "truncated";
    QTest::newRow("unknown version") << bytes("00 05 00 00 00 00") << "version 5";
    // The first two characters are read as the version number, which is how a web error page gets
    // refused at once.
    QTest::newRow("html page") << QByteArray("<html><body>Error</body></html>") << "version";
    // A count of 65535 must end in an ordinary error when the data runs out, here after the first
    // header's name.
    QTest::newRow("absurd header count") << bytes("00 03 ff ff 00 01 'a'") << "truncated";
    QTest::newRow("header without value") << bytes("00 03 00 01 00 01 'a' 00 00 00 00 00") << "header";
    QTest::newRow("absurd message count") << bytes("00 03 00 00 ff ff 00 02 '/1'") << "truncated";
    QTest::newRow("target longer than the data") << bytes("00 03 00 00 00 01 ff ff '/1'") << "truncated";
    QTest::newRow("message without body") << bytes("00 03 00 00 00 01 00 02 '/1' 00 04 'null' 00 00 00 00") << "body";
    // 09 promises 4 characters and 2 are there.
    QTest::newRow("truncated body") << bytes("00 03 00 00 00 01 00 02 '/1' 00 04 'null' 00 00 00 00 11 06 09 'ab'") << "truncated";
    QTest::newRow("bad marker in body") << bytes("00 03 00 00 00 01 00 02 '/1' 00 04 'null' 00 00 00 00 12") << "marker";
    // The body is a complete null (05). The 00 after it belongs to no message, and leftovers are
    // an error.
    QTest::newRow("bytes after the last message")
        << bytes("00 03 00 00 00 01 00 02 '/1' 00 04 'null' 00 00 00 00 05 00") << "after the last message";
}

void TestPacket::badPackets()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, why);
    Packet p;
    // A version that no row carries: finding it unchanged below shows that a failed decode did not
    // write the version into the caller's packet.
    p.version = 77;
    QString error;
    QVERIFY(!decodePacket(wire, p, &error));
    QVERIFY2(error.contains(why), qPrintable(error));
    QCOMPARE(p.version, quint16(77));
}

QTEST_GUILESS_MAIN(TestPacket)
#include "tst_packet.moc"
