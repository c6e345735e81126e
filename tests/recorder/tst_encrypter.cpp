// The page parameter's cipher: deciphering with a known alphabet, the wrap, dropped and
// case-sensitive characters, repeated alphabet characters, the built-in alphabet, the
// inverse round trip, and text replacement.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QtTest>

#include "components/Encrypter.h"

using recorder::components::Encrypter;

namespace {
// The 70 characters are distinct, so each has one index: A is 0, a is 26, 0 is 52, = is 62 and ~
// is 69. The expected strings below depend on these positions and on the length 70, the modulus of
// the shift.
const QString kAlphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789=|:/._-~");

// The enciphering side: A[k] -> A[(k - s - 1) mod n].
QString encipher(const QString &plain, const QString &a, int s)
{
    QString out;
    // The remainder of a negative number is negative in C++, so n is added and the remainder taken
    // again. For A with s 3: 0 - 3 - 1 = -4, plus 70 is 66, which is the full stop. Each character
    // of plain must be in the alphabet, as indexOf gives -1 for others and they would still yield
    // a character.
    for (const QChar c : plain)
        out += a.at(((int(a.indexOf(c)) - s - 1) % int(a.size()) + int(a.size())) % int(a.size()));
    return out;
}
} // namespace

class TestEncrypter : public QObject
{
    Q_OBJECT
private slots:
    // encStep and stringLine are static and outlive a test. Qt Test calls this after each test
    // function and each data row, so no row sees the shift or line set by another.
    void cleanup() { Encrypter::encStep = Encrypter::defaultShift; Encrypter::stringLine = Encrypter::defaultStringLine; }
    void decrypt_data();
    void decrypt();
    void emptyAlphabetIsStringLine();
    void decipherInvertsEncipher();
    void defaultsAreTheServicePages();
    void str_replace_data();
    void str_replace();
};

void TestEncrypter::decrypt_data()
{
    QTest::addColumn<QString>("alphabet");
    QTest::addColumn<int>("shift");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("plain");
    const QString a = kAlphabet;
    // Deciphering moves an index forward by s + 1, so s 0 is already a step of one and s 69 is a
    // full turn of 70.
    QTest::newRow("alphabet, s 0") << a << 0 << a << a.mid(1) + a.left(1);
    QTest::newRow("alphabet, s 3") << a << 3 << a << a.mid(4) + a.left(4);
    QTest::newRow("alphabet, s 69: itself") << a << 69 << a << a;
    QTest::newRow("wrap, s 0") << a << 0 << "~AB" << "ABC";
    // Indices 66, 67 and 68 plus 4 give 70, 71 and 72, which wrap to 0, 1 and 2.
    QTest::newRow("wrap, s 3") << a << 3 << "._-" << "ABC";
    QTest::newRow("punctuation") << a << 3 << "/:|" << "~-_";
    QTest::newRow("foreign characters dropped") << a << 3 << "a&b?c%d e" << "efghi";
    QTest::newRow("non-Latin and a surrogate pair dropped") << a << 0 << QStringLiteral("Aé\U0001F600B") << "BC";
    QTest::newRow("capital and small differ") << a << 0 << "A~a" << "BAb";
    QTest::newRow("empty") << a << 3 << "" << "";
    QTest::newRow("only foreign") << a << 3 << "&?% " << "";
    // With a step of 4 the digit 6 (index 58) becomes = (62) and 7 (59) becomes | (63), so the
    // separators of the parameter are enciphered along with its text.
    QTest::newRow("pairs") << a << 3
                           << "nkkp6dppl899at=Wi9lha7oanranQnh6npil899i=at9Wll7opnaWiEZ6WX|xy7relYdWp6137ZaXqc6x"
                           << "root=http://ex.am/ple|serverUrl=rtmp://m.ex/app|streamId=ab_12|vipchat=57|debug=1";
    // The first index of a repeated character counts, while the length still includes the repeat:
    // a goes from 0 to b, and c from 2 to the second a at 3. Searching from the end would give
    // "aca".
    QTest::newRow("repeated character, s 0") << "abca" << 0 << "abc" << "bca";
    QTest::newRow("repeated character, s 1") << "abca" << 1 << "a" << "c";
}

void TestEncrypter::decrypt()
{
    QFETCH(QString, alphabet);
    QFETCH(int, shift);
    QFETCH(QString, text);
    QFETCH(QString, plain);
    Encrypter::encStep = shift;
    QCOMPARE(Encrypter::decrypt(text, alphabet), plain);
}

void TestEncrypter::emptyAlphabetIsStringLine()
{
    Encrypter::encStep = 3;
    Encrypter::stringLine = QStringLiteral("abca");
    QCOMPARE(Encrypter::decrypt(QStringLiteral("abcx")), Encrypter::decrypt(QStringLiteral("abcx"), QStringLiteral("abca")));
    // The step of 4 equals the length of "abca", so a, b and c map to themselves and only x, which
    // is not in the line, is dropped.
    QCOMPARE(Encrypter::decrypt(QStringLiteral("abcx")), QStringLiteral("abc"));
}

void TestEncrypter::decipherInvertsEncipher()
{
    auto *random = QRandomGenerator::global();
    for (int round = 0; round < 200; ++round) {
        // bounded(70) gives 0 to 69, which covers each distinct shift of a 70-character alphabet.
        // The texts are 0 to 59 characters long, so the empty one can occur too.
        const int shift = int(random->bounded(70));
        QString plain;
        for (int i = int(random->bounded(60)); i > 0; --i)
            plain += kAlphabet.at(int(random->bounded(70)));
        Encrypter::encStep = shift;
        QCOMPARE(Encrypter::decrypt(encipher(plain, kAlphabet, shift), kAlphabet), plain);
    }
}

void TestEncrypter::defaultsAreTheServicePages()
{
    QFile f(QStringLiteral(VEMORA_SAMPLE_DATA));
    QVERIFY(f.open(QIODevice::ReadOnly));
    // A missing key or object reads as an empty string or 0 instead of an error, so it shows up as
    // a failed comparison below.
    const QJsonObject r = QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("recorder")).toObject();
    QCOMPARE(Encrypter::defaultAlphabet, r.value(QStringLiteral("alphabet")).toString());
    QCOMPARE(Encrypter::defaultShift, r.value(QStringLiteral("shift")).toInt());
    QCOMPARE(Encrypter::defaultStringLine, r.value(QStringLiteral("stringLine")).toString());
    // 70 distinct characters: the letters, the digits and = | : / . _ - ~, no "&".
    QString sorted = Encrypter::defaultAlphabet;
    // Sorting takes the order out of the comparison: the built-in alphabet may be shuffled but
    // must hold the same characters, each once.
    std::sort(sorted.begin(), sorted.end());
    QString expected = kAlphabet;
    std::sort(expected.begin(), expected.end());
    QCOMPARE(sorted, expected);
    QCOMPARE(Encrypter::defaultStringLine.size(), 70);
}

void TestEncrypter::str_replace_data()
{
    QTest::addColumn<QString>("haystack");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("result");
    QTest::newRow("pairs") << "a=1|b=2|c=3" << "|" << "&" << "a=1&b=2&c=3";
    QTest::newRow("no needle") << "a=1" << "|" << "&" << "a=1";
    QTest::newRow("empty") << "" << "|" << "&" << "";
    // Scanning from the right would give "ab" instead.
    QTest::newRow("left to right, no overlap") << "aaa" << "aa" << "b" << "ba";
    // Inserted text is not searched again; otherwise this replacement would never come to an end.
    QTest::newRow("replacement holds the needle") << "x|y" << "|" << "||" << "x||y";
    QTest::newRow("needle at both ends") << "|a|" << "|" << "" << "a";
}

void TestEncrypter::str_replace()
{
    QFETCH(QString, haystack);
    QFETCH(QString, needle);
    QFETCH(QString, replacement);
    QFETCH(QString, result);
    QCOMPARE(Encrypter::str_replace(haystack, needle, replacement), result);
}

// No application object is created, as nothing here needs an event loop. The moc include below is
// required because the Q_OBJECT class is defined in this .cpp.
QTEST_APPLESS_MAIN(TestEncrypter)
#include "tst_encrypter.moc"
