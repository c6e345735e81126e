// Form requests, replies and uploads over real HTTP against the stand-in service, with the
// request time-out on a virtual clock.
#include "StandIn.h"

#include "platform/core/Services.h"
#include "platform/core/Settings.h"
#include "platform/core/Timers.h"
#include "platform/web/Client.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryFile>
#include <QTest>
#include <memory>

using namespace platform;
using platform::web::Failure;
using platform::web::Format;
using platform::web::Multipart;
using platform::web::Reply;
using platform::web::Request;
using platform::web::Variables;
using platform::web::XmlElement;

// Sends requests through web::Client to a local server and checks how each one ends: with one
// reply, with one failure or, after an abort, with neither. watch() attaches recording listeners
// and finish() runs the event loop until the outcome is in, so the listeners must be attached
// before the loop runs. dictate() has the server answer with a chosen status, type and body, while
// rawUrl() leads to a second port that answers with broken or unusual HTTP. Time-outs run on
// m_timers, which tests advance by hand. The client is rebuilt for each test but the server is
// shared, so its counters are compared before and after.
Q_DECLARE_METATYPE(platform::web::Failure::Kind)
Q_DECLARE_METATYPE(platform::web::Format)

namespace {
// What a request delivered, counted so that a second delivery shows.
struct Outcome
{
    // Until a count rises, reply and failure hold default values, so the tests check the counts
    // before they trust the contents.
    int replies = 0;
    int failures = 0;
    Reply reply;
    Failure failure;
    // Pairs of bytes sent and total, in the order in which they were reported.
    QList<QPair<qint64, qint64>> progress;
    // Stays false for an aborted request, since an abort delivers nothing. finish() on such an
    // outcome would wait out its whole limit.
    bool ended() const { return replies + failures > 0; }
};
} // namespace

// initTestCase() runs once, while init() and cleanup() run around each data row as well as each
// plain test.
class tst_web_http : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void encodesEveryReservedCharacter_data();
    void encodesEveryReservedCharacter();
    void keepsVariableOrder();
    void getAppendsToTheAddressQuery();
    void readsXmlReplies_data();
    void readsXmlReplies();
    void readsChildElementsInOrder();
    void readsVariablesJsonAndText_data();
    void readsVariablesJsonAndText();
    void readsCompressedReplies();
    void badInputEndsWithFailure_data();
    void badInputEndsWithFailure();
    void timesOutFromTheSetting();
    void timeOutCountsFromTheLastProgress();
    void abortDeliversNothing();
    void listenersGoWhenTheRequestEnds();
    void uploadsFieldsAndFiles();
    void uploadReportsProgressAndCanBeAborted();
    void uploadOfAMissingFileFails();
    void postsReachTheServerOnce_data();
    void postsReachTheServerOnce();
    void uploadOfAFileThatShrinksFails();

private:
    std::shared_ptr<Outcome> watch(Request *r);
    bool finish(const std::shared_ptr<Outcome> &o, int ms = 15000);
    XmlElement echoed(const std::shared_ptr<Outcome> &o);
    QUrl url(const QString &path) const { return QUrl(m_standIn.url(path)); }
    QUrl rawUrl(const QString &path);
    // A request whose reply the stand-in sends as told.
    Request *dictate(int status, const QByteArray &type, const QByteArray &body, Format format);
    // Requests the server has received and keeps unanswered, or -1 when the count could not be
    // fetched.
    int heldCount();
    int resetCount(); // requests that the raw server read whole and answered with a reset
    // A loopback port with nobody listening.
    static quint16 closedPort();

    testsupport::StandIn m_standIn;
    // Declared before the client, which holds plain pointers to the manager and the timers;
    // members are destroyed in reverse order, so the client goes first.
    std::unique_ptr<QNetworkAccessManager> m_nam;
    std::unique_ptr<VirtualTimers> m_timers;
    std::unique_ptr<web::Client> m_client;
    // Zero means not asked yet. The port is kept across tests because the server stays the same.
    quint16 m_rawPort = 0;
};

// The listeners share ownership of the outcome, so it stays valid after the request has deleted
// itself, and equally when a test returns early with the request still running. The null context
// ties the listeners to the request alone.
std::shared_ptr<Outcome> tst_web_http::watch(Request *r)
{
    auto o = std::make_shared<Outcome>();
    r->onReply(nullptr, [o](const Reply &reply) {
        ++o->replies;
        o->reply = reply;
    });
    r->onFailure(nullptr, [o](const Failure &f) {
        ++o->failures;
        o->failure = f;
    });
    r->onUploadProgress(nullptr, [o](qint64 sent, qint64 total) { o->progress.append({sent, total}); });
    return o;
}

// Returns whether the request ended within ms of real time; this limit has nothing to do with the
// client's own time-out on the virtual clock.
bool tst_web_http::finish(const std::shared_ptr<Outcome> &o, int ms)
{
    (void)QTest::qWaitFor([&] { return o->ended(); }, ms);
    // Let anything that would come after the end arrive.
    QCoreApplication::processEvents();
    // processEvents() alone need not carry out a deleteLater(), so deferred deletions are sent by
    // hand. Tests rely on this when they expect a QPointer to a finished request to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return o->ended();
}

// Waits for the reply of an echo request and returns its root. A failure is only logged and gives
// an empty element, so the caller's first comparison then fails.
XmlElement tst_web_http::echoed(const std::shared_ptr<Outcome> &o)
{
    if (!finish(o) || o->failures)
        qWarning() << "echo failed:" << o->failure.text;
    return o->reply.xml;
}

// The first call asks the server for the raw port and runs the event loop meanwhile; later calls
// use the stored number. If the question fails, the port stays 0 and the next call asks again.
QUrl tst_web_http::rawUrl(const QString &path)
{
    if (!m_rawPort) {
        auto o = watch(m_client->get(url("/test/web/raw"), {}, Format::Text));
        if (finish(o) && o->replies)
            m_rawPort = quint16(o->reply.text().toUInt());
    }
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_rawPort).arg(path));
}

// The body travels as hex digits, so bytes that are no valid text survive the form encoding: FF FE
// is sent as "fffe".
Request *tst_web_http::dictate(int status, const QByteArray &type, const QByteArray &body, Format format)
{
    return m_client->post(url("/test/web/reply"),
                          Variables{{"status", status}, {"type", QString::fromLatin1(type)},
                                    {"hex", QString::fromLatin1(body.toHex())}},
                          format);
}

// This is a request of its own on m_client and runs the event loop, so a request still waiting at
// the server goes on meanwhile.
int tst_web_http::heldCount()
{
    auto o = watch(m_client->get(url("/test/web/held"), {}, Format::Text));
    return finish(o) && o->replies ? o->reply.text().toInt() : -1;
}

int tst_web_http::resetCount()
{
    auto o = watch(m_client->get(url("/test/count/raw-reset"), {}, Format::Text));
    return finish(o) && o->replies ? o->reply.text().toInt() : -1;
}

// Port 0 lets the system pick a free port. The number is read before close(), because a closed
// server reports 0.
quint16 tst_web_http::closedPort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 port = s.serverPort();
    s.close();
    return port;
}

void tst_web_http::initTestCase()
{
    QString error;
    QVERIFY2(m_standIn.start(&error), qPrintable(error));
}

void tst_web_http::init()
{
    // The client receives plain pointers to the other two, so it is created last.
    m_nam = std::make_unique<QNetworkAccessManager>();
    m_timers = std::make_unique<VirtualTimers>();
    m_client = std::make_unique<web::Client>(m_nam.get(), m_timers.get());
}

void tst_web_http::cleanup()
{
    // The client goes first because it still uses the timers and the manager.
    m_client.reset();
    m_timers.reset();
    m_nam.reset();
    // Entries that a test registered would otherwise reach the next test and point to objects that
    // are gone.
    Services::clear();
}

// Seventeen cases run once as POST and once as GET, since the same escaping is expected in a body
// and in a query.
void tst_web_http::encodesEveryReservedCharacter_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("wire"); // name=value as it must travel

    // Whatever is not an ASCII letter, a digit or one of - . _ ~ is sent as the escaped bytes of
    // its UTF-8 form: U+00FC becomes C3 BC and so %C3%BC. A blank goes as %20 and a plus as %2B,
    // because a form decoder reads a bare + as a blank. Text that looks escaped is escaped again,
    // so %2B travels as %252B and arrives as %2B.
    const struct
    {
        const char *tag;
        QString name;
        QString value;
        QByteArray wire;
    } rows[] = {
        {"plain", "nick", "bob", "nick=bob"},
        {"plus", "nick", "a+b", "nick=a%2Bb"},
        {"plus only", "q", "+", "q=%2B"},
        {"space", "nick", "a b", "nick=a%20b"},
        {"ampersand and equals", "nick", "x&type=5", "nick=x%26type%3D5"},
        {"percent", "nick", "100%", "nick=100%25"},
        {"already escaped text", "nick", "%2B", "nick=%252B"},
        {"slash question hash", "p", "/a?b#c", "p=%2Fa%3Fb%23c"},
        {"quotes and angle brackets", "p", "\"'<>", "p=%22%27%3C%3E"},
        {"semicolon comma colon at", "p", ";,:@", "p=%3B%2C%3A%40"},
        {"line breaks", "p", "a\r\nb", "p=a%0D%0Ab"},
        {"unreserved stay", "p", "Az09-._~", "p=Az09-._~"},
        {"latin accent", "nick", QString::fromUtf8("J\u00fcrgen"), "nick=J%C3%BCrgen"},
        {"cyrillic", "nick", QString::fromUtf8("\u0418\u0432\u0430\u043d"), "nick=%D0%98%D0%B2%D0%B0%D0%BD"},
        {"outside the basic plane", "nick", QString::fromUtf8("\U0001F600"), "nick=%F0%9F%98%80"},
        {"empty value", "myId", "", "myId="},
        {"reserved in the name", "a+b c", "1", "a%2Bb%20c=1"},
    };
    // The method is part of the row name, as in "POST plus", which keeps the names distinct.
    for (const QString &method : {QStringLiteral("POST"), QStringLiteral("GET")})
        for (const auto &r : rows)
            QTest::newRow(qPrintable(method + QLatin1Char(' ') + QLatin1String(r.tag)))
                << method << r.name << r.value << r.wire;
}

void tst_web_http::encodesEveryReservedCharacter()
{
    QFETCH(QString, method);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QByteArray, wire);

    Variables vars;
    vars.add(name, value);
    const bool post = method == QLatin1String("POST");
    Request *r = post ? m_client->post(url("/test/web/echo"), vars) : m_client->get(url("/test/web/echo"), vars);
    const XmlElement echo = echoed(watch(r));
    QCOMPARE(echo.attribute("method").toText(), method);
    // What travelled...
    QCOMPARE(echo.attribute(post ? "body" : "query").toText().toUtf8(), wire);
    // A prefix is enough, since a charset may follow the type.
    if (post)
        QVERIFY(echo.attribute("contentType").toText().startsWith("application/x-www-form-urlencoded"));
    // ...and what the server decoded from it.
    const QList<XmlElement> got = echo.children("var");
    // An unescaped & in the value would split it here: x&type=5 would arrive as two variables.
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.at(0).attribute("source").toText(), post ? QStringLiteral("body") : QStringLiteral("query"));
    QCOMPARE(got.at(0).attribute("name").toText(), name);
    QCOMPARE(got.at(0).attribute("value").toText(), value);
}

void tst_web_http::keepsVariableOrder()
{
    // Not alphabetical, with a repeated name and values of every kind.
    const Variables vars{{"getServers", "stream_1"}, {"Iam", 2},          {"myId", ""},
                         {"myNick", "b+b"},          {"applicationId", 12}, {"Iam", true},
                         {"myAge", 21.5}};
    const XmlElement echo = echoed(watch(m_client->post(url("/test/web/echo"), vars)));
    // An empty value keeps its = sign, true is written as a word and 21.5 with a point.
    QCOMPARE(echo.attribute("body").toText().toUtf8(),
             QByteArray("getServers=stream_1&Iam=2&myId=&myNick=b%2Bb&applicationId=12&Iam=true&myAge=21.5"));
    QStringList names, values;
    for (const XmlElement &v : echo.children("var")) {
        names << v.attribute("name").toText();
        values << v.attribute("value").toText();
    }
    QCOMPARE(names, (QStringList{"getServers", "Iam", "myId", "myNick", "applicationId", "Iam", "myAge"}));
    QCOMPARE(values, (QStringList{"stream_1", "2", "", "b+b", "12", "true", "21.5"}));
}

void tst_web_http::getAppendsToTheAddressQuery()
{
    QUrl address = url("/test/web/echo");
    // The address already has a query, so the variables must follow it after an & and must not
    // replace it.
    address.setQuery(QStringLiteral("mobile=1&name=100000001"));
    const XmlElement echo = echoed(watch(m_client->get(address, Variables{{"vipchat", "7"}, {"admin_name", "x&type=5"}})));
    QCOMPARE(echo.attribute("query").toText(), QStringLiteral("mobile=1&name=100000001&vipchat=7&admin_name=x%26type%3D5"));
    QStringList names;
    for (const XmlElement &v : echo.children("var"))
        names << v.attribute("name").toText();
    // Four names show that the escaped "&type=5" stayed inside admin_name and did not become a
    // fifth variable.
    QCOMPARE(names, (QStringList{"mobile", "name", "vipchat", "admin_name"}));
}

void tst_web_http::readsXmlReplies_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("rootName");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("text");
    // NaN in this column stands for a value that must not read as a number.
    QTest::addColumn<double>("number");

    const QByteArray poll = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<result status=\"buildBackStream\" oppo_in_friends=\"0\" banned_for=\" 17 \" oppo_age=\"5x\""
                            " Name=\"A &amp; B &lt;3\" oppo_id=\"\"/>";
    QTest::newRow("text attribute") << poll << "result" << "status" << true << "buildBackStream" << qQNaN();
    QTest::newRow("zero as text and number") << poll << "result" << "oppo_in_friends" << true << "0" << 0.0;
    // The text keeps its blanks, while the conversion to a number ignores them.
    QTest::newRow("blanks around a number") << poll << "result" << "banned_for" << true << " 17 " << 17.0;
    // Leading digits are not enough: "5x" is not read as 5.
    QTest::newRow("not a number") << poll << "result" << "oppo_age" << true << "5x" << qQNaN();
    QTest::newRow("entities decoded") << poll << "result" << "Name" << true << "A & B <3" << qQNaN();
    // An empty attribute reads as "" and 0, just like an absent one; hasAttribute() alone tells
    // them apart.
    QTest::newRow("present but empty") << poll << "result" << "oppo_id" << true << "" << 0.0;
    QTest::newRow("absent reads empty and zero") << poll << "result" << "banned_status" << false << "" << 0.0;
    QTest::newRow("root of any name") << QByteArray("<anything ok=\"1\"></anything>") << "anything" << "ok" << true
                                      << "1" << 1.0;
    QTest::newRow("non-ascii attribute")
        << QByteArray("<r nick=\"J\xc3\xbcrgen\"/>") << "r" << "nick" << true << QString::fromUtf8("J\u00fcrgen")
        << qQNaN();
    // The single byte FC is U+00FC in Latin-1 but invalid in UTF-8, so the parser must follow the
    // encoding declared in the document.
    QTest::newRow("declared latin-1 encoding")
        << QByteArray("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><r nick=\"J\xfcrgen\"/>") << "r" << "nick" << true
        << QString::fromUtf8("J\u00fcrgen") << qQNaN();
    QTest::newRow("case matters") << poll << "result" << "STATUS" << false << "" << 0.0;
}

void tst_web_http::readsXmlReplies()
{
    QFETCH(QByteArray, document);
    QFETCH(QString, rootName);
    QFETCH(QString, attribute);
    QFETCH(bool, present);
    QFETCH(QString, text);
    QFETCH(double, number);

    auto o = watch(dictate(200, "text/xml", document, Format::Xml));
    QVERIFY(finish(o));
    QVERIFY2(o->replies == 1 && o->failures == 0, qPrintable(o->failure.text));
    const XmlElement root = o->reply.xml;
    QCOMPARE(root.name(), rootName);
    QCOMPARE(root.hasAttribute(attribute), present);
    const Value v = root.attribute(attribute);
    QCOMPARE(v.toText(), text);
    // NaN is not equal to itself, so it needs a question of its own.
    if (qIsNaN(number))
        QVERIFY(qIsNaN(v.toNumber()));
    else
        QCOMPARE(v.toNumber(), number);
    // The received bytes stay available unchanged beside the parsed tree, also when the document
    // is not in UTF-8.
    QCOMPARE(o->reply.body, document);
}

void tst_web_http::readsChildElementsInOrder()
{
    // The pay_button inside group, with amount 99, must not turn up among the root's children, and
    // the line breaks between elements are not children either.
    const QByteArray document = "<reply ok=\"1\">\n"
                                "  <server addStatus=\"51\" userAva=\"/p/51.jpg\"/>\n"
                                "  <pay_button amount=\"10\" link=\"http://h/pay?a=10\"/>\n"
                                "  <note>first <b>bold</b> last</note>\n"
                                "  <pay_button amount=\"25\" link=\"http://h/pay?a=25\"/>\n"
                                "  <group><pay_button amount=\"99\"/></group>\n"
                                "  <pay_button amount=\"50\"/>\n"
                                "</reply>";
    auto o = watch(dictate(200, "text/xml", document, Format::Xml));
    QVERIFY(finish(o));
    QVERIFY2(o->replies == 1, qPrintable(o->failure.text));
    const XmlElement root = o->reply.xml;

    QStringList names;
    for (const XmlElement &c : root.children())
        names << c.name();
    // Six direct children: the b inside note and the button inside group are missing from the
    // list.
    QCOMPARE(names, (QStringList{"server", "pay_button", "note", "pay_button", "group", "pay_button"}));

    // Only direct children of that name, in document order, each with its attributes.
    const QList<XmlElement> buttons = root.children("pay_button");
    QCOMPARE(buttons.size(), 3);
    QCOMPARE(buttons.at(0).attribute("amount").toNumber(), 10.0);
    QCOMPARE(buttons.at(1).attribute("amount").toNumber(), 25.0);
    QCOMPARE(buttons.at(1).attribute("link").toText(), QStringLiteral("http://h/pay?a=25"));
    QCOMPARE(buttons.at(2).attribute("amount").toNumber(), 50.0);
    // The third button has no link of its own and must not show that of the one before it.
    QCOMPARE(buttons.at(2).attribute("link").toText(), QString());

    const XmlElement server = root.child("server");
    QCOMPARE(server.attribute("addStatus").toText(), QStringLiteral("51"));
    QCOMPARE(server.attribute("my_member_level").toNumber(), 0.0);
    // text() joins the text of nested elements in place: "first ", "bold" and " last".
    QCOMPARE(root.child("note").text(), QStringLiteral("first bold last"));

    // A missing element reads as one without attributes.
    const XmlElement missing = root.child("missing");
    // Callers can therefore chain child() and attribute() without a check; isNull() is there for
    // those who need to know.
    QVERIFY(missing.isNull());
    QCOMPARE(missing.attribute("addStatus").toText(), QString());
    QCOMPARE(missing.attribute("addStatus").toNumber(), 0.0);
    QVERIFY(missing.children().isEmpty());
}

void tst_web_http::readsVariablesJsonAndText_data()
{
    QTest::addColumn<Format>("format");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    // In enc the bare + is a blank and %2B is a plus, which gives "ab+c d". Undoing the escapes
    // first and the plus signs afterwards would turn both into blanks.
    const QByteArray import = "ok=12&enc=ab%2Bc+d&link=http%3A%2F%2Fh%2Fv%3Fa%3D1";
    QTest::newRow("variables number") << Format::Variables << import << "ok" << "12";
    QTest::newRow("variables plus and escape") << Format::Variables << import << "enc" << "ab+c d";
    QTest::newRow("variables escaped address") << Format::Variables << import << "link" << "http://h/v?a=1";
    QTest::newRow("variables absent is undefined") << Format::Variables << import << "missing" << "undefined";
    // A line break after the last variable does not belong to its value.
    QTest::newRow("variables trailing line break") << Format::Variables << QByteArray("ok=0\r\n") << "ok" << "0";
    QTest::newRow("variables utf-8") << Format::Variables << QByteArray("n=J%C3%BCrgen") << "n"
                                     << QString::fromUtf8("J\u00fcrgen");
    // An empty body is a valid reply without variables, whereas an empty XML body counts as
    // malformed.
    QTest::newRow("variables empty body") << Format::Variables << QByteArray() << "ok" << "undefined";
    const QByteArray token = "{\"access_token\":\"ya29.a+b/c\",\"expires_in\":3599,\"ok\":true,\"n\":null}";
    QTest::newRow("json text") << Format::Json << token << "access_token" << "ya29.a+b/c";
    QTest::newRow("json number") << Format::Json << token << "expires_in" << "3599";
    QTest::newRow("json true") << Format::Json << token << "ok" << "true";
    // A field that is present with null reads as "null", one that is absent as "undefined".
    QTest::newRow("json null") << Format::Json << token << "n" << "null";
    QTest::newRow("json absent") << Format::Json << token << "refresh_token" << "undefined";
    // The text format only decodes UTF-8: tags, & and + stay as they are, and the field column is
    // not used.
    QTest::newRow("text as it is") << Format::Text << QByteArray("<b>not parsed</b> \xc3\xbc&+") << ""
                                   << QString::fromUtf8("<b>not parsed</b> \u00fc&+");
}

void tst_web_http::readsVariablesJsonAndText()
{
    QFETCH(Format, format);
    QFETCH(QByteArray, body);
    QFETCH(QString, field);
    QFETCH(QString, expected);

    auto o = watch(dictate(200, "text/plain", body, format));
    QVERIFY(finish(o));
    QVERIFY2(o->replies == 1 && o->failures == 0, qPrintable(o->failure.text));
    // Each format fills its own member of the reply, so only the one that was asked for is read.
    switch (format) {
    case Format::Variables: QCOMPARE(o->reply.variables.field(field).toText(), expected); break;
    case Format::Json: QCOMPARE(o->reply.json.field(field).toText(), expected); break;
    default: QCOMPARE(o->reply.text(), expected); break;
    }
}

void tst_web_http::readsCompressedReplies()
{
    // Bytes that do not compress: the body arrives shorter than its announced length.
    QByteArray plain(4000, '\0');
    // A fixed start value gives the same bytes on each run. The unsigned product wraps at 32 bits
    // by definition, and the top byte is taken because the low bits of such a generator repeat
    // quickly.
    quint32 x = 12345;
    for (char &c : plain) {
        x = x * 1103515245u + 12345u;
        c = char(x >> 24);
    }
    QUrl address = rawUrl("/deflate");
    address.setQuery(QStringLiteral("hex=") + QString::fromLatin1(plain.toHex()));
    auto o = watch(m_client->get(address, {}, Format::Text));
    QVERIFY(finish(o));
    QVERIFY2(o->replies == 1, qPrintable(o->failure.text));
    // Deflate makes such data slightly longer than 4000 bytes. A client that compared the unpacked
    // size with the announced length would report this complete reply as truncated.
    QCOMPARE(o->reply.body, plain);
}

// source selects how the test builds its request, and target is read for the raw and address rows
// alone. The status applies to dictated rows; the others carry 0.
void tst_web_http::badInputEndsWithFailure_data()
{
    QTest::addColumn<QString>("source"); // dictated, raw, refused, plain https, address
    QTest::addColumn<QString>("target"); // raw path or address
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<Format>("format");
    QTest::addColumn<qint64>("maxBytes");
    QTest::addColumn<Failure::Kind>("kind");

    const qint64 cap = web::Client::defaultMaxReplyBytes;
    // These rows answer with status 200, so the document alone must cause the failure.
    auto xml = [&](const char *tag, const QByteArray &body) {
        QTest::newRow(tag) << "dictated" << "" << 200 << body << Format::Xml << cap << Failure::Kind::Malformed;
    };
    // Each of these carries the root's attributes before the fault: none may be read.
    xml("xml root never closed", "<result status=\"ok\" oppo_id=\"7\">");
    xml("xml mismatched end tag", "<result status=\"ok\"><server addStatus=\"5\"></result>");
    xml("xml content after the root", "<result status=\"ok\"/><result status=\"again\"/>");
    xml("xml text after the root", "<result status=\"ok\"/>trailing");
    // nbsp is defined in HTML but not in XML, where it would have to be declared first.
    xml("xml undefined entity", "<result status=\"ok\" nick=\"&nbsp;\"/>");
    xml("xml duplicate attribute", "<result status=\"ok\" status=\"no\"/>");
    xml("xml unquoted attribute", "<result status=ok/>");
    // FF and FE occur in no valid UTF-8 text, so the declared encoding is broken.
    xml("xml bytes not in the declared encoding", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><result status=\"\xff\xfe\"/>");
    xml("xml html error page", "<html><body>Fatal error<br></body></html>");
    xml("xml empty body", "");
    xml("xml not xml", "status=ok&oppo_id=7");
    // The 300 levels are opened and closed correctly; the depth is the sole reason to refuse the
    // document.
    xml("xml nested too deep", QByteArray("<a x=\"1\">").repeated(300) + QByteArray("</a>").repeated(300));

    // One part without = spoils the whole reply, although ok=1 before it could be read.
    QTest::newRow("variables without =") << "dictated" << "" << 200 << QByteArray("ok=1&enc") << Format::Variables << cap
                                         << Failure::Kind::Malformed;
    QTest::newRow("variables broken escape") << "dictated" << "" << 200 << QByteArray("ok=1&link=%zz") << Format::Variables
                                             << cap << Failure::Kind::Malformed;
    QTest::newRow("json cut off") << "dictated" << "" << 200 << QByteArray("{\"access_token\": \"ya29") << Format::Json
                                  << cap << Failure::Kind::Malformed;
    QTest::newRow("json not json") << "dictated" << "" << 200 << QByteArray("<html/>") << Format::Json << cap
                                   << Failure::Kind::Malformed;

    // The body is a valid document, so these rows show that an error status wins over readable
    // content.
    for (int status : {404, 500, 503})
        QTest::newRow(qPrintable(QStringLiteral("http %1").arg(status)))
            << "dictated" << "" << status << QByteArray("<result status=\"ok\"/>") << Format::Xml << cap
            << Failure::Kind::HttpStatus;

    auto raw = [&](const char *tag, const char *path, Format format, qint64 maxBytes, Failure::Kind kind) {
        QTest::newRow(tag) << "raw" << path << 0 << QByteArray() << format << maxBytes << kind;
    };
    raw("truncated after Content-Length", "/truncated", Format::Xml, cap, Failure::Kind::Truncated);
    // Plain text has no syntax that could betray missing bytes, so the cut has to be noticed from
    // the length.
    raw("truncated text reply", "/truncated", Format::Text, cap, Failure::Kind::Truncated);
    raw("truncated chunked body", "/truncated-chunked", Format::Xml, cap, Failure::Kind::Truncated);
    raw("absurd chunk size", "/absurd-chunk", Format::Xml, cap, Failure::Kind::Truncated);
    // A chunk size beyond 64 bits reads as the end of an empty body: no document.
    raw("unreadable chunk size", "/unreadable-chunk", Format::Xml, cap, Failure::Kind::Malformed);
    raw("bad status line", "/bad-status-line", Format::Xml, cap, Failure::Kind::Network);
    raw("closed without a reply", "/close", Format::Xml, cap, Failure::Kind::Network);
    raw("not an http reply", "/garbage", Format::Xml, cap, Failure::Kind::Network);
    raw("absurd Content-Length", "/huge", Format::Xml, cap, Failure::Kind::TooLarge);
    // A cap of 1 MiB instead of the default ends the endless body soon.
    raw("endless body", "/endless", Format::Text, 1024 * 1024, Failure::Kind::TooLarge);

    QTest::newRow("refused connection") << "refused" << "" << 0 << QByteArray() << Format::Xml << cap
                                        << Failure::Kind::Refused;
    // The raw port speaks plain HTTP, so the TLS handshake fails before a request is sent.
    QTest::newRow("https to a plain server") << "plain https" << "" << 0 << QByteArray() << Format::Xml << cap
                                             << Failure::Kind::Security;
    // Addresses with a scheme other than http or https, and those without a host, are refused as
    // such and never opened.
    QTest::newRow("file address") << "address" << "file:///etc/passwd" << 0 << QByteArray() << Format::Text << cap
                                  << Failure::Kind::BadAddress;
    QTest::newRow("ftp address") << "address" << "ftp://127.0.0.1/x" << 0 << QByteArray() << Format::Text << cap
                                 << Failure::Kind::BadAddress;
    QTest::newRow("no host") << "address" << "http:///res/pellaro.php" << 0 << QByteArray() << Format::Text << cap
                             << Failure::Kind::BadAddress;
}

void tst_web_http::badInputEndsWithFailure()
{
    QFETCH(QString, source);
    QFETCH(QString, target);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(Format, format);
    QFETCH(qint64, maxBytes);
    QFETCH(Failure::Kind, kind);

    // Set before the request starts, as the cap belongs to the client and not to the single
    // request.
    m_client->setMaxReplyBytes(maxBytes);
    Request *r = nullptr;
    if (source == QLatin1String("dictated")) {
        r = dictate(status, "text/xml", body, format);
    } else if (source == QLatin1String("raw")) {
        r = m_client->get(rawUrl(target), {}, format);
    } else if (source == QLatin1String("refused")) {
        r = m_client->post(QUrl(QStringLiteral("http://127.0.0.1:%1/res/pellaro.php").arg(closedPort())),
                           {{"status", "update"}}, format);
    } else if (source == QLatin1String("plain https")) {
        QUrl address = rawUrl("/");
        address.setScheme(QStringLiteral("https"));
        r = m_client->post(address, {{"status", "update"}}, format);
    } else {
        r = m_client->post(QUrl(target), {{"status", "update"}}, format);
    }
    // The request deletes itself when it ends, so its end is observed through a guarded pointer.
    QPointer<Request> request(r);
    // Even an address refused at once must report through the event loop: a failure delivered
    // inside post() would come before these listeners exist.
    auto o = watch(r);
    QVERIFY2(finish(o, 30000), "the request never ended");
    QCOMPARE(o->replies, 0);
    QCOMPARE(o->failures, 1);
    // A chunked body whose connection closes before its last chunk: Qt's network layer
    // reports the close only at times and otherwise hands over the chunks so far as the
    // whole body, which then does not read as a document.
    const bool chunkedCut = target == QLatin1String("/truncated-chunked") || target == QLatin1String("/absurd-chunk");
    QVERIFY2(o->failure.kind == kind || (chunkedCut && o->failure.kind == Failure::Kind::Malformed),
             qPrintable(Failure::kindName(o->failure.kind) + QLatin1String(": ") + o->failure.text));
    QVERIFY(!o->failure.text.isEmpty());
    // The HTTP status is compared only where the server really answered with one.
    if (kind == Failure::Kind::HttpStatus)
        QCOMPARE(o->failure.status, status);
    QVERIFY(request.isNull()); // gone with its listeners
    // Nothing more comes later, not even the time-out.
    m_timers->advance(m_client->timeoutMs() + 1);
    // Running the clock past the time-out shows that an ended request has also dropped its timer.
    QCOMPARE(o->failures, 1);
}

void tst_web_http::timesOutFromTheSetting()
{
    // The client takes its manager, timers and time-out from the registry.
    auto *settings = new Settings;
    // Settings hold text; the client has to turn "5000" into the number 5000.
    settings->set(QStringLiteral("request_timeout_ms"), QStringLiteral("5000"));
    Services::provide<Settings>(settings);
    // With false the registry does not take ownership, since the unique_ptr members already have
    // it. The settings object above is handed over instead.
    Services::provide<Timers>(m_timers.get(), false);
    Services::provide<QNetworkAccessManager>(m_nam.get(), false);
    // Built without arguments and only after the three services are registered, because it looks
    // them up.
    web::Client client;
    QCOMPARE(client.timeoutMs(), 5000);
    QCOMPARE(client.manager(), m_nam.get());

    const int before = heldCount();
    QPointer<Request> request(client.post(url("/test/web/hold"), {{"status", "update"}}));
    auto o = watch(request);
    // Waiting until the server holds the request makes this a time-out on a missing answer, not on
    // a slow connection.
    QVERIFY(QTest::qWaitFor([&] { return heldCount() > before; }, 10000)); // the server has it
    // One millisecond before the limit nothing may happen; the next step reaches 5000 exactly.
    m_timers->advance(4999);
    QCoreApplication::processEvents();
    QVERIFY(!o->ended());
    m_timers->advance(1);
    // No event loop runs between advance() and this check, so the failure is delivered from within
    // advance().
    QCOMPARE(o->failures, 1);
    QCOMPARE(o->failure.kind, Failure::Kind::Timeout);
    QVERIFY(o->failure.text.contains(QLatin1String("5000")));
    m_timers->advance(60000);
    QVERIFY(finish(o));
    QCOMPARE(o->failures, 1);
    QCOMPARE(o->replies, 0);
    QVERIFY(request.isNull());
}

void tst_web_http::timeOutCountsFromTheLastProgress()
{
    // Each progress report comes 4 s of virtual time after the one before: 5 s pass at no
    // point without progress, so the upload completes however long it takes in all.
    m_client->setTimeoutMs(5000);
    // Large enough to be sent in several steps, as the test needs at least two progress reports.
    const QByteArray big(2 * 1024 * 1024, 'v');
    QPointer<Request> r(m_client->upload(url("/test/web/upload"), Multipart().addFile("file", "v.mp4", {}, big)));
    auto o = watch(r);
    // Without a restart at each report the clock would stand at 8000 ms after the second one and
    // the 5000 ms limit would end the upload.
    r->onUploadProgress(nullptr, [&](qint64, qint64) { m_timers->advance(4000); });
    QVERIFY(finish(o, 30000));
    QVERIFY2(o->replies == 1, qPrintable(o->failure.text));
    QVERIFY(o->progress.size() >= 2);
    // Two reports of 4000 ms each: more virtual time than the time-out has passed, and the upload
    // still completed.
    QVERIFY(m_timers->elapsed() >= 8000);
}

void tst_web_http::abortDeliversNothing()
{
    // A fast reply that would arrive at once.
    QPointer<Request> fast(dictate(200, "text/xml", "<r ok=\"1\"/>", Format::Xml));
    auto first = watch(fast);
    // The event loop has not run since the request was made, so its reply cannot have been
    // delivered yet.
    fast->abort();
    fast->abort(); // twice is harmless
    QVERIFY(!fast->isActive());

    // A request the server holds, aborted once the server has it; its time-out never fires.
    const int before = heldCount();
    QPointer<Request> held(m_client->post(url("/test/web/hold"), {{"status", "update"}}));
    auto second = watch(held);
    QVERIFY(QTest::qWaitFor([&] { return heldCount() > before; }, 10000));
    held->abort();
    // Twice the time-out passes, which would produce a failure if the abort had left the timer
    // running.
    m_timers->advance(m_client->timeoutMs() * 2);

    // A later request on the same client still works, and by its end nothing came for the others.
    auto third = watch(dictate(200, "text/xml", "<r ok=\"2\"/>", Format::Xml));
    QVERIFY(finish(third));
    QCOMPARE(third->reply.xml.attribute("ok").toText(), QStringLiteral("2"));
    for (const auto &o : {first, second}) {
        QCOMPARE(o->replies, 0);
        QCOMPARE(o->failures, 0);
    }
    // Aborted requests delete themselves too, although no listener hears of it.
    QVERIFY(fast.isNull());
    QVERIFY(held.isNull());

    // A client that goes takes its pending requests with it, silently.
    auto fourth = watch(m_client->post(url("/test/web/hold"), {{"status", "update"}}));
    m_client.reset();
    // A timer left behind by the destroyed client would fire here.
    m_timers->advance(60000);
    // The second client shares the manager and the timers, which shows that the first one left
    // both usable.
    auto *other = new web::Client(m_nam.get(), m_timers.get());
    auto fifth = watch(other->post(url("/test/web/reply"), {{"body", "done"}}, Format::Text));
    QVERIFY(finish(fifth));
    QCOMPARE(fifth->reply.text(), QStringLiteral("done"));
    QCOMPARE(fourth->replies + fourth->failures, 0);
    // Deleted by hand before cleanup() destroys the manager and the timers it points to.
    delete other;
}

void tst_web_http::listenersGoWhenTheRequestEnds()
{
    auto *context = new QObject;
    int contextCalls = 0;
    QPointer<Request> r(dictate(200, "text/xml", "<r ok=\"1\"/>", Format::Xml));
    // Bound to an object that is deleted before the reply arrives, so this count must stay 0.
    r->onReply(context, [&](const Reply &) { ++contextCalls; });
    // A follow-up request started from the reply handler, and an abort of the ending request
    // there, as a controller that replaces its request slot does.
    std::shared_ptr<Outcome> next;
    // Inside the handler the request is already ending: abort() must not take the reply from the
    // listener that watch() adds below, and a new request must be able to start.
    r->onReply(nullptr, [&](const Reply &) {
        r->abort();
        next = watch(dictate(200, "text/xml", "<r ok=\"next\"/>", Format::Xml));
    });
    auto o = watch(r);
    delete context; // its listener goes with it
    QVERIFY(finish(o));
    QCOMPARE(o->replies, 1);
    QCOMPARE(contextCalls, 0);
    QVERIFY(r.isNull());
    // Empty if the handler never ran, which would make the next line read a null pointer.
    QVERIFY(next);
    QVERIFY(finish(next));
    QCOMPARE(next->reply.xml.attribute("ok").toText(), QStringLiteral("next"));
    QCOMPARE(o->replies, 1);
    QCOMPARE(o->failures, 0);
}

void tst_web_http::uploadsFieldsAndFiles()
{
    QByteArray photo(70000, '\0');
    // As 7 is odd, any 256 bytes in a row within one block take all 256 values. The term i / 256
    // shifts each block by one: the first starts with 0, the second with 1.
    for (int i = 0; i < photo.size(); ++i)
        photo[i] = char((i * 7 + i / 256) & 0xff); // every byte value, CR and LF included
    QTemporaryFile video;
    QVERIFY(video.open());
    // Lines that look like multipart delimiters must pass as content. At 20 bytes each they make
    // 100000 bytes.
    const QByteArray videoBytes = QByteArray("\r\n--not-a-boundary\r\n").repeated(5000);
    video.write(videoBytes);
    // Closing writes out the buffered bytes, and the file itself stays on disk until the
    // QTemporaryFile is destroyed.
    video.close();

    Multipart parts;
    // Fields and files are mixed on purpose, since the server must see the parts in the order in
    // which they were added.
    parts.addField("mobile", "1")
        .addField("note", QString::fromUtf8("a+b & \u00fc"))
        .addFile("file", "photo.jpg", "image/jpeg", photo)
        .addFile("raw", "plain.bin", {}, "abc")
        .addFilePath(Multipart::defaultFileField(), video.fileName(), "clip.mp4", "application/octet-stream")
        .addField("say \"hi\"", "quoted name");
    auto o = watch(m_client->upload(url("/test/web/upload?mobile=1&name=100000001&vipchat=7"), parts, Format::Xml));
    QVERIFY(finish(o, 30000));
    QVERIFY2(o->replies == 1, qPrintable(o->failure.text));
    const XmlElement root = o->reply.xml;

    QStringList order;
    // A file element carries its form field name in "field", because "filename" holds the name of
    // the file; a plain field uses "name".
    for (const XmlElement &c : root.children())
        order << c.name() + QLatin1Char(':') + c.attribute(c.name() == QLatin1String("file") ? "field" : "name").toText();
    // The quotes in the last name travel as %22: a bare quote would end the name inside the part's
    // header. Filedata is the default file field.
    QCOMPARE(order, (QStringList{"field:mobile", "field:note", "file:file", "file:raw", "file:Filedata",
                                 "field:say %22hi%22"}));
    const QList<XmlElement> fields = root.children("field");
    QCOMPARE(fields.at(1).attribute("value").toText(), QString::fromUtf8("a+b & \u00fc"));

    struct Expect
    {
        const char *fileName;
        const char *type;
        QByteArray bytes;
    };
    const Expect expected[] = {{"photo.jpg", "image/jpeg", photo},
                               {"plain.bin", "", "abc"},
                               {"clip.mp4", "application/octet-stream", videoBytes}};
    const QList<XmlElement> files = root.children("file");
    QCOMPARE(files.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(files.at(i).attribute("filename").toText(), QString::fromLatin1(expected[i].fileName));
        // A file added without a type must arrive without one, not with a guessed one.
        QCOMPARE(files.at(i).attribute("type").toText(), QString::fromLatin1(expected[i].type));
        QCOMPARE(files.at(i).attribute("size").toNumber(), double(expected[i].bytes.size()));
        // Equal size and SHA-1 show that the content arrived intact without sending it back.
        QCOMPARE(files.at(i).attribute("sha1").toText().toLatin1(),
                 QCryptographicHash::hash(expected[i].bytes, QCryptographicHash::Sha1).toHex());
    }
}

void tst_web_http::uploadReportsProgressAndCanBeAborted()
{
    const QByteArray big(4 * 1024 * 1024, 'v');
    auto o = watch(m_client->upload(url("/test/web/upload"), Multipart().addFile("file", "v.mp4", {}, big)));
    QVERIFY(finish(o, 30000));
    QVERIFY2(o->replies == 1, qPrintable(o->failure.text));
    QVERIFY(!o->progress.isEmpty());
    qint64 last = 0;
    for (const auto &p : o->progress) {
        QVERIFY(p.first >= last);
        QVERIFY(p.first <= p.second);
        last = p.first;
    }
    // Boundaries and part headers belong to the body, so the total is larger than the file.
    QVERIFY(o->progress.last().second > big.size()); // the framing counts too
    // The last report must reach the total, or a progress bar would stop short of its end.
    QCOMPARE(o->progress.last().first, o->progress.last().second);

    // Aborted from its first progress report: no more reports, no reply.
    QPointer<Request> r(m_client->upload(url("/test/web/upload"), Multipart().addFile("file", "v.mp4", {}, big)));
    auto aborted = watch(r);
    // Attached after the recording listener of watch(), which notes the same report.
    r->onUploadProgress(nullptr, [&](qint64, qint64) { r->abort(); });
    // finish() would not do here: an aborted outcome never counts as ended, so the test waits for
    // the request to disappear.
    QVERIFY(QTest::qWaitFor([&] { return r.isNull(); }, 30000));
    auto after = watch(dictate(200, "text/xml", "<r/>", Format::Xml));
    QVERIFY(finish(after));
    // Exactly one: the report that triggered the abort was recorded and none came after it.
    QCOMPARE(aborted->progress.size(), 1);
    QCOMPARE(aborted->replies + aborted->failures, 0);
}

void tst_web_http::uploadOfAMissingFileFails()
{
    Multipart parts;
    parts.addField("mobile", "1").addFilePath("file", QStringLiteral("/nonexistent/dir/photo.jpg"));
    // The upload still returns a request, and the unreadable file is reported later through its
    // listeners like other failures.
    QPointer<Request> r(m_client->upload(url("/test/web/upload"), parts));
    auto o = watch(r);
    QVERIFY(finish(o));
    QCOMPARE(o->failures, 1);
    QCOMPARE(o->failure.kind, Failure::Kind::File);
    QVERIFY(o->failure.text.contains(QLatin1String("/nonexistent/dir/photo.jpg")));
    QVERIFY(r.isNull());
}

// The four kinds cover a form body, an empty body, a multipart body from memory and one read from
// disk.
void tst_web_http::postsReachTheServerOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("form") << "form";
    QTest::newRow("form without variables") << "empty form";
    QTest::newRow("upload") << "upload";
    QTest::newRow("upload of a file") << "file upload";
}

// The network layer sends a request again by itself when its connection resets before the
// reply; a POST that reached the server must not reach it twice.
void tst_web_http::postsReachTheServerOnce()
{
    QFETCH(QString, kind);
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(QByteArray(20000, 'f'));
    file.close();

    const int before = resetCount();
    // A base of -1 would mean that the counter could not be read, and the comparison at the end
    // would prove nothing.
    QVERIFY(before >= 0);
    // Fetched before the request is made, because rawUrl() may run the event loop, and the request
    // would then end without listeners.
    const QUrl reset = rawUrl("/reset");
    Request *r = nullptr;
    if (kind == QLatin1String("form"))
        r = m_client->post(reset, Variables{{"code", "one-time"}, {"n", 1}});
    else if (kind == QLatin1String("empty form"))
        r = m_client->post(reset, Variables{});
    else if (kind == QLatin1String("upload"))
        r = m_client->upload(reset, Multipart().addField("mobile", "1").addFile("file", "p.jpg", "image/jpeg", "jpeg"));
    else
        r = m_client->upload(reset, Multipart().addFilePath("file", file.fileName()));
    auto o = watch(r);
    QVERIFY(finish(o));
    QCOMPARE(o->replies, 0);
    QCOMPARE(o->failures, 1);
    QCOMPARE(o->failure.kind, Failure::Kind::Network);
    QVERIFY2(!o->failure.text.contains(QLatin1String("Unknown")), qPrintable(o->failure.text));
    // One more than before: the server read the request once and no silent repeat followed.
    QCOMPARE(resetCount(), before + 1);

    // The client goes on: the next request is answered.
    auto next = watch(dictate(200, "text/xml", "<r ok=\"1\"/>", Format::Xml));
    QVERIFY(finish(next));
    QCOMPARE(next->reply.xml.attribute("ok").toText(), QStringLiteral("1"));
}

// The shrinking file is a Network failure, while a file missing from the start is a File failure:
// here the upload has already begun.
void tst_web_http::uploadOfAFileThatShrinksFails()
{
    // The body's length is fixed when the upload starts; a file that then gives fewer bytes
    // ends the upload with a failure, never a reply to a body cut short.
    QTemporaryFile file;
    QVERIFY(file.open());
    file.write(QByteArray(200000, 's'));
    // The bytes must be on disk before upload() fixes the length at 200000; the file stays open so
    // that it can be resized.
    file.flush();
    auto o = watch(m_client->upload(url("/test/web/upload"), Multipart().addFilePath("file", file.fileName()), Format::Xml));
    // The event loop has not run yet, so the body is still unsent when the file drops to 1000
    // bytes.
    QVERIFY(file.resize(1000));
    QVERIFY(finish(o, 30000));
    QCOMPARE(o->replies, 0);
    QCOMPARE(o->failures, 1);
    QVERIFY2(o->failure.kind == Failure::Kind::Network, qPrintable(o->failure.text));
}

// A core application without windows is enough for the event loop and the network, so no display
// is needed.
QTEST_GUILESS_MAIN(tst_web_http)
#include "tst_web_http.moc"
