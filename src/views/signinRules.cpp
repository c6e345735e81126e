/*
 * Turns what the sign-in provider sends into values that the sign-in screen can act on, and keeps
 * no state between calls. A TokenRecord is the thread through it: fromText reads a stored one,
 * startDecision picks the first step from it, applyTokenReply merges a reply into it and toText
 * writes it out. extractCode and extractState read a result page's title, and buildUser renames
 * the provider's fields for the sign-in check. Unusable input comes out as an empty or default
 * value, nullopt or false, which callers have to test.
 */
#include "views/signinRules.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cmath>

using platform::Value;

namespace signinRules {

namespace {

// Compares against ASCII ranges because QChar's own letter and digit tests also accept other
// scripts, which would lengthen a code.
bool inCodeSet(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_'
        || u == '/' || u == '.';
}

QString textOf(const Value &v)
{
    return v.isMissing() ? QString() : v.toText();
}

} // namespace

QString TokenRecord::toText() const
{
    const QJsonObject o{{QStringLiteral("access_token"), access_token},
                        {QStringLiteral("expires_in"), expires_in},
                        {QStringLiteral("refresh_token"), refresh_token}};
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

TokenRecord TokenRecord::fromText(const QString &text)
{
    TokenRecord r;
    // Text that does not parse gives a null document, which is not an object either. A single
    // field of the wrong type reads as empty or 0, and startDecision then treats the tokens as
    // absent.
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    if (!doc.isObject())
        return r;
    const QJsonObject o = doc.object();
    r.access_token = o.value(QStringLiteral("access_token")).toString();
    r.expires_in = o.value(QStringLiteral("expires_in")).toDouble();
    // An infinite expiry would pass the "> 0" test in startDecision and never count as expired.
    if (!std::isfinite(r.expires_in))
        r.expires_in = 0;
    r.refresh_token = o.value(QStringLiteral("refresh_token")).toString();
    return r;
}

StartStep startDecision(const TokenRecord &stored, double nowSeconds, bool hasWebView)
{
    // The comparison is strict: an expiry of 1000 still leads to UserInfo at 1000 and to Refresh
    // at 1001.
    if (!stored.access_token.isEmpty() && stored.expires_in > 0)
        return stored.expires_in < nowSeconds ? StartStep::Refresh : StartStep::UserInfo;
    return hasWebView ? StartStep::Authorize : StartStep::Nothing;
}

std::optional<QString> extractCode(const QString &title)
{
    const qsizetype at = title.indexOf(QLatin1String("code="));
    if (at < 0)
        return std::nullopt;
    // 5 is the length of "code=". Characters outside the set are skipped before the run, so "code=
    // 4/ab&x" gives "4/ab".
    qsizetype i = at + 5;
    while (i < title.size() && !inCodeSet(title.at(i)))
        ++i;
    const qsizetype begin = i;
    while (i < title.size() && inCodeSet(title.at(i)))
        ++i;
    if (i == begin)
        return std::nullopt;
    return title.mid(begin, i - begin);
}

std::optional<QString> extractState(const QString &title)
{
    const qsizetype at = title.indexOf(QLatin1String("state="));
    if (at < 0)
        return std::nullopt;
    // Nothing is skipped here, unlike in extractCode: "state=&code=x" gives an empty string, not
    // nullopt.
    qsizetype i = at + 6;
    const qsizetype begin = i;
    while (i < title.size() && title.at(i) != QLatin1Char('&') && title.at(i) != QLatin1Char(' '))
        ++i;
    return title.mid(begin, i - begin);
}

QString rewriteBirthday(const Value &birthday)
{
    if (birthday.isMissing())
        return QStringLiteral("01/01/1990");
    static const QRegularExpression groups(QStringLiteral("([A-Za-z0-9_]+)-([A-Za-z0-9_]+)-([A-Za-z0-9_]+)"));
    QString text = birthday.toText();
    QString out;
    qsizetype from = 0;
    auto it = groups.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        // Text between matches is copied unchanged, so "1990-05-17" becomes "17/05/1990" and a
        // text without a match comes back as it was.
        out += text.mid(from, m.capturedStart() - from);
        out += m.captured(3) + QLatin1Char('/') + m.captured(2) + QLatin1Char('/') + m.captured(1);
        from = m.capturedEnd();
    }
    out += text.mid(from);
    return out;
}

// Every key is written even when the provider left the field out. A locale "en" becomes "en_en",
// and an empty one stays empty instead of becoming "_".
Value buildUser(const Value &info, const QString &accessToken)
{
    const QString locale = textOf(info.field(QStringLiteral("locale")));
    const QString name = textOf(info.field(QStringLiteral("name")));
    return Value::record({
        {QStringLiteral("id"), Value(textOf(info.field(QStringLiteral("id"))))},
        {QStringLiteral("email"), Value(textOf(info.field(QStringLiteral("email"))))},
        {QStringLiteral("birthday"), Value(rewriteBirthday(info.field(QStringLiteral("birthday"))))},
        {QStringLiteral("last_name"), Value(textOf(info.field(QStringLiteral("family_name"))))},
        {QStringLiteral("first_name"), Value(textOf(info.field(QStringLiteral("given_name"))))},
        {QStringLiteral("gender"), Value(textOf(info.field(QStringLiteral("gender"))))},
        {QStringLiteral("locale"), Value(locale.isEmpty() ? QString() : locale + QLatin1Char('_') + locale)},
        {QStringLiteral("link"), Value(textOf(info.field(QStringLiteral("link"))))},
        {QStringLiteral("name"), Value(name)},
        {QStringLiteral("username"), Value(name)},
        // So that the service can check with the provider who signed in.
        {QStringLiteral("access_token"), Value(accessToken)},
    });
}

bool applyTokenReply(TokenRecord &record, const Value &reply, double nowSeconds)
{
    const Value token = reply.field(QStringLiteral("access_token"));
    const Value lifetime = reply.field(QStringLiteral("expires_in"));
    const Value refresh = reply.field(QStringLiteral("refresh_token"));
    // Done before the reply is judged, so a new refresh token is kept even when the rest is
    // unusable, and a reply without one leaves the stored token alone.
    if (refresh.isText() && !refresh.textValue().isEmpty())
        record.refresh_token = refresh.textValue();
    // NAN makes a missing lifetime fail the isfinite test below.
    const double seconds = lifetime.isMissing() ? NAN : lifetime.toNumber();
    if (!reply.isObject() || !token.isText() || token.textValue().isEmpty() || !std::isfinite(seconds) || seconds < 0) {
        record.access_token.clear();
        record.expires_in = 0;
        return false;
    }
    record.access_token = token.textValue();
    // The reply gives a duration, the record a point in time: 3600 received at 1000 is stored as
    // 4600.
    record.expires_in = nowSeconds + seconds;
    return true;
}

QString codeChallenge(const QString &verifier)
{
    // The 32 bytes of the hash become 43 characters once the padding is dropped.
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

} // namespace signinRules
