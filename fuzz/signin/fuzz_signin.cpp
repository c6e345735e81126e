// What the sign-in reads from the identity provider. The first byte picks the reading:
//   0: the rest as a result page's title (UTF-8): the code and the state read from it;
//   1: the rest as a token reply (JSON), merged into a stored record of earlier tokens;
//   2: the rest as the user information (JSON), turned into the user record of the check.
// A code is a run of its characters that follows "code=" in the title; a state is what follows
// "state=", without "&" or blanks; a merged record either holds a usable token or none, and
// every record reads back from its stored text as it was.
#include "FuzzChecks.h"
#include "platform/web/Json.h"
#include "views/signinRules.h"

#include <cmath>

using platform::Value;
using namespace signinRules;

namespace {

constexpr double kNow = 1798372800; // seconds since 1970

bool inCodeSet(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-' || u == '_'
        || u == '/' || u == '.';
}

void checkTitle(const QString &title)
{
    const qsizetype codeAt = title.indexOf(QLatin1String("code="));
    const std::optional<QString> code = extractCode(title);
    if (code) {
        fuzzcheck::require(codeAt >= 0 && !code->isEmpty(), "a code without code= or empty", title);
        fuzzcheck::require(std::all_of(code->begin(), code->end(), inCodeSet), "a code with other characters", *code);
        const qsizetype at = title.indexOf(*code, codeAt + 5);
        fuzzcheck::require(at >= 0, "the code is not in the title after code=", title);
        // The run is whole: nothing of the set right before or after it.
        fuzzcheck::require(at + code->size() == title.size() || !inCodeSet(title.at(at + code->size())),
                           "the code stops inside a run", title);
        for (qsizetype i = codeAt + 5; i < at; ++i)
            fuzzcheck::require(!inCodeSet(title.at(i)), "the code is not the first run", title);
    } else if (codeAt >= 0) {
        fuzzcheck::require(std::none_of(title.begin() + codeAt + 5, title.end(), inCodeSet),
                           "no code although a run follows code=", title);
    }

    const std::optional<QString> state = extractState(title);
    const qsizetype stateAt = title.indexOf(QLatin1String("state="));
    fuzzcheck::require(state.has_value() == (stateAt >= 0), "a state without state= or none with it", title);
    if (state) {
        fuzzcheck::require(!state->contains(QLatin1Char('&')) && !state->contains(QLatin1Char(' ')),
                           "a state with & or a blank", *state);
        fuzzcheck::require(title.mid(stateAt + 6).startsWith(*state), "the state is not what follows state=", title);
    }
}

void requireStoredAgain(const TokenRecord &r)
{
    const TokenRecord back = TokenRecord::fromText(r.toText());
    fuzzcheck::require(back == r, "a stored token record reads back different", r.toText());
}

void checkTokenReply(const Value &reply)
{
    TokenRecord r;
    r.access_token = QStringLiteral("old-access");
    r.expires_in = kNow - 10;
    r.refresh_token = QStringLiteral("old-refresh");
    const bool usable = applyTokenReply(r, reply, kNow);
    if (usable) {
        fuzzcheck::require(!r.access_token.isEmpty() && std::isfinite(r.expires_in) && r.expires_in >= kNow,
                           "a usable reply leaves no usable token", reply.debugString());
        fuzzcheck::require(r.access_token == reply.field(QStringLiteral("access_token")).textValue(),
                           "the token is not the reply's", reply.debugString());
    } else {
        fuzzcheck::require(r.access_token.isEmpty() && r.expires_in == 0, "an unusable reply leaves a token",
                           reply.debugString());
    }
    fuzzcheck::require(!r.refresh_token.isEmpty(), "the refresh token was lost", reply.debugString());
    requireStoredAgain(r);
}

void checkUserInfo(const Value &info)
{
    const Value user = buildUser(info, QStringLiteral("at"));
    fuzzcheck::require(user.isObject() && user.fields().size() == 11, "the user record lost its fields",
                       user.debugString());
    for (const auto &f : user.fields())
        fuzzcheck::require(f.second.isText(), "a user record field that is not text", f.first);
    fuzzcheck::require(user.field(QStringLiteral("access_token")).textValue() == QLatin1String("at"),
                       "the access token is not in the user record");
    const Value birthday = info.field(QStringLiteral("birthday"));
    if (!birthday.isMissing())
        fuzzcheck::require(user.field(QStringLiteral("birthday")).textValue().size() == birthday.toText().size(),
                           "the birthday changed its length", birthday.toText());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 3) {
    case 0:
        checkTitle(QString::fromUtf8(rest));
        break;
    case 1:
    case 2: {
        QString error;
        const std::optional<Value> json = platform::web::parseJson(rest, &error);
        if (!json)
            return 0;
        if (data[0] % 3 == 1)
            checkTokenReply(*json);
        else
            checkUserInfo(*json);
        break;
    }
    }
    return 0;
}
