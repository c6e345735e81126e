// The stand-in identity provider over HTTP: authorization page, code with state in the title,
// PKCE-checked code exchange (once), refresh, and user information behind a bearer token.
#include "StandIn.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

class tst_oauth_provider : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void codeFlowWithPkce();
    void loginHintSignsInAtOnce();
    void codeExchangeRefusals_data();
    void codeExchangeRefusals();
    void userInfoNeedsBearer_data();
    void userInfoNeedsBearer();

private:
    // The status stays -1 when no answer came within the time limit, and becomes 0 when the
    // request ended without an HTTP status, such as a refused connection. Neither equals an
    // expected code, so a plain comparison also catches transport failures. json() turns a body
    // that is not a JSON object into an empty object, in which lookups give empty strings and
    // zero.
    struct Reply
    {
        int status = -1;
        QByteArray body;
        QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    };
    // Turns an asynchronous reply into a plain value by running the event loop for up to ten
    // seconds. It takes charge of the reply: status and body are copied out before deleteLater,
    // and the caller must not use the pointer afterwards.
    Reply finish(QNetworkReply *r)
    {
        QSignalSpy done(r, &QNetworkReply::finished);
        Reply out;
        // A reply that finished before the spy was attached would not signal again, hence the
        // isFinished test before waiting.
        if (r->isFinished() || done.wait(10000)) {
            out.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            out.body = r->readAll();
        }
        r->deleteLater();
        return out;
    }
    // Builds the form body by hand so that reserved characters survive: the redirect goes out as
    // urn%3Aietf%3Awg%3Aoauth%3A2.0%3Aoob. The list keeps the fields in the order written.
    Reply post(const QString &path, const QList<QPair<QString, QString>> &vars)
    {
        QByteArray body;
        for (const auto &kv : vars) {
            // Even a pair with empty strings adds an equals sign, so an empty body reliably means
            // the first pair.
            if (!body.isEmpty())
                body += '&';
            body += QUrl::toPercentEncoding(kv.first) + '=' + QUrl::toPercentEncoding(kv.second);
        }
        QNetworkRequest req(QUrl(m_standIn.url(path)));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        return finish(m_nam.post(req, body));
    }
    // Approves sample account 101 and returns the code read from the result page's title.
    QString approve(const QString &state, const QString &challenge)
    {
        const Reply r = post(QStringLiteral("/o/oauth2/approve"),
                             {{"account", "101"}, {"client_id", clientId}, {"redirect_uri", redirect},
                              {"state", state}, {"code_challenge", challenge}, {"code_challenge_method", "S256"}});
        // The pattern runs over the page source, not parsed HTML, so the ampersand between state
        // and code appears as its entity. States must be digits; another kind would not match and
        // would look like a failed approval.
        const auto m = QRegularExpression(QStringLiteral("<title>Success state=([0-9]+)&amp;code=([-_A-Za-z0-9/.]+)</title>"))
                           .match(QString::fromUtf8(r.body));
        // Empty means no success page or a state other than the one sent. Callers check for it
        // before exchanging the code.
        if (!m.hasMatch() || m.captured(1) != state)
            return {};
        return m.captured(2);
    }
    // The S256 challenge of PKCE: the raw 32-byte digest in URL-safe base64, 44 characters with
    // padding and 43 without. Hashing the hex form or keeping the trailing equals sign would give
    // a challenge that the verifier no longer matches.
    static QString s256(const QString &v)
    {
        return QString::fromLatin1(QCryptographicHash::hash(v.toLatin1(), QCryptographicHash::Sha256)
                                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    }
    int counted(const QString &what)
    {
        return finish(m_nam.get(QNetworkRequest(QUrl(m_standIn.url(QStringLiteral("/test/count/") + what))))).body.toInt();
    }

    testsupport::StandIn m_standIn;
    QNetworkAccessManager m_nam;
    const QString clientId = QStringLiteral("standin-client.apps.example.test");
    const QString secret = QStringLiteral("standin-client-secret");
    // The out-of-band redirect: no address is called back, which is why the tests read the code
    // from the result page's title.
    const QString redirect = QStringLiteral("urn:ietf:wg:oauth:2.0:oob");
    // PKCE asks for 43 to 128 characters; this one has 49, from the unreserved set.
    const QString verifier = QStringLiteral("a-verifier-of-enough-length-0123456789-abcdefghij");
};

// Qt Test runs this once before the other slots and skips them if it fails, so they can rely on a
// running server.
void tst_oauth_provider::initTestCase()
{
    QString error;
    QVERIFY2(m_standIn.start(&error), qPrintable(error));
}

// Walks the whole life of a sign-in: page, approval, exchange, repeated exchange, refresh, user
// information. The steps feed each other, so their order matters.
void tst_oauth_provider::codeFlowWithPkce()
{
    QUrlQuery q;
    q.addQueryItem(QStringLiteral("client_id"), clientId);
    q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    q.addQueryItem(QStringLiteral("redirect_uri"), redirect);
    q.addQueryItem(QStringLiteral("state"), QStringLiteral("4711"));
    QUrl auth(m_standIn.url(QStringLiteral("/o/oauth2/auth")));
    auth.setQuery(q);
    const Reply page = finish(m_nam.get(QNetworkRequest(auth)));
    QCOMPARE(page.status, 200);
    // The chooser offers the account that approve() will pick, and the page carries the state
    // onward as a field value.
    QVERIFY(page.body.contains("id=\"account-101\""));
    QVERIFY(page.body.contains("value=\"4711\""));

    const QString code = approve(QStringLiteral("4711"), s256(verifier));
    QVERIFY(!code.isEmpty());
    // Taken after the approval and right before the exchange, so that the difference of one below
    // stands for this single token request.
    const int before = counted(QStringLiteral("oauth%20token"));
    const Reply tokens = post(QStringLiteral("/o/oauth2/token"),
                              {{"code", code}, {"grant_type", "authorization_code"}, {"client_id", clientId},
                               {"client_secret", secret}, {"redirect_uri", redirect}, {"code_verifier", verifier}});
    QCOMPARE(tokens.status, 200);
    const QString access = tokens.json().value("access_token").toString();
    const QString refresh = tokens.json().value("refresh_token").toString();
    QVERIFY(!access.isEmpty());
    QVERIFY(!refresh.isEmpty());
    // A missing field reads as 0 and fails here too.
    QVERIFY(tokens.json().value("expires_in").toInt() > 0);
    QCOMPARE(counted(QStringLiteral("oauth%20token")), before + 1);

    // A code is good once.
    const Reply again = post(QStringLiteral("/o/oauth2/token"),
                             {{"code", code}, {"grant_type", "authorization_code"}, {"client_id", clientId},
                              {"client_secret", secret}, {"redirect_uri", redirect}, {"code_verifier", verifier}});
    // The fields equal those of the successful exchange, so the earlier use of the code is what
    // differs.
    QCOMPARE(again.status, 400);

    // Refresh: a new access token, no new refresh token.
    const Reply refreshed = post(QStringLiteral("/o/oauth2/token"), {{"refresh_token", refresh}, {"grant_type", "refresh_token"},
                                                                    {"client_id", clientId}, {"client_secret", secret}});
    QCOMPARE(refreshed.status, 200);
    QVERIFY(!refreshed.json().value("access_token").toString().isEmpty());
    QVERIFY(!refreshed.json().contains("refresh_token"));

    QNetworkRequest info(QUrl(m_standIn.url(QStringLiteral("/oauth2/v1/userinfo"))));
    // Uses the refreshed token, not the first one, which also shows that refreshing yields a
    // working token.
    info.setRawHeader("Authorization", "Bearer " + refreshed.json().value("access_token").toString().toLatin1());
    const Reply user = finish(m_nam.get(info));
    QCOMPARE(user.status, 200);
    QCOMPARE(user.json().value("email").toString(), QStringLiteral("anna@example.test"));
    QCOMPARE(user.json().value("id").toString(), QStringLiteral("g-101"));
    QCOMPARE(user.json().value("birthday").toString(), QStringLiteral("1994-04-12"));
}

// A hint naming an account's address gives the result page for that account at once; any
// other hint, the chooser.
void tst_oauth_provider::loginHintSignsInAtOnce()
{
    const auto authorize = [this](const QString &hint) {
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("client_id"), clientId);
        q.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
        q.addQueryItem(QStringLiteral("redirect_uri"), redirect);
        q.addQueryItem(QStringLiteral("state"), QStringLiteral("815"));
        // No approval is posted in this flow when the hint matches, so the challenge has to travel
        // with the authorization request for the later verifier check.
        q.addQueryItem(QStringLiteral("code_challenge"), s256(verifier));
        q.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        q.addQueryItem(QStringLiteral("login_hint"), hint);
        QUrl auth(m_standIn.url(QStringLiteral("/o/oauth2/auth")));
        auth.setQuery(q);
        return finish(m_nam.get(QNetworkRequest(auth)));
    };
    // The chooser is recognised by the entry for account 101, which an unknown address must still
    // bring up.
    QVERIFY(authorize(QStringLiteral("nobody@example.test")).body.contains("id=\"account-101\""));
    const Reply page = authorize(QStringLiteral("emil@example.test"));
    const auto m = QRegularExpression(QStringLiteral("<title>Success state=815&amp;code=([-_A-Za-z0-9/.]+)</title>"))
                       .match(QString::fromUtf8(page.body));
    QVERIFY2(m.hasMatch(), page.body.constData());
    const Reply tokens = post(QStringLiteral("/o/oauth2/token"),
                              {{"code", m.captured(1)}, {"grant_type", "authorization_code"}, {"client_id", clientId},
                               {"client_secret", secret}, {"redirect_uri", redirect}, {"code_verifier", verifier}});
    QCOMPARE(tokens.status, 200);
    QNetworkRequest info(QUrl(m_standIn.url(QStringLiteral("/oauth2/v1/userinfo"))));
    info.setRawHeader("Authorization", "Bearer " + tokens.json().value("access_token").toString().toLatin1());
    // Follows the token back to its owner: a code issued for the default sample account would have
    // passed the exchange but shows up here.
    QCOMPARE(finish(m_nam.get(info)).json().value("email").toString(), QStringLiteral("emil@example.test"));
}

// A row names the one field that codeExchangeRefusals() spoils.
void tst_oauth_provider::codeExchangeRefusals_data()
{
    QTest::addColumn<QString>("what");
    QTest::newRow("wrong verifier") << "verifier";
    QTest::newRow("wrong secret") << "secret";
    QTest::newRow("wrong redirect") << "redirect";
    QTest::newRow("forged code") << "code";
    QTest::newRow("unknown grant") << "grant";
}

void tst_oauth_provider::codeExchangeRefusals()
{
    QFETCH(QString, what);
    // Runs for each row and gets a fresh, valid code, so that the spoiled field is the sole reason
    // for a refusal. Even the forged-code row approves first and then replaces the result.
    QString code = approve(QStringLiteral("1"), s256(verifier));
    QVERIFY(!code.isEmpty());
    if (what == QLatin1String("code"))
        code = QStringLiteral("4/forged");
    const Reply r = post(QStringLiteral("/o/oauth2/token"),
                         {{"code", code},
                          {"grant_type", what == QLatin1String("grant") ? "password" : "authorization_code"},
                          {"client_id", clientId},
                          {"client_secret", what == QLatin1String("secret") ? "nope" : secret},
                          {"redirect_uri", what == QLatin1String("redirect") ? "http://evil.test/" : redirect},
                          {"code_verifier", what == QLatin1String("verifier") ? "other" : verifier}});
    QCOMPARE(r.status, 400);
    QVERIFY(r.json().contains("error"));
    // The status alone would not show a token handed out along with the error.
    QVERIFY(!r.json().contains("access_token"));
}

void tst_oauth_provider::userInfoNeedsBearer_data()
{
    QTest::addColumn<QByteArray>("authorization");
    // Empty stands for sending no Authorization header at all, not an empty one.
    QTest::newRow("none") << QByteArray();
    QTest::newRow("forged") << QByteArray("Bearer at-forged");
    QTest::newRow("not bearer") << QByteArray("Basic abc");
}

void tst_oauth_provider::userInfoNeedsBearer()
{
    QFETCH(QByteArray, authorization);
    // The query carries a token in every row. In the row without a header it is the sole
    // credential, so a token in the address must not count as a bearer header.
    QNetworkRequest info(QUrl(m_standIn.url(QStringLiteral("/oauth2/v1/userinfo?access_token=at-forged"))));
    if (!authorization.isEmpty())
        info.setRawHeader("Authorization", authorization);
    const Reply r = finish(m_nam.get(info));
    QCOMPARE(r.status, 401);
    QVERIFY(!r.json().contains("email"));
}

// A core application without a display is enough here. The moc file is included because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_oauth_provider)
#include "tst_oauth_provider.moc"
