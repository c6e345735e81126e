#pragma once
// The stand-in's identity provider played from a test: plain HTTP on loopback, its sign-in
// pages submitted for a sample account, and tokens of an account.

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QUrl>
#include <QUrlQuery>

namespace testsupport {

// HTTP on loopback, waiting for the answer.
inline QByteArray httpPost(const QUrl &url, const QByteArray &body, int *status = nullptr)
{
    QNetworkAccessManager nam;
    QNetworkRequest req(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *r = nam.post(req, body);
    QSignalSpy done(r, &QNetworkReply::finished);
    if (!r->isFinished())
        done.wait(10000);
    if (status)
        *status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray out = r->readAll();
    delete r;
    return out;
}

inline QByteArray httpGet(const QUrl &url)
{
    QNetworkAccessManager nam;
    QNetworkReply *r = nam.get(QNetworkRequest(url));
    QSignalSpy done(r, &QNetworkReply::finished);
    if (!r->isFinished())
        done.wait(10000);
    const QByteArray out = r->readAll();
    delete r;
    return out;
}

// Plays the user on the provider's real pages for a given authorization address: loads the
// page, checks that it offers the account, submits its form with that account, and gives
// back the result page's title.
inline QString approveOnProviderPages(const QUrl &authorization, int account)
{
    const QString page = QString::fromUtf8(httpGet(authorization));
    if (!page.contains(QStringLiteral("id=\"account-%1\"").arg(account)))
        return QString();
    QUrlQuery form;
    static const QRegularExpression hidden(QStringLiteral("<input type=\"hidden\" name=\"([^\"]+)\" value=\"([^\"]*)\">"));
    for (auto it = hidden.globalMatch(page); it.hasNext();) {
        const auto m = it.next();
        form.addQueryItem(m.captured(1), QString(m.captured(2)).replace(QStringLiteral("&amp;"), QStringLiteral("&")));
    }
    form.addQueryItem(QStringLiteral("account"), QString::number(account));
    QUrl approve(authorization);
    approve.setPath(QStringLiteral("/o/oauth2/approve"));
    approve.setQuery(QString());
    const QString result = QString::fromUtf8(httpPost(approve, form.toString(QUrl::FullyEncoded).toUtf8()));
    static const QRegularExpression title(QStringLiteral("<title>([^<]*)</title>"));
    return title.match(result).captured(1).replace(QStringLiteral("&amp;"), QStringLiteral("&"));
}

// An access token of a sample account from the stand-in's provider (no PKCE).
inline QJsonObject providerTokens(const QString &base, int account)
{
    const QString title = approveOnProviderPages(
        QUrl(base + QStringLiteral("/o/oauth2/auth?client_id=standin-client.apps.example.test&response_type=code"
                                   "&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob&state=s")),
        account);
    const QString code = QRegularExpression(QStringLiteral("code=([-_A-Za-z0-9/.]+)")).match(title).captured(1);
    const QByteArray tokens = httpPost(QUrl(base + QStringLiteral("/o/oauth2/token")),
                                       "code=" + QUrl::toPercentEncoding(code)
                                           + "&grant_type=authorization_code&client_id=standin-client.apps.example.test"
                                             "&client_secret=standin-client-secret&redirect_uri=urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob");
    return QJsonDocument::fromJson(tokens).object();
}

} // namespace testsupport
