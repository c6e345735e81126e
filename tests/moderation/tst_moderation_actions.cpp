// The moderation actions of the chat, each side on a controller of its own: Ann and Bob are
// chat panels on the shared broker, and the chat script's replies to the administrator's
// requests are dictated through a holding proxy. The service's ban arrives as a poll reply and
// ends on the ban notice.
#include "ChatHost.h"
#include "ChatTestScreen.h"
#include "HoldProxy.h"

#include "components/controls.h"

#include "platform/core/LocalStore.h"
#include "platform/core/Services.h"
#include "views/banView.h"

#include <QFrame>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QUrlQuery>

using namespace chattest;
using components::textClass;

namespace {

// The variables of a held request: its query and, for a form, its body.
QUrlQuery variablesOf(const QByteArray &request)
{
    const int lineEnd = request.indexOf("\r\n");
    // The request line reads like "GET /res/pellaro.php?setBan=1 HTTP/1.1", so its second word is
    // the target. value(1) yields an empty array when there is no second word, where an index
    // would be out of range.
    const QByteArray target = request.left(lineEnd).split(' ').value(1);
    QUrlQuery vars(QUrl(QString::fromLatin1(target)).query());
    // Form fields go in behind the query's variables. queryItemValue() returns the first match, so
    // a name present in both places reads as the one from the query.
    for (const auto &item : formOf(request).queryItems(QUrl::FullyDecoded))
        vars.addQueryItem(item.first, item.second);
    return vars;
}

// The word before the first blank, "GET" or "POST". Without a blank, indexOf() gives -1 and
// left(-1) returns the whole request.
QString method(const QByteArray &request)
{
    return QString::fromLatin1(request.left(request.indexOf(' ')));
}

// The controls of the chat screen that moderation drives, on a chat host.
void addModerationControls(Host &h)
{
    // The parent owns the widget, so the controls are deleted with the host. setParent() also
    // hides a widget, which is why show() comes after add(). The object name is what
    // controls::find() is given later.
    const auto add = [&h](QWidget *w, const char *id, QWidget *parent = nullptr) {
        w->setParent(parent ? parent : &h);
        w->setObjectName(QLatin1String(id));
        return w;
    };
    // The popup starts both hidden and disabled, so reports() can tell that opening it changed
    // both states.
    QWidget *popup = add(new QFrame, "popup_warning");
    popup->hide();
    popup->setEnabled(false);
    add(new QLabel, "popup_warning_text", popup);
    add(new QPushButton, "popWarningYesBtn", popup);
    QWidget *sex = add(new QFrame, "change_sex_canvas");
    sex->hide();
    add(new QLabel, "change_sex_text", sex);
    // A new child widget counts as hidden until it is shown. Without show() here, the checks that
    // an action hides this panel would pass even if the action did nothing.
    add(new QFrame, "uinfo_container")->show();
    for (const char *id : {"ban_btn", "users_list_btn", "next_btn"})
        add(new QPushButton, id)->setEnabled(false);
    add(new QPlainTextEdit, "debugArea")->hide();
}

// Asks isHidden(), the widget's own state, and not isVisible(), which would also depend on the
// host being on screen. A name that is not found gives false, so a check that expects a hidden
// control fails on a misspelt name.
bool hidden(Host &h, const char *id)
{
    QWidget *w = components::controls::find(&h, QLatin1String(id));
    return w && w->isHidden();
}

} // namespace

// Qt Test runs init() and cleanup() around every data row, so each row has a fresh pair of panels
// and a fresh proxy, and no posts, lines or requests carry over from the row before.
class tst_moderation_actions : public QObject
{
    Q_OBJECT
    std::unique_ptr<Pair> pair;
    // Keeps each request open until a test calls release() with its index and the reply, so a test
    // can change the controller's state between request and answer.
    std::unique_ptr<HoldProxy> proxy;
    QStringList annLines() const { return pair->ann->lines(); }
    mClass *ann() const { return pair->ann->ctrl; }
    const textClass *t() const { return ann()->Texts(); }

    // Ann posts a marker line; true once Bob has it, and with it every post before it.
    bool flushToBob()
    {
        // The count is read before posting, so the wait is for one post more than Bob had by then.
        // Tests that expect Bob to receive nothing need this too: the marker gives them something
        // to wait for in place of a fixed delay.
        const int before = int(pair->bob->received.size());
        pair->ann->messenger->sendMsg(QStringLiteral("502"), QStringLiteral("501"), 0, QStringLiteral("marker"));
        return pair->bob->waitForPosts(before + 1);
    }
    // The codes and values Bob received before the marker.
    QStringList toBob()
    {
        // Each post becomes "val:value", so a post with val 17 and value 1 reads "17:1". The
        // marker is dropped, which lets a test compare the list with exactly the posts its action
        // should cause.
        QStringList out;
        for (const Value &r : std::as_const(pair->bob->received)) {
            const QString v = r.field(QStringLiteral("value")).toText();
            if (v != QLatin1String("marker"))
                out << r.field(QStringLiteral("val")).toText() + QLatin1Char(':') + v;
        }
        return out;
    }
    // Waits up to ten seconds for the proxy to hold at least n requests. qWaitFor() keeps the
    // event loop running, without which the controller's request could not proceed.
    bool arrived(int n) { return QTest::qWaitFor([&] { return proxy->arrived() >= n; }, 10000); }

private slots:
    void init()
    {
        TESTSUPPORT_REQUIRE_SERVER("VEMORA_MQTT_PORT");
        proxy = std::make_unique<HoldProxy>(quint16(1));
        pair = std::make_unique<Pair>();
        addModerationControls(*pair->ann);
        addModerationControls(*pair->bob);
        // If the join fails, init() ends here and Qt Test does not run the test function for this
        // row.
        QVERIFY(pair->join(testsupport::envPort("VEMORA_MQTT_PORT"), QStringLiteral("moderation-test")));
        // Both the ban and the sex correction go to this address, so they end up in the proxy. The
        // transport failure rows replace it.
        ann()->resURL = proxy->url(QStringLiteral("/res/pellaro.php"));
        ann()->regURL = QStringLiteral("https://members.test/register");
        ann()->disconnected = true; // next() is announced; no poll follows
        // The request checks below expect this value back as oppoVipId. reports() overwrites it
        // with its own column.
        ann()->isfake = 102;
    }
    void cleanup()
    {
        // The panels go first because a controller may still have a request open at the proxy:
        // adminBanByVerification() never releases the one it provokes.
        pair.reset();
        proxy.reset();
    }

    // Qt Test finds the table of a test by the _data suffix and fills it before init() runs. The
    // pair does not exist at that point, so the tables make their own textClass and cannot use
    // t().
    void banUser_data();
    void banUser();
    void reports_data();
    void reports();
    void adminBanByVerification_data();
    void adminBanByVerification();
    void setBanReplies_data();
    void setBanReplies();
    void sexCorrectionReplies_data();
    void sexCorrectionReplies();
    void nextClosesTheDialogs();
};

// ---- the member's ban --------------------------------------------------------------------------

void tst_moderation_actions::banUser_data()
{
    // The values streamed into a row must follow the order and exact types of the columns, hence
    // 0.0 and not 0 for expired.
    QTest::addColumn<QString>("partner");
    QTest::addColumn<int>("partnerLevel");
    QTest::addColumn<double>("expired");
    QTest::addColumn<QString>("line"); // Ann's bot line, "" for the ban itself
    QTest::addColumn<QString>("link"); // the link that follows it
    const textClass texts;
    // The link starts with a blank because the test appends it directly to the line and compares
    // the two as one line of the pane.
    QTest::newRow("no partner") << "" << 2 << 0.0 << texts.warning_mes_1() << " https://members.test/register";
    QTest::newRow("administrator partner") << "502" << 1 << 0.0 << texts.ban_admin_txt() << "";
    QTest::newRow("membership run out") << "502" << 2 << 1.0 << texts.expire_txt()
                                        << " https://members.test/mobilelogin";
    QTest::newRow("ban") << "502" << 2 << 0.0 << "" << "";
}

void tst_moderation_actions::banUser()
{
    QFETCH(QString, partner);
    QFETCH(int, partnerLevel);
    QFETCH(double, expired);
    QFETCH(QString, line);
    QFETCH(QString, link);
    mClass *c = ann();
    c->backUserId = partner;
    c->oppo_member_level = partnerLevel;
    auto member = components::vipDetailPtr::create();
    member->expired = expired;
    c->vipDetail = member;
    // A spy records only what is emitted after it is made, so both must exist before ban_user().
    QSignalSpy annNexts(c, &mClass::nextRequested);
    QSignalSpy bobNexts(pair->bob->ctrl, &mClass::nextRequested);
    c->ban_user();
    QVERIFY(flushToBob());
    // An empty line column marks the one row where the ban goes through. Every other row must
    // leave status, id, Bob and the current chat untouched.
    const bool banned = line.isEmpty();
    QCOMPARE(c->banUserStatus, banned);
    QCOMPARE(c->banUserId, banned ? QStringLiteral("502") : QString());
    QCOMPARE(annNexts.count(), banned ? 1 : 0);
    if (banned) {
        // The ban travels as a control post with code 2, whose value names Bob as 502 and Ann as
        // 501. Bob's side answers it with the ban notice and a move to the next partner.
        QCOMPARE(toBob(), QStringList{QStringLiteral("2:") + components::chatRecord::controlValue("502", "501", "Ann")});
        QCOMPARE(pair->bob->lines().constLast(), t()->banned_txt());
        QCOMPARE(bobNexts.count(), 1);
    } else {
        QCOMPARE(annLines(), QStringList{line + link});
        QCOMPARE(pair->ann->fragments(0).first().charFormat().foreground().color(), QColor(0xe9, 0x2c, 0x2c));
        QCOMPARE(pair->ann->fragments(0).first().charFormat().font().pixelSize(), 21);
        // Means something only because flushToBob() has already waited; right after ban_user() the
        // list could be empty just because nothing had arrived yet.
        QVERIFY(toBob().isEmpty());
    }
}

// ---- reports -----------------------------------------------------------------------------------

void tst_moderation_actions::reports_data()
{
    QTest::addColumn<int>("verified");
    QTest::addColumn<int>("fake");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("question");
    QTest::addColumn<bool>("yes");
    QTest::addColumn<QString>("ownLine"); // Ann's line after Yes, "" none
    QTest::addColumn<QString>("posted");  // the report Bob receives, "" none
    const textClass texts;
    // The digit after "17:" repeats the kind, so kind 1 is posted as "17:1" and kind 0 as "17:0".
    QTest::newRow("under age") << 0 << 102 << 1 << texts.popup_warning() << true
                               << QStringLiteral("You to Bob: ") + texts.underage_send_warning1() << "17:1";
    QTest::newRow("wrong sex") << 0 << 0 << 0 << texts.popup_warning() << true
                               << QStringLiteral("You to Bob: ") + texts.underage_send_warning2() << "17:0";
    // A verified partner cannot be reported: the popup shows another text, its Yes button is
    // disabled, and the dialog is simply closed.
    QTest::newRow("age-verified partner") << 1 << 102 << 1 << texts.you_wrong_warning() << false << "" << "";
    // With a fake value of 1 the question and Yes look the same as in an ordinary report, yet Yes
    // writes no line and posts nothing.
    QTest::newRow("fake partner") << 0 << 1 << 1 << texts.popup_warning() << true << "" << "";
}

void tst_moderation_actions::reports()
{
    QFETCH(int, verified);
    QFETCH(int, fake);
    QFETCH(int, kind);
    QFETCH(QString, question);
    QFETCH(bool, yes);
    QFETCH(QString, ownLine);
    QFETCH(QString, posted);
    mClass *c = ann();
    Host &h = *pair->ann;
    c->oppo_vip_verified = verified;
    c->isfake = fake;
    c->underageVal = 7; // a value no report opened
    c->underageWarning(kind);
    QVERIFY(!hidden(h, "popup_warning"));
    QVERIFY(components::controls::find(&h, QStringLiteral("popup_warning"))->isEnabled());
    QVERIFY(hidden(h, "uinfo_container"));
    QCOMPARE(components::controls::text(&h, QStringLiteral("popup_warning_text")), question);
    auto *yesButton = qobject_cast<QPushButton *>(components::controls::find(&h, QStringLiteral("popWarningYesBtn")));
    // A child of a disabled widget is disabled as well. The popup was found enabled above, so this
    // reads the state of the button itself.
    QCOMPARE(yesButton->isEnabled(), yes);
    // The 7 must survive when no report was opened; otherwise the value becomes the kind, which is
    // 0 for the wrong sex row.
    QCOMPARE(c->underageVal, verified ? 7 : kind);
    if (yes)
        c->underageYes();
    else
        c->popWarningShow(false);
    QVERIFY(hidden(h, "popup_warning"));
    QVERIFY(flushToBob());
    QCOMPARE(annLines(), ownLine.isEmpty() ? QStringList() : QStringList{ownLine});
    QCOMPARE(toBob(), posted.isEmpty() ? QStringList() : QStringList{posted});
}

// ---- the administrator's actions -------------------------------------------------------------

void tst_moderation_actions::adminBanByVerification_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("verified");
    QTest::addColumn<QString>("outcome"); // "type period", "refused", "sex dialog" or "nothing"
    // The outcome holds the expected type and period as sent. The 300 of kind 3 belongs with the
    // "5 minutes" that setBanReplies() expects in the notice, so a changed period concerns both
    // tables.
    QTest::newRow("3 on a verified partner") << 1 << 3 << 1 << "3 300";
    QTest::newRow("6 on a verified partner") << 1 << 6 << 1 << "6 300";
    QTest::newRow("5 on an unverified partner") << 1 << 5 << 0 << "5 2592000";
    // Verification blocks kinds 4 and 5 only; kinds 3 and 6 go out for a verified partner too.
    QTest::newRow("5 on a verified partner") << 1 << 5 << 1 << "refused";
    QTest::newRow("4 on an unverified partner") << 1 << 4 << 0 << "sex dialog";
    QTest::newRow("4 on a verified partner") << 1 << 4 << 1 << "refused";
    QTest::newRow("kind 7") << 1 << 7 << 0 << "nothing";
    // Kind 3 sends a request at level 1, so this row shows that the level alone stops it.
    QTest::newRow("no administrator") << 3 << 3 << 0 << "nothing";
}

void tst_moderation_actions::adminBanByVerification()
{
    QFETCH(int, level);
    QFETCH(int, kind);
    QFETCH(int, verified);
    QFETCH(QString, outcome);
    mClass *c = ann();
    Host &h = *pair->ann;
    c->my_member_level = level;
    c->oppo_vip_verified = verified;
    c->vipchat = QStringLiteral("170");
    // Sent unescaped, the name would break up into admin_name=Ann and a second variable type=5.
    // The count of type values and the full name are checked below for that reason.
    c->myNickname = QStringLiteral("Ann&type=5"); // travels as one variable
    c->adminBan(kind);
    QVERIFY(hidden(h, "uinfo_container"));
    QCOMPARE(hidden(h, "change_sex_canvas"), outcome != QLatin1String("sex dialog"));
    QCOMPARE(annLines(), outcome == QLatin1String("refused") ? QStringList{t()->you_wrong_warning()} : QStringList());
    // A blank in the outcome marks a request, as in "3 300", but "sex dialog" contains one as well
    // and needs its own test. These rows must not have started a request.
    if (!outcome.contains(QLatin1Char(' ')) || outcome == QLatin1String("sex dialog")) {
        QVERIFY(!c->banRequest);
        if (outcome == QLatin1String("sex dialog"))
            QCOMPARE(components::controls::text(&h, QStringLiteral("change_sex_text")), QStringLiteral("Bob current sex: male"));
        return;
    }
    // The request is sure to be still open here, as the proxy gives no answer until it is
    // released.
    QVERIFY(c->banRequest);
    QVERIFY(arrived(1));
    QCOMPARE(method(proxy->request(0)), QStringLiteral("GET"));
    const QUrlQuery vars = variablesOf(proxy->request(0));
    QCOMPARE(vars.queryItemValue("setBan"), QStringLiteral("1"));
    QCOMPARE(vars.queryItemValue("user_id"), QStringLiteral("502"));
    QCOMPARE(vars.queryItemValue("type") + QLatin1Char(' ') + vars.queryItemValue("period"), outcome);
    QCOMPARE(vars.allQueryItemValues("type").size(), 1);
    // Full decoding is needed, since the default form would leave the ampersand as %26.
    QCOMPARE(vars.queryItemValue("admin_name", QUrl::FullyDecoded), QStringLiteral("Ann&type=5"));
    QCOMPARE(vars.queryItemValue("admin_id"), QStringLiteral("170"));
    QCOMPARE(vars.queryItemValue("oppoVipId"), QStringLiteral("102"));
}

// ---- the replies ---------------------------------------------------------------------------------

void tst_moderation_actions::setBanReplies_data()
{
    QTest::addColumn<QByteArray>("reply"); // "refused" for no one listening
    QTest::addColumn<bool>("partnerMovedOn");
    QTest::addColumn<QString>("ownLine");
    QTest::addColumn<bool>("noticed"); // Bob got the notice
    QTest::addColumn<int>("nexts");
    QTest::addColumn<bool>("logged");  // the debug pane's XML error line
    // The notice begins with a blank, which the pane's lines do not show.
    const QString notice = QStringLiteral("You to Bob: You are banned for 5 minutes for Adv Ban");
    const QString error = QStringLiteral("You to Bob: Error while banning user");
    QTest::newRow("done") << QByteArray("<r done=\"1\"/>") << false << notice << true << 1 << false;
    // The notice still goes to Bob, who was banned, but Ann does not move on, because she is
    // already with somebody else.
    QTest::newRow("done after the partner changed") << QByteArray("<r done=\"1\"/>") << true << notice << true << 0 << false;
    QTest::newRow("not done") << QByteArray("<r done=\"0\"/>") << false << error << false << 0 << false;
    QTest::newRow("no done") << QByteArray("<r/>") << false << error << false << 0 << false;
    // Broken XML gives Ann the same error line as a plain refusal; only the entry in the debug
    // pane tells the two apart.
    QTest::newRow("not XML") << QByteArray("<r done=\"1\"") << false << error << false << 0 << true;
    // A reply of blanks only ends the request quietly, with no line, no notice and no move to the
    // next partner.
    QTest::newRow("empty") << QByteArray("  ") << false << "" << false << 0 << false;
    QTest::newRow("transport failure") << QByteArray("refused") << false << error << false << 0 << false;
}

void tst_moderation_actions::setBanReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, partnerMovedOn);
    QFETCH(QString, ownLine);
    QFETCH(bool, noticed);
    QFETCH(int, nexts);
    QFETCH(bool, logged);
    mClass *c = ann();
    c->my_member_level = 1;
    c->Debug = true;
    QSignalSpy annNexts(c, &mClass::nextRequested);
    if (reply == "refused") {
        // Listening without a port number gets a free port from the system. Once the server is
        // closed, nobody listens there and the connection is refused.
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // The port must be read before close(), after which serverPort() returns 0.
        c->resURL = QStringLiteral("http://127.0.0.1:%1/res/pellaro.php").arg(closed.serverPort());
        closed.close();
    }
    c->adminBan(3);
    if (reply != "refused") {
        QVERIFY(arrived(1));
        // Changed only after the request has arrived, so the notice has to use the partner as he
        // was when the ban was sent.
        if (partnerMovedOn) {
            c->backUserId = QStringLiteral("503");
            c->oppoNickname = QStringLiteral("Cleo");
        }
        // Words of a later request do not change this one's notice.
        c->banPeriod = QStringLiteral("30 days");
        proxy->release(0, reply);
    }
    // The cleared banRequest is the sign that the reply, or the failure, has been dealt with.
    // Lines and posts are compared only after that.
    QVERIFY(QTest::qWaitFor([c] { return !c->banRequest; }, 10000));
    QVERIFY(flushToBob());
    QCOMPARE(annLines(), ownLine.isEmpty() ? QStringList() : QStringList{ownLine});
    // The blank after "0:" belongs to the posted text itself. The sex notices further down have
    // none.
    QCOMPARE(toBob(), noticed ? QStringList{QStringLiteral("0: You are banned for 5 minutes for Adv Ban")} : QStringList());
    if (noticed)
        QCOMPARE(pair->bob->lines().constLast(), QStringLiteral("Ann to You: You are banned for 5 minutes for Adv Ban"));
    QCOMPARE(annNexts.count(), nexts);
    QCOMPARE(components::controls::text(pair->ann.get(), QStringLiteral("debugArea")).contains(QStringLiteral("setBanXML(): XML error.")),
             logged);
}

void tst_moderation_actions::sexCorrectionReplies_data()
{
    QTest::addColumn<QByteArray>("reply"); // "refused" for no one listening
    QTest::addColumn<QString>("line");     // Ann's bot line
    QTest::addColumn<QString>("posted");   // what Bob receives
    const QString ok = QStringLiteral("Successfully changed.");
    const QString error = QStringLiteral("Error while changing user sex.");
    // In the reply, sex 0 stands for male and 1 for female.
    QTest::newRow("changed to male") << QByteArray("<r edited=\"1\" sex=\"0\"/>") << ok << "Your sex was changed to Male";
    QTest::newRow("changed to female") << QByteArray("<r edited=\"1\" sex=\"1\"/>") << ok << "Your sex was changed to Female";
    // Any other value still counts as changed for Ann, but Bob is told nothing, as there is no
    // word for it.
    QTest::newRow("changed, sex unknown") << QByteArray("<r edited=\"1\" sex=\"2\"/>") << ok << "";
    QTest::newRow("not changed") << QByteArray("<r edited=\"0\" sex=\"0\"/>") << error << "";
    QTest::newRow("not XML") << QByteArray("edited=1") << error << "";
    QTest::newRow("empty") << QByteArray("") << "" << "";
    QTest::newRow("transport failure") << QByteArray("refused") << error << "";
}

void tst_moderation_actions::sexCorrectionReplies()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, line);
    QFETCH(QString, posted);
    mClass *c = ann();
    c->vipchat = QStringLiteral("170");
    if (reply == "refused") {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        c->resURL = QStringLiteral("http://127.0.0.1:%1/res/pellaro.php").arg(closed.serverPort());
        closed.close();
    }
    // The dialog is opened directly here, without going through adminBan(4), so that its closing
    // can be observed.
    components::controls::setVisible(pair->ann.get(), QStringLiteral("change_sex_canvas"), true);
    // The button pressed says female; the notice follows the service's stored sex.
    c->changeUserSex(1);
    // The dialog closes with the button press and does not wait for the reply, which is still
    // outstanding.
    QVERIFY(hidden(*pair->ann, "change_sex_canvas"));
    if (reply != "refused") {
        QVERIFY(arrived(1));
        // The correction is a form post, unlike the ban, so its variables may come from the body;
        // variablesOf() reads both places.
        QCOMPARE(method(proxy->request(0)), QStringLiteral("POST"));
        const QUrlQuery vars = variablesOf(proxy->request(0));
        QCOMPARE(vars.queryItemValue("changeUserSex"), QStringLiteral("1"));
        QCOMPARE(vars.queryItemValue("oppoVipId"), QStringLiteral("102"));
        QCOMPARE(vars.queryItemValue("oppoId"), QStringLiteral("502"));
        QCOMPARE(vars.queryItemValue("val"), QStringLiteral("1"));
        QCOMPARE(vars.queryItemValue("admin_id"), QStringLiteral("170"));
        // Bob must still receive the notice, so its recipient has to be the partner from the time
        // of the request and not the current backUserId.
        c->backUserId = QStringLiteral("503"); // the poll moved on meanwhile
        proxy->release(0, reply);
    }
    QVERIFY(QTest::qWaitFor([c] { return !c->sexRequest; }, 10000));
    QVERIFY(flushToBob());
    QCOMPARE(annLines(), line.isEmpty() ? QStringList() : QStringList{line});
    QCOMPARE(toBob(), posted.isEmpty() ? QStringList() : QStringList{QStringLiteral("0:") + posted});
}

void tst_moderation_actions::nextClosesTheDialogs()
{
    mClass *c = ann();
    Host &h = *pair->ann;
    // Both dialogs start out hidden, so they must be opened first, or the checks below would hold
    // without next() doing anything.
    c->underageWarning(1);
    components::controls::setVisible(&h, QStringLiteral("change_sex_canvas"), true);
    c->next();
    QVERIFY(hidden(h, "popup_warning"));
    QVERIFY(hidden(h, "change_sex_canvas"));
}

// Supplies main() with the application object that the widgets need. The moc file is included
// below because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(tst_moderation_actions)
#include "tst_moderation_actions.moc"
