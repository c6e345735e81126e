/*
 * Serves a small OAuth sign-in over HTTP, backed by the oauth_codes and oauth_tokens tables that
 * the module at the end creates before it adds the routes. A browser first gets an account
 * chooser, or skips it with a matching login_hint, and both ways end in approveAccount, which
 * stores a short-lived code and shows it in the result page. The client posts that code to the
 * token route, which deletes it and issues an access and a refresh token; a refresh token later
 * buys further access tokens. The user information route resolves an access token through
 * OAuthProvider::accountForToken. Client id, secret and token lifetime are read from the "oauth"
 * object of the sample data on each call.
 */
#include "OAuthProvider.h"

#include "Forms.h"
#include "MemberMedia.h"
#include "Service.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSqlQuery>

namespace service {

namespace {

// A missing "oauth" entry, or one that is not an object, gives an empty object here, so the
// accessors built on it fall back to their defaults.
QJsonObject oauthConfig(const Service &s)
{
    return s.sampleData().value(QStringLiteral("oauth")).toObject();
}

// The length has to be a multiple of 4: the buffer starts uninitialized and is filled in whole
// 32-bit words, so 22 bytes would fill 20 and leave 2 undefined. The callers pass 24, which gives
// 32 characters, and 20, which gives 27 without padding. The URL alphabet lets the result travel
// in a form or query without further encoding. The system generator is used because these strings
// act as credentials.
QString randomToken(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Can run on every start, as existing tables and their rows are kept. In both tables account is a
// member id and expires is in seconds since the epoch. Access and refresh tokens share one table,
// so lookups have to test kind as well as the token.
void ensureTables(Service &s)
{
    QSqlQuery q(s.db());
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS oauth_codes (code TEXT PRIMARY KEY, account INTEGER, client_id TEXT, "
                          "challenge TEXT, redirect_uri TEXT, expires INTEGER)"));
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS oauth_tokens (token TEXT PRIMARY KEY, account INTEGER, kind TEXT, "
                          "expires INTEGER)"));
}

// Only the title is escaped here; the body goes in as markup, so callers escape the values they
// put into it. Both are filled by one arg call, which keeps a "%2" inside the title from being
// taken for the body's place.
QHttpServerResponse html(const QString &title, const QString &body, QHttpServerResponse::StatusCode code =
                                                                          QHttpServerResponse::StatusCode::Ok)
{
    const QString page = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                                        "<meta name=\"viewport\" content=\"width=device-width\">"
                                        "<style>body{font-family:sans-serif;margin:24px}button{display:block;"
                                        "width:100%;margin:10px 0;padding:14px;font-size:18px}</style></head>"
                                        "<body>%2</body></html>")
                             .arg(xmlEscape(title), body);
    return QHttpServerResponse("text/html; charset=utf-8", page.toUtf8(), code);
}

QHttpServerResponse jsonReply(const QJsonObject &o, QHttpServerResponse::StatusCode code = QHttpServerResponse::StatusCode::Ok)
{
    return QHttpServerResponse("application/json", QJsonDocument(o).toJson(QJsonDocument::Compact), code);
}

// Answers with status 400. The bearer token failures in userInfo need 401 and therefore call
// jsonReply directly.
QHttpServerResponse oauthError(const QString &error)
{
    return jsonReply({{"error", error}}, QHttpServerResponse::StatusCode::BadRequest);
}

// The PKCE S256 transformation: the SHA-256 digest of the verifier in base64url. The padding must
// be left off, because the result is compared as text with the challenge the client sent; the 32
// digest bytes give 43 characters.
QString s256(const QString &verifier)
{
    return QString::fromLatin1(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256)
                                   .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// Stores a new access token for the account and returns the JSON object for the token reply. With
// the default lifetime, a token issued at second 1000 gets expires 4600, while the client is told
// the relative 3600. The refresh token is added only for the code exchange; a refresh leaves the
// client with the one it already has.
QJsonObject issueTokens(Service &s, int account, bool withRefresh)
{
    QSqlQuery q(s.db());
    const QString access = QStringLiteral("at-") + randomToken(24);
    const int lifetime = OAuthProvider::tokenLifetime(s);
    q.prepare(QStringLiteral("INSERT INTO oauth_tokens (token, account, kind, expires) VALUES (?, ?, 'access', ?)"));
    q.addBindValue(access);
    q.addBindValue(account);
    q.addBindValue(nowSeconds() + lifetime);
    q.exec();
    QJsonObject out{{"access_token", access}, {"expires_in", lifetime}, {"token_type", "Bearer"}};
    if (withRefresh) {
        const QString refresh = QStringLiteral("rt-") + randomToken(24);
        // Refresh tokens are stored with expires 0, a value that the refresh branch of token()
        // does not read. Only accountForToken compares expires, and it selects the access kind
        // alone.
        q.prepare(QStringLiteral("INSERT INTO oauth_tokens (token, account, kind, expires) VALUES (?, ?, 'refresh', 0)"));
        q.addBindValue(refresh);
        q.addBindValue(account);
        q.exec();
        out.insert(QStringLiteral("refresh_token"), refresh);
    }
    return out;
}

bool clientMatches(const Service &s, const FormVariables &v)
{
    return variable(v, QStringLiteral("client_id")) == OAuthProvider::clientId(s)
        && variable(v, QStringLiteral("client_secret")) == OAuthProvider::clientSecret(s);
}

QHttpServerResponse approveAccount(const FormVariables &v, Service &s);

// Checks the client before anything else, then either approves the hinted account or draws the
// chooser. A login_hint that matches no member's email falls through to the chooser instead of
// failing.
QHttpServerResponse authorizePage(const QHttpServerRequest &request, Service &s)
{
    s.count(QStringLiteral("oauth authorize"));
    const FormVariables v = requestVariables(request);
    if (variable(v, QStringLiteral("client_id")) != OAuthProvider::clientId(s)
        || variable(v, QStringLiteral("response_type")) != QLatin1String("code"))
        return html(QStringLiteral("Error"), QStringLiteral("<p>Unknown client or response type.</p>"),
                    QHttpServerResponse::StatusCode::BadRequest);
    // An account named by its address in login_hint is signed in at once, without the chooser.
    if (const QString hint = variable(v, QStringLiteral("login_hint")); !hint.isEmpty()) {
        for (const QJsonValue &m : s.sampleData().value(QStringLiteral("members")).toArray())
            if (m.toObject().value(QStringLiteral("email")).toString() == hint) {
                // The hinted sign-in takes the same path as a pressed button: the request's own
                // variables plus the account id, so the client and challenge checks of
                // approveAccount apply here too.
                FormVariables chosen = v;
                chosen.append({QStringLiteral("account"), QString::number(m.toObject().value(QStringLiteral("id")).toInt())});
                return approveAccount(chosen, s);
            }
    }
    // The form post is a separate request and nothing is kept between the two, so what
    // approveAccount needs later travels in hidden fields. A parameter left out of this list would
    // be lost when a button is pressed.
    QString hidden;
    for (const char *key : {"client_id", "redirect_uri", "state", "code_challenge", "code_challenge_method"})
        hidden += QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">")
                      .arg(QLatin1String(key), xmlEscape(variable(v, QLatin1String(key))));
    QString buttons;
    for (const QJsonValue &m : s.sampleData().value(QStringLiteral("members")).toArray()) {
        const QJsonObject o = m.toObject();
        if (o.value(QStringLiteral("email")).toString().isEmpty())
            continue; // a sample member without a sign-in account
        // The first arg call puts the number into both places marked %1. The nick and the address
        // follow in one call, so a percent sign in a nick is not treated as a placeholder.
        buttons += QStringLiteral("<button type=\"submit\" name=\"account\" value=\"%1\" id=\"account-%1\">Sign in as %2 "
                                  "&lt;%3&gt;</button>")
                       .arg(o.value(QStringLiteral("id")).toInt())
                       .arg(xmlEscape(o.value(QStringLiteral("nick")).toString()),
                            xmlEscape(o.value(QStringLiteral("email")).toString()));
    }
    return html(QStringLiteral("Sign in"),
                QStringLiteral("<h2>Choose an account</h2><form method=\"post\" action=\"/o/oauth2/approve\">%1%2</form>")
                    .arg(hidden, buttons));
}

// Turns a chosen account into a stored authorization code. The client id is tested again because
// the approve route can be posted to without passing authorizePage. An account value that is not a
// number becomes 0, and the member lookup then decides whether it is accepted.
QHttpServerResponse approveAccount(const FormVariables &v, Service &s)
{
    const int account = variable(v, QStringLiteral("account")).toInt();
    if (media::member(s, account).isEmpty() || variable(v, QStringLiteral("client_id")) != OAuthProvider::clientId(s))
        return html(QStringLiteral("Error"), QStringLiteral("<p>Unknown account.</p>"),
                    QHttpServerResponse::StatusCode::BadRequest);
    // A challenge is optional, but one that is given must be declared as S256, the only method
    // token() can verify. For example, a challenge with method "plain" gets the error page and no
    // code is stored.
    QString challenge = variable(v, QStringLiteral("code_challenge"));
    if (!challenge.isEmpty() && variable(v, QStringLiteral("code_challenge_method")) != QLatin1String("S256"))
        return html(QStringLiteral("Error"), QStringLiteral("<p>Unsupported challenge method.</p>"),
                    QHttpServerResponse::StatusCode::BadRequest);
    const QString code = QStringLiteral("4/") + randomToken(20);
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("INSERT INTO oauth_codes (code, account, client_id, challenge, redirect_uri, expires) "
                             "VALUES (?, ?, ?, ?, ?, ?)"));
    q.addBindValue(code);
    q.addBindValue(account);
    q.addBindValue(OAuthProvider::clientId(s));
    q.addBindValue(challenge);
    // Kept with the code because token() demands exactly the same text when the code is exchanged.
    q.addBindValue(variable(v, QStringLiteral("redirect_uri")));
    // The code can be exchanged for 600 seconds, that is ten minutes.
    q.addBindValue(nowSeconds() + 600);
    q.exec();
    // The out-of-band result page: the title carries the state and the code.
    const QString title = QStringLiteral("Success state=%1&code=%2").arg(variable(v, QStringLiteral("state")), code);
    return html(title, QStringLiteral("<p>Please copy this code, switch to your application and paste it there:</p>"
                                      "<textarea readonly>%1</textarea>")
                           .arg(xmlEscape(code)));
}

QHttpServerResponse approve(const QHttpServerRequest &request, Service &s)
{
    return approveAccount(requestVariables(request), s);
}

// Exchanges a code or a refresh token for an access token. The client's id and secret are checked
// before the grant type, so a wrong secret gives invalid_client whatever else the request holds.
// The request is counted first, so refused ones show in the count too.
QHttpServerResponse token(const QHttpServerRequest &request, Service &s)
{
    const FormVariables v = requestVariables(request);
    s.count(QStringLiteral("oauth token"));
    if (!clientMatches(s, v))
        return oauthError(QStringLiteral("invalid_client"));
    const QString grant = variable(v, QStringLiteral("grant_type"));
    QSqlQuery q(s.db());
    if (grant == QLatin1String("authorization_code")) {
        q.prepare(QStringLiteral("SELECT account, challenge, redirect_uri, expires FROM oauth_codes WHERE code = ?"));
        q.addBindValue(variable(v, QStringLiteral("code")));
        if (!q.exec() || !q.next())
            return oauthError(QStringLiteral("invalid_grant"));
        // The row is copied out before the delete, as the later checks need its values after it is
        // gone.
        const int account = q.value(0).toInt();
        const QString challenge = q.value(1).toString();
        const QString redirect = q.value(2).toString();
        const qint64 expires = q.value(3).toLongLong();
        QSqlQuery del(s.db());
        del.prepare(QStringLiteral("DELETE FROM oauth_codes WHERE code = ?")); // a code is good once
        del.addBindValue(variable(v, QStringLiteral("code")));
        del.exec();
        // These checks come after the delete, so an attempt with the wrong redirect_uri or
        // verifier uses up the code and the user has to sign in again. The redirect_uri is
        // compared as plain text: a trailing slash on one side only is a mismatch.
        if (expires < nowSeconds() || redirect != variable(v, QStringLiteral("redirect_uri")))
            return oauthError(QStringLiteral("invalid_grant"));
        // Runs only for codes that were stored with a challenge; a code without one needs no
        // verifier.
        if (!challenge.isEmpty() && s256(variable(v, QStringLiteral("code_verifier"))) != challenge)
            return oauthError(QStringLiteral("invalid_grant"));
        return jsonReply(issueTokens(s, account, true));
    }
    if (grant == QLatin1String("refresh_token")) {
        // The kind test stops an access token from being used to obtain another one. The row is
        // left in place, so the same refresh token can be used repeatedly.
        q.prepare(QStringLiteral("SELECT account FROM oauth_tokens WHERE token = ? AND kind = 'refresh'"));
        q.addBindValue(variable(v, QStringLiteral("refresh_token")));
        if (!q.exec() || !q.next())
            return oauthError(QStringLiteral("invalid_grant"));
        return jsonReply(issueTokens(s, q.value(0).toInt(), false));
    }
    return oauthError(QStringLiteral("unsupported_grant_type"));
}

// Needs an Authorization header that starts with exactly "Bearer " including the space, 7
// characters, which mid(7) then cuts off. A header of another form answers invalid_request, and a
// token that yields no account answers invalid_token, both with status 401.
QHttpServerResponse userInfo(const QHttpServerRequest &request, Service &s)
{
    s.count(QStringLiteral("oauth userinfo"));
    QString bearer = QString::fromLatin1(request.value("Authorization"));
    if (!bearer.startsWith(QLatin1String("Bearer ")))
        return jsonReply({{"error", "invalid_request"}}, QHttpServerResponse::StatusCode::Unauthorized);
    const QJsonObject account = OAuthProvider::accountForToken(s, bearer.mid(7).trimmed());
    if (account.isEmpty())
        return jsonReply({{"error", "invalid_token"}}, QHttpServerResponse::StatusCode::Unauthorized);
    const QString nick = account.value(QStringLiteral("nick")).toString();
    // The profile is built from the member's sample data, with fixed parts filling in what it
    // lacks: nick "Anna" gives the name "Anna Example". A sex of "1" reads as female and any other
    // value as male.
    QJsonObject info{{"id", account.value(QStringLiteral("google_id")).toString()},
                     {"email", account.value(QStringLiteral("email")).toString()},
                     {"verified_email", true},
                     {"name", nick + QStringLiteral(" Example")},
                     {"given_name", nick},
                     {"family_name", QStringLiteral("Example")},
                     {"gender", account.value(QStringLiteral("sex")).toString() == QLatin1String("1")
                                    ? QStringLiteral("female") : QStringLiteral("male")},
                     {"locale", account.value(QStringLiteral("lang")).toString()},
                     {"link", QStringLiteral("https://profiles.example.test/") + nick.toLower()}};
    // The year is read as a string and joined to a fixed month and day, so "1990" gives
    // "1990-04-12". A member without the key gets no birthday field at all.
    if (account.contains(QStringLiteral("birth_year")))
        info.insert(QStringLiteral("birthday"), account.value(QStringLiteral("birth_year")).toString() + QStringLiteral("-04-12"));
    return jsonReply(info);
}

QHttpServerResponse page(const QString &title, const QString &text)
{
    return html(title, QStringLiteral("<h2>%1</h2><p>%2</p>").arg(xmlEscape(title), xmlEscape(text)));
}

// Creates the tables before the routes, whose handlers query them. The handlers hold the service
// by reference, so it has to outlive its HTTP server's use of them.
Module provider("oauth", 0, [](Service &s) {
    ensureTables(s);
    s.http().route(QStringLiteral("/o/oauth2/auth"), QHttpServerRequest::Method::Get,
                   [&s](const QHttpServerRequest &r) { return authorizePage(r, s); });
    s.http().route(QStringLiteral("/o/oauth2/approve"), QHttpServerRequest::Method::Post,
                   [&s](const QHttpServerRequest &r) { return approve(r, s); });
    s.http().route(QStringLiteral("/o/oauth2/token"), QHttpServerRequest::Method::Post,
                   [&s](const QHttpServerRequest &r) { return token(r, s); });
    s.http().route(QStringLiteral("/oauth2/v1/userinfo"), QHttpServerRequest::Method::Get,
                   [&s](const QHttpServerRequest &r) { return userInfo(r, s); });
    // The registration and member-login pages that the client opens in the browser.
    s.http().route(QStringLiteral("/mobileregister"), QHttpServerRequest::Method::Get,
                   [] { return page(QStringLiteral("Register"), QStringLiteral("Create your member account.")); });
    s.http().route(QStringLiteral("/members/mobilelogin"), QHttpServerRequest::Method::Get,
                   [] { return page(QStringLiteral("Member login"), QStringLiteral("Sign in to the member site.")); });
#ifdef VEMORA_TEST_ROUTES
    // Reads back the counters the handlers raise, under the same names, such as "oauth token".
    s.http().route(QStringLiteral("/test/count/<arg>"), QHttpServerRequest::Method::Get, [&s](const QString &what) {
        return QHttpServerResponse("text/plain", QByteArray::number(s.counted(what)));
    });
#endif
});

} // namespace

// Unknown, expired and refresh tokens all give the same empty object, so callers cannot tell these
// cases apart. A token still works in the second equal to its expires: with 4600 stored, it is
// accepted at 4600 and refused at 4601.
QJsonObject OAuthProvider::accountForToken(Service &s, const QString &accessToken)
{
    if (accessToken.isEmpty())
        return {};
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT account, expires FROM oauth_tokens WHERE token = ? AND kind = 'access'"));
    q.addBindValue(accessToken);
    if (!q.exec() || !q.next() || q.value(1).toLongLong() < nowSeconds())
        return {};
    return media::member(s, q.value(0).toInt());
}

// The default applies when the key is missing or is not a string; an empty string in the sample
// data is used as it stands.
QString OAuthProvider::clientId(const Service &s)
{
    return oauthConfig(s).value(QStringLiteral("client_id")).toString(QStringLiteral("standin-client.apps.example.test"));
}

QString OAuthProvider::clientSecret(const Service &s)
{
    return oauthConfig(s).value(QStringLiteral("client_secret")).toString(QStringLiteral("standin-client-secret"));
}

// Falls back to one hour when the value is missing or is not a whole number. A negative setting
// such as -1 issues tokens that have already expired, because their expires lies before the
// current second.
int OAuthProvider::tokenLifetime(const Service &s)
{
    return oauthConfig(s).value(QStringLiteral("token_lifetime")).toInt(3600);
}

} // namespace service
