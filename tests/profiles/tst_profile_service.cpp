// The stand-in's profiles: the profile read, adding a friend and profile comments, each
// written to the database and read back, and the chat script's profile details.
#include "GatewayCall.h"
#include "StandIn.h"

#include "platform/core/Timers.h"
#include "platform/remoting/RemotingConnection.h"
#include "platform/web/Xml.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUrlQuery>

using platform::Value;

class tst_profile_service : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void profileRead_data();
    void profileRead();
    void addToFriends_data();
    void addToFriends();
    void profileComments_data();
    void profileComments();
    void profileDetails_data();
    void profileDetails();

private:
    Value call(const QString &method, const QList<Value> &args);
    QByteArray post(const QString &path, const QByteArray &body);
    testsupport::StandIn m_standIn;
    QNetworkAccessManager m_nam;
};

void tst_profile_service::initTestCase()
{
    QString error;
    QVERIFY2(m_standIn.start(&error), qPrintable(error));
}

Value tst_profile_service::call(const QString &method, const QList<Value> &args)
{
    return testsupport::gatewayCall(m_standIn.url(QStringLiteral("/amfphp/gateway.php")), method, args);
}

// Sends a form body and blocks until the reply is finished or ten seconds have passed. The result
// of the wait is not passed on: callers notice a missing answer when they parse the returned
// bytes.
QByteArray tst_profile_service::post(const QString &path, const QByteArray &body)
{
    QNetworkRequest request(QUrl(m_standIn.url(path)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *r = m_nam.post(request, body);
    (void)QTest::qWaitFor([r] { return r->isFinished(); }, 10000);
    const QByteArray out = r->readAll();
    // The reply belongs to m_nam and would otherwise stay until the test object is destroyed.
    r->deleteLater();
    return out;
}

void tst_profile_service::profileRead_data()
{
    QTest::addColumn<Value>("member");
    QTest::addColumn<QString>("nick"); // "" when the reply is a failure text
    QTest::newRow("a member") << Value(101) << "Anna";
    QTest::newRow("the id as text") << Value("105") << "Emil";
    QTest::newRow("a generated member") << Value(131) << "Marco";
    QTest::newRow("a deleted account") << Value(104) << "";
    QTest::newRow("nobody") << Value(999) << "";
    // Text that only begins with a number is no id. The reply must be a failure text, not the
    // profile of member 1.
    QTest::newRow("not an id") << Value("1 OR 1=1") << "";
    QTest::newRow("no id") << Value() << "";
}

// A reply has one of two shapes: a text when the member cannot be shown, or an array with the
// profile at 0 and the comment rows at 1.
void tst_profile_service::profileRead()
{
    QFETCH(Value, member);
    QFETCH(QString, nick);
    const Value reply = call(QStringLiteral("morvessa.getVipInfo"), {member});
    if (nick.isEmpty()) {
        QVERIFY2(reply.isText(), qPrintable(reply.toText()));
        return;
    }
    QVERIFY(reply.isArray());
    const Value p = reply.at(0);
    QCOMPARE(p.at(0).toText(), nick);
    // The profile is read by position, so its length is part of the contract: 15 values, the last
    // at index 14.
    QCOMPARE(p.length(), 15);
    QVERIFY(p.at(1).toNumber() > 1900);
    // A member without a picture has the text "null" here, which the reader must tell from an
    // address.
    QVERIFY(p.at(13).toText() == QLatin1String("null") || p.at(13).toText().endsWith(QLatin1String(".jpg")));
    QVERIFY(p.at(14).toNumber() >= 0 && p.at(14).toNumber() <= 5);
    // Presence is what counts here: a field may hold null or empty text but must not be missing. A
    // member without comments passes with no round of the loop.
    for (const Value &row : reply.at(1).dense())
        for (const char *field : {"comment_id", "parent_id", "autor_name", "comment_body", "resource_fileName", "user_sex"})
            QVERIFY2(!row.field(QLatin1String(field)).isUndefined(), field);
}

// "first" and "again" are the replies to the same call made twice in a row: "1" when a friend was
// added, "0" when nothing changed.
void tst_profile_service::addToFriends_data()
{
    QTest::addColumn<Value>("viewer");
    QTest::addColumn<Value>("member");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("again");
    QTest::newRow("a new friend") << Value(106) << Value(150) << "1" << "0";
    QTest::newRow("ids as text") << Value("112") << Value("101") << "1" << "0";
    QTest::newRow("oneself") << Value(105) << Value(105) << "0" << "0";
    QTest::newRow("a deleted account") << Value(105) << Value(104) << "0" << "0";
    QTest::newRow("nobody") << Value(105) << Value(999) << "0" << "0";
    QTest::newRow("no viewer") << Value(0) << Value(101) << "0" << "0";
}

void tst_profile_service::addToFriends()
{
    QFETCH(Value, viewer);
    QFETCH(Value, member);
    QFETCH(QString, first);
    QFETCH(QString, again);
    // Index 10 of the profile counts the members who have this one as a friend. Each use reads it
    // from the service anew, so the later value shows what was stored.
    const auto inFriends = [&] { return call(QStringLiteral("morvessa.getVipInfo"), {member}).at(0).at(10).toNumber(); };
    const double before = inFriends();
    QCOMPARE(call(QStringLiteral("morvessa.addToFriends"), {viewer, member}).toText(), first);
    QCOMPARE(call(QStringLiteral("morvessa.addToFriends"), {viewer, member}).toText(), again);
    // Two calls were made, yet the count may rise by one only: the repeated call must not add a
    // second entry. The ids 104 and 999 have no profile to count in, and their rows expect "0", so
    // they never get here.
    if (first == QLatin1String("1"))
        QCOMPARE(inFriends(), before + 1);
}

void tst_profile_service::profileComments_data()
{
    // The arguments are passed on in the order of the service call: 0, the text, the author's id,
    // and the id of the member whose profile gets the comment.
    QTest::addColumn<QList<Value>>("args");
    QTest::addColumn<bool>("stored");
    const QString text = QStringLiteral("A comment with <b>markup</b> & more");
    QTest::newRow("a comment") << QList<Value>{0, text, 105, 113} << true;
    // The surrounding blanks and the line break must be gone when the comment is read back, while
    // the blank before the 2 stays.
    QTest::newRow("blanks around it") << QList<Value>{0, "  " + text + " 2\n", 101, 113} << true;
    QTest::newRow("empty") << QList<Value>{0, " \t ", 105, 113} << false;
    QTest::newRow("to nobody") << QList<Value>{0, text, 105, 999} << false;
    QTest::newRow("from nobody") << QList<Value>{0, text, 999, 113} << false;
    // 2001 characters are refused. No row here pins the longest text that is still accepted.
    QTest::newRow("too long") << QList<Value>{0, QString(2001, QLatin1Char('x')), 105, 113} << false;
}

void tst_profile_service::profileComments()
{
    QFETCH(QList<Value>, args);
    QFETCH(bool, stored);
    // Counted on the receiving member, args.at(3), since that is the profile the comment must show
    // up in.
    const int before = call(QStringLiteral("morvessa.getVipInfo"), {args.at(3)}).at(1).length();
    const Value reply = call(QStringLiteral("pellaro.add_comment"), args);
    const Value rows = call(QStringLiteral("morvessa.getVipInfo"), {args.at(3)}).at(1);
    if (!stored) {
        // A refusal is a text other than "ok". The unchanged row count then proves that nothing
        // was written despite the call.
        QVERIFY(reply.isText() && reply.toText() != QLatin1String("ok"));
        QCOMPARE(rows.length(), before);
        return;
    }
    QCOMPARE(reply.toText(), QStringLiteral("ok"));
    QCOMPARE(rows.length(), before + 1);
    // The service returns comments in the order they were stored, so the new one is last. Putting
    // the newest first is left to the client's threading.
    const Value last = rows.at(rows.length() - 1);
    // The body is compared after trimming only: the <b> tags and the & must come back exactly as
    // they were sent.
    QCOMPARE(last.field("comment_body").toText(), args.at(1).toText().trimmed());
    QCOMPARE(last.field("parent_id").toText(), QStringLiteral("0"));
}

void tst_profile_service::profileDetails_data()
{
    QTest::addColumn<QString>("who"); // "member 101", "chat 105" (a chat id of member 105), or a raw oppoId
    QTest::addColumn<QString>("city"); // "-": no attributes
    QTest::newRow("a member") << "member 101" << "Boston";
    QTest::newRow("a chat partner who is a member") << "chat 105" << "London";
    QTest::newRow("an administrator") << "member 107" << "Hamburg";
    QTest::newRow("a deleted account") << "member 104" << "-";
    QTest::newRow("nobody") << "member 999" << "-";
    QTest::newRow("an unknown chat id") << "chat 0" << "-";
}

void tst_profile_service::profileDetails()
{
    QFETCH(QString, who);
    QFETCH(QString, city);
    // "chat 105" splits into the kind "chat" and the id "105". The id is then replaced by a chat
    // id, except for "chat 0", whose 0 goes out as it is.
    const QString kind = who.section(QLatin1Char(' '), 0, 0);
    QString id = who.section(QLatin1Char(' '), 1);
    if (kind == QLatin1String("chat") && id != QLatin1String("0")) {
        // The chat registration hands out the chat id.
        const auto xml = platform::web::XmlElement::parse(
            post(QStringLiteral("/res/pellaro.php"),
                 "getServers=profilestream&vipchat=" + id.toUtf8() + "&myNick=Emil&Iam=0&myAge=35&siteId=5"));
        QVERIFY(xml);
        // The chat id is in the addStatus attribute of the server element. toInt gives 0 for text
        // that is no number, so the check below also catches a reply without a usable id.
        id = xml->child(QStringLiteral("server")).attribute(QStringLiteral("addStatus")).toText();
        QVERIFY(id.toInt() > 1);
    }
    // isVip tells the script how to read oppoId: 1 for a member id, 0 for a chat id. The
    // registration above is what links a chat id to its member.
    const QByteArray body = post(QStringLiteral("/res/pellaro.php"),
                                 "show_about_me=1&oppoId=" + id.toUtf8() + "&isVip=" + (kind == "member" ? "1" : "0"));
    const auto xml = platform::web::XmlElement::parse(body);
    QVERIFY2(xml, body.constData());
    if (city == QLatin1String("-")) {
        // Somebody unknown still gets well-formed XML, only with no attributes on its root. A
        // parse failure would have stopped the test earlier.
        QVERIFY(xml->attributes().isEmpty());
        return;
    }
    QCOMPARE(xml->attribute(QStringLiteral("user_city")).toText(), city);
    for (const char *a : {"user_review", "private_rate", "relationship", "ethnicity", "intent", "star_sign", "build",
                          "religion", "education", "occupation", "eat_meat", "drink", "smoke", "sexual_orientation",
                          "credits", "img"})
        QVERIFY2(xml->hasAttribute(QLatin1String(a)), a);
    QVERIFY(xml->attribute(QStringLiteral("img")).toText().endsWith(QLatin1String(".jpg")));
}

QTEST_MAIN(tst_profile_service)
#include "tst_profile_service.moc"
