#pragma once
// The sign-in screen's rules on what the provider sends: the code and state in a result page's
// title, the token reply, the user information. Free functions of Qt Core and Value only, so
// that they can be called without the screen.

#include "platform/core/Value.h"

#include <QString>
#include <optional>

namespace signinRules {

// The stored tokens.
struct TokenRecord
{
    QString access_token;
    double expires_in = 0; // absolute expiry, seconds since 1970
    QString refresh_token;

    QString toText() const;
    // A stored text that is not such a record reads as an empty one.
    static TokenRecord fromText(const QString &text);
    bool operator==(const TokenRecord &o) const
    {
        return access_token == o.access_token && expires_in == o.expires_in && refresh_token == o.refresh_token;
    }
};
enum class StartStep { Refresh, UserInfo, Authorize, Nothing };

// What the screen does first with the stored tokens at a given time.
StartStep startDecision(const TokenRecord &stored, double nowSeconds, bool hasWebView);
// The code in a result page's title: after the first "code=", the first run of
// "-", "_", "/", ".", letters and digits, wherever it begins; none when there is no run.
std::optional<QString> extractCode(const QString &title);
// The state in a result page's title: the text after the first "state=" up to "&" or a
// blank; none without "state=".
std::optional<QString> extractState(const QString &title);
// YYYY-MM-DD as DD/MM/YYYY (every a-b-c becomes c/b/a); "01/01/1990" when there is none.
QString rewriteBirthday(const platform::Value &birthday);
// The user record for the sign-in check, from the provider's user information.
platform::Value buildUser(const platform::Value &info, const QString &accessToken);
// A token reply merged into the stored record; false when the reply carries no usable
// access token and lifetime (the record then holds no usable token).
bool applyTokenReply(TokenRecord &record, const platform::Value &reply, double nowSeconds);
// The PKCE challenge of a verifier (base64url of its SHA-256, no padding).
QString codeChallenge(const QString &verifier);

} // namespace signinRules
