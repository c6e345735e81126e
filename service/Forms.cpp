/*
 * Decodes request data into name and value pairs or multipart parts, and builds XML replies with
 * escaped attribute values. Query and form body end up in one ordered list that keeps duplicates,
 * and the look-ups take the first match, so order decides which value counts. No request data is
 * kept between calls.
 */
#include "Forms.h"

#include <QHttpServerRequest>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace service {

namespace {
QString decodeComponent(QByteArray s)
{
    // Plus signs go first, while an encoded plus is still "%2B": "a+b%2Bc" becomes "a b+c".
    // Decoding first would turn both into spaces.
    s.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(s));
}
} // namespace

FormVariables parseForm(const QByteArray &body)
{
    FormVariables out;
    // Splitting comes before decoding, so an encoded "&" or "=" stays inside its value.
    // "a=1&&b&c=x=y" gives a="1", b="" and c="x=y".
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const int eq = pair.indexOf('=');
        if (eq < 0)
            out.append({decodeComponent(pair), QString()});
        else
            out.append({decodeComponent(pair.left(eq)), decodeComponent(pair.mid(eq + 1))});
    }
    return out;
}

FormVariables requestVariables(const QHttpServerRequest &request)
{
    // Taken still encoded because parseForm decodes it. Query pairs precede body pairs and so win
    // in variable().
    FormVariables vars = parseForm(request.url().query(QUrl::FullyEncoded).toUtf8());
    const QByteArray type = request.value("Content-Type").toLower();
    // A prefix test, so a trailing "; charset=..." is accepted.
    if (type.startsWith("application/x-www-form-urlencoded"))
        vars += parseForm(request.body());
    return vars;
}

QString variable(const FormVariables &vars, const QString &name, const QString &fallback)
{
    // A variable present with an empty value returns that empty value, not the fallback.
    for (const auto &kv : vars)
        if (kv.first == name)
            return kv.second;
    return fallback;
}

bool hasVariable(const FormVariables &vars, const QString &name)
{
    for (const auto &kv : vars)
        if (kv.first == name)
            return true;
    return false;
}

// Parts are appended as they are read, so on false the list may already hold the earlier ones.
bool parseMultipart(const QByteArray &contentType, const QByteArray &body, QList<MultipartPart> *parts)
{
    static const QRegularExpression re(QStringLiteral("boundary=\"?([^\";]+)\"?"), QRegularExpression::CaseInsensitiveOption);
    const auto m = re.match(QString::fromLatin1(contentType));
    if (!QString::fromLatin1(contentType).startsWith(QLatin1String("multipart/form-data"), Qt::CaseInsensitive)
        || !m.hasMatch())
        return false;
    const QByteArray delimiter = "--" + m.captured(1).toLatin1();
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0)
        return false;
    for (;;) {
        // At the top of each round pos stands on the "--" of a delimiter; the two bytes after it
        // tell the end from another part.
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            return true; // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            return false;
        pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            return false;
        MultipartPart part;
        for (const QByteArray &line : body.mid(pos, headerEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            const int colon = l.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray key = l.left(colon).trimmed().toLower();
            const QByteArray value = l.mid(colon + 1).trimmed();
            if (key == "content-disposition") {
                static const QRegularExpression nameRe(QStringLiteral("\\bname=\"([^\"]*)\""));
                // The word boundary keeps this from matching the tail of "filename=".
                static const QRegularExpression fileRe(QStringLiteral("\\bfilename=\"([^\"]*)\""));
                const QString v = QString::fromUtf8(value);
                part.name = nameRe.match(v).captured(1);
                part.fileName = fileRe.match(v).captured(1);
            } else if (key == "content-type") {
                part.contentType = QString::fromLatin1(value);
            }
        }
        const qsizetype dataStart = headerEnd + 4;
        // The line break before a delimiter belongs to the delimiter, not to the data:
        // "abc\r\n--B" yields "abc". Adding 2 to next skips that break and lands on the dashes.
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0)
            return false;
        part.data = body.mid(dataStart, next - dataStart);
        parts->append(part);
        pos = next + 2;
    }
}

QString xmlEscape(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&apos;"); break;
        default: out += c;
        }
    }
    return out;
}

// Only attribute values are escaped; root, attribute names and children go in as given, so
// children must already be well-formed XML.
QByteArray xmlReply(const QString &root, const QList<QPair<QString, QString>> &attributes, const QByteArray &children)
{
    QString head = QLatin1Char('<') + root;
    for (const auto &a : attributes)
        head += QLatin1Char(' ') + a.first + QStringLiteral("=\"") + xmlEscape(a.second) + QLatin1Char('"');
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + head.toUtf8();
    if (children.isEmpty())
        return out + "/>";
    return out + ">" + children + "</" + root.toUtf8() + ">";
}

} // namespace service
