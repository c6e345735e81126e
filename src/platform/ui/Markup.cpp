/*
 * Builds rich-text HTML from plain text and from service markup. The plain-text helpers escape
 * their text and may wrap it in a link or a styled span. serviceMarkup scans its input once from
 * left to right, using parseTag and entityLength, and writes its own form of the few tags it
 * knows. A stack of open elements keeps its output properly nested, and colours and link addresses
 * pass through shared checks.
 */
#include "platform/ui/Markup.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace platform::ui {

namespace {

QString lineBreaks(QString s)
{
    // The pair goes first; otherwise each CR LF would end up as two breaks.
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    s.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return s;
}

bool validColor(const QString &c)
{
    // Three or six hex digits after the hash: #fff passes, while #ffff and red do not.
    static const QRegularExpression re(QStringLiteral("^#([0-9a-fA-F]{3}|[0-9a-fA-F]{6})$"));
    return re.match(c).hasMatch();
}

// The named and numeric character references kept as they are in service text.
int entityLength(const QString &s, int at)
{
    static const QRegularExpression re(
        QStringLiteral("^&(amp|lt|gt|quot|apos|nbsp|#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6});"));
    // Cutting the view at the position makes the caret anchor there. The length includes the
    // ampersand and semicolon, so the amp reference gives 5.
    const auto m = re.match(QStringView(s).mid(at));
    return m.hasMatch() ? int(m.capturedLength()) : 0;
}

QString decodeEntities(const QString &v)
{
    QString out;
    for (int i = 0; i < v.size(); ++i) {
        const int n = v.at(i) == QLatin1Char('&') ? entityLength(v, i) : 0;
        if (!n) {
            out += v.at(i);
            continue;
        }
        // Strips the ampersand and semicolon: a length of 5 leaves the three letters of amp.
        const QString name = v.mid(i + 1, n - 2);
        if (name == QLatin1String("amp")) out += QLatin1Char('&');
        else if (name == QLatin1String("lt")) out += QLatin1Char('<');
        else if (name == QLatin1String("gt")) out += QLatin1Char('>');
        else if (name == QLatin1String("quot")) out += QLatin1Char('"');
        else if (name == QLatin1String("apos")) out += QLatin1Char('\'');
        else if (name == QLatin1String("nbsp")) out += QChar(0xa0);
        else {
            bool ok = false;
            const uint cp = name.at(1).toLower() == QLatin1Char('x') ? name.mid(2).toUInt(&ok, 16)
                                                                      : name.mid(1).toUInt(&ok, 10);
            // Zero, surrogates and values above 0x10ffff are no characters, so such a reference
            // adds nothing to the output.
            if (ok && cp > 0 && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff)) {
                const char32_t c = cp;
                out += QString::fromUcs4(&c, 1);
            }
        }
        // The loop's own increment takes the last step past the semicolon.
        i += n - 1;
    }
    return out;
}

struct Tag
{
    QString name;
    bool closing = false;
    QList<QPair<QString, QString>> attributes;
    QString attribute(const char *n) const
    {
        // The first of duplicate attributes wins; a missing one gives an empty string, just like
        // one without a value.
        for (const auto &a : attributes)
            if (a.first == QLatin1String(n))
                return a.second;
        return {};
    }
};

// Parses a tag at s[at] == '<'; returns its length, 0 when it is no tag.
int parseTag(const QString &s, int at, Tag *tag)
{
    int i = at + 1;
    const int n = s.size();
    if (i < n && s.at(i) == QLatin1Char('/')) {
        tag->closing = true;
        ++i;
    }
    const int nameStart = i;
    while (i < n && (s.at(i).isLetterOrNumber() && s.at(i).unicode() < 128))
        ++i;
    // A name must start with an ASCII letter, so the less-than sign in "2 < 3" or "<3" is reported
    // as no tag.
    if (i == nameStart || !s.at(nameStart).isLetter())
        return 0;
    tag->name = s.mid(nameStart, i - nameStart).toLower();
    for (;;) {
        while (i < n && s.at(i).isSpace())
            ++i;
        // Input that ends inside a tag is no tag either; serviceMarkup then shows its opening
        // bracket as text.
        if (i >= n)
            return 0;
        const QChar c = s.at(i);
        if (c == QLatin1Char('>'))
            return i + 1 - at;
        // Slashes between attributes are skipped, so a self-closing tag reads as a plain opening
        // one.
        if (c == QLatin1Char('/')) {
            ++i;
            continue;
        }
        // A stray equals sign gives an empty name here. It and its value are still consumed, so
        // the loop moves on, and the pair is dropped at the end.
        const int an = i;
        while (i < n && !s.at(i).isSpace() && s.at(i) != QLatin1Char('=') && s.at(i) != QLatin1Char('>')
               && s.at(i) != QLatin1Char('/'))
            ++i;
        const QString name = s.mid(an, i - an).toLower();
        while (i < n && s.at(i).isSpace())
            ++i;
        QString value;
        if (i < n && s.at(i) == QLatin1Char('=')) {
            ++i;
            while (i < n && s.at(i).isSpace())
                ++i;
            if (i >= n)
                return 0;
            const QChar q = s.at(i);
            if (q == QLatin1Char('"') || q == QLatin1Char('\'')) {
                // A quoted value runs to the matching quote and may contain a closing bracket;
                // without that quote the whole tag is refused.
                const int end = s.indexOf(q, i + 1);
                if (end < 0)
                    return 0;
                value = s.mid(i + 1, end - i - 1);
                i = end + 1;
            } else {
                const int vs = i;
                // A slash does not end an unquoted value, so an unquoted address stays whole.
                while (i < n && !s.at(i).isSpace() && s.at(i) != QLatin1Char('>'))
                    ++i;
                value = s.mid(vs, i - vs);
            }
        }
        // Values are stored decoded, so whoever writes one back out has to check or escape it
        // again.
        if (!name.isEmpty())
            tag->attributes.append({name, decodeEntities(value)});
    }
}

} // namespace

bool isWebAddress(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

QString escapeText(const QString &plain)
{
    // Escaping comes first; the other way round, the inserted break tags would be escaped as well.
    return lineBreaks(plain.toHtmlEscaped());
}

QString linkHtml(const QString &text, const QString &target)
{
    // The two-argument arg() fills both places in one pass, so a %2 inside the target is not taken
    // for a placeholder.
    return QStringLiteral("<a href=\"%1\">%2</a>").arg(target.toHtmlEscaped(), escapeText(text));
}

QString colouredText(const QString &plain, const QString &color)
{
    return styledText(plain, color);
}

QString styledText(const QString &plain, const QString &color, int sizePx, const QString &family, bool italic)
{
    // Quotes and semicolons are not in the set, so a family name cannot end the quoted style value
    // it is put into.
    static const QRegularExpression familyRe(QStringLiteral("^[A-Za-z0-9 -]+$"));
    QStringList style;
    if (validColor(color))
        style << QStringLiteral("color:") + color;
    if (sizePx >= 1 && sizePx <= 400)
        style << QStringLiteral("font-size:%1px").arg(sizePx);
    if (familyRe.match(family).hasMatch())
        style << QStringLiteral("font-family:'%1'").arg(family);
    if (italic)
        style << QStringLiteral("font-style:italic");
    if (style.isEmpty())
        return escapeText(plain);
    return QStringLiteral("<span style=\"%1\">%2</span>").arg(style.join(QLatin1Char(';')), escapeText(plain));
}

QString serviceMarkup(const QString &s)
{
    QString out;
    // Each entry carries the exact text that closes it, which may be empty.
    struct Open { QString name; QString close; };
    QList<Open> open;
    const int n = s.size();
    int i = 0;
    // Closes from the innermost element outwards until index entries remain, so closeTo(k) closes
    // entry k as well.
    auto closeTo = [&](int index) {
        while (open.size() > index)
            out += open.takeLast().close;
    };
    while (i < n) {
        const QChar c = s.at(i);
        if (c == QLatin1Char('<')) {
            if (s.mid(i, 4) == QLatin1String("<!--")) {
                const int end = s.indexOf(QLatin1String("-->"), i + 4);
                // An unterminated comment swallows the rest of the input.
                i = end < 0 ? n : end + 3;
                continue;
            }
            Tag tag;
            const int len = parseTag(s, i, &tag);
            if (!len) {
                out += QLatin1String("&lt;");
                ++i;
                continue;
            }
            i += len;
            if (!tag.closing && (tag.name == QLatin1String("script") || tag.name == QLatin1String("style"))) {
                // Script and style lose their content along with their tags; without an end tag
                // everything after them is dropped.
                const int end = s.indexOf(QLatin1String("</") + tag.name, i, Qt::CaseInsensitive);
                if (end < 0) {
                    i = n;
                } else {
                    const int gt = s.indexOf(QLatin1Char('>'), end);
                    i = gt < 0 ? n : gt + 1;
                }
                continue;
            }
            const QString &name = tag.name;
            const bool known = name == QLatin1String("b") || name == QLatin1String("i") || name == QLatin1String("u")
                || name == QLatin1String("p") || name == QLatin1String("font") || name == QLatin1String("a");
            if (name == QLatin1String("br")) {
                if (!tag.closing)
                    out += QLatin1String("<br>");
                continue;
            }
            // An unknown tag disappears, but the text inside it is kept.
            if (!known)
                continue;
            if (tag.closing) {
                // Finds the nearest open element of that name and closes it with all that was
                // opened inside. After b and i, a closing b ends i, then b; a later closing i
                // finds no match and is dropped.
                for (int k = open.size() - 1; k >= 0; --k) {
                    if (open.at(k).name == name) {
                        closeTo(k);
                        break;
                    }
                }
                continue;
            }
            if (name == QLatin1String("b") || name == QLatin1String("i") || name == QLatin1String("u")) {
                out += QLatin1Char('<') + name + QLatin1Char('>');
                open.append({name, QLatin1String("</") + name + QLatin1Char('>')});
            } else if (name == QLatin1String("p")) {
                // A paragraph closes whatever is open, as in HTML.
                for (int k = open.size() - 1; k >= 0; --k) {
                    // Only an open paragraph and the elements inside it are closed; a b opened
                    // outside it stays open.
                    if (open.at(k).name == QLatin1String("p")) {
                        closeTo(k);
                        break;
                    }
                }
                const QString align = tag.attribute("align").toLower();
                if (align == QLatin1String("left") || align == QLatin1String("right")
                    || align == QLatin1String("center") || align == QLatin1String("justify"))
                    out += QStringLiteral("<p align=\"%1\">").arg(align);
                else
                    out += QLatin1String("<p>");
                open.append({name, QStringLiteral("</p>")});
            } else if (name == QLatin1String("font")) {
                QStringList style;
                const QString color = tag.attribute("color").trimmed();
                if (validColor(color))
                    style << QStringLiteral("color:") + color.toLower();
                const QString size = tag.attribute("size").trimmed();
                static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
                // The size is taken as pixels from 1 to 999, and toInt drops leading zeros: 012
                // gives 12px.
                if (digits.match(size).hasMatch() && size.toInt() > 0)
                    style << QStringLiteral("font-size:%1px").arg(size.toInt());
                // Even without a usable style a span is written, because the stack entry will
                // write its closing tag.
                out += style.isEmpty() ? QStringLiteral("<span>")
                                       : QStringLiteral("<span style=\"%1\">").arg(style.join(QLatin1Char(';')));
                open.append({name, QStringLiteral("</span>")});
            } else { // a
                const QString href = tag.attribute("href").trimmed();
                if (isWebAddress(href)) {
                    // Percent-encoding makes the address valid as a URL; the HTML escaping after
                    // it handles the ampersands of a query inside the attribute.
                    const QString encoded = QUrl(href, QUrl::StrictMode).toString(QUrl::FullyEncoded);
                    out += QStringLiteral("<a href=\"%1\">").arg(encoded.toHtmlEscaped());
                    open.append({name, QStringLiteral("</a>")});
                } else {
                    // A refused link keeps its text but writes no tags. Its entry with empty
                    // closing text still catches the matching end tag, which would otherwise close
                    // an outer link.
                    open.append({name, QString()});
                }
            }
            continue;
        }
        if (c == QLatin1Char('&')) {
            // Recognised references are copied unchanged, so they are not escaped twice; any other
            // ampersand is escaped as text.
            const int len = entityLength(s, i);
            if (len) {
                out += s.mid(i, len);
                i += len;
            } else {
                out += QLatin1String("&amp;");
                ++i;
            }
            continue;
        }
        if (c == QLatin1Char('>')) out += QLatin1String("&gt;");
        else if (c == QLatin1Char('"')) out += QLatin1String("&quot;");
        else if (c == QLatin1Char('\r')) {
            out += QLatin1String("<br>");
            // Skips the line feed of a CR LF pair so that it gives a single break.
            if (i + 1 < n && s.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) out += QLatin1String("<br>");
        else out += c;
        ++i;
    }
    // Closes whatever the input left open, innermost first.
    closeTo(0);
    return out;
}

} // namespace platform::ui
