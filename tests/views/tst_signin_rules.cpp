// The sign-in screen's rules: the code in a page title, the start decision on the stored
// tokens, the token reply, the user record and the PKCE challenge.
#include "views/signinRules.h"

#include <QTest>
#include <cmath>

using platform::Value;
using Tokens = signinRules::TokenRecord;
// Calls the sign-in functions directly with literal inputs and compares what they return, without
// a window, a network or stored data. Most tests come in pairs: a _data function fills a table of
// named rows, and QtTest runs the test of the same name once per row, with the columns fetched by
// name and type. The metatypes declared here let StartStep and TokenRecord values sit in such
// columns. The functions that depend on the time take it as an argument, so the results do not
// change with the clock. The tests share no members and need no particular order.
Q_DECLARE_METATYPE(signinRules::StartStep)
Q_DECLARE_METATYPE(signinRules::TokenRecord)

class tst_signin_rules : public QObject
{
    Q_OBJECT
private slots:
    // QtTest pairs the slots by name: the one with the _data suffix feeds the one without it, so
    // both must be renamed together.
    void codeFromTitle_data();
    void codeFromTitle();
    void stateFromTitle_data();
    void stateFromTitle();
    void startDecision_data();
    void startDecision();
    void tokenReply_data();
    void tokenReply();
    void storedRecord_data();
    void storedRecord();
    void birthday_data();
    void birthday();
    void userRecord();
    void challenge();
};

// The rows fix one rule: after the first "code=" the search skips forward to the first run of
// ASCII letters, digits and the marks / - . _ and takes that run whole.
void tst_signin_rules::codeFromTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("code"); // "-" for none
    QTest::newRow("the provider's result") << "Success state=42&code=4/P7q7W91a-oMsCeLvIaQm6bTrgtp7" << "4/P7q7W91a-oMsCeLvIaQm6bTrgtp7";
    QTest::newRow("code ends before &") << "Success code=abc.DEF_1&state=9" << "abc.DEF_1";
    QTest::newRow("first code= counts") << "code=first code=second" << "first";
    // Two blanks and a quote are skipped, then xyz is taken until the closing quote ends the run.
    QTest::newRow("the run may begin later") << "Success code=  \"xyz\" more" << "xyz";
    // The & is skipped like a blank, so the run starts at "error" and stops at the next =.
    QTest::newRow("error after code=: the first run") << "Denied code=&error=access_denied" << "error";
    QTest::newRow("blanks only") << "Success code=   " << "-";
    QTest::newRow("other characters only") << "code=&&?? !" << "-";
    QTest::newRow("nothing after") << "Success code=" << "-";
    QTest::newRow("no code=") << "Sign in - Choose an account" << "-";
    QTest::newRow("case matters") << "Success CODE=abc" << "-";
    QTest::newRow("empty title") << "" << "-";
    // The accented letter ends the run as a blank would, and what was read before it still counts.
    QTest::newRow("non-ASCII letters end the run") << "code=ab\u00e9cd" << "ab";
}

void tst_signin_rules::codeFromTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, code);
    const std::optional<QString> got = signinRules::extractCode(title);
    if (code == QLatin1String("-"))
        QVERIFY2(!got, qPrintable(got.value_or(QString())));
    else
        QCOMPARE(got.value_or(QStringLiteral("<none>")), code);
}

// Unlike the code, a state may be empty: the value ends at the next & or at the end of the title.
void tst_signin_rules::stateFromTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("state"); // "-" for none
    QTest::newRow("before the code") << "Success state=ab-12&code=4/x" << "ab-12";
    QTest::newRow("after the code") << "Success code=4/x&state=zz" << "zz";
    // The result is present but empty. A search that skipped ahead, as the one for the code does,
    // would return "code" here.
    QTest::newRow("empty") << "Success state=&code=4/x" << "";
    QTest::newRow("none") << "Success code=4/x" << "-";
}

void tst_signin_rules::stateFromTitle()
{
    QFETCH(QString, title);
    QFETCH(QString, state);
    const std::optional<QString> got = signinRules::extractState(title);
    if (state == QLatin1String("-"))
        QVERIFY(!got);
    else
        QCOMPARE(got.value_or(QStringLiteral("<none>")), state);
}

// A token counts as stored when its text is not empty and its expiry is above 0. It then leads to
// UserInfo or Refresh by its expiry; otherwise the web view decides between Authorize and Nothing.
void tst_signin_rules::startDecision_data()
{
    QTest::addColumn<QString>("access");
    QTest::addColumn<double>("expires");
    QTest::addColumn<bool>("webView");
    QTest::addColumn<signinRules::StartStep>("step");
    // Must equal the time passed in startDecision(), because the expiries below are offsets from
    // it.
    const double now = 1798372800;
    using S = signinRules::StartStep;
    QTest::newRow("valid token") << "at" << now + 10 << true << S::UserInfo;
    // The limit is inclusive: a token is still used in the very second it expires.
    QTest::newRow("expiry equal to now") << "at" << now << true << S::UserInfo;
    QTest::newRow("expired a moment ago") << "at" << now - 0.5 << true << S::Refresh;
    // Refreshing does not depend on a web view, while asking the user to authorize does.
    QTest::newRow("expired, no web view") << "at" << now - 100 << false << S::Refresh;
    QTest::newRow("empty token") << "" << now + 10 << true << S::Authorize;
    // Zero means that no expiry is stored. Read as a time long past, it would give Refresh
    // instead.
    QTest::newRow("expiry 0") << "at" << 0.0 << true << S::Authorize;
    QTest::newRow("negative expiry") << "at" << -5.0 << true << S::Authorize;
    QTest::newRow("empty store, web view") << "" << 0.0 << true << S::Authorize;
    QTest::newRow("empty store, no web view") << "" << 0.0 << false << S::Nothing;
}

void tst_signin_rules::startDecision()
{
    QFETCH(QString, access);
    QFETCH(double, expires);
    QFETCH(bool, webView);
    QFETCH(signinRules::StartStep, step);
    // The refresh token is the same in each row, so the steps differ only through the other three
    // columns.
    Tokens t{access, expires, QStringLiteral("rt")};
    QCOMPARE(signinRules::startDecision(t, 1798372800, webView), step);
}

// A reply is usable when access_token is a non-empty text and expires_in reads as a number that is
// not negative. An unusable reply clears the access token and sets the expiry to 0 but keeps the
// refresh token.
void tst_signin_rules::tokenReply_data()
{
    QTest::addColumn<Value>("reply");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<Tokens>("after");
    // Must match the time given in tokenReply(). The expiry is this time plus the lifetime, so
    // 3600 gives 4600.
    const double now = 1000;
    const Tokens before{QStringLiteral("at-old"), 900, QStringLiteral("rt-old")};
    QTest::newRow("new token and refresh token")
        << Value::record({{"access_token", Value("at-new")}, {"expires_in", Value(3600)}, {"refresh_token", Value("rt-new")}})
        << true << Tokens{QStringLiteral("at-new"), now + 3600, QStringLiteral("rt-new")};
    QTest::newRow("no refresh token keeps the stored one")
        << Value::record({{"access_token", Value("at-new")}, {"expires_in", Value(60.5)}}) << true
        << Tokens{QStringLiteral("at-new"), now + 60.5, QStringLiteral("rt-old")};
    // A lifetime sent as text is converted: "120" gives 1000 + 120 = 1120.
    QTest::newRow("lifetime as text") << Value::record({{"access_token", Value("at-new")}, {"expires_in", Value("120")}})
                                      << true << Tokens{QStringLiteral("at-new"), now + 120, QStringLiteral("rt-old")};
    QTest::newRow("an error reply") << Value::record({{"error", Value("invalid_grant")}}) << false
                                    << Tokens{QString(), 0, QStringLiteral("rt-old")};
    QTest::newRow("no lifetime") << Value::record({{"access_token", Value("at-new")}}) << false
                                 << Tokens{QString(), 0, QStringLiteral("rt-old")};
    QTest::newRow("lifetime not a number")
        << Value::record({{"access_token", Value("at-new")}, {"expires_in", Value("soon")}}) << false
        << Tokens{QString(), 0, QStringLiteral("rt-old")};
    QTest::newRow("negative lifetime") << Value::record({{"access_token", Value("at-new")}, {"expires_in", Value(-1)}})
                                       << false << Tokens{QString(), 0, QStringLiteral("rt-old")};
    // The number 17 is not turned into the text "17"; the conversion applies to the lifetime and
    // not to the token.
    QTest::newRow("token not a text") << Value::record({{"access_token", Value(17)}, {"expires_in", Value(60)}}) << false
                                      << Tokens{QString(), 0, QStringLiteral("rt-old")};
    QTest::newRow("empty token") << Value::record({{"access_token", Value("")}, {"expires_in", Value(60)}}) << false
                                 << Tokens{QString(), 0, QStringLiteral("rt-old")};
    QTest::newRow("an array") << Value::array({Value("at-new"), Value(60)}) << false
                              << Tokens{QString(), 0, QStringLiteral("rt-old")};
    // A wrong kind in this optional field does not spoil the reply: the new token is taken and the
    // old refresh token stays.
    QTest::newRow("a refresh token that is not a text is ignored")
        << Value::record({{"access_token", Value("at-new")}, {"expires_in", Value(5)}, {"refresh_token", Value(3)}})
        << true << Tokens{QStringLiteral("at-new"), now + 5, QStringLiteral("rt-old")};
    Q_UNUSED(before);
}

void tst_signin_rules::tokenReply()
{
    QFETCH(Value, reply);
    QFETCH(bool, usable);
    QFETCH(Tokens, after);
    // The record is changed in place, so each row starts from a new one whose values differ from
    // those a usable reply brings.
    Tokens t{QStringLiteral("at-old"), 900, QStringLiteral("rt-old")};
    QCOMPARE(signinRules::applyTokenReply(t, reply, 1000), usable);
    QCOMPARE(t.access_token, after.access_token);
    QCOMPARE(t.expires_in, after.expires_in);
    QCOMPARE(t.refresh_token, after.refresh_token);
}

// Text that does not hold a JSON object gives a default record instead of an error, so a damaged
// store reads like an empty one.
void tst_signin_rules::storedRecord_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<Tokens>("record");
    QTest::newRow("a record") << R"({"access_token":"a","expires_in":12.5,"refresh_token":"r"})"
                              << Tokens{QStringLiteral("a"), 12.5, QStringLiteral("r")};
    QTest::newRow("not JSON") << "access_token=a" << Tokens{};
    QTest::newRow("an array") << R"(["a", 1])" << Tokens{};
    QTest::newRow("wrong kinds") << R"({"access_token":5,"expires_in":"x"})" << Tokens{};
    QTest::newRow("empty") << "" << Tokens{};
}

void tst_signin_rules::storedRecord()
{
    QFETCH(QString, text);
    QFETCH(Tokens, record);
    const Tokens got = Tokens::fromText(text);
    QVERIFY(got == record);
    // Writing and reading back must give the same record, the default one included.
    QVERIFY(Tokens::fromText(got.toText()) == got);
}

void tst_signin_rules::birthday_data()
{
    QTest::addColumn<Value>("birthday");
    QTest::addColumn<QString>("shown");
    QTest::newRow("YYYY-MM-DD") << Value("1994-04-12") << "12/04/1994";
    QTest::newRow("none") << Value() << "01/01/1990";
    QTest::newRow("null") << Value(nullptr) << "01/01/1990";
    QTest::newRow("year hidden") << Value("0000-04-12") << "12/04/0000";
    // Each group of three parts is turned around where it stands and the text between them stays:
    // 1-2-3 becomes 3/2/1 and 4-5-6 becomes 6/5/4.
    QTest::newRow("two groups") << Value("1-2-3 x 4-5-6") << "3/2/1 x 6/5/4";
    // Text without a three-part group passes through unchanged; the default date is for a missing
    // or null value.
    QTest::newRow("two parts only") << Value("04-12") << "04-12";
}

void tst_signin_rules::birthday()
{
    QFETCH(Value, birthday);
    QFETCH(QString, shown);
    QCOMPARE(signinRules::rewriteBirthday(birthday), shown);
}

void tst_signin_rules::userRecord()
{
    const Value info = Value::record({{"id", Value("g-7")},
                                      {"email", Value("e@example.test")},
                                      {"birthday", Value("2001-02-03")},
                                      {"family_name", Value("Example")},
                                      {"given_name", Value("Eve")},
                                      {"gender", Value("female")},
                                      {"locale", Value("de")},
                                      {"link", Value("https://profiles.example.test/eve")},
                                      {"name", Value("Eve Example")}});
    // Nine provider fields become eleven: two are renamed to last_name and first_name, name is
    // copied to username, and the access token comes from the second argument.
    const Value u = signinRules::buildUser(info, QStringLiteral("at-7"));
    const QList<QPair<QString, QString>> expected = {
        {"id", "g-7"},          {"email", "e@example.test"}, {"birthday", "03/02/2001"},
        {"last_name", "Example"}, {"first_name", "Eve"},       {"gender", "female"},
        {"locale", "de_de"},    {"link", "https://profiles.example.test/eve"},
        {"name", "Eve Example"}, {"username", "Eve Example"}, {"access_token", "at-7"}};
    // The loop below looks only at the expected names, so a surplus field would show up here
    // alone.
    QCOMPARE(u.fields().size(), expected.size());
    for (const auto &e : expected)
        QCOMPARE(u.field(e.first).toText(), e.second);

    // Fields the provider leaves out travel as empty texts; no locale is no "_".
    const Value bare = signinRules::buildUser(Value::record({{"id", Value("g-8")}}), QStringLiteral("at-8"));
    QCOMPARE(bare.field("email").toText(), QString());
    // The kind matters as well as the content: the field has to exist as a text, not as a null or
    // undefined value.
    QVERIFY(bare.field("email").isText());
    QCOMPARE(bare.field("locale").toText(), QString());
    QCOMPARE(bare.field("birthday").toText(), QStringLiteral("01/01/1990"));
}

void tst_signin_rules::challenge()
{
    // The SHA-256 example digest of "abc", carried as base64url without padding.
    const QString c = signinRules::codeChallenge(QStringLiteral("abc"));
    // The decoding below would also accept padded text, so the alphabet and the missing padding
    // are checked here first.
    QVERIFY(!c.contains(QLatin1Char('=')) && !c.contains(QLatin1Char('+')) && !c.contains(QLatin1Char('/')));
    QCOMPARE(QByteArray::fromBase64(c.toLatin1(), QByteArray::Base64UrlEncoding).toHex(),
             QByteArray("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
}

QTEST_GUILESS_MAIN(tst_signin_rules)
#include "tst_signin_rules.moc"
