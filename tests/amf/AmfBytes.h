#pragma once
// Byte strings for golden tables: hex pairs, with 'quoted' runs as UTF-8 text.
//   bytes("02 00 03 'bob'") == QByteArray("\x02\x00\x03" "bob", 6)

#include <QByteArray>
#include <QString>
#include <QTest>

#include "platform/core/Value.h"

namespace amftest {

inline bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// A malformed table (an odd hex digit, an unclosed quote, another character) stops the test
// rather than giving other bytes than meant.
inline QByteArray bytes(const char *spec)
{
    QByteArray out;
    const QByteArray s(spec);
    for (qsizetype i = 0; i < s.size();) {
        const char c = s.at(i);
        if (c == '\'') {
            const qsizetype end = s.indexOf('\'', i + 1);
            if (end < 0)
                qFatal("bytes(): unclosed quote in \"%s\"", spec);
            out.append(s.mid(i + 1, end - i - 1));
            i = end + 1;
        } else if (isHexDigit(c)) {
            if (i + 1 >= s.size() || !isHexDigit(s.at(i + 1)))
                qFatal("bytes(): a lone hex digit at %lld in \"%s\"", qlonglong(i), spec);
            out.append(QByteArray::fromHex(s.mid(i, 2)));
            i += 2;
        } else if (c == ' ' || c == '\n' || c == '\t') {
            ++i;
        } else {
            qFatal("bytes(): unexpected '%c' at %lld in \"%s\"", c, qlonglong(i), spec);
        }
    }
    return out;
}

inline QByteArray repeat(const QByteArray &b, int n)
{
    return b.repeated(n);
}

// An array with a dense part and named entries.
inline platform::Value arrayWith(QList<platform::Value> dense, std::initializer_list<platform::Value::Field> named)
{
    platform::Value a = platform::Value::array(dense);
    for (const auto &f : named)
        a.set(f.first, f.second);
    return a;
}

inline QString hex(const QByteArray &b) { return QString::fromLatin1(b.toHex(' ')); }

} // namespace amftest

// Readable failures for QCOMPARE on values.
namespace QTest {
template<>
inline char *toString(const platform::Value &v)
{
    return qstrdup(v.debugString().toUtf8().constData());
}
} // namespace QTest
