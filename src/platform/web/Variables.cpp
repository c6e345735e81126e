/*
 * Keeps name/value pairs in the order they were added and turns them into URL-encoded text and
 * back. Values become text on entry, so lookup, comparison and encoding work on strings alone.
 * Duplicate names stay in the list; field() and toValue() take the first, values() gives them all.
 */
#include "platform/web/Variables.h"

#include <QSet>
#include <QStringList>

namespace platform::web {

namespace {
// Gives 0 to 15, or -1 for any other character: "f" is 'f' - 'a' + 10 = 15.
int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
} // namespace

Variables::Variables(std::initializer_list<QPair<QString, Value>> items)
{
    for (const auto &i : items)
        add(i.first, i.second);
}

Variables &Variables::add(const QString &name, const Value &value)
{
    m_items.append({name, value.toText()});
    return *this;
}

bool Variables::has(const QString &name) const
{
    for (const Item &i : m_items)
        if (i.first == name)
            return true;
    return false;
}

Value Variables::field(const QString &name) const
{
    for (const Item &i : m_items)
        if (i.first == name)
            return Value(i.second);
    return Value();
}

QStringList Variables::values(const QString &name) const
{
    QStringList out;
    for (const Item &i : m_items)
        if (i.first == name)
            out << i.second;
    return out;
}

Value Variables::toValue() const
{
    // A set of the names taken keeps this linear in the number of variables.
    Value v = Value::object();
    QSet<QString> taken;
    taken.reserve(m_items.size());
    for (const Item &i : m_items) {
        // An unchanged size means the name was there already: for a=1 and a=2 the set grows from 0
        // to 1, then stays at 1 and the second value is skipped.
        const qsizetype before = taken.size();
        taken.insert(i.first);
        if (taken.size() != before)
            v.appendField(i.first, Value(i.second));
    }
    return v;
}

QByteArray Variables::encodeComponent(const QString &text)
{
    // QUrl::toPercentEncoding keeps only the unreserved characters by default.
    return text.toUtf8().toPercentEncoding();
}

bool Variables::decodeComponent(const QByteArray &text, QString *out)
{
    // Bytes are gathered first and read as UTF-8 at the end, since one character can span several
    // escapes, as in %C3%A9.
    QByteArray bytes;
    bytes.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '+') {
            bytes.append(' ');
        } else if (c == '%') {
            // Both digits must exist: "%4" has size 2 and fails, "%41" has size 3 and gives 4 * 16
            // + 1 = 65, "A". On failure *out is left untouched.
            if (i + 2 >= text.size())
                return false;
            const int hi = hexDigit(text.at(i + 1));
            const int lo = hexDigit(text.at(i + 2));
            if (hi < 0 || lo < 0)
                return false;
            bytes.append(char(hi * 16 + lo));
            i += 2;
        } else {
            bytes.append(c);
        }
    }
    *out = QString::fromUtf8(bytes);
    return true;
}

QByteArray Variables::encoded() const
{
    QByteArray out;
    for (const Item &i : m_items) {
        // Even an empty name and value write "=", so the text is empty only before the first pair.
        if (!out.isEmpty())
            out.append('&');
        out.append(encodeComponent(i.first));
        out.append('=');
        out.append(encodeComponent(i.second));
    }
    return out;
}

Variables Variables::decode(const QByteArray &text, QString *error)
{
    Variables v;
    const QList<QByteArray> pairs = text.split('&');
    for (const QByteArray &pair : pairs) {
        if (pair.isEmpty())
            continue;
        // The first "=" divides the pair, so "a=b=c" is the name a with the value b=c.
        const qsizetype eq = pair.indexOf('=');
        QString name, value;
        // The missing "=" is tested first, which keeps eq = -1 away from left() and mid().
        if (eq < 0 || !decodeComponent(pair.left(eq), &name) || !decodeComponent(pair.mid(eq + 1), &value)) {
            if (error)
                *error = eq < 0 ? QStringLiteral("variable without \"=\": ") + QString::fromUtf8(pair.left(64))
                                : QStringLiteral("broken %-escape in: ") + QString::fromUtf8(pair.left(64));
            return {};
        }
        v.m_items.append({name, value});
    }
    if (error)
        error->clear();
    return v;
}

} // namespace platform::web
