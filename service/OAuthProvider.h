#pragma once
// The stand-in identity provider: an authorization page with a sign-in button per sample
// account, a result page whose title carries the code and the state, the token and refresh
// endpoints (authorization codes bound to PKCE S256 challenges), and the user information.

#include <QJsonObject>
#include <QString>

namespace service {

class Service;

class OAuthProvider
{
public:
    // The sample account signed in with a valid access token, or an empty object.
    static QJsonObject accountForToken(Service &s, const QString &accessToken);
    // The OAuth client values the start information hands out.
    static QString clientId(const Service &s);
    static QString clientSecret(const Service &s);
    // Lifetime of the access tokens it issues, in seconds.
    static int tokenLifetime(const Service &s);
};

} // namespace service
