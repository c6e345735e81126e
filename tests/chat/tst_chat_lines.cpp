// Chat lines between two real chat panels on the shared broker: the outgoing filter of a typed
// line, the records posted, the addressee tests and filters of received records, the control
// codes, reports, translation through the stand-in, the line cap, chatStop, plain user text and
// the name links.
#include "ChatHost.h"
#include "GatewayScript.h"
#include "StandIn.h"

#include <QApplication>
#include <QDir>

using namespace chattest;
using components::chatMessage;
using platform::Value;
using components::mClass;

namespace {

// The colours of the panel's own notices, as controlRecords expects them on the first fragment of
// a line; green is also the colour of the follow text.
const QString red = QStringLiteral("#e92c2c");
const QString green = QStringLiteral("#77dd77");

// Used as a statement at the top of a test. It expands in the test's own body, so the server
// requirement applies to that test and the port becomes a local constant under the given name. It
// makes several statements and cannot stand as the body of an if without braces.
#define BROKER_PORT(var)                                                                           \
    TESTSUPPORT_REQUIRE_SERVER("VEMORA_MQTT_PORT");                                                \
    const quint16 var = quint16(qEnvironmentVariableIntValue("VEMORA_MQTT_PORT"))

// A record as the sender's panel builds it for a typed line, for rows that change fields.
Value lineFrom(const Host &sender, const QString &text)
{
    // Fields not set here, such as val, isPrivat and vipExpired, keep the defaults of chatMessage,
    // which make an ordinary public line. The rows of the tests change single fields of this
    // record through withFields.
    chatMessage m;
    m.id = QStringLiteral("id") + sender.ctrl->myChatId() + QStringLiteral("1");
    m.value = text;
    m.userid = sender.ctrl->myChatId();
    m.touser = sender.ctrl->backUserId;
    m.msgSentTo = sender.ctrl->oppoNickname();
    m.msgSentToId = sender.ctrl->backUserId;
    // The partner's sex is held as text by the controller but goes into the record as a number;
    // postedRecord checks the same for a line that was really typed.
    m.msgSentToSex = Value::textToNumber(sender.ctrl->oppoSex);
    m.username = sender.ctrl->myNickname();
    m.sex = sender.ctrl->Iam();
    m.vipstatus = sender.ctrl->vipchat;
    m.language = sender.ctrl->myLanguageId();
    return m.toValue();
}

// "k=v;k2=v2" into fields of the record ("-" removes the field; numbers stay text unless
// written as #n).
Value withFields(Value record, const QString &changes)
{
    // Each change is cut at its first "=", so a value may contain further ones, but no ";". For
    // example "vipstatus=101;vipExpired=#0" sets the text "101" and the number 0, "vipExpired=-"
    // removes the field, and "username=" sets an empty text, which differs from a removed field.
    for (const QString &change : changes.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = change.section(QLatin1Char('='), 0, 0);
        const QString value = change.section(QLatin1Char('='), 1);
        if (value == QLatin1String("-"))
            record.remove(key);
        else if (value.startsWith(QLatin1Char('#')))
            record.set(key, Value(value.mid(1).toDouble()));
        else
            record.set(key, Value(value));
    }
    return record;
}

} // namespace

// Most tests build a Pair, so that a line travels from one panel through the broker to the other.
// To prove that something was not posted or shown, they send a marker line afterwards: posts
// arrive in order, so once the marker is there, everything before it has been dealt with. Tests of
// the pane alone use one Host and call the panel directly.
class tst_chat_lines : public QObject
{
    Q_OBJECT
    testsupport::StandIn m_real;     // the stand-in as it answers
    testsupport::StandIn m_scripted; // answers what a test dictates

private slots:
    void initTestCase();

    void forbiddenList_data();
    void forbiddenList();
    void typedLine_data();
    void typedLine();
    void postedRecord();
    void fakePartnerLine();
    void sendMsgValue_data();
    void sendMsgValue();

    void received_data();
    void received();
    void controlRecords_data();
    void controlRecords();
    void report_data();
    void report();

    void translation_data();
    void translation();
    void newerTranslationShowsOlderLineUntranslated();

    void capCountsBotAndUserLines();
    void chatStopShowsAndQueuesNothing();
    void userLineLook_data();
    void userLineLook();
    void otherUsersTextIsPlain();
    void nameLinks_data();
    void nameLinks();
    void screenshot();
};

void tst_chat_lines::initTestCase()
{
    QString error;
    QVERIFY2(m_real.start(&error), qPrintable(error));
    QVERIFY2(m_scripted.start(&error), qPrintable(error));
}

// In the attributes text the first digit is the public flag and the second the private one; the fb
// flag is kept apart, as the last part of each expected entry.
void tst_chat_lines::forbiddenList_data()
{
    QTest::addColumn<Value>("item");
    QTest::addColumn<QStringList>("entries"); // phrase|daemon_say|attributes|isFb

    QTest::newRow("the sample rows in order") << sampleForbiddenRows()
        << QStringList{"spamlink|Links to other sites are not allowed here.|100|0",
                       "privword|Please keep the private chat friendly.|010|0", "buyfans|Selling is not allowed.|111|1",
                       "RudeWord|Please mind your language.|111|0"};
    QTest::newRow("absent item") << Value() << QStringList();
    QTest::newRow("not a list") << Value("spamlink") << QStringList();
    QTest::newRow("flags as text, missing flags off")
        << Value::array({Value::record({{"phrase", "x"}, {"daemon_say", "no"}, {"public", "1"}, {"fb", "1"}})})
        << QStringList{"x|no|100|1"};
    // An absent phrase and an empty one are different cases: the row without the field and the
    // item that is no record are left out, while the row with an empty phrase stays as an entry.
    // typedLine shows what such an entry does.
    QTest::newRow("a row without a phrase is left out")
        << Value::array({Value::record({{"daemon_say", "all"}, {"public", 1}}), Value("row"),
                         Value::record({{"phrase", ""}, {"public", 1}})})
        << QStringList{"||100|0"};
}

// The list is first filled with an "old" entry, so that even an absent or malformed item has
// something to clear. An entry left over would appear in the comparison, and the separate length
// must follow the list.
void tst_chat_lines::forbiddenList()
{
    QFETCH(Value, item);
    QFETCH(QStringList, entries);
    testsupport::ControllerFixture fixture;
    mClass *ctrl = fixture.controller();
    mClassTestAccess::setForbiddenList(ctrl, Value::array({Value::record({{"phrase", "old"}, {"public", 1}})}));
    mClassTestAccess::setForbiddenList(ctrl, item); // a new reply replaces the list
    QStringList got;
    for (const auto &w : ctrl->forbiddenList)
        got << QStringList{w.phrase, w.daemon_say, w.attributes, QString::number(w.isFb)}.join(QLatin1Char('|'));
    QCOMPARE(got, entries);
    QCOMPARE(ctrl->forbiddenListLenght, int(entries.size()));
}

// The outgoing filter with the sample data's phrases: spamlink (public), privword (private),
// buyfans (both, dropped when received), RudeWord (stored with capitals).
void tst_chat_lines::typedLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("isPrivat");
    QTest::addColumn<bool>("emptyPhrase"); // an extra entry with an empty phrase, public only
    QTest::addColumn<QStringList>("notices"); // the bot lines shown, newest first
    QTest::addColumn<bool>("posted");

    const QString digits = QStringLiteral("contacts_warning");
    const QString spam = QStringLiteral("Links to other sites are not allowed here.");
    const QString priv = QStringLiteral("Please keep the private chat friendly.");
    const QString empty = QStringLiteral("Nothing goes.");
    // The digit rule counts digits over the whole line, however far apart: "1 2 3" has three and
    // passes, a fourth stops the line.
    QTest::newRow("three digits pass") << "call me at 1 2 3" << 0 << false << QStringList() << true;
    QTest::newRow("four digits far apart") << "1 and 2 and 3 then 4" << 0 << false << QStringList{digits} << false;
    // Seven digit characters, but only "1" and "2" count; the Arabic and full-width ones do not,
    // so the total is two and the line passes.
    QTest::newRow("other scripts' digits do not count") << "12 \u0663\u0664\u0665\u0666 \uff17" << 0 << false
                                                        << QStringList() << true;
    QTest::newRow("public phrase") << "see my spamlink" << 0 << false << QStringList{spam} << false;
    // The two checks do not exclude each other. The phrase notice is shown first and the digit
    // notice after it, and since new lines go on top, the digit notice ends up above.
    QTest::newRow("phrase and four digits: both, digits on top")
        << "spamlink 5551234" << 0 << false << QStringList{digits, spam} << false;
    // Entries are tried in list order, and those not meant for the current kind of chat are
    // skipped. In a private chat "spamlink" is public only, so "privword" is the first match;
    // "buyfans" would match too but adds no second notice.
    QTest::newRow("first matching entry only") << "spamlink and privword and buyfans" << 1 << false
                                               << QStringList{priv} << false;
    QTest::newRow("private phrase in the public chat") << "privword" << 0 << false << QStringList() << true;
    QTest::newRow("private phrase in a private chat") << "privword" << 1 << false << QStringList{priv} << false;
    QTest::newRow("capitals typed match") << "SpamLink!" << 0 << false << QStringList{spam} << false;
    // The typed line is compared in lower case but the stored phrase as it is, so an entry with
    // capitals is found in no line, not even one typed with the same capitals.
    QTest::newRow("a phrase stored with capitals matches nothing") << "RudeWord rudeword" << 0 << false
                                                                    << QStringList() << true;
    // Every text contains the empty text, so an entry with an empty phrase stops each line in the
    // kinds of chat its flags name: here the public chat, but not the private one of the next row.
    QTest::newRow("empty phrase matches every line") << "hello" << 0 << true << QStringList{empty} << false;
    QTest::newRow("empty phrase off in a private chat") << "hello" << 1 << true << QStringList() << true;
}

// Types a line at Ann's entry and checks both ends. Ann sees either the notices or her own line,
// and her entry is emptied in both cases. Bob sees the line only if it passed the filter.
void tst_chat_lines::typedLine()
{
    QFETCH(QString, text);
    QFETCH(int, isPrivat);
    QFETCH(bool, emptyPhrase);
    QFETCH(QStringList, notices);
    QFETCH(bool, posted);
    BROKER_PORT(port);
    Pair pair;
    QVERIFY(pair.join(port));
    Host &ann = *pair.ann;
    Host &bob = *pair.bob;
    Value rows = sampleForbiddenRows();
    if (emptyPhrase)
        rows.append(Value::record({{"phrase", ""}, {"daemon_say", "Nothing goes."}, {"public", 1}, {"private", 0},
                                   {"im", 0}, {"fb", 0}}));
    mClassTestAccess::setForbiddenList(ann.ctrl, rows);
    // Both sides get the same state, because a reader in the public chat does not show private
    // lines, nor the other way round; the line would be missing at Bob's for the wrong reason.
    ann.ctrl->isPrivat = isPrivat;
    bob.ctrl->isPrivat = isPrivat;

    ann.type(text);
    QStringList expected;
    // The digit notice comes from the controller's text catalogue, which does not exist yet when
    // the data rows are built, so the rows carry its name and it is looked up here.
    for (const QString &n : notices)
        expected << (n == QLatin1String("contacts_warning") ? ann.ctrl->Texts()->contacts_warning() : n);
    if (posted)
        expected = QStringList{QStringLiteral("You to Bob: ") + text};
    QCOMPARE(ann.lines(), expected);
    QCOMPARE(ann.txt_input->text(), QString());

    // A line that follows shows whether the first one went out: posts arrive in order.
    mClassTestAccess::setForbiddenList(ann.ctrl, sampleForbiddenRows());
    // By now the extra entry with the empty phrase is gone from the list again; with it, "next"
    // would be stopped as well and Bob would wait in vain.
    ann.type(QStringLiteral("next"));
    QVERIFY(bob.waitForPosts(posted ? 2 : 1));
    // Lets events that are already pending be handled, so that an unexpected extra post has a
    // chance to show before the counts are compared.
    QTest::qWait(0);
    QStringList atBob{QStringLiteral("Ann to You: next")};
    if (posted)
        atBob << QStringLiteral("Ann to You: ") + text;
    QCOMPARE(bob.lines(), atBob);
    QCOMPARE(bob.received.size(), atBob.size());
}

// Checks the record as it arrives at the partner. The field names are compared as a list, so a
// missing, additional or reordered field fails.
void tst_chat_lines::postedRecord()
{
    BROKER_PORT(port);
    Pair pair;
    QVERIFY(pair.join(port));
    Host &ann = *pair.ann;
    ann.ctrl->vipchat = QStringLiteral("101");
    // The expiry in the record comes from this member detail, but only for a real member: with
    // member id 101 the posted vipExpired is 1, and with id 1 later on it is 0 from the same
    // detail.
    auto record = components::vipDetailPtr::create();
    record->expired = 1;
    ann.ctrl->vipDetail = record;
    ann.ctrl->myLanguageId = 22;
    ann.ctrl->oppoSex = QStringLiteral("0");

    ann.type(QStringLiteral("Hallo Bob"));
    QVERIFY(pair.bob->waitForPosts(1));
    const Value got = pair.bob->received.first();
    QStringList names;
    for (const auto &f : got.fields())
        names << f.first;
    QCOMPARE(names, (QStringList{"id", "val", "time", "value", "userid", "touser", "msgSentTo", "msgSentToId",
                                 "msgSentToSex", "username", "sex", "vipstatus", "ava", "isPrivat", "vipExpired",
                                 "language"}));
    QVERIFY(got.field("id").toText().startsWith(QStringLiteral("id501")));
    QVERIFY(got.field("id").toText().size() > 5);
    QCOMPARE(got.field("val"), Value(0));
    QCOMPARE(got.field("time").toNumber(), 0.0);
    QCOMPARE(got.field("value"), Value("Hallo Bob"));
    QCOMPARE(got.field("userid"), Value("501"));
    QCOMPARE(got.field("touser"), Value("502"));
    QCOMPARE(got.field("msgSentTo"), Value("Bob"));
    QCOMPARE(got.field("msgSentToId"), Value("502"));
    QVERIFY(got.field("msgSentToSex").isNumber());
    QCOMPARE(got.field("msgSentToSex").toNumber(), 0.0);
    QCOMPARE(got.field("username"), Value("Ann"));
    QCOMPARE(got.field("sex"), Value("1"));
    QCOMPARE(got.field("vipstatus"), Value("101"));
    QCOMPARE(got.field("ava"), Value(""));
    QCOMPARE(got.field("isPrivat"), Value(0));
    QCOMPARE(got.field("vipExpired").toNumber(), 1.0);
    QCOMPARE(got.field("language"), Value(22));
    QVERIFY(!got.has("translation"));

    // A member id of 1 or less carries no expiry, whatever the record says.
    ann.ctrl->vipchat = QStringLiteral("1");
    ann.type(QStringLiteral("again"));
    QVERIFY(pair.bob->waitForPosts(2));
    QCOMPARE(pair.bob->received.at(1).field("vipExpired").toNumber(), 0.0);
}

// With isfake set, the line is posted without an addressee: name and id are empty and the sex is
// -1, although Bob is still set as Ann's partner. Both panes then leave out the "to" part.
void tst_chat_lines::fakePartnerLine()
{
    BROKER_PORT(port);
    Pair pair;
    QVERIFY(pair.join(port));
    Host &ann = *pair.ann;
    ann.ctrl->isfake = 1;
    ann.ctrl->show_only_partner_msg = false; // Bob takes lines to anybody
    pair.bob->ctrl->show_only_partner_msg = false;
    ann.type(QStringLiteral("hi there"));
    QCOMPARE(ann.lines(), QStringList{QStringLiteral("You: hi there")});
    QVERIFY(pair.bob->waitForPosts(1));
    const Value got = pair.bob->received.first();
    QCOMPARE(got.field("msgSentTo"), Value(""));
    QCOMPARE(got.field("msgSentToId"), Value(""));
    QCOMPARE(got.field("msgSentToSex").toNumber(), -1.0);
    QCOMPARE(pair.bob->lines(), QStringList{QStringLiteral("Ann: hi there")});
}

// The control value joins the marker, the addressee's chat id, the sender's chat id and the
// sender's nickname with dashes: sendMsg for 502 from 501 gives "&&&&&uni&-502-501-Ann". Codes 2,
// 5, 6, 7 and 16 build it, code 17 sends underageVal, and a value passed in takes the place of
// what would be built.
void tst_chat_lines::sendMsgValue_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("posted"); // "" = nothing posted

    const QString control = QStringLiteral("&&&&&uni&-502-501-Ann");
    QTest::newRow("0: the entry") << 0 << "typed" << "" << "typed";
    QTest::newRow("0: empty entry, no value") << 0 << "" << "" << "";
    QTest::newRow("0: a given value wins") << 0 << "typed" << "notice" << "notice";
    QTest::newRow("2: control value") << 2 << "" << "" << control;
    QTest::newRow("5: control value") << 5 << "" << "" << control;
    QTest::newRow("6: control value") << 6 << "" << "" << control;
    QTest::newRow("7: control value") << 7 << "" << "" << control;
    QTest::newRow("16: control value") << 16 << "" << "" << control;
    QTest::newRow("17: underageVal") << 17 << "" << "" << "1";
    // Code 3 builds no value of its own and does not fall back to the entry, so without a given
    // value there is nothing to post.
    QTest::newRow("3: nothing built") << 3 << "typed" << "" << "";
    QTest::newRow("3: a given value") << 3 << "" << "x" << "x";
}

// Calls sendMsg directly, past the typed-line filter. The second call posts a marker; if the first
// one posted nothing, the marker is the only record Bob receives.
void tst_chat_lines::sendMsgValue()
{
    QFETCH(int, code);
    QFETCH(QString, entry);
    QFETCH(QString, value);
    QFETCH(QString, posted);
    BROKER_PORT(port);
    Pair pair;
    QVERIFY(pair.join(port));
    Host &ann = *pair.ann;
    ann.ctrl->underageVal = 1;
    ann.txt_input->setText(entry);
    ann.messenger->sendMsg(QStringLiteral("502"), QStringLiteral("501"), code, value);
    ann.messenger->sendMsg(QStringLiteral("502"), QStringLiteral("501"), 0, QStringLiteral("marker"));
    QVERIFY(pair.bob->waitForPosts(posted.isEmpty() ? 1 : 2));
    QTest::qWait(0);
    QCOMPARE(pair.bob->received.size(), posted.isEmpty() ? 1 : 2);
    if (!posted.isEmpty()) {
        QCOMPARE(pair.bob->received.first().field("val"), Value(code));
        QCOMPARE(pair.bob->received.first().field("value"), Value(posted));
    }
    QVERIFY(ann.lines().isEmpty()); // sendMsg shows nothing itself
}

// What Bob (chat id 502, partner Ann 501) shows of a record; Carl (503) is somebody else.
void tst_chat_lines::received_data()
{
    QTest::addColumn<QString>("fields");   // changes to Ann's typed-line record
    QTest::addColumn<QString>("reader");   // Bob's state: partnerOnly, vipOnly, private, disconnected, noPartner
    QTest::addColumn<QString>("shown");    // Bob's line, "" = none
    QTest::addColumn<bool>("answered");    // Ann gets the members-only answer

    const QString carl = QStringLiteral("userid=503;username=Carl;");
    // These rows change just the name in msgSentTo and leave the id fields on Bob's 502. So the
    // name decides whether a line is to me: with "Dora" it is shown, and filtered, as a line to
    // somebody else.
    QTest::newRow("partner's line to me") << "" << "partnerOnly" << "Ann to You: hi" << false;
    QTest::newRow("partner's line to somebody else") << "msgSentTo=Dora" << "partnerOnly" << "Ann to Dora: hi" << false;
    QTest::newRow("another user's line to me") << carl << "partnerOnly" << "Carl to You: hi" << false;
    QTest::newRow("another user's line to somebody else, partner only") << carl + "msgSentTo=Dora" << "partnerOnly"
                                                                        << "" << false;
    QTest::newRow("another user's line to somebody else, everybody") << carl + "msgSentTo=Dora" << ""
                                                                     << "Carl to Dora: hi" << false;
    // To pass the members-only filter a sender needs a member id above 1 and an expiry of 0; an
    // absent expiry counts as expired. The filter applies to lines addressed to me, and a line it
    // holds back is answered to the sender.
    QTest::newRow("members only: a guest writes to me") << "vipstatus=0" << "vipOnly" << "" << true;
    QTest::newRow("members only: member id 1 is no member") << "vipstatus=1" << "vipOnly" << "" << true;
    QTest::newRow("members only: an active member") << "vipstatus=101;vipExpired=#0" << "vipOnly"
                                                    << "Ann to You: hi" << false;
    QTest::newRow("members only: an expired member") << "vipstatus=101;vipExpired=#1" << "vipOnly" << "" << true;
    QTest::newRow("members only: no expiry field counts as expired") << "vipstatus=101;vipExpired=-" << "vipOnly"
                                                                     << "" << true;
    QTest::newRow("members only: a guest's line to somebody else") << "vipstatus=0;msgSentTo=Dora" << "vipOnly"
                                                                   << "Ann to Dora: hi" << false;
    QTest::newRow("private line while I am in the public chat") << "isPrivat=#1" << "" << "" << false;
    QTest::newRow("public line while I am in a private chat") << "" << "private" << "" << false;
    QTest::newRow("private line of my partner in my private chat") << "isPrivat=#1" << "private"
                                                                  << "Ann to You: hi" << false;
    QTest::newRow("private line to somebody else") << "isPrivat=#1;msgSentTo=Dora" << "private" << "" << false;
    QTest::newRow("private line of another user") << carl + "isPrivat=#1" << "private" << "" << false;
    QTest::newRow("private line while disconnected") << "isPrivat=#1" << "private,disconnected" << "" << false;
    // Both filters would hold this line back, but the order matters: the members-only check runs
    // before the phrase check, so the guest still gets the answer. The member in the next row
    // passes the first check, and the phrase then drops the line silently.
    QTest::newRow("dropped phrase of a guest: the members-only answer comes first")
        << "value=cheap BuyFans here;vipstatus=0" << "vipOnly,partnerOnly" << "" << true;
    QTest::newRow("dropped phrase of a member") << "value=buyfans;vipstatus=101;vipExpired=#0" << "vipOnly" << ""
                                                << false;
    // Having a forbidden phrase is not enough to drop a received line. Among the sample entries
    // "buyfans" carries the flag for that; "spamlink" does not.
    QTest::newRow("a phrase that only blocks outgoing lines") << "value=spamlink" << "" << "Ann to You: spamlink"
                                                              << false;
    QTest::newRow("no sender name") << "username=" << "" << "" << false;
    QTest::newRow("no sender name field") << "username=-" << "" << "" << false;
    // The code may come as the text "0", but it has to match the table exactly: 0.5 is not cut
    // down to 0, and 9 shows nothing.
    QTest::newRow("code as text") << "val=0" << "" << "Ann to You: hi" << false;
    QTest::newRow("a code outside the table") << "val=#9" << "" << "" << false;
    QTest::newRow("a fractional code") << "val=#0.5" << "" << "" << false;
    QTest::newRow("my own chat id as sender") << "userid=502" << "" << "" << false;
}

// Posts a changed record from Ann's controller and looks at what Bob shows and whether he answers.
// The record goes out through sendStreamMsg, so Ann's outgoing filter does not touch it; otherwise
// the rows with forbidden phrases would not reach Bob.
void tst_chat_lines::received()
{
    QFETCH(QString, fields);
    QFETCH(QString, reader);
    QFETCH(QString, shown);
    QFETCH(bool, answered);
    BROKER_PORT(port);
    Pair pair;
    QVERIFY(pair.join(port));
    Host &ann = *pair.ann;
    Host &bob = *pair.bob;
    // The reader column is searched for key words, so one cell can switch on several states, as
    // "vipOnly,partnerOnly" does; states not named are explicitly off.
    bob.ctrl->show_only_partner_msg = reader.contains(QLatin1String("partnerOnly"));
    bob.ctrl->show_only_vip_msg = reader.contains(QLatin1String("vipOnly"));
    bob.ctrl->isPrivat = reader.contains(QLatin1String("private")) ? 1 : 0;
    bob.ctrl->disconnected = reader.contains(QLatin1String("disconnected"));
    ann.ctrl->show_only_vip_msg = false;

    ann.ctrl->sendStreamMsg(withFields(lineFrom(ann, QStringLiteral("hi")), fields));
    QVERIFY(bob.waitForPosts(1));
    // Bob's own line to Ann afterwards: once Ann has it, every answer of Bob's is in.
    bob.ctrl->isPrivat = 0;
    bob.messenger->sendMsg(QStringLiteral("501"), QStringLiteral("502"), 0, QStringLiteral("done"));
    // A host does not receive its own posts, so Ann's count holds Bob's alone: "done", and before
    // it the answer if one was due.
    QVERIFY(ann.waitForPosts(answered ? 2 : 1));
    QTest::qWait(0);
    QCOMPARE(bob.lines(), shown.isEmpty() ? QStringList() : QStringList{shown});
    QCOMPARE(ann.received.size(), answered ? 2 : 1);
    if (answered) {
        // The answer is a record of code 5 addressed to the sender: 501 is Ann, 502 and "Bob" name
        // who sent it. Ann's own panel turns it into the members-only notice with the login link.
        // It came before "done", so it is the last line of her pane.
        QCOMPARE(ann.received.first().field("val"), Value(5));
        QCOMPARE(ann.received.first().field("value"), Value("&&&&&uni&-501-502-Bob"));
        QCOMPARE(ann.lines().last(), ann.ctrl->Texts()->warnign_mes_6() + QLatin1Char(' ') + ann.ctrl->mobLoginURL());
    }
}

void tst_chat_lines::controlRecords_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("value"); // %me Bob's chat id, %partner Ann's
    QTest::addColumn<QString>("shown"); // Bob's line; "" = none
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QString>("link");  // the link's target, "" = none
    QTest::addColumn<bool>("next");

    const QString ctl = QStringLiteral("&&&&&uni&-");
    // Code 2 needs both ids to fit: addressed to me and sent by my present partner. Only then does
    // the notice appear and the next partner get requested; either id being wrong makes the record
    // do nothing.
    QTest::newRow("2 from my partner") << 2 << ctl + "%me-%partner-Ann" << "banned_txt" << red << "" << true;
    QTest::newRow("2 from somebody else") << 2 << ctl + "%me-503-Carl" << "" << "" << "" << false;
    QTest::newRow("2 to somebody else") << 2 << ctl + "503-%partner-Ann" << "" << "" << "" << false;
    // Everything after the sender's id is the name, so a nickname that contains dashes itself is
    // shown whole and not cut at "Carl".
    QTest::newRow("3 friends") << 3 << ctl + "%me-503-Carl-the-Great" << "Carl-the-Great warning_mes_4" << green << ""
                               << false;
    QTest::newRow("4 friends, register") << 4 << ctl + "%me-503-Carl-the-Great" << "Carl-the-Great warning_mes_3"
                                         << red << "botsay:register" << false;
    QTest::newRow("4 without the marker") << 4 << "%me-503-Carl" << "" << "" << "" << false;
    QTest::newRow("5 members only") << 5 << ctl + "%me-503-Carl" << "warnign_mes_6" << red << "botsay:login" << false;
    // Codes 6 and 7 leave no line in the transcript and request no next partner, even when they
    // come from my partner and are addressed to me.
    QTest::newRow("6 private asked") << 6 << ctl + "%me-%partner-Ann" << "" << "" << "" << false;
    QTest::newRow("7") << 7 << ctl + "%me-%partner-Ann" << "" << "" << "" << false;
    QTest::newRow("14 level") << 14 << ctl + "%me-1-Admin" << "change_vip_status_3" << red << "" << false;
    QTest::newRow("15 level") << 15 << ctl + "%me-1-Admin" << "change_vip_status_4" << red << "" << false;
    QTest::newRow("15 to somebody else") << 15 << ctl + "503-1-Admin" << "" << "" << "" << false;
    // Unlike the other notices, the follow line is laid out as a user line with the sender's name,
    // and the dropped-phrase filter applies to it: the nickname "buyfans" is enough to hide it.
    QTest::newRow("16 follows") << 16 << ctl + "%me-%partner-Ann" << "Ann follows you!" << green << "" << false;
    QTest::newRow("16 to somebody else") << 16 << ctl + "503-%partner-Ann" << "" << "" << "" << false;
    QTest::newRow("16 with a dropped phrase") << 16 << ctl + "%me-%partner-buyfans" << "" << "" << "" << false;
    QTest::newRow("control value with no addressee") << 3 << ctl + "" << "" << "" << "" << false;
    QTest::newRow("12: not in the table") << 12 << ctl + "%me-%partner-Ann" << "" << "" << "" << false;
}

// Posts the control record and then an ordinary marker line. The marker must be the top line of
// Bob's pane, and what lies below it, if anything, came from the control record.
void tst_chat_lines::controlRecords()
{
    QFETCH(int, code);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    QFETCH(QString, colour);
    QFETCH(QString, link);
    QFETCH(bool, next);
    BROKER_PORT(port);
    Pair pair;
    QVERIFY(pair.join(port));
    Host &ann = *pair.ann;
    Host &bob = *pair.bob;
    QSignalSpy nexts(bob.ctrl, &components::mClass::nextRequested);
    value.replace(QStringLiteral("%me"), QStringLiteral("502")).replace(QStringLiteral("%partner"), QStringLiteral("501"));
    ann.ctrl->sendStreamMsg(withFields(lineFrom(ann, value), QStringLiteral("val=#%1").arg(code)));
    ann.ctrl->sendStreamMsg(lineFrom(ann, QStringLiteral("marker")));
    QVERIFY(bob.waitForPosts(2));
    QTest::qWait(0);

    components::textClass *texts = bob.ctrl->Texts();
    // The rows name catalogue texts because the catalogue exists only once the controller does. A
    // hash has no fixed order, which does no harm here: no key is contained in another, so the
    // replacements do not disturb each other.
    const QHash<QString, QString> words{{"banned_txt", texts->banned_txt()},
                                        {"warning_mes_4", texts->warning_mes_4()},
                                        {"warning_mes_3", texts->warning_mes_3()},
                                        {"warnign_mes_6", texts->warnign_mes_6()},
                                        {"change_vip_status_3", texts->change_vip_status_3()},
                                        {"change_vip_status_4", texts->change_vip_status_4()}};
    QString expected = shown;
    for (auto it = words.begin(); it != words.end(); ++it)
        expected.replace(it.key(), it.value());
    // The link's text is the address itself, so the whole paragraph reads as the notice, a space
    // and the address of the page the link opens.
    if (link == QLatin1String("botsay:register"))
        expected += QLatin1Char(' ') + bob.ctrl->regURL();
    else if (link == QLatin1String("botsay:login"))
        expected += QLatin1Char(' ') + bob.ctrl->mobLoginURL();

    QStringList lines = bob.lines();
    QVERIFY(!lines.isEmpty());
    QCOMPARE(lines.takeFirst(), QStringLiteral("Ann to You: marker"));
    QCOMPARE(lines, shown.isEmpty() ? QStringList() : QStringList{expected});
    QCOMPARE(nexts.size(), next ? 1 : 0);
    // All three arguments are empty: the request is for any next partner. A click on a name, in
    // nameLinks, sends "private" and a chat id with the same signal.
    if (next)
        QCOMPARE(nexts.first(), (QVariantList{QString(), QString(), QString()}));
    if (shown.isEmpty())
        return;
    const QList<QTextFragment> parts = bob.fragments(1);
    if (code == 16) {
        QCOMPARE(parts.last().text(), QStringLiteral(" ") + texts->follow2());
        QCOMPARE(parts.last().charFormat().foreground().color(), QColor(colour));
        return;
    }
    QCOMPARE(parts.first().charFormat().foreground().color(), QColor(colour));
    QVERIFY(parts.first().charFormat().fontItalic());
    QCOMPARE(parts.size(), link.isEmpty() ? 1 : 2);
    if (!link.isEmpty())
        QCOMPARE(parts.last().charFormat().anchorHref(), link);
}

// The value says what was reported: "1" is underage and is shown with the first warning text, "0"
// is wrong gender and gets the second; other values are shown as they came. Reports are shown to
// the reported user and to a reader with member level 1, and to neither in a private chat.
void tst_chat_lines::report_data()
{
    QTest::addColumn<QString>("reported"); // msgSentToId of the report
    QTest::addColumn<int>("level");        // Bob's member level
    QTest::addColumn<int>("isPrivat");     // Bob's
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");    // text after "Ann to ...: "; "" = nothing

    QTest::newRow("the reported partner, wrong gender") << "502" << 0 << 0 << "0" << "mine2";
    QTest::newRow("the reported partner, underage") << "502" << 0 << 0 << "1" << "mine1";
    QTest::newRow("an administrator") << "503" << 1 << 0 << "1" << "mine1";
    QTest::newRow("somebody else") << "503" << 0 << 0 << "1" << "";
    QTest::newRow("the reported partner in a private chat") << "502" << 0 << 1 << "1" << "";
    QTest::newRow("an administrator in a private chat") << "503" << 1 << 1 << "0" << "";
    QTest::newRow("another value stays") << "502" << 0 << 0 << "7" << "7";
    QTest::newRow("a report to a fake partner is nobody's") << "" << 0 << 0 << "1" << "";
}

void tst_chat_lines::report()
{
    QFETCH(QString, reported);
    QFETCH(int, level);
    QFETCH(int, isPrivat);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    BROKER_PORT(port);
    Pair pair(m_real.baseUrl());
    QVERIFY(pair.join(port));
    Host &ann = *pair.ann;
    Host &bob = *pair.bob;
    // Bob reads reports in his own words, and translates lines of other languages.
    bob.ctrl->Texts()->set_underage_send_warning1(QStringLiteral("Du wurdest gemeldet: zu jung"));
    // The two warnings are given texts that just Bob's catalogue has. If the words came from the
    // sender, or from a common default, the comparison at the end would fail.
    bob.ctrl->Texts()->set_underage_send_warning2(QStringLiteral("Du wurdest gemeldet: falsches Geschlecht"));
    bob.ctrl->my_member_level = level;
    bob.ctrl->isPrivat = isPrivat;
    bob.translator->setChecked(true);
    // Ann's language now differs from Bob's and his box is ticked, so an ordinary line of hers is
    // translated. This makes the test meaningful: the report in the same situation must not be.
    ann.ctrl->myLanguageId = 22;
    testsupport::GatewayScript gateway(m_real.baseUrl());
    const int translations = gateway.counted(QStringLiteral("translator"));

    // Ann reports her partner: Bob, or Carl (503), or a fake partner.
    ann.ctrl->backUserId = reported;
    ann.ctrl->oppoNickname = reported == QLatin1String("502") ? QStringLiteral("Bob") : QStringLiteral("Carl");
    ann.ctrl->isfake = reported.isEmpty() ? 1 : 0;
    ann.ctrl->underageVal = value.toInt();
    // With an empty value, code 17 fills in underageVal, set just above; "7" is passed explicitly.
    // Afterwards isfake and the partner are set back, or the marker would go out without Bob as
    // its addressee.
    ann.messenger->sendMsg(reported, QStringLiteral("501"), 17, value == QLatin1String("7") ? value : QString());
    ann.ctrl->isfake = 0;
    ann.ctrl->backUserId = QStringLiteral("502");
    ann.ctrl->oppoNickname = QStringLiteral("Bob");
    QVERIFY(bob.waitForPosts(1));
    // The report has been handled by now in the state the row asked for; back in the public chat,
    // Bob can show the public marker line.
    bob.ctrl->isPrivat = 0;
    ann.messenger->sendMsg(QStringLiteral("502"), QStringLiteral("501"), 0, QStringLiteral("marker"));
    QVERIFY(bob.waitForPosts(2));
    QCOMPARE(bob.received.first().field("val"), Value(17));
    QVERIFY(QTest::qWaitFor([&] { return !bob.messenger->translationPending(); }, 10000));

    QStringList expected{QStringLiteral("Ann to You: marker ([en] marker)")};
    if (!shown.isEmpty()) {
        const QString text = shown == QLatin1String("mine1")   ? bob.ctrl->Texts()->underage_send_warning1()
                             : shown == QLatin1String("mine2") ? bob.ctrl->Texts()->underage_send_warning2()
                                                               : shown;
        expected << QStringLiteral("Ann to %1: %2").arg(reported == QLatin1String("502") ? "You" : "Carl", text);
    }
    QCOMPARE(bob.lines(), expected);
    // Only the marker line was translated, never the report.
    QCOMPARE(gateway.counted(QStringLiteral("translator")), translations + 1);
}

// Language 38 is the reader's own and 22 a foreign one. A translation is asked for when the box is
// ticked and the line names a different language, as number or text. It is added in brackets only
// when it is neither empty nor the same as the line.
void tst_chat_lines::translation_data()
{
    QTest::addColumn<bool>("scripted");   // the scripted stand-in answers the call
    QTest::addColumn<QString>("script");  // "fault", or the translation it answers
    QTest::addColumn<bool>("ticked");
    QTest::addColumn<QString>("fields");  // changes to Ann's record
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("calls");       // translator calls Bob made

    QTest::newRow("another language, ticked") << false << "" << true << "language=#22" << "Ann to You: Hallo ([en] Hallo)" << 1;
    QTest::newRow("language as text") << false << "" << true << "language=22" << "Ann to You: Hallo ([en] Hallo)" << 1;
    QTest::newRow("not ticked") << false << "" << false << "language=#22" << "Ann to You: Hallo" << 0;
    QTest::newRow("same language") << false << "" << true << "language=#38" << "Ann to You: Hallo" << 0;
    QTest::newRow("same language as text") << false << "" << true << "language=38" << "Ann to You: Hallo" << 0;
    QTest::newRow("no language") << false << "" << true << "language=-" << "Ann to You: Hallo" << 0;
    QTest::newRow("a failed translation shows the line untranslated")
        << true << "fault" << true << "language=#22" << "Ann to You: Hallo" << 1;
    QTest::newRow("a translation equal to the text adds nothing")
        << true << "Hallo" << true << "language=#22" << "Ann to You: Hallo" << 1;
    QTest::newRow("an empty translation adds nothing") << true << "" << true << "language=#22" << "Ann to You: Hallo" << 1;
}

// Runs one received line past the translator. The scripted answer must be in place before the line
// is sent, because the panel asks for the translation as soon as the line arrives; the check then
// waits until no translation is pending.
void tst_chat_lines::translation()
{
    QFETCH(bool, scripted);
    QFETCH(QString, script);
    QFETCH(bool, ticked);
    QFETCH(QString, fields);
    QFETCH(QString, shown);
    QFETCH(int, calls);
    BROKER_PORT(port);
    testsupport::StandIn &service = scripted ? m_scripted : m_real;
    testsupport::GatewayScript gateway(service.baseUrl());
    if (scripted) {
        if (script == QLatin1String("fault"))
            QVERIFY(gateway.fault(QStringLiteral("pellaro.translator"), QStringLiteral("Translator.Down")));
        else
            QVERIFY(gateway.answer(QStringLiteral("pellaro.translator"), QJsonValue(script)));
    }
    const int before = gateway.counted(QStringLiteral("translator"));
    Pair pair(service.baseUrl());
    QVERIFY(pair.join(port));
    Host &bob = *pair.bob;
    bob.translator->setChecked(ticked);
    pair.ann->ctrl->sendStreamMsg(withFields(lineFrom(*pair.ann, QStringLiteral("Hallo")), fields));
    QVERIFY(bob.waitForPosts(1));
    QVERIFY(QTest::qWaitFor([&] { return !bob.messenger->translationPending(); }, 10000));
    QCOMPARE(bob.lines(), QStringList{shown});
    if (!scripted)
        QCOMPARE(gateway.counted(QStringLiteral("translator")) - before, calls);
    else
        QCOMPARE(gateway.lastCall(QStringLiteral("pellaro.translator")),
                 QJsonValue(QJsonArray{QStringLiteral("Hallo"), 22, 38}));
}

// The panel holds back one line at a time while its translation is on the way. When another line
// needs translating, the held one is shown at once without a translation, so lines keep the order
// they arrived in; the first translation is not added to "eins" later. The records go straight to
// the panel, without a broker, to keep them close together.
void tst_chat_lines::newerTranslationShowsOlderLineUntranslated()
{
    // Two lines handed to the panel one after the other, before the first translation answers.
    Pair pair(m_real.baseUrl());
    Host &bob = *pair.bob;
    bob.translator->setChecked(true);
    const Value first = withFields(lineFrom(*pair.ann, QStringLiteral("eins")), QStringLiteral("language=#22"));
    const Value second = withFields(lineFrom(*pair.ann, QStringLiteral("zwei")), QStringLiteral("language=#22"));
    bob.messenger->gotStreamMessage(first);
    QVERIFY(bob.messenger->translationPending());
    QVERIFY(bob.lines().isEmpty());
    bob.messenger->gotStreamMessage(second);
    QCOMPARE(bob.lines(), QStringList{QStringLiteral("Ann to You: eins")});
    QVERIFY(QTest::qWaitFor([&] { return !bob.messenger->translationPending(); }, 10000));
    QCOMPARE(bob.lines(), (QStringList{QStringLiteral("Ann to You: zwei ([en] zwei)"), QStringLiteral("Ann to You: eins")}));
}

// Odd numbers are bot lines and even ones user lines, 36 in all, so one line too many for the
// common cap of 35. If the two kinds were counted apart, 18 each, nothing would be dropped and
// "bot 1" would still be last.
void tst_chat_lines::capCountsBotAndUserLines()
{
    testsupport::ControllerFixture fixture;
    Host host(fixture.controller(), QStringLiteral("502"), QStringLiteral("Bob"), QStringLiteral("0"));
    for (int i = 1; i <= 36; ++i) {
        if (i % 2)
            host.messenger->botsay(QStringLiteral("bot %1").arg(i));
        else
            host.messenger->addMessage({}, QStringLiteral("0"), QStringLiteral("user %1").arg(i), {}, QStringLiteral("501"),
                                       {}, QString(), {}, {}, QStringLiteral("Ann"), QStringLiteral("1"), {}, {}, {});
    }
    const QStringList lines = host.lines();
    QCOMPARE(lines.size(), 35);
    QCOMPARE(lines.first(), QStringLiteral("Ann: user 36"));
    QCOMPARE(lines.at(1), QStringLiteral("bot 35"));
    QCOMPARE(lines.last(), QStringLiteral("Ann: user 2")); // "bot 1" went first
}

// Waiting until both posts have been received shows that they did reach the panel, so the empty
// pane is due to chatStop. Clearing the flag brings none of them back.
void tst_chat_lines::chatStopShowsAndQueuesNothing()
{
    BROKER_PORT(port);
    Pair pair(m_real.baseUrl());
    QVERIFY(pair.join(port));
    Host &bob = *pair.bob;
    bob.messenger->chatStop = true;
    pair.ann->type(QStringLiteral("while stopped"));
    pair.ann->ctrl->sendStreamMsg(withFields(lineFrom(*pair.ann, QStringLiteral("&&&&&uni&-502-503-Carl")),
                                             QStringLiteral("val=#3")));
    QVERIFY(bob.waitForPosts(2));
    bob.messenger->botsay(QStringLiteral("a notice"));
    QVERIFY(bob.lines().isEmpty());
    bob.messenger->chatStop = false;
    bob.messenger->botsay(QStringLiteral("after"));
    QCOMPARE(bob.lines(), QStringList{QStringLiteral("after")});
    QVERIFY(!bob.messenger->translationPending());
}

// A name is coloured by sex: "1" gets pink, "0" the colour passed for the line, anything else none
// of its own. My own name is replaced by an underlined gold "You". The joining word and the text
// keep one fixed colour even when another is passed, as the #336699 row shows.
void tst_chat_lines::userLineLook_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("toName");
    QTest::addColumn<QString>("toSex");
    QTest::addColumn<QString>("sex");
    QTest::addColumn<QString>("colour");
    QTest::addColumn<QStringList>("texts");   // the fragments
    QTest::addColumn<QStringList>("colours"); // "" = none of its own
    QTest::addColumn<QString>("underlined");  // the fragment that is underlined
    QTest::addColumn<QString>("italic");

    QTest::newRow("a woman to me") << "0" << "Bob" << "0" << "1" << "#2B2A4A" << QStringList{"Ann", " to ", "You", ": hi"}
                                   << QStringList{"#ff47ca", "#2B2A4A", "#ffd700", "#2B2A4A"} << "You" << "";
    QTest::newRow("a man to a woman, in the line colour") << "0" << "Dora" << "1" << "0" << "#336699"
                                                         << QStringList{"Carl", " to ", "Dora", ": hi"}
                                                         << QStringList{"#336699", "#2B2A4A", "#ff47ca", "#2B2A4A"} << ""
                                                         << "";
    QTest::newRow("sex of neither kind") << "0" << "Dora" << "-1" << "x" << "#2B2A4A"
                                         << QStringList{"Carl", " to ", "Dora", ": hi"}
                                         << QStringList{"", "#2B2A4A", "", "#2B2A4A"} << "" << "";
    QTest::newRow("no addressee") << "0" << "" << "0" << "0" << "#2B2A4A" << QStringList{"Carl", ": hi"}
                                  << QStringList{"#2B2A4A", "#2B2A4A"} << "" << "";
    // With code 16 the addressee and the text "hi" are left out; the fixed follow text stands in
    // their place, in green italics.
    QTest::newRow("follow line") << "16" << "Bob" << "0" << "1" << "#2B2A4A" << QStringList{"Ann", " follows you!"}
                                 << QStringList{"#ff47ca", "#77dd77"} << "" << " follows you!";
}

void tst_chat_lines::userLineLook()
{
    QFETCH(QString, code);
    QFETCH(QString, toName);
    QFETCH(QString, toSex);
    QFETCH(QString, sex);
    QFETCH(QString, colour);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, colours);
    QFETCH(QString, underlined);
    QFETCH(QString, italic);
    testsupport::ControllerFixture fixture;
    Host host(fixture.controller(), QStringLiteral("502"), QStringLiteral("Bob"), QStringLiteral("0"));
    const QString name = texts.first();
    // The sender's name is taken from the first expected fragment, so each row decides by its
    // texts whether Ann or Carl is writing.
    host.messenger->addMessage({}, code, QStringLiteral("hi"), {}, QStringLiteral("77"), {}, toName, QStringLiteral("78"),
                               toSex, name, sex, {}, {}, {}, colour);
    const QList<QTextFragment> parts = host.fragments(0);
    QStringList shownTexts;
    for (const QTextFragment &f : parts) {
        shownTexts << f.text();
        const QString c = colours.at(shownTexts.size() - 1);
        // A name of no known sex is still a link, and a link may carry a brush of its own, so a
        // colour on it is let through; any other fragment without an expected colour must have
        // none.
        if (c.isEmpty())
            QVERIFY2(!f.charFormat().hasProperty(QTextFormat::ForegroundBrush) || f.charFormat().isAnchor(),
                     qPrintable(f.text()));
        else
            QCOMPARE(f.charFormat().foreground().color(), QColor(c));
        QCOMPARE(f.charFormat().property(QTextFormat::FontPixelSize).toInt(), 22);
        QVERIFY(!f.charFormat().hasProperty(QTextFormat::FontFamilies));
        QCOMPARE(f.charFormat().fontUnderline(), f.text() == underlined);
        QCOMPARE(f.charFormat().fontItalic(), f.text() == italic);
        // Sender names are links, and so are addressee names unless the addressee is the reader:
        // Bob is this host's own nickname, shown as "You" and without a link.
        const bool isName = f.text() == name || (f.text() == toName && toName != QLatin1String("Bob"));
        QCOMPARE(f.charFormat().isAnchor(), isName);
    }
    QCOMPARE(shownTexts, texts);
}

// The typed text includes a link with the panel's own login target, tags, a bare address and an
// entity. All of it must arrive letter for letter, "&amp;" included, as part of one plain
// fragment.
void tst_chat_lines::otherUsersTextIsPlain()
{
    BROKER_PORT(port);
    Pair pair;
    QVERIFY(pair.join(port));
    const QString markup = QStringLiteral("<a href=\"botsay:login\">login</a> <b>bold</b> https://x.test/ &amp;");
    pair.ann->type(markup);
    QVERIFY(pair.bob->waitForPosts(1));
    QCOMPARE(pair.bob->lines(), QStringList{QStringLiteral("Ann to You: ") + markup});
    const QList<QTextFragment> parts = pair.bob->fragments(0);
    QCOMPARE(parts.last().text(), QStringLiteral(": ") + markup);
    QVERIFY(!parts.last().charFormat().isAnchor());
    QCOMPARE(parts.size(), 4); // "Ann", " to ", "You" and the text in one piece: no markup took effect
    // Bot lines keep their own link.
    pair.bob->messenger->botsay(QStringLiteral("Log in"), red, QStringLiteral("22"), QStringLiteral("here"), 1);
    QCOMPARE(pair.bob->fragments(0).last().charFormat().anchorHref(), QStringLiteral("botsay:login"));
}

void tst_chat_lines::nameLinks_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("toName");
    QTest::addColumn<QString>("toId");
    QTest::addColumn<int>("isPrivat");  // Bob's, when the line is added
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<QString>("asked"); // the chat id asked for; "" = nothing

    QTest::newRow("the sender's name") << "503" << "Dora" << "504" << 0 << "Carl" << "503";
    QTest::newRow("the addressee's name") << "503" << "Dora" << "504" << 0 << "Dora" << "504";
    // The chat id travels inside the link's target, so quotes, spaces, "&" and "%" in it must come
    // back unchanged when the link is clicked.
    QTest::newRow("a chat id with link characters") << "5\"0 3&x=%" << "" << "" << 0 << "Carl" << "5\"0 3&x=%";
    QTest::newRow("an own line's empty chat id keeps the partner") << "" << "Dora" << "" << 0 << "Carl" << "";
    QTest::newRow("a line of a private chat") << "503" << "Dora" << "504" << 1 << "Carl" << "";
    QTest::newRow("me as the addressee is no link") << "503" << "Bob" << "502" << 0 << "You" << "";
}

// Adds one line, clicks a name and compares what the controller was asked for. A click only asks:
// the present partner in backUserId stays 501 in every row.
void tst_chat_lines::nameLinks()
{
    QFETCH(QString, userId);
    QFETCH(QString, toName);
    QFETCH(QString, toId);
    QFETCH(int, isPrivat);
    QFETCH(QString, clicked);
    QFETCH(QString, asked);
    testsupport::ControllerFixture fixture;
    Host host(fixture.controller(), QStringLiteral("502"), QStringLiteral("Bob"), QStringLiteral("0"));
    host.ctrl->backUserId = QStringLiteral("501");
    host.ctrl->isPrivat = isPrivat;
    QSignalSpy nexts(host.ctrl, &components::mClass::nextRequested);
    host.messenger->addMessage({}, QStringLiteral("0"), QStringLiteral("hello"), {}, userId, {}, toName, toId,
                               QStringLiteral("1"), QStringLiteral("Carl"), QStringLiteral("0"), {}, {}, {});
    host.ctrl->isPrivat = 0; // what counts is the state when the line was added
    QVERIFY(host.click(clicked));
    // This second click is made in every row, so the count of requests below also proves that
    // clicking the text added none.
    QVERIFY(host.click(QStringLiteral(": hello"))); // the text is no link
    if (asked.isEmpty()) {
        QCOMPARE(nexts.size(), 0);
    } else {
        QCOMPARE(nexts.size(), 1);
        QCOMPARE(nexts.first(), (QVariantList{QStringLiteral("private"), QString(), asked}));
    }
    QCOMPARE(host.ctrl->backUserId, QStringLiteral("501"));
}

// Builds a pane that shows the kinds of lines together: a notice, lines in both directions, a
// stopped line, a translation and a follow line. Each step waits for its post, so that the order
// in the picture is the same on every run.
void tst_chat_lines::screenshot()
{
    BROKER_PORT(port);
    Pair pair(m_real.baseUrl());
    QVERIFY(pair.join(port));
    Host &bob = *pair.bob;
    bob.translator->setChecked(true);
    bob.messenger->botsay(QStringLiteral("Connected. Say hello!"), green, QStringLiteral("21"));
    pair.ann->type(QStringLiteral("Hi Bob, how are you?"));
    QVERIFY(bob.waitForPosts(1));
    bob.type(QStringLiteral("Fine, thanks! And you?"));
    // Eight digits, so this line is stopped and leaves a notice in Bob's own pane instead of being
    // posted.
    bob.type(QStringLiteral("my number is 0151 2345"));
    // Ann's language changes only now, so her first line stays untranslated and "Gut, danke" gets
    // its translation in brackets.
    pair.ann->ctrl->myLanguageId = 22;
    pair.ann->type(QStringLiteral("Gut, danke"));
    QVERIFY(bob.waitForPosts(2));
    QVERIFY(QTest::qWaitFor([&] { return !bob.messenger->translationPending(); }, 10000));
    pair.ann->ctrl->sendStreamMsg(withFields(lineFrom(*pair.ann, QStringLiteral("&&&&&uni&-502-501-Ann")),
                                             QStringLiteral("val=#16")));
    QVERIFY(bob.waitForPosts(3));
    bob.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bob));
    const QString dir = testsupport::screenshotDir();
    QDir().mkpath(dir);
    QVERIFY(bob.grab().save(dir + QStringLiteral("/mainChat-lines.png")));
}

QTEST_MAIN(tst_chat_lines)
#include "tst_chat_lines.moc"
