// The stand-in's member lists and member media: the search filters as bound parameters, the
// friends lists, purchases charged once, item comments stored and read back, and the
// generated pictures and videos.
#include "GatewayCall.h"
#include "StandIn.h"

#include "platform/media/FlvReader.h"

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>

using platform::Value;

class tst_member_service : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void searchFilters_data();
    void searchFilters();
    void searchPages();
    void friendsKinds();
    void purchaseChargedOnce();
    void itemCommentsStoredAndReadBack();
    void mediaFiles_data();
    void mediaFiles();

private:
    Value call(const QString &method, const QList<Value> &args);
    QByteArray get(const QString &path, int *status = nullptr);
    // Reads the stored credits and purchases through a test address. A reply that is no JSON gives
    // an empty object, whose missing fields then fail the comparison.
    QJsonObject credits(int member) { return QJsonDocument::fromJson(get(QStringLiteral("/test/member-media/credits/%1").arg(member))).object(); }
    QStringList nicks(const Value &rows);

    testsupport::StandIn m_standIn;
    QNetworkAccessManager m_nam;
};

void tst_member_service::initTestCase()
{
    QString error;
    QVERIFY2(m_standIn.start(&error), qPrintable(error));
}

Value tst_member_service::call(const QString &method, const QList<Value> &args)
{
    return testsupport::gatewayCall(m_standIn.url(QStringLiteral("/amfphp/gateway.php")), method, args);
}

// Runs the event loop until the reply is finished or ten seconds have passed. The result of the
// wait is dropped on purpose: without a response the status attribute is missing and reads as 0,
// which matches no expected status.
QByteArray tst_member_service::get(const QString &path, int *status)
{
    QNetworkReply *r = m_nam.get(QNetworkRequest(QUrl(m_standIn.url(path))));
    (void)QTest::qWaitFor([r] { return r->isFinished(); }, 10000);
    if (status)
        *status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = r->readAll();
    r->deleteLater();
    return body;
}

// Keeps the order of the service's reply; the paging and friends tests compare that order as well
// as the names.
QStringList tst_member_service::nicks(const Value &rows)
{
    QStringList out;
    for (int i = 0; i < rows.length(); ++i)
        out << rows.at(i).field(QStringLiteral("user_nickname")).toText();
    return out;
}

// The defaults leave every filter off, so search({}) asks for the whole list. The limit of 100 is
// meant to fit all members on one page, which the filter checks depend on.
static QList<Value> search(const QString &nick, const QString &gender = QStringLiteral("-1"),
                           const QString &from = QStringLiteral("0"), const QString &to = QStringLiteral("0"),
                           const QString &country = QStringLiteral("-1"), const QString &level = QStringLiteral("-1"),
                           bool photo = false, int offset = 0, int limit = 100)
{
    // The service takes its arguments by position. Offset and limit stand before the nickname
    // here, though they are the last parameters of the helper.
    return {Value(1), Value(offset), Value(limit), Value(nick), Value(gender), Value(from), Value(to), Value(country),
            Value(level), Value(QStringLiteral("0")), Value(photo)};
}

void tst_member_service::searchFilters_data()
{
    QTest::addColumn<QList<Value>>("args");
    QTest::addColumn<QStringList>("mustHave");
    QTest::addColumn<QStringList>("mustNotHave");
    const QStringList none;
    // Two letters from the middle of the name: the filter matches a part anywhere, not just the
    // beginning.
    QTest::newRow("nickname part") << search(QStringLiteral("nn")) << QStringList{"Anna"} << QStringList{"Emil", "Bert"};
    // The wildcards are matched as themselves: no nickname holds them.
    QTest::newRow("percent sign") << search(QStringLiteral("%")) << none << QStringList{"Anna", "Emil", "Bert", "Carl"};
    // As an SQL pattern the underscore would stand for any one letter and "A_na" would match Anna.
    // Not finding her shows that it is taken literally.
    QTest::newRow("underscore") << search(QStringLiteral("A_na")) << none << QStringList{"Anna"};
    // Pasted into the query text this would make the condition true for everybody. As a bound
    // value it is just a nickname that nobody has.
    QTest::newRow("quote") << search(QStringLiteral("' OR 1=1 --")) << none << QStringList{"Anna", "Emil"};
    QTest::newRow("women") << search({}, QStringLiteral("1")) << QStringList{"Anna"} << QStringList{"Emil", "Bert"};
    QTest::newRow("country") << search({}, QStringLiteral("-1"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("81"))
                             << QStringList{"Bert"} << QStringList{"Anna", "Emil"};
    QTest::newRow("level") << search({}, QStringLiteral("-1"), QStringLiteral("0"), QStringLiteral("0"), QStringLiteral("-1"),
                                     QStringLiteral("2"))
                           << QStringList{"Emil"} << QStringList{"Anna", "Bert"};
    // Ages are birth years: born 1990 or before, and 1990 or after.
    QTest::newRow("age bounds") << search({}, QStringLiteral("-1"), QStringLiteral("1991"), QStringLiteral("1990"))
                                << QStringList{"Carl", "Emil"} << QStringList{"Anna", "Bert"};
    // The bounds are not swapped to make a usable range. A range that holds nobody gives an empty
    // list, not an error.
    QTest::newRow("lower above upper") << search({}, QStringLiteral("-1"), QStringLiteral("1980"), QStringLiteral("2000"))
                                       << none << QStringList{"Anna", "Bert", "Carl", "Emil"};
    // Asked for by name, so the missing row is due to the deletion and not to another filter or to
    // the page limit.
    QTest::newRow("deleted never listed") << search(QStringLiteral("Dora")) << none << QStringList{"Dora"};
}

void tst_member_service::searchFilters()
{
    QFETCH(QList<Value>, args);
    QFETCH(QStringList, mustHave);
    QFETCH(QStringList, mustNotHave);
    const Value reply = call(QStringLiteral("morvessa.getVipList"), args);
    // A reply is a pair of the count and the rows. Checking the shape first gives a readable
    // failure, with the reply's text, instead of wrong names later.
    QVERIFY2(reply.isArray() && reply.at(1).isArray(), qPrintable(reply.toText()));
    const QStringList got = nicks(reply.at(1));
    for (const QString &n : mustHave)
        QVERIFY2(got.contains(n), qPrintable(got.join(',')));
    for (const QString &n : mustNotHave)
        QVERIFY2(!got.contains(n), qPrintable(got.join(',')));
    // The count equals the rows returned because everything fits on one page.
    QCOMPARE(reply.at(0).toInt(), got.size());
}

void tst_member_service::searchPages()
{
    const Value all = call(QStringLiteral("morvessa.getVipList"), search({})).at(1);
    // Fewer than four rows would not fill two pages of two and would leave the paging check
    // without much to prove.
    QVERIFY(all.length() >= 4);
    // Pages of two: together the whole list, in order, no row twice.
    QStringList paged;
    // Goes one page beyond the end: with four rows the offsets are 0, 2 and 4, and the last page
    // must be empty, or the comparison below finds extra names.
    for (int offset = 0; offset < all.length() + 2; offset += 2)
        paged << nicks(call(QStringLiteral("morvessa.getVipList"),
                            search({}, "-1", "0", "0", "-1", "-1", false, offset, 2)).at(1));
    QCOMPARE(paged, nicks(all));
    // With photo only: exactly the rows that carry an avatar address; the others carry null.
    const QStringList withPhoto =
        nicks(call(QStringLiteral("morvessa.getVipList"), search({}, "-1", "0", "0", "-1", "-1", true)).at(1));
    for (int i = 0; i < all.length(); ++i) {
        const Value ava = all.at(i).field(QStringLiteral("resource_fileName"));
        const QString nick = all.at(i).field(QStringLiteral("user_nickname")).toText();
        // Checks both directions: a listed member must have an address, and one left out must have
        // none, so a photo filter that drops too many rows fails as well.
        QVERIFY2(withPhoto.contains(nick) ? ava.toText().endsWith(QStringLiteral(".jpg")) : ava.isNull(), qPrintable(nick));
    }
}

void tst_member_service::friendsKinds()
{
    QCOMPARE(nicks(call(QStringLiteral("morvessa.getFriends"), {Value(101), Value(0)}).at(1)),
             (QStringList{"Bert", "Carl", "Emil"}));
    // With 1 in place of 0 the service leaves Carl out, so the second argument narrows the friends
    // list.
    QCOMPARE(nicks(call(QStringLiteral("morvessa.getFriends"), {Value(101), Value(1)}).at(1)), (QStringList{"Bert", "Emil"}));
    // A member id that does not exist gives an empty list in the usual pair, not a fault.
    QCOMPARE(call(QStringLiteral("morvessa.getFriends"), {Value(999), Value(0)}).at(1).length(), 0);
}

void tst_member_service::purchaseChargedOnce()
{
    const qint64 before = credits(101).value(QStringLiteral("credits")).toInteger();
    // Fixes the starting point for the sums below: 40 - 25 = 15.
    QCOMPARE(before, 40);
    // 613 costs 25: bought, and asking again charges nothing more.
    QCOMPARE(call(QStringLiteral("pellaro.buyVideo"), {Value(101), Value(613)}).toInt(), 1);
    // The repeated purchase reports success again. A client that lost the first reply can
    // therefore ask once more, and the balance of 15 below shows one charge, since a second could
    // not be covered.
    QCOMPARE(call(QStringLiteral("pellaro.buyVideo"), {Value(101), Value(613)}).toInt(), 1);
    QJsonObject after = credits(101);
    QCOMPARE(after.value(QStringLiteral("credits")).toInteger(), 15);
    QCOMPARE(after.value(QStringLiteral("bought")).toArray(), (QJsonArray{"612", "613"}));
    // 615 costs 10, Emil has 5: refused, nothing charged.
    QCOMPARE(call(QStringLiteral("pellaro.buyVideo"), {Value(105), Value(615)}).toInt(), 2);
    // The price of 10 is above the 5 credits, so the purchase is refused as a whole and the
    // balance cannot go below zero.
    QCOMPARE(credits(105).value(QStringLiteral("credits")).toInteger(), 5);
    // A photo, an unknown video, an unknown buyer: an error of the service.
    QCOMPARE(call(QStringLiteral("pellaro.buyVideo"), {Value(101), Value(511)}).toInt(), 3);
    QCOMPARE(call(QStringLiteral("pellaro.buyVideo"), {Value(101), Value(99999)}).toInt(), 3);
    QCOMPARE(call(QStringLiteral("pellaro.buyVideo"), {Value(QStringLiteral("x")), Value(613)}).toInt(), 3);
}

void tst_member_service::itemCommentsStoredAndReadBack()
{
    const Value before = call(QStringLiteral("morvessa.getVipComments"), {Value(105), Value(1)});
    QCOMPARE(call(QStringLiteral("pellaro.add_comment"),
                  {Value(QStringLiteral("512")), Value(QStringLiteral("A fine picture indeed")), Value(101), Value(105)})
                 .toText(),
             QStringLiteral("ok"));
    // An item of another owner is refused.
    QVERIFY(call(QStringLiteral("pellaro.add_comment"),
                 {Value(QStringLiteral("512")), Value(QStringLiteral("Not this owner's")), Value(101), Value(101)})
                .toText() != QLatin1String("ok"));
    const Value after = call(QStringLiteral("morvessa.getVipComments"), {Value(105), Value(1)});
    // One more row after two calls: the accepted comment was stored and the refused one was not.
    QCOMPARE(after.length(), before.length() + 1);
    // The service adds new comments at the end of its reply. Showing the newest first is left to
    // the screen.
    const Value added = after.at(after.length() - 1);
    QCOMPARE(added.field(QStringLiteral("resource_id")).toText(), QStringLiteral("512"));
    // The call sent only the writer's id, 101; the service adds the name when the comments are
    // read.
    QCOMPARE(added.field(QStringLiteral("autor_name")).toText(), QStringLiteral("Anna"));
    QCOMPARE(added.field(QStringLiteral("comment_body")).toText(), QStringLiteral("A fine picture indeed"));
    // Video comments are kept apart from the photos'.
    const Value videos = call(QStringLiteral("morvessa.getVipVideos"), {Value(105)});
    // In this data video ids begin with 6 and photo ids with 5, so the comment just stored for 512
    // would show up here if the two kinds were mixed.
    for (int i = 0; i < videos.at(1).length(); ++i)
        QVERIFY(videos.at(1).at(i).field(QStringLiteral("resource_id")).toText().startsWith(QLatin1Char('6')));
}

void tst_member_service::mediaFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("photo") << "/media/photos/511.jpg" << 200;
    QTest::newRow("avatar") << "/media/avatars/101.jpg" << 200;
    QTest::newRow("video") << "/media/videos/611.flv" << 200;
    QTest::newRow("member without photo") << "/media/avatars/104.jpg" << 404;
    QTest::newRow("unknown") << "/media/photos/9.jpg" << 404;
    QTest::newRow("wrong ending") << "/media/videos/611.jpg" << 404;
    // The encoded slashes keep the path in one piece on its way to the service. Decoded, it would
    // climb out of the photos folder to the database file, so it must end as 404.
    QTest::newRow("outside the folder") << "/media/photos/..%2F..%2Fstandin.sqlite" << 404;
}

void tst_member_service::mediaFiles()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    int got = 0;
    const QByteArray body = get(path, &got);
    QCOMPARE(got, status);
    // The error cases end here, as their body is no media file to decode.
    if (status != 200)
        return;
    if (path.endsWith(QLatin1String(".jpg"))) {
        QImage img;
        QVERIFY(img.loadFromData(body, "JPG"));
        QVERIFY(img.width() >= 240);
    } else {
        platform::media::FlvReader reader;
        QVERIFY(reader.append(body));
        // The whole body was appended at once; finish tells the reader that no more data follows,
        // so damaged() below judges a complete file.
        reader.finish();
        int video = 0, audio = 0;
        // take() hands out one tag at a time until none is left. The conditional picks which
        // counter to raise, and whatever is not video counts as audio.
        while (auto t = reader.take())
            (t->type == platform::media::FlvReader::kVideo ? video : audio)++;
        QVERIFY(!reader.damaged());
        QCOMPARE(video, 21); // the sequence header and twenty pictures
        QVERIFY(audio >= 90);
    }
}

QTEST_MAIN(tst_member_service)
#include "tst_member_service.moc"
