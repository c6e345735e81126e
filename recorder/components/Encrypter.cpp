/*
 * Deciphers text by moving each character a fixed number of places in the reversed alphabet, and
 * replaces plain substrings. The alphabet and shift are static, so a change to them affects later
 * calls everywhere.
 */
#include "Encrypter.h"

#include <QHash>

namespace recorder::components {

const QString Encrypter::defaultAlphabet =
    QStringLiteral("F|2L_bs3uSJzAD-CU:m4wlX9yoktNr1R6BhWe8gfEKd/VaM7=HxYinOZTp.qG5Q0jc~vIP");
const QString Encrypter::defaultStringLine =
    QStringLiteral("IrE6O9ZFjt8XL/JpkGbWUMgzA|_RTvV-hmi1fwoa~P4K7u:yCdQY.H5x2csnDNS3=el0Bq");
// Copies the default, so it must stay below it: statics of one file are initialised from top to
// bottom.
QString Encrypter::stringLine = Encrypter::defaultStringLine;
int Encrypter::encStep = Encrypter::defaultShift;

QString Encrypter::decrypt(const QString &text, const QString &alphabet)
{
    const QString a = alphabet.isEmpty() ? stringLine : alphabet;
    const int n = int(a.size());
    if (n == 0)
        return {};
    QString reversed(a);
    std::reverse(reversed.begin(), reversed.end());
    QHash<QChar, int> position;
    for (int i = 1; i <= n; ++i)
        position.insert(reversed.at(i - 1), i); // a later, larger position overwrites
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const auto it = position.constFind(c);
        if (it == position.constEnd())
            continue;
        // With n = 10 and encStep = 5, position 9 gives 3, while position 2 gives -4 and wraps to
        // 6.
        int q = *it - encStep - 1;
        if (q <= 0)
            q += n;
        if (q >= 1 && q <= n)
            out += reversed.at(q - 1);
    }
    return out;
}

QString Encrypter::str_replace(const QString &haystack, const QString &needle, const QString &replacement)
{
    // An empty needle would match at the same place forever.
    if (needle.isEmpty())
        return haystack;
    QString out;
    qsizetype from = 0;
    for (qsizetype at = haystack.indexOf(needle, from); at >= 0; at = haystack.indexOf(needle, from)) {
        out += QStringView(haystack).mid(from, at - from);
        out += replacement;
        from = at + needle.size();
    }
    out += QStringView(haystack).mid(from);
    return out;
}

} // namespace recorder::components
