// The rating service's comments: the date text and the reversed rows of a list reply, the
// row template, and the comments client against the real stand-in (a list read, a comment
// added and read back, replies that reach the request they answer, a fault, a transport
// failure, closing).
#include "GatewayScript.h"
#include "StandIn.h"
#include "TestMain.h"

#include "amfphp/AMFCall.h"
#include "comments/commentItem.h"
#include "comments/commentsClass.h"
#include "comments/commentsList.h"
#include "platform/core/Services.h"
#include "platform/core/Timers.h"
#include "platform/remoting/RemotingTransport.h"

#include <QFontInfo>
#include <QLayout>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <ctime>

using namespace comments;
using platform::Value;

namespace {

// Builds one row as the service sends it. The key spelling, autor_name included, is what
// onCommentsResult reads, so a corrected spelling here would yield empty names. The date is a
// number of seconds since the epoch.
Value commentRow(const QString &name, const QString &body, double date)
{
    return Value::record({{"autor_name", Value(name)}, {"comment_body", Value(body)}, {"comment_date", Value(date)}});
}

// Reduces the items to their names so that one comparison checks both their number and their
// order.
QStringList names(const QList<commentItem> &items)
{
    QStringList out;
    for (const commentItem &c : items)
        out << c.name;
    return out;
}

// The replies a client raised, by the request they answer.
struct Heard
{
    // Kept in order of arrival, whatever their type, so an empty list proves that the client
    // reported nothing at all.
    QList<commentsEvent> events;
    // The lambda holds this object's address while the connection belongs to the client. A Heard
    // therefore has to stay where it was built for as long as its client can raise replies.
    explicit Heard(commentsClass *c)
    {
        QObject::connect(c, &commentsClass::reply, c, [this](const commentsEvent &e) { events << e; });
    }
    // Gives the first event with that number, or null while none has come, which is what the
    // QTRY_VERIFY loops poll. The pointer leads into the list and may dangle once another event is
    // appended, so the tests look it up afresh.
    const commentsEvent *of(int request) const
    {
        for (const commentsEvent &e : events)
            if (e.request == request)
                return &e;
        return nullptr;
    }
};

} // namespace

// The slots run in the order declared, and m_real keeps what is stored in it. listAndAddRoundTrip
// counts on exactly three comments for item 511 at its start, so an earlier test must not add one
// there. Scripted faults go to m_scripted, which leaves the answers of m_real alone.
class tst_comments : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void dateText_data();
    void dateText();
    void rowsReversed();
    void rowShowsItsThreeTexts();

    void listAndAddRoundTrip();
    void faultEndsItsRequest();
    void transportFailure();
    void closedTwice();

private:
    QString gateway(const testsupport::StandIn &s) const { return s.url(QStringLiteral("/amfphp/gateway.php")); }
    testsupport::StandIn m_real;
    testsupport::StandIn m_scripted;
};

void tst_comments::initTestCase()
{
    // Fixes the device zone before a date is formatted; tzset makes the C library take up the new
    // value. The "device zone" row expects Tokyo time and would otherwise depend on the machine.
    qputenv("TZ", "Asia/Tokyo");
    tzset();
    QString error;
    QVERIFY2(m_real.start(&error), qPrintable(error));
    QVERIFY2(m_scripted.start(&error), qPrintable(error));
    // Both services are registered before the first client is constructed in a test, and stay
    // until cleanupTestCase.
    platform::Services::provide<platform::Timers>(new platform::VirtualTimers);
    platform::Services::provide<QNetworkAccessManager>(new QNetworkAccessManager);
}

void tst_comments::cleanupTestCase()
{
    platform::Services::clear();
}

void tst_comments::dateText_data()
{
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("zone"); // "" the device's
    QTest::addColumn<QString>("text");
    const QTimeZone berlin("Europe/Berlin");
    // The 59 seconds show that the minute is cut, not rounded: the text says 09:05. Day and month
    // carry no leading zero, hour and minute do.
    const QDateTime morning(QDate(2000, 2, 1), QTime(9, 5, 59), berlin);
    QTest::newRow("morning, Berlin") << morning << "Europe/Berlin" << "(1.2.2000 09:05)";
    // Berlin is one hour ahead of UTC in February and New York five behind, so 09:05 becomes
    // 03:05. The next pair of rows crosses midnight the same way, which moves the date back a day
    // as well.
    QTest::newRow("same instant, New York") << morning << "America/New_York" << "(1.2.2000 03:05)";
    QTest::newRow("midnight") << QDateTime(QDate(2000, 3, 5), QTime(0, 0), berlin) << "Europe/Berlin" << "(5.3.2000 00:00)";
    QTest::newRow("midnight, a day earlier in New York")
        << QDateTime(QDate(2000, 3, 5), QTime(0, 0), berlin) << "America/New_York" << "(4.3.2000 18:00)";
    QTest::newRow("evening") << QDateTime(QDate(1993, 12, 24), QTime(23, 40), berlin) << "Europe/Berlin"
                             << "(24.12.1993 23:40)";
    // An empty zone makes dateText call the functions without a zone argument, so this row covers
    // their default.
    QTest::newRow("device zone") << QDateTime(QDate(2007, 7, 7), QTime(7, 7), QTimeZone("Asia/Tokyo")) << ""
                                 << "(7.7.2007 07:07)";
}

// Sends each instant down two paths, straight through create_time_str and inside a reply row
// through onCommentsResult, so the list cannot drift from the formatter.
void tst_comments::dateText()
{
    QFETCH(QDateTime, instant);
    QFETCH(QString, zone);
    QFETCH(QString, text);
    const double seconds = double(instant.toSecsSinceEpoch());
    const Value rows = Value::array({commentRow(QStringLiteral("A"), QStringLiteral("x"), seconds)});
    if (zone.isEmpty()) {
        QCOMPARE(create_time_str(seconds), text);
        // value(0) gives a default item when the list is empty, so a lost row shows up as a wrong
        // text and not as an index out of range.
        QCOMPARE(onCommentsResult(rows).value(0).date, text);
    } else {
        const QTimeZone z(zone.toUtf8());
        QCOMPARE(create_time_str(seconds, z), text);
        QCOMPARE(onCommentsResult(rows, z).value(0).date, text);
    }
}

void tst_comments::rowsReversed()
{
    const Value rows = Value::array({commentRow(QStringLiteral("A"), QStringLiteral("first"), 0),
                                     commentRow(QStringLiteral("B"), QStringLiteral("second"), 0),
                                     commentRow(QStringLiteral("C"), QStringLiteral("third"), 0)});
    const QList<commentItem> items = onCommentsResult(rows);
    QCOMPARE(names(items), (QStringList{"C", "B", "A"}));
    // count carries the row's place in the reply, not in the reversed list: of three rows the last
    // one, index 2, comes first.
    QCOMPARE(items.at(0).count, QStringLiteral("2"));
    QCOMPARE(items.at(2).count, QStringLiteral("0"));
    QCOMPARE(items.at(0).comment, QStringLiteral("third"));

    // Rows under keys keep their keys; a row without fields shows empty texts.
    Value keyed = Value::object();
    keyed.set(QStringLiteral("17"), commentRow(QStringLiteral("K"), QStringLiteral("keyed"), 0));
    keyed.set(QStringLiteral("18"), Value::record({}));
    const QList<commentItem> fromKeys = onCommentsResult(keyed);
    QCOMPARE(fromKeys.size(), 2);
    QCOMPARE(fromKeys.at(1).count, QStringLiteral("17"));
    QCOMPARE(fromKeys.at(0).count, QStringLiteral("18"));
    QCOMPARE(fromKeys.at(0).name, QString());
    QCOMPARE(fromKeys.at(0).comment, QString());
    // A missing date must give an empty text, not the date of second 0.
    QCOMPARE(fromKeys.at(0).date, QString());

    // No rows: no items (the callers add their own placeholder).
    QVERIFY(onCommentsResult(Value::array()).isEmpty());
    // This text is what a failed transport delivers as an ordinary reply, so the function has to
    // take it without producing items.
    QVERIFY(onCommentsResult(Value("NetConnection.Call.Failed")).isEmpty());
    QVERIFY(onCommentsResult(Value(3)).isEmpty());
}

void tst_comments::rowShowsItsThreeTexts()
{
    commentsList row;
    commentItem item;
    item.name = QStringLiteral("Emil");
    item.date = QStringLiteral("(1.2.2000 09:05)");
    item.comment = QStringLiteral("<b>not bold</b>");
    row.setItem(item);
    // The layout is given a size and activated by hand, because the geometry compared below is not
    // settled until it has run.
    row.resize(400, row.sizeHint().height());
    row.show();
    row.layout()->activate();
    for (QLabel *l : {row.nameLabel, row.dateLabel, row.commentLabel}) {
        QCOMPARE(l->textFormat(), Qt::PlainText);
        QVERIFY(l->alignment() & Qt::AlignLeft);
        QCOMPARE(l->font().pixelSize(), commentsList::rowFont().pixelSize());
        // Times New Roman where the device has it, else a serif face.
        const QFontInfo face(l->font());
        QVERIFY2(face.family() == QLatin1String("Times New Roman") || face.styleHint() == QFont::Serif
                     || face.family().contains(QLatin1String("Serif")),
                 qPrintable(face.family()));
    }
    QCOMPARE(row.commentLabel->text(), QStringLiteral("<b>not bold</b>"));
    // bottom() is the last pixel row inside a label, so two labels stacked without a gap give top
    // minus 1.
    QVERIFY(row.nameLabel->geometry().bottom() <= row.dateLabel->geometry().top());
    QVERIFY(row.dateLabel->geometry().bottom() <= row.commentLabel->geometry().top());
    // The placeholder item: only its text.
    commentItem placeholder;
    placeholder.comment = QStringLiteral("No comments yet");
    // The same row is filled a second time on purpose: the name and date of the first item must be
    // cleared, not left standing.
    row.setItem(placeholder);
    QCOMPARE(row.nameLabel->text(), QString());
    QCOMPARE(row.dateLabel->text(), QString());
}

void tst_comments::listAndAddRoundTrip()
{
    commentsClass c(gateway(m_real));
    Heard heard(&c);
    const int list = c.Get(511);
    // A request that went out has a positive number; 0 is the answer of a closed client, as
    // closedTwice shows.
    QVERIFY(list > 0);
    QTRY_VERIFY(heard.of(list));
    QCOMPARE(heard.of(list)->type, commentsEvent::GET);
    const QList<commentItem> before = onCommentsResult(heard.of(list)->data);
    // The service sends the oldest first; the list shows the newest first.
    QCOMPARE(names(before), (QStringList{"Bert", "Emil", "Anna"}));
    QCOMPARE(before.at(0).comment, QStringLiteral("Where was it taken?"));
    // The oldest comment ends up last after the reversal. The expected text is formatted in the
    // device zone too, so the check holds whatever zone is set.
    QCOMPARE(before.at(2).date, create_time_str(1766400000));

    // An add and a list asked at once: each reply reaches its own request.
    const QString text = QStringLiteral("A comment that is long enough, with <i>markup</i> & more");
    const int add = c.add_comment(511, text, 105);
    const int again = c.Get(511);
    // Replies are matched by number alone, so two requests in flight must not share one.
    QVERIFY(add > 0 && again > 0 && add != again && add != list);
    QTRY_VERIFY(heard.of(add) && heard.of(again));
    QVERIFY(heard.of(add)->data.strictEquals(Value("ok")));
    QVERIFY(heard.of(again)->data.isArray());
    const QList<commentItem> after = onCommentsResult(heard.of(again)->data);
    // Three stored comments plus the new one: the list, asked for after the add, already contains
    // it.
    QCOMPARE(after.size(), 4);
    QCOMPARE(after.at(0).name, QStringLiteral("Emil"));
    QCOMPARE(after.at(0).comment, text);
    QVERIFY(!after.at(0).date.isEmpty());

    // Refusals are texts for the member; nothing is stored.
    const int guest = c.add_comment(511, text, 0);
    const int nothing = c.add_comment(511, QStringLiteral("   "), 101);
    const int third = c.Get(511);
    QTRY_VERIFY(heard.of(guest) && heard.of(nothing) && heard.of(third));
    // The text "ok" marks a stored comment; another text is a refusal to be shown. The number of
    // stored comments must therefore still be 4 afterwards.
    QVERIFY(heard.of(guest)->data.isText() && heard.of(guest)->data.textValue() != QLatin1String("ok"));
    QVERIFY(heard.of(nothing)->data.isText() && heard.of(nothing)->data.textValue() != QLatin1String("ok"));
    QCOMPARE(onCommentsResult(heard.of(third)->data).size(), 4);
    // Comments of another item are its own.
    const int other = c.Get(611);
    QTRY_VERIFY(heard.of(other));
    QCOMPARE(names(onCommentsResult(heard.of(other)->data)), QStringList{"Anna"});
}

void tst_comments::faultEndsItsRequest()
{
    testsupport::GatewayScript script(m_scripted.baseUrl());
    QVERIFY(script.fault(QStringLiteral("hotornot.get_comments"), QStringLiteral("DB.Down")));
    commentsClass c(gateway(m_scripted));
    Heard heard(&c);
    const int list = c.Get(511);
    const int add = c.add_comment(511, QStringLiteral("still answered with its own reply"), 101);
    QTRY_VERIFY(heard.of(list) && heard.of(add));
    QCOMPARE(heard.of(list)->type, commentsEvent::ERROR);
    QCOMPARE(heard.of(list)->data.field(QStringLiteral("code")).toText(), QStringLiteral("DB.Down"));
    // An answered add arrives as GET as well: the type tells an answer from a fault, not which
    // method was called.
    QCOMPARE(heard.of(add)->type, commentsEvent::GET);
    QVERIFY(heard.of(add)->data.strictEquals(Value("ok")));
    QCOMPARE(script.lastCall(QStringLiteral("hotornot.get_comments")), QJsonValue(QJsonArray{511}));
    QCOMPARE(script.lastCall(QStringLiteral("hotornot.add_comment")),
             QJsonValue(QJsonArray{511, "still answered with its own reply", 101}));
}

void tst_comments::transportFailure()
{
    // Nothing listens on the port: the request ends as the client's status text.
    commentsClass c(QStringLiteral("http://127.0.0.1:1/amfphp/gateway.php"));
    Heard heard(&c);
    const int list = c.Get(1);
    QTRY_VERIFY(heard.of(list));
    // A lost connection is not an ERROR event. It comes as a GET whose data is the status text, so
    // a receiver has to look at the data before treating it as a list.
    QCOMPARE(heard.of(list)->type, commentsEvent::GET);
    QVERIFY(heard.of(list)->data.strictEquals(Value("NetConnection.Call.Failed")));
}

void tst_comments::closedTwice()
{
    testsupport::GatewayScript script(m_real.baseUrl());
    const int before = script.counted(QStringLiteral("get_comments"));
    commentsClass c(gateway(m_real));
    Heard heard(&c);
    // Taken before Close so that the client's deletion can be observed: a QPointer turns null when
    // its object is destroyed.
    QPointer<AMFCall> client = c.AMF;
    const int pending = c.Get(511);
    QVERIFY(pending > 0);
    c.Close();
    QVERIFY(c.isClosed());
    c.Close();
    QVERIFY(c.isClosed());
    // A closed client hands out no request number, so 0 tells the caller that no reply will
    // follow.
    QCOMPARE(c.Get(511), 0);
    QCOMPARE(c.add_comment(511, QStringLiteral("nothing goes out after closing"), 101), 0);
    // The client goes once the event loop has run; the request it had pending reports nothing.
    QTRY_VERIFY(!client);
    QVERIFY(heard.events.isEmpty());
    const int after = script.counted(QStringLiteral("get_comments"));
    // The first request may or may not have reached the service before the close, so both counts
    // are allowed; a second one would mean that a call went out after closing.
    QVERIFY(after <= before + 1);
}

QTEST_MAIN(tst_comments)
#include "tst_comments.moc"
