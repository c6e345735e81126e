#pragma once
// Byte strings for golden tables: hex pairs, with 'quoted' runs as UTF-8 text.
//   bytes("02 00 03 'bob'") == QByteArray("\x02\x00\x03" "bob", 6)

#include <QByteArray>
#include <QString>
#include <QTest>

#include "platform/core/Value.h"

namespace amftest {

inline QByteArray bytes(const char *spec)
{
    QByteArray out;
    const QByteArray s(spec);
    for (qsizetype i = 0; i < s.size();) {
        const char c = s.at(i);
        if (c == '\'') {
            const qsizetype end = s.indexOf('\'', i + 1);
            out.append(s.mid(i + 1, end - i - 1));
            i = end + 1;
        } else if (QByteArray("0123456789abcdefABCDEF").contains(c)) {
            out.append(QByteArray::fromHex(s.mid(i, 2)));
            i += 2;
        } else {
            ++i;
        }
    }
    return out;
}

inline QByteArray repeat(const QByteArray &b, int n)
{
    QByteArray out;
    for (int i = 0; i < n; ++i)
        out += b;
    return out;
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
