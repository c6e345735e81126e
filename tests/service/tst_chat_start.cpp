// The stand-in's road into the chat: the start data on the gateway, the registration on the
// chat script (chat ids, what it keeps per chat id, its reply and its request log) and the
// members' photos.
#include "GatewayScript.h"
#include "StandIn.h"

#include "platform/core/Timers.h"
#include "platform/remoting/RemotingConnection.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QXmlStreamReader>

using platform::Value;

namespace {

struct Http
{
    // Stays at -1 when no answer came in time, which no HTTP status can equal.
    int status = -1;
    QByteArray body;
};

// The attributes of the reply's `server` element ("missing" when there is none).
QHash<QString, QString> serverAttributes(const QByteArray &xml)
{
    QXmlStreamReader r(xml);
    // Nothing is skipped, so the search goes down from the root through first children and ends at
    // the first closing tag: the element has to come before that.
    while (r.readNextStartElement()) {
        if (r.name() == QLatin1String("server")) {
            QHash<QString, QString> out;
            for (const auto &a : r.attributes())
                out.insert(a.name().toString(), a.value().toString());
            return out;
        }
    }
    // Set apart from an empty hash, which stands for a `server` element without attributes.
    return {{QStringLiteral("missing"), QStringLiteral("1")}};
}

} // namespace

class tst_chat_start : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void startDataByPosition();
    void everyStartHasItsOwnStream();
    void registrationGivesNewChatIds();
    void registrationKeepsWhatThePollNeeds_data();
    void registrationKeepsWhatThePollNeeds();
    void reRegistrationReplacesTheOldChatId();
    void registrationWithoutStreamGivesNoChatId();
    void photos_data();
    void photos();

private:
    Http wait(QNetworkReply *r);
    Http get(const QString &path) { return wait(m_nam.get(QNetworkRequest(QUrl(m_standIn.url(path))))); }
    Value startData();
    // Registers with the variables; the reply's `server` attributes.
    QHash<QString, QString> registration(const QList<QPair<QString, QString>> &vars);
    // An answer that isn't a JSON array gives an empty list.
    QJsonArray users() { return QJsonDocument::fromJson(get(QStringLiteral("/test/chat/users")).body).array(); }

    testsupport::StandIn m_standIn;
    QNetworkAccessManager m_nam;
};

void tst_chat_start::initTestCase()
{
    // The stand-in names the services it finds in its environment.
    qputenv("VEMORA_MQTT_URL", "mqtt://127.0.0.1:18830/sample-service-key");
    // Both variables must be set before start(). startDataByPosition expects the two addresses
    // back, this one without its scheme.
    qputenv("VEMORA_STANDIN_MEDIA_URL", "rtmp://127.0.0.1:19350/live");
    QString error;
    QVERIFY2(m_standIn.start(&error), qPrintable(error));
}

// Runs the event loop until the reply has finished or ten seconds have passed. It takes over the
// reply and schedules its deletion on both paths, so the caller must not use it afterwards.
Http tst_chat_start::wait(QNetworkReply *r)
{
    QSignalSpy done(r, &QNetworkReply::finished);
    Http out;
    if (r->isFinished() || done.wait(10000)) {
        // A request that failed before any HTTP answer has no such attribute, and toInt() then
        // gives 0.
        out.status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        out.body = r->readAll();
    }
    r->deleteLater();
    return out;
}

Value tst_chat_start::startData()
{
    platform::VirtualTimers timers;
    platform::remoting::RemotingConnection gateway(&m_nam, &timers);
    gateway.connect(m_standIn.url(QStringLiteral("/amfphp/gateway.php")));
    Value result;
    bool done = false;
    // Either callback ends the wait, but only the first stores a value, so an error or a timeout
    // returns the default Value.
    gateway.call(QStringLiteral("morvessa.startMobile"),
                 {[&](const Value &v) { result = v, done = true; }, [&](const Value &) { done = true; }},
                 {Value::array()}); // the client's convention: one parameter, the list of the arguments
    (void)QTest::qWaitFor([&] { return done; }, 10000);
    return result;
}

// Names and values are percent-encoded by hand first, so that characters with a meaning in a form
// body survive: the nick guest<&>" travels as guest%3C%26%3E%22, and its & doesn't start a new
// variable.
QHash<QString, QString> tst_chat_start::registration(const QList<QPair<QString, QString>> &vars)
{
    QUrlQuery q;
    for (const auto &v : vars)
        q.addQueryItem(QString::fromLatin1(QUrl::toPercentEncoding(v.first)),
                       QString::fromLatin1(QUrl::toPercentEncoding(v.second)));
    QNetworkRequest req(QUrl(m_standIn.url(QStringLiteral("/res/pellaro.php"))));
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    const Http r = wait(m_nam.post(req, q.query(QUrl::FullyEncoded).toUtf8()));
    // Any other status comes back under the key "status", so a test looking for addStatus fails
    // and its message can show which key came instead.
    return r.status == 200 ? serverAttributes(r.body) : QHash<QString, QString>{{"status", QString::number(r.status)}};
}

void tst_chat_start::startDataByPosition()
{
    // The reply is a bare list, so the position is the only thing that tells the items apart;
    // inserting one would shift the rest.
    const Value d = startData();
    QVERIFY(d.isArray());
    QCOMPARE(d.at(0).toText(), QStringLiteral("mqtt://127.0.0.1:18830/sample-service-key"));
    // The group the broker's access list names: the stem + "main", with the password that
    // the client hands to the group as its posting password in item 3.
    QCOMPARE(d.at(1).toText() + QStringLiteral("main"), QStringLiteral("vemora-chatmain"));
    QCOMPARE(d.at(2).toText(), QStringLiteral("sample-posting-secret"));
    QCOMPARE(d.at(3).toText(), QStringLiteral("sample-publish-secret"));
    QVERIFY(d.at(4).isSet());
    // The host alone: the client puts "rtmp://" in front.
    QCOMPARE(d.at(6).toText(), QStringLiteral("127.0.0.1:19350/live"));
    QCOMPARE(d.at(9).toInt(), 5);

    const Value words = d.at(7);
    QCOMPARE(words.length(), 4);
    QStringList phrases;
    for (const Value &w : words.dense()) {
        for (const char *key : {"phrase", "daemon_say", "public", "private", "im", "fb"})
            QVERIFY2(w.has(QLatin1String(key)), key);
        phrases << w.field("phrase").toText();
    }
    QVERIFY(phrases.contains(QStringLiteral("RudeWord")));
    // With flags of 0 or 1, a sum of 1 means that exactly one of the two is set.
    QCOMPARE(words.at(0).field("public").toInt() + words.at(0).field("private").toInt(), 1);
    QCOMPARE(words.at(2).field("fb").toInt(), 1);
}

void tst_chat_start::everyStartHasItsOwnStream()
{
    // Two separate calls, each with its own connection; item 4 is the stream name.
    const QString first = startData().at(4).toText(), second = startData().at(4).toText();
    QVERIFY(!first.isEmpty());
    QVERIFY(first != second);
    // Names a media server takes as a stream name as they are.
    for (const QString &s : {first, second})
        for (QChar c : s)
            QVERIFY2(c.isLetterOrNumber() && c.unicode() < 128, qPrintable(s));
}

void tst_chat_start::registrationGivesNewChatIds()
{
    // Starting from 1 requires the first id to be at least 2; after that each must exceed the one
    // before, gaps allowed.
    qint64 last = 1;
    for (int i = 0; i < 3; ++i) {
        const auto a = registration({{"getServers", QStringLiteral("stream%1").arg(i)}, {"Iam", "1"}, {"myId", ""},
                                     {"myNick", "Anna"}, {"vipchat", "101"}, {"applicationId", "12"}});
        // Tells a missing or non-numeric id from a number, since toLongLong() gives 0 for both.
        bool ok = false;
        const qint64 id = a.value(QStringLiteral("addStatus")).toLongLong(&ok);
        QVERIFY2(ok, qPrintable(a.keys().join(',')));
        QVERIFY(id > last);
        last = id;
    }
}

void tst_chat_start::registrationKeepsWhatThePollNeeds_data()
{
    QTest::addColumn<QString>("vipchat");
    QTest::addColumn<QString>("iam");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("ava");   // path under the stand-in, "" for none
    QTest::addColumn<int>("level");
    QTest::addColumn<QString>("lang");
    QTest::newRow("member with a photo") << "101" << "1" << "Anna" << "/photos/101.png" << 3 << "en";
    QTest::newRow("member of another language") << "102" << "0" << "Bert" << "/photos/102.png" << 4 << "de";
    QTest::newRow("member without a photo") << "104" << "1" << "Dora" << "" << 0 << "en";
    // The nick holds markup characters, so it comes back unchanged only if it is encoded and
    // decoded properly on the way in and in the JSON list.
    QTest::newRow("guest") << "0" << "0" << "guest<&>\"" << "" << 0 << "en";
}

void tst_chat_start::registrationKeepsWhatThePollNeeds()
{
    QFETCH(QString, vipchat);
    QFETCH(QString, iam);
    QFETCH(QString, nick);
    QFETCH(QString, ava);
    QFETCH(int, level);
    QFETCH(QString, lang);

    // The row's name makes the stream name differ from row to row: "member with a photo" gives
    // keepmemberwithaphoto.
    const QString stream = QStringLiteral("keep") + QString::fromLatin1(QTest::currentDataTag()).remove(' ');
    const QList<QPair<QString, QString>> vars{
        {"getServers", stream}, {"Iam", iam}, {"myId", ""}, {"myNick", nick}, {"vipchat", vipchat},
        {"myAge", "1994"}, {"myCountryId", "223"}, {"myStateId", "0"}, {"my_member_level", "9"},
        {"my_sex_orientation", "0"}, {"siteId", "5"}, {"applicationId", "12"}};
    const auto a = registration(vars);
    // The reply holds a full address while the row holds a path. Without a photo the attribute may
    // be empty or absent, as value() gives an empty string for both.
    QCOMPARE(a.value(QStringLiteral("userAva")), ava.isEmpty() ? QString() : m_standIn.url(ava));
    // The level is the member's own, not what the client claims.
    QCOMPARE(a.value(QStringLiteral("my_member_level")), QString::number(level));

    // Stays empty when no entry has the new chat id, and the first comparison below then fails.
    QJsonObject kept;
    for (const QJsonValue &u : users())
        if (u.toObject().value(QStringLiteral("chat_id")).toInteger() == a.value(QStringLiteral("addStatus")).toLongLong())
            kept = u.toObject();
    QCOMPARE(kept.value(QStringLiteral("member_id")).toString(), vipchat);
    QCOMPARE(kept.value(QStringLiteral("nick")).toString(), nick);
    QCOMPARE(kept.value(QStringLiteral("sex")).toString(), iam);
    QCOMPARE(kept.value(QStringLiteral("lang")).toString(), lang);
    QCOMPARE(kept.value(QStringLiteral("stream_id")).toString(), stream);
    QCOMPARE(kept.value(QStringLiteral("level")).toInt(), level);

    // The request log holds the variables as they arrived.
    testsupport::GatewayScript script(m_standIn.baseUrl());
    // Has to follow the registration with no other in between, as it asks for the last call.
    const QJsonValue logged = script.lastCall(QStringLiteral("getServers"));
    QVERIFY(logged.isObject());
    for (const auto &v : vars)
        QCOMPARE(logged.toObject().value(v.first).toString(), v.second);
}

void tst_chat_start::reRegistrationReplacesTheOldChatId()
{
    const auto first = registration({{"getServers", "again"}, {"Iam", "1"}, {"myId", ""}, {"vipchat", "101"}});
    const QString firstId = first.value(QStringLiteral("addStatus"));
    // Same stream and member, but myId now carries the id from the first reply, which marks this
    // as a repeat.
    const auto second = registration({{"getServers", "again"}, {"Iam", "1"}, {"myId", firstId}, {"vipchat", "101"}});
    const QString secondId = second.value(QStringLiteral("addStatus"));
    QVERIFY(secondId.toLongLong() > firstId.toLongLong());
    // Counted by stream name, so an old entry left beside the new one would show as 2, and its id
    // would also fail the comparison in the loop.
    int withStream = 0;
    for (const QJsonValue &u : users())
        if (u.toObject().value(QStringLiteral("stream_id")).toString() == QLatin1String("again")) {
            ++withStream;
            QCOMPARE(QString::number(u.toObject().value(QStringLiteral("chat_id")).toInteger()), secondId);
        }
    QCOMPARE(withStream, 1);
}

void tst_chat_start::registrationWithoutStreamGivesNoChatId()
{
    // A difference is measured because earlier tests may have left users behind.
    const int before = int(users().size());
    const auto a = registration({{"getServers", ""}, {"Iam", "0"}, {"vipchat", "101"}});
    QVERIFY(!a.contains(QStringLiteral("addStatus")));
    QCOMPARE(int(users().size()), before);
}

void tst_chat_start::photos_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("member with photos") << "/photos/101.png" << 200;
    // A member without a photo gets the same answer as a number that belongs to nobody.
    QTest::newRow("member without photos") << "/photos/104.png" << 404;
    QTest::newRow("no such member") << "/photos/999.png" << 404;
    QTest::newRow("not a picture name") << "/photos/101" << 404;
    QTest::newRow("not a number") << "/photos/x.png" << 404;
}

void tst_chat_start::photos()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    const Http r = get(path);
    QCOMPARE(r.status, status);
    if (status == 200) {
        // Naming the format makes other picture types fail to decode, and a failed decode gives a
        // null image whose size isn't 160 by 160.
        const QImage image = QImage::fromData(r.body, "PNG");
        QCOMPARE(image.size(), QSize(160, 160));
    }
}

QTEST_MAIN(tst_chat_start)
#include "tst_chat_start.moc"
