// A member's photos and videos: the access and price rule, paging within the total and the
// rows, the item comments (threaded, added and reloaded), the purchase of a priced video
// (charged once, read back from the stand-in's database) and its playback to the end, on the
// virtual clock; and one client shared by a list and a media screen.
#include "ClockPump.h"
#include "GatewayScript.h"
#include "MemberScreens.h"
#include "StandIn.h"

#include "components/commentsListRenderer.h"
#include "platform/media/ProgressivePlayer.h"
#include "platform/media/TestPattern.h"
#include "platform/media/VideoView.h"
#include "platform/ui/RowList.h"
#include "views/vipInfoView.h"
#include "views/vipListView.h"
#include "views/vipMediaView.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

using components::mClass;
using platform::Value;
using platform::ui::Record;
using testsupport::ScreensFixture;
using W = mediaAccess::Warning;

// QTest stores each data column in a QVariant, so addColumn<mediaAccess> and QFETCH need the type
// registered. The macro has to stand at global scope, outside the unnamed namespace, and before
// the first use.
Q_DECLARE_METATYPE(mediaAccess)

namespace {

// Owner and viewer for the tests against m_real, so both ids must exist in its data. The scripted
// tests open owner 7 or 101 rows of their own making and depend on no stored media.
constexpr quint32 kEmil = 105, kAnna = 101;

// Joins label and text without a separator, since the label brings its own colon, as in "Bert:".
// The notice for an item without comments is a row too, so an empty thread gives one entry, while
// a screen without items gives none.
QStringList commentTexts(const vipMediaView *v)
{
    QStringList out;
    for (const auto &c : v->comments()->items())
        out << c.label + c.comment;
    return out;
}

// isVisibleTo follows the hidden flags from the widget up to its window, so the answer does not
// depend on the window itself being on screen. A null pointer counts as not shown.
bool shown(const QWidget *w)
{
    return w && w->isVisibleTo(w->window());
}

} // namespace

// Drives the media screens by mouse clicks and reads the result from their widgets, from the
// player and from the service's own call counts. Two clocks are at work: network replies come in
// real time and are awaited with QTRY or listed(), while playback moves only when a test pumps
// f.timers. QtTest runs the slots in the order declared, and m_real is shared by them, so the
// order matters where a test stores something.
class tst_member_media : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void accessRule_data();
    void accessRule();

    void photosPagedAndWithheld();
    void pagingBounds_data();
    void pagingBounds();
    void noItems();
    void commentAddedAndReloaded();
    void readFaultOffersReconnect_data();
    void readFaultOffersReconnect();

    void videoBoughtAndPlayed();
    void purchaseReplies_data();
    void purchaseReplies();
    void pagingStopsAPlayingVideo();
    void videoThatCannotPlay_data();
    void videoThatCannotPlay();

    void sharedClientRepliesReachTheirScreens_data();
    void sharedClientRepliesReachTheirScreens();

private:
    vipMediaView *open(ScreensFixture &f, bool video, const QString &gateway, quint32 member, quint32 viewer,
                       quint32 total, const AMFCallRef &client = {});
    // Waits in real time, up to ten seconds, with the event loop running so that the list's reply
    // can arrive. It returns false on a timeout, so wrap the call in QVERIFY or the test goes on
    // with an unfinished screen.
    bool listed(vipMediaView *v) { return QTest::qWaitFor([v] { return !v->busy(); }, 10000); }
    // Plays to the end on the virtual clock; the frame numbers read back from the pictures.
    QList<quint32> playToEnd(ScreensFixture &f, vipMediaView *v, const std::function<void()> &midway = {});

    // Started once and shared by the tests that need stored data. photosPagedAndWithheld expects
    // the fourth photo to have no comments and commentAddedAndReloaded adds one to it, so keep
    // them in that order. Likewise no test may buy a video before videoBoughtAndPlayed, which
    // expects 612 alone.
    testsupport::StandIn m_real;
    // Takes the answers that a GatewayScript sets. It is a separate instance so that scripted
    // replies cannot reach the tests that read m_real's own data.
    testsupport::StandIn m_scripted;
};

void tst_member_media::initTestCase()
{
    QString error;
    QVERIFY2(m_real.start(&error), qPrintable(error));
    QVERIFY2(m_scripted.start(&error), qPrintable(error));
}

// Pushes a photos or videos screen and returns it, or null when the top screen is of another type.
// With a client given, gateway is not used; without one, a new client for gateway is made. The
// list request is already out on return, so call listed() before reading items.
vipMediaView *tst_member_media::open(ScreensFixture &f, bool video, const QString &gateway, quint32 member,
                                     quint32 viewer, quint32 total, const AMFCallRef &client)
{
    vipMediaViewData d;
    d.userVipId = member;
    d.myVipId = viewer;
    d.Texts = f.controller()->Texts();
    d.AMF = client ? client : AMFCall::share(new AMFCall(gateway));
    // Used for videos as well, despite the field's name. It is the total shown in "1 / 4" and is
    // independent of the rows the service returns; pagingBounds relies on being able to make the
    // two differ.
    d.photosCount = total;
    d.nophoto_big = vipListView::nophoto_big;
    d.nophoto_female_big = vipListView::nophoto_female_big;
    f.nav->push(video ? vipVideosView::spec() : vipPhotosView::spec(), Record::of(d));
    f.settle();
    return qobject_cast<vipMediaView *>(f.nav->top());
}

// Starts nothing itself: the video must already be playing. The result is empty when the end was
// not reached, so a stalled playback fails the caller's size check instead of passing with part of
// the frames.
QList<quint32> tst_member_media::playToEnd(ScreensFixture &f, vipMediaView *v, const std::function<void()> &midway)
{
    QList<quint32> frames;
    auto c = connect(v->player, &platform::media::ProgressivePlayer::frameDecoded, v, [&](const QImage &img) {
        if (const auto stamp = platform::media::TestPattern::read(img))
            frames << stamp->frame;
        // The count grows only with a picture whose stamp could be read, so midway is called at
        // the tenth such picture, halfway through a video of twenty.
        if (midway && frames.size() == 10)
            midway();
    });
    const bool ended = testsupport::pumpUntil(f.timers, [v] { return v->player->ended(); });
    // The lambda holds references to locals of this method. The player lives on and is played
    // again by the same test, so a connection left in place would write to a list that is gone.
    disconnect(c);
    return ended ? frames : QList<quint32>{};
}

// ---- the rule ----------------------------------------------------------------------------------

void tst_member_media::accessRule_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<int>("category");
    QTest::addColumn<int>("viewer");
    QTest::addColumn<bool>("expired");
    QTest::addColumn<int>("price");
    QTest::addColumn<bool>("bought");
    QTest::addColumn<mediaAccess>("access");
    // The values stand for shown, play button, purchase offer and warning, in that order. These
    // five are the only outcomes the table expects: a photo has no play button, an offer shows the
    // video without one, and a refusal shows nothing but its text.
    const mediaAccess picture{true, false, false, W::None};
    const mediaAccess playable{true, true, false, W::None};
    const mediaAccess offer{true, false, true, W::None};
    const mediaAccess refused2{false, false, false, W::VipWarning2};
    const mediaAccess refused3{false, false, false, W::VipWarning3};
    // photos
    QTest::newRow("photo 2, viewer 0") << false << 2 << 0 << false << 0 << false << picture;
    QTest::newRow("photo 1, member") << false << 1 << 101 << false << 0 << false << picture;
    // Category 1 needs a viewer other than 0 and, for photos, a membership that has not expired.
    // Both refusals give the same text.
    QTest::newRow("photo 1, viewer 0") << false << 1 << 0 << false << 0 << false << refused2;
    QTest::newRow("photo 1, expired") << false << 1 << 101 << true << 0 << false << refused2;
    QTest::newRow("photo 3, member") << false << 3 << 101 << false << 0 << false << picture;
    // Category 3 has its own text for an expired member. Viewer 0 still gets the general one, as
    // the next row shows, so the check for a viewer comes before the check for expiry.
    QTest::newRow("photo 3, expired") << false << 3 << 101 << true << 0 << false << refused3;
    QTest::newRow("photo 3, viewer 0") << false << 3 << 0 << false << 0 << false << refused2;
    // A category other than 1, 2 and 3 is refused even to a current member: what has no rule is
    // withheld, not shown.
    QTest::newRow("photo of another category") << false << 5 << 101 << false << 0 << false << refused2;
    QTest::newRow("photo of category 0") << false << 0 << 101 << false << 0 << false << refused2;
    // videos: the category
    QTest::newRow("video 2 free, viewer 0") << true << 2 << 0 << false << 0 << false << playable;
    // Differs from photos: for a video of category 1 expiry does not matter, while the same
    // category and member are refused above for a photo.
    QTest::newRow("video 1, expired member") << true << 1 << 101 << true << 0 << false << playable;
    QTest::newRow("video 1, viewer 0") << true << 1 << 0 << false << 0 << false << refused2;
    QTest::newRow("video 3, expired") << true << 3 << 101 << true << 0 << false << refused3;
    QTest::newRow("video 3, viewer 0") << true << 3 << 0 << false << 0 << false << refused2;
    QTest::newRow("video of another category") << true << 4 << 101 << false << 0 << false << refused2;
    // videos: the price
    QTest::newRow("priced, member, bought") << true << 2 << 101 << false << 15 << true << playable;
    QTest::newRow("priced, member, not bought") << true << 2 << 101 << false << 15 << false << offer;
    // Viewer 0 cannot buy, so a priced video is refused outright instead of offered, even in
    // category 2, which is open to viewer 0 when free.
    QTest::newRow("priced, viewer 0") << true << 2 << 0 << false << 15 << false << refused2;
    // Viewer 1 is an exception to the price: the same video that is offered to 101 plays here
    // without a purchase.
    QTest::newRow("priced, viewer 1 plays unbought") << true << 2 << 1 << false << 15 << false << playable;
    QTest::newRow("priced and withheld: the category's text") << true << 3 << 101 << true << 15 << false << refused3;
    // The category is decided before the price. Were the price looked at first, a viewer could be
    // offered a video that stays withheld after paying.
    QTest::newRow("priced 1, viewer 0: withheld, no offer") << true << 1 << 0 << false << 15 << false << refused2;
}

void tst_member_media::accessRule()
{
    QFETCH(bool, video);
    QFETCH(int, category);
    QFETCH(int, viewer);
    QFETCH(bool, expired);
    QFETCH(int, price);
    QFETCH(bool, bought);
    QFETCH(mediaAccess, access);
    // The rule is a static function of its six arguments, so it is tested without a screen, a
    // service or a sign-in. The table holds ints because they are easy to write in rows; the casts
    // bring them to the types of the rule.
    const mediaAccess got = vipMediaView::access(video, quint32(category), quint32(viewer), expired, quint32(price), bought);
    QCOMPARE(got.shown, access.shown);
    QCOMPARE(got.playBtn, access.playBtn);
    QCOMPARE(got.purchase, access.purchase);
    // Compared field by field, so that a failure names the part that differs, and the warning as a
    // number because it is a scoped enum.
    QCOMPARE(int(got.warning), int(access.warning));
}

// ---- photos ------------------------------------------------------------------------------------

void tst_member_media::photosPagedAndWithheld()
{
    ScreensFixture f(m_real.baseUrl());
    testsupport::signInAs(f.controller(), QStringLiteral("101"));
    vipMediaView *v = open(f, false, m_real.url(QStringLiteral("/amfphp/gateway.php")), kEmil, kAnna, 4);
    QVERIFY(v);
    QVERIFY(v->busy()); // from the opening, the list asked for at once
    QVERIFY(listed(v));
    QCOMPARE(v->itemList().size(), 4);
    QCOMPARE(v->positionText(), QStringLiteral("1 / 4"));
    QVERIFY(!v->prevBtn->isEnabled() && v->nextBtn->isEnabled());
    // Three ones for four items: the last photo has a category outside 1 to 3 and is in none of
    // these counts.
    QCOMPARE(v->counts(1), 1);
    QCOMPARE(v->counts(2), 1);
    QCOMPARE(v->counts(3), 1);
    QVERIFY(v->loadedAddress().endsWith(QStringLiteral("/media/photos/511.jpg")));
    QVERIFY(!shown(v->warning_lbl));
    // Threaded: the top-level comments newest first, each reply under its parent.
    QCOMPARE(commentTexts(v), (QStringList{"Bert:Where was it taken?", "Anna:Lovely light in this one.",
                                           "Emil:Thank you, it was early morning."}));
    // The list reply brings only addresses. The picture itself is a second download, so it may
    // still be missing when listed() returns.
    QTRY_VERIFY(!v->photo->pixmap().isNull());
    testsupport::saveScreenshot(f.nav, QStringLiteral("vipPhotosView-shown"));
    for (int n = 2; n <= 4; ++n) {
        QTest::mouseClick(v->nextBtn, Qt::LeftButton);
        // Checked right after the click, without a wait: paging moves within the rows already held
        // and needs no request for the position to change.
        QCOMPARE(v->positionText(), QStringLiteral("%1 / 4").arg(n));
    }
    QVERIFY(!v->nextBtn->isEnabled() && v->prevBtn->isEnabled());
    // The fourth is of a category without a rule: withheld, its address not loaded.
    QVERIFY(shown(v->warning_lbl));
    QCOMPARE(v->warning_lbl->text(), f.controller()->Texts()->vipWarning2());
    QVERIFY(!shown(v->photo));
    // Still the third photo's address. The first is 511 and the third 513, so an address ending in
    // 514 here would mean that a withheld picture had been fetched.
    QVERIFY(v->loadedAddress().endsWith(QStringLiteral("/media/photos/513.jpg")));
    // Withholding a photo does not hide its thread. This one is empty, so the list holds the
    // single notice row.
    QCOMPARE(commentTexts(v), (QStringList{f.controller()->Texts()->no_comments_txt()}));
    testsupport::saveScreenshot(f.nav, QStringLiteral("vipPhotosView-withheld"));
    for (int n = 3; n >= 1; --n)
        QTest::mouseClick(v->prevBtn, Qt::LeftButton);
    QCOMPARE(v->positionText(), QStringLiteral("1 / 4"));
    QVERIFY(!v->prevBtn->isEnabled() && v->nextBtn->isEnabled());
    QTest::mouseClick(v->backBtn, Qt::LeftButton);
    f.settle();
    // The media screen was the only one pushed, so going back leaves the stack empty.
    QCOMPARE(f.nav->depth(), 0);
}

// Paging ends at the smaller of the total and the four rows the owner has: min(9, 4) gives 4,
// min(2, 4) gives 2. The position text keeps the total as given, so the first of these ends at "4
// / 9".
void tst_member_media::pagingBounds_data()
{
    QTest::addColumn<int>("total");
    QTest::addColumn<int>("last"); // the last number paging reaches
    QTest::newRow("total as the rows") << 4 << 4;
    QTest::newRow("total above the rows") << 9 << 4;
    QTest::newRow("total below the rows") << 2 << 2;
    QTest::newRow("total of one") << 1 << 1;
}

void tst_member_media::pagingBounds()
{
    QFETCH(int, total);
    QFETCH(int, last);
    ScreensFixture f(m_real.baseUrl());
    testsupport::signInAs(f.controller(), QStringLiteral("101"));
    vipMediaView *v = open(f, false, m_real.url(QStringLiteral("/amfphp/gateway.php")), kEmil, kAnna, quint32(total));
    QVERIFY(listed(v));
    int steps = 0;
    // The limit of ten ends the loop should the button stay enabled. Four rows need three clicks,
    // so a correct run stays well below it.
    while (v->nextBtn->isEnabled() && steps < 10) {
        QTest::mouseClick(v->nextBtn, Qt::LeftButton);
        ++steps;
    }
    QCOMPARE(v->positionText(), QStringLiteral("%1 / %2").arg(last).arg(total));
    // shownIndex counts from 0 and the position text from 1.
    QCOMPARE(v->shownIndex(), last - 1);
}

// The total says three videos but the service has none for this member. The rows decide: a total
// above zero must not enable paging or leave a play button or an offer for an item that does not
// exist.
void tst_member_media::noItems()
{
    ScreensFixture f(m_real.baseUrl());
    testsupport::signInAs(f.controller(), QStringLiteral("101"));
    vipMediaView *v = open(f, true, m_real.url(QStringLiteral("/amfphp/gateway.php")), 102, kAnna, 3);
    QVERIFY(listed(v));
    QVERIFY(v->itemList().isEmpty());
    QVERIFY(!v->nextBtn->isEnabled() && !v->prevBtn->isEnabled());
    // No row at all, not even the notice for an item without comments, because there is no item it
    // could belong to.
    QCOMPARE(v->comments()->rowCount(), 0);
    QVERIFY(!shown(v->video) && !shown(v->playBtn) && !shown(v->buy_warning));
}

void tst_member_media::commentAddedAndReloaded()
{
    ScreensFixture f(m_real.baseUrl());
    testsupport::signInAs(f.controller(), QStringLiteral("101"));
    testsupport::GatewayScript script(m_real.baseUrl());
    vipMediaView *v = open(f, false, m_real.url(QStringLiteral("/amfphp/gateway.php")), kEmil, kAnna, 4);
    QVERIFY(listed(v));
    // The withheld fourth item takes comments too.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(v->nextBtn, Qt::LeftButton);
    QVERIFY(shown(v->warning_lbl));
    QTest::mouseClick(v->addComments_lbl, Qt::LeftButton);
    QVERIFY(shown(v->add_comment_cont));
    const int before = script.counted(QStringLiteral("call pellaro.add_comment"));
    // Nothing, only white space, and nine characters once trimmed. The last has twelve as typed,
    // so it would pass if the length were taken before trimming.
    for (const QString &refused : {QString(), QStringLiteral(" \t\n "), QStringLiteral("  123456789\n")}) {
        v->comment_area->setPlainText(refused);
        QTest::mouseClick(v->commentAddBtn, Qt::LeftButton);
        QVERIFY(shown(v->comment_warning));
        QCOMPARE(v->comment_warning->text(), f.controller()->Texts()->add_comment_warning());
        // A refusal writes the trimmed text back into the field, so "  123456789" with its line
        // end is left as "123456789" and the user can go on typing.
        QCOMPARE(v->comment_area->toPlainText(), refused.trimmed());
    }
    QCOMPARE(script.counted(QStringLiteral("call pellaro.add_comment")), before); // nothing sent
    v->comment_area->setPlainText(QStringLiteral("\t<i>1234567890</i> \n"));
    QTest::mouseClick(v->commentAddBtn, Qt::LeftButton);
    QVERIFY(!shown(v->comment_warning));
    // While the button is disabled a second click cannot send the same comment twice.
    QVERIFY(!v->commentAddBtn->isEnabled()); // until the outcome
    // Two waits for two replies: the panel closes once the comment is added, and busy ends once
    // the comments have been read again. The thread checked below is complete only after both.
    QTRY_VERIFY(!shown(v->add_comment_cont));
    QTRY_VERIFY(!v->busy());
    QCOMPARE(script.counted(QStringLiteral("call pellaro.add_comment")), before + 1);
    // The text goes out trimmed but with its tags untouched. The item's id is sent as a string,
    // then come the writer and the owner as numbers.
    QCOMPARE(script.lastCall(QStringLiteral("pellaro.add_comment")), QJsonValue(QJsonArray{"514", "<i>1234567890</i>", 101, 105}));
    // The reload names the owner and not the item, so its reply replaces the threads of all the
    // photos. That is why the first photo's thread is checked again further down.
    QCOMPARE(script.lastCall(QStringLiteral("morvessa.getVipComments")), QJsonValue(QJsonArray{105, 1}));
    QCOMPARE(commentTexts(v), (QStringList{"Anna:<i>1234567890</i>"}));
    // Shown as typed, not as markup.
    auto *row = static_cast<components::commentsListRenderer *>(v->commentsList->rowAt(0));
    // With automatic format detection the label would take the tags for rich text and hide them.
    // Plain text also keeps a member's comment from bringing its own formatting or images into
    // another member's screen.
    QCOMPARE(row->comment->textFormat(), Qt::PlainText);
    // The first item's thread is as it was.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(v->prevBtn, Qt::LeftButton);
    QCOMPARE(commentTexts(v).size(), 3);
    // Viewer 0 is told that adding needs a member.
    f.nav->pop();
    // The pop ends the old screen, so v is assigned anew and the earlier pointer must not be used
    // from here on.
    v = open(f, false, m_real.url(QStringLiteral("/amfphp/gateway.php")), kEmil, 0, 4);
    QVERIFY(listed(v));
    QTest::mouseClick(v->addComments_lbl, Qt::LeftButton);
    QVERIFY(shown(v->vipWarning));
    QVERIFY(!shown(v->add_comment_cont));
}

void tst_member_media::readFaultOffersReconnect_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<bool>("fault");
    QTest::newRow("list fault") << "morvessa.getVipImages" << true;
    QTest::newRow("list failed call") << "morvessa.getVipImages" << false;
    QTest::newRow("reload fault") << "morvessa.getVipComments" << true;
}

void tst_member_media::readFaultOffersReconnect()
{
    QFETCH(QString, method);
    QFETCH(bool, fault);
    testsupport::GatewayScript script(m_scripted.baseUrl());
    // A list reply is a pair: the rows, then the comments on them, here none. Numbers come as
    // strings, as in the id "7".
    const QJsonArray photo{QJsonObject{{"resource_id", "7"}, {"resource_fileName", m_scripted.url("/media/photos/511.jpg")},
                                       {"resource_category", "2"}}};
    QVERIFY(script.answer(QStringLiteral("morvessa.getVipImages"), QJsonArray{photo, QJsonArray{}}));
    QVERIFY(script.answer(QStringLiteral("pellaro.add_comment"), "ok"));
    QVERIFY(script.answer(QStringLiteral("morvessa.getVipComments"), QJsonArray{}));
    // Has to follow the three good answers, because it replaces the one for the method under test.
    // A fault is an error reply; the other case is a normal reply whose value is the text of a
    // failed call, and the screen must treat both alike.
    QVERIFY(fault ? script.fault(method, QStringLiteral("Test.Fault")) : script.answer(method, "NetConnection.Call.Failed"));
    ScreensFixture f(m_scripted.baseUrl());
    testsupport::signInAs(f.controller(), QStringLiteral("101"));
    vipMediaView *v = open(f, false, m_scripted.url(QStringLiteral("/amfphp/gateway.php")), 7, kAnna, 1);
    // The comments are read by themselves only after one has been added. The list therefore has to
    // load first, and the fault then hits the reload.
    if (method == QLatin1String("morvessa.getVipComments")) {
        QVERIFY(listed(v));
        QTest::mouseClick(v->addComments_lbl, Qt::LeftButton);
        v->comment_area->setPlainText(QStringLiteral("a comment long enough"));
        QTest::mouseClick(v->commentAddBtn, Qt::LeftButton);
    }
    QTRY_VERIFY(shown(v->connectionWarning));
    QVERIFY(v->busy()); // until a good reply
    // The good answer must be in place before the click, or the reconnect would run into the same
    // fault again.
    QVERIFY(script.answer(method, method == QLatin1String("morvessa.getVipComments") ? QJsonValue(QJsonArray{})
                                                                                      : QJsonValue(QJsonArray{photo, QJsonArray{}})));
    const int calls = script.counted(QStringLiteral("call ") + method);
    QTest::mouseClick(v->reconnectBtn, Qt::LeftButton);
    QVERIFY(!shown(v->connectionWarning));
    QTRY_VERIFY(!v->busy());
    // Reconnecting repeats the call that failed, once.
    QCOMPARE(script.counted(QStringLiteral("call ") + method), calls + 1);
    // In the list rows the item has just arrived; in the reload row it shows that the failed
    // reload left the loaded items alone.
    QCOMPARE(v->itemList().size(), 1);
}

// ---- videos ------------------------------------------------------------------------------------

void tst_member_media::videoBoughtAndPlayed()
{
    ScreensFixture f(m_real.baseUrl());
    // As the sign-in reads them from the stand-in: Anna has bought 612.
    const auto stored = [&] {
        return QJsonDocument::fromJson(testsupport::httpGet(QUrl(m_real.url(QStringLiteral("/test/member-media/credits/101"))))).object();
    };
    QCOMPARE(stored().value(QStringLiteral("bought")).toArray(), QJsonArray{"612"});
    const qint64 credits = stored().value(QStringLiteral("credits")).toInteger();
    // The last argument is the list of bought videos the controller starts with. It matches the
    // database, so 612 plays without an offer while 613 has to be bought.
    components::vipDetailPtr d = testsupport::signInAs(f.controller(), QStringLiteral("101"), false, Value::array({Value("612")}));
    testsupport::GatewayScript script(m_real.baseUrl());
    vipMediaView *v = open(f, true, m_real.url(QStringLiteral("/amfphp/gateway.php")), kEmil, kAnna, 6);
    QVERIFY(listed(v));
    QCOMPARE(v->itemList().size(), 6);
    // 611, free: loaded, not started, until the play button.
    QVERIFY(v->loadedAddress().endsWith(QStringLiteral("/media/videos/611.flv")));
    QVERIFY(shown(v->playBtn) && !v->player->isPlaying());
    QTest::mouseClick(v->playBtn, Qt::LeftButton);
    QVERIFY(!shown(v->playBtn));
    QList<quint32> frames = playToEnd(f, v, [&] { testsupport::saveScreenshot(f.nav, QStringLiteral("vipVideosView-play")); });
    QCOMPARE(frames.size(), 20);
    // Numbers 1 to 20 in order show that no picture was dropped, repeated or decoded out of turn,
    // which the count alone would not.
    for (int i = 0; i < frames.size(); ++i)
        QCOMPARE(frames.at(i), quint32(i + 1));
    QVERIFY(shown(v->playBtn)); // at the end, to play it again
    // 612, bought at sign-in: the play button, no offer.
    QTest::mouseClick(v->nextBtn, Qt::LeftButton);
    QVERIFY(shown(v->playBtn) && !shown(v->buy_warning));
    // 613, 25 credits: the offer, then the confirmation.
    QTest::mouseClick(v->nextBtn, Qt::LeftButton);
    QTRY_VERIFY(!v->busy());
    // The offer keeps the video's display in view but without a play button, so the only way on is
    // through the purchase panel.
    QVERIFY(shown(v->video) && !shown(v->playBtn) && shown(v->buy_warning));
    components::textClass *t = f.controller()->Texts();
    QCOMPARE(v->warning_buy_lbl->text(), t->buy_resource_text() + QStringLiteral(" 25 ") + t->credits_text());
    QVERIFY(shown(v->buy_btn) && !shown(v->buy_group));
    QTest::mouseClick(v->buy_btn, Qt::LeftButton);
    QCOMPARE(v->warning_buy_lbl->text(), t->buy_resource_msg() + QStringLiteral(" 25 ") + t->credits_text());
    QVERIFY(!shown(v->buy_btn) && shown(v->buy_group) && v->confirm_buy_btn->isEnabled());
    testsupport::saveScreenshot(f.nav, QStringLiteral("vipVideosView-purchase"));
    const int buys = script.counted(QStringLiteral("call pellaro.buyVideo"));
    QTest::mouseClick(v->confirm_buy_btn, Qt::LeftButton);
    // The first click disables the button before any reply, so this one has no effect. Without
    // that, two requests would go out, and the count below would rise by two.
    QTest::mouseClick(v->confirm_buy_btn, Qt::LeftButton); // a second tap while it is out
    QVERIFY(!v->confirm_buy_btn->isEnabled());
    QTRY_VERIFY(!shown(v->buy_warning));
    QCOMPARE(script.counted(QStringLiteral("call pellaro.buyVideo")), buys + 1);
    QCOMPARE(script.lastCall(QStringLiteral("pellaro.buyVideo")), QJsonValue(QJsonArray{101, 613}));
    QCOMPARE(stored().value(QStringLiteral("credits")).toInteger(), credits - 25);
    QCOMPARE(stored().value(QStringLiteral("bought")).toArray(), (QJsonArray{"612", "613"}));
    // The controller's own list has been brought up to date too. Paging back to 613 finds it
    // there, so the offer does not return.
    QVERIFY(f.controller()->checkBoughtResource(613));
    // Bought: it plays at once, to its end.
    QVERIFY(v->player->isPlaying() && !shown(v->playBtn));
    frames = playToEnd(f, v);
    // Waiting for the purchase reply took real time, but the virtual clock stood still, so the
    // playback is still at its start and all twenty pictures are seen by playToEnd.
    QCOMPARE(frames.size(), 20);
    QCOMPARE(frames.last(), 20u);
    QVERIFY(shown(v->playBtn));
    // Paging away and back: the play button, no offer.
    QTest::mouseClick(v->prevBtn, Qt::LeftButton);
    QTest::mouseClick(v->nextBtn, Qt::LeftButton);
    QVERIFY(shown(v->playBtn) && !shown(v->buy_warning));
    // The play button again after the end: the video plays once more.
    QTest::mouseClick(v->playBtn, Qt::LeftButton);
    QCOMPARE(playToEnd(f, v).size(), 20);
}

void tst_member_media::purchaseReplies_data()
{
    QTest::addColumn<QJsonValue>("reply"); // undefined: a fault of the service
    QTest::addColumn<QString>("text");     // "-": the offer's confirmation stays
    QTest::addColumn<bool>("confirmEnabled");
    const QString msg1 = components::textClass::englishDefault(components::textClass::Text::buy_resource_msg1);
    QTest::newRow("2: not enough credits") << QJsonValue(2) << msg1 << false;
    QTest::newRow("3: an error of the service") << QJsonValue(3) << "ERROR... please contact site admin." << false;
    // Unlike a failed list call, this does not offer a reconnect. It is handled as an unknown
    // value, like the "7" below, and the confirm button stays disabled, so the purchase cannot be
    // sent again from this panel.
    QTest::newRow("failed call") << QJsonValue("NetConnection.Call.Failed") << "ERROR x0000..." << false;
    QTest::newRow("other value") << QJsonValue("7") << "ERROR x0000..." << false;
    // A fault is the one outcome that lets the user try again: the button comes back and the
    // confirmation text stays.
    QTest::newRow("fault: another try") << QJsonValue(QJsonValue::Undefined) << "-" << true;
}

void tst_member_media::purchaseReplies()
{
    QFETCH(QJsonValue, reply);
    QFETCH(QString, text);
    QFETCH(bool, confirmEnabled);
    testsupport::GatewayScript script(m_scripted.baseUrl());
    // The address is given without ".flv", which the screen appends. The price is a string like
    // the other numbers in a row.
    const QJsonArray video{QJsonObject{{"resource_id", "9"}, {"resource_fileName", m_scripted.url("/media/videos/613")},
                                       {"resource_category", "2"}, {"price", "25"}}};
    QVERIFY(script.answer(QStringLiteral("morvessa.getVipVideos"), QJsonArray{video, QJsonArray{}}));
    QVERIFY(reply.isUndefined() ? script.fault(QStringLiteral("pellaro.buyVideo"), QStringLiteral("Test.Fault"))
                                : script.answer(QStringLiteral("pellaro.buyVideo"), reply));
    QVERIFY(script.answer(QStringLiteral("morvessa.getVipComments"), QJsonArray{}));
    ScreensFixture f(m_scripted.baseUrl());
    testsupport::signInAs(f.controller(), QStringLiteral("101"));
    vipMediaView *v = open(f, true, m_scripted.url(QStringLiteral("/amfphp/gateway.php")), 7, kAnna, 1);
    QVERIFY(listed(v));
    QVERIFY(shown(v->buy_warning));
    QTest::mouseClick(v->buy_btn, Qt::LeftButton);
    // Taken after the click on buy_btn, because the offer's text and the confirmation's text
    // differ and the fault has to leave the second one standing.
    const QString confirmation = v->warning_buy_lbl->text();
    const int calls = script.counted(QStringLiteral("call pellaro.buyVideo"));
    QTest::mouseClick(v->confirm_buy_btn, Qt::LeftButton);
    QTRY_COMPARE(script.counted(QStringLiteral("call pellaro.buyVideo")), calls + 1);
    // The click disables the button at once. For a fault, its return is therefore the sign that
    // the reply was handled; for the other rows that sign is the changed text, awaited next.
    QTRY_COMPARE(v->confirm_buy_btn->isEnabled(), confirmEnabled);
    QTRY_VERIFY(v->warning_buy_lbl->text() == (text == QLatin1String("-") ? confirmation : text));
    QVERIFY(shown(v->buy_warning));
    QVERIFY(!v->player->isPlaying());
    // No reply in this table may count as a purchase, or the video would play unpaid after paging
    // away and back.
    QVERIFY(!f.controller()->checkBoughtResource(9));
    if (confirmEnabled) {
        // A comments reload after the fault leaves the panel as it is.
        QTest::mouseClick(v->addComments_lbl, Qt::LeftButton);
        v->comment_area->setPlainText(QStringLiteral("a comment long enough"));
        QVERIFY(script.answer(QStringLiteral("pellaro.add_comment"), "ok"));
        QTest::mouseClick(v->commentAddBtn, Qt::LeftButton);
        QTRY_VERIFY(!v->busy());
        // The reload renews the comments only. Had it drawn the whole item again, the panel would
        // be back at the first offer and the confirmation lost.
        QCOMPARE(v->warning_buy_lbl->text(), confirmation);
        QVERIFY(v->confirm_buy_btn->isEnabled());
    }
}

void tst_member_media::pagingStopsAPlayingVideo()
{
    ScreensFixture f(m_real.baseUrl());
    testsupport::signInAs(f.controller(), QStringLiteral("101"), true); // expired: 615 (category 3) is withheld
    vipMediaView *v = open(f, true, m_real.url(QStringLiteral("/amfphp/gateway.php")), kEmil, kAnna, 6);
    QVERIFY(listed(v));
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(v->nextBtn, Qt::LeftButton);
    QVERIFY(v->loadedAddress().endsWith(QStringLiteral("/media/videos/614.flv")));
    QTest::mouseClick(v->playBtn, Qt::LeftButton);
    // Three decoded pictures prove that the video is really running before the page is turned; a
    // playback not yet begun would make the stop below meaningless.
    QVERIFY(testsupport::pumpUntil(f.timers, [v] { return v->player->framesDecoded() >= 3; }));
    QTest::mouseClick(v->nextBtn, Qt::LeftButton);
    QCOMPARE(v->warning_lbl->text(), f.controller()->Texts()->vipWarning3());
    QVERIFY(!v->player->isPlaying());
    QVERIFY(!shown(v->video) && !shown(v->playBtn));
    const qint64 frames = v->player->framesDecoded();
    // Virtual time goes on after the stop. A timer left running in the player would decode more
    // pictures here and raise the count.
    f.timers->advance(3000);
    QCOMPARE(v->player->framesDecoded(), frames);
}

void tst_member_media::videoThatCannotPlay_data()
{
    QTest::addColumn<QString>("resource"); // the address without ".flv"
    QTest::addColumn<bool>("notice");      // the display says it cannot play
    QTest::addColumn<bool>("someFrames");
    QTest::newRow("missing file") << "/media/videos/99999" << true << false;
    // The question mark turns the appended ".flv" into a query, "101.jpg?.flv", so the service
    // still sends the JPEG and the player gets data that is no FLV.
    QTest::newRow("not an FLV file") << "/media/avatars/101.jpg?" << true << false;
    // "raw" is a marker that the test replaces with an address. Pictures were shown before the
    // data ended, so this finishes like a normal end, without the notice.
    QTest::newRow("cut off") << "raw" << false << true;
}

void tst_member_media::videoThatCannotPlay()
{
    QFETCH(QString, resource);
    QFETCH(bool, notice);
    QFETCH(bool, someFrames);
    testsupport::GatewayScript script(m_scripted.baseUrl());
    if (resource == QLatin1String("raw")) {
        // The first part of a real video, then the connection closes.
        const QByteArray head = testsupport::httpGet(QUrl(m_scripted.url(QStringLiteral("/media/videos/611.flv")))).left(9000);
        // Guards the case itself: a failed or short download would otherwise run as a different
        // fault than a video cut off in the middle.
        QVERIFY(head.size() == 9000);
        // The raw gateway gets the bytes in hexadecimal within the address. The empty "end"
        // parameter comes last to take up the ".flv" that the screen appends, which would
        // otherwise spoil the data.
        resource = script.rawGateway() + QStringLiteral("/raw?announce=none&hex=") + QString::fromLatin1(head.toHex())
            + QStringLiteral("&end=");
    } else {
        resource = m_scripted.url(resource);
    }
    const QJsonArray video{QJsonObject{{"resource_id", "9"}, {"resource_fileName", resource}, {"resource_category", "2"},
                                       {"price", "0"}}};
    QVERIFY(script.answer(QStringLiteral("morvessa.getVipVideos"), QJsonArray{video, QJsonArray{}}));
    ScreensFixture f(m_scripted.baseUrl());
    testsupport::signInAs(f.controller(), QStringLiteral("101"));
    vipMediaView *v = open(f, true, m_scripted.url(QStringLiteral("/amfphp/gateway.php")), 7, kAnna, 1);
    QVERIFY(listed(v));
    for (int round = 0; round < 2; ++round) { // the play button tries again
        QTest::mouseClick(v->playBtn, Qt::LeftButton);
        QVERIFY(!shown(v->playBtn));
        // The play button comes back both at an end and after a failure, so one condition serves
        // all three rows.
        QVERIFY(testsupport::pumpUntil(f.timers, [v] { return shown(v->playBtn); }));
        QCOMPARE(shown(v->warning_lbl), notice);
        if (notice)
            QCOMPARE(v->warning_lbl->text(), f.controller()->Texts()->connProblem_txt());
        // The cut-off video yields some pictures but fewer than its twenty; the other two yield
        // none.
        QCOMPARE(v->player->framesDecoded() > 0, someFrames);
        QVERIFY(v->player->framesDecoded() < 20);
    }
}

// ---- one client, two screens --------------------------------------------------------------------

void tst_member_media::sharedClientRepliesReachTheirScreens_data()
{
    QTest::addColumn<bool>("profile"); // the screen above the list: the profile page, else the photos
    QTest::newRow("profile page") << true;
    QTest::newRow("photos") << false;
}

void tst_member_media::sharedClientRepliesReachTheirScreens()
{
    // The list's further search answers slowly; a screen opened above the list on the same
    // client asks meanwhile. Each reply reaches the screen that asked.
    QFETCH(bool, profile);
    testsupport::GatewayScript script(m_scripted.baseUrl());
    // Every search gets this same reply, so the further page repeats the first one's members. The
    // count in the list tells the pages apart, not the ids.
    QVERIFY(script.answer(QStringLiteral("morvessa.getVipList"), QJsonArray{20, testsupport::memberRows(20, 101)}));
    const QJsonArray photo{QJsonObject{{"resource_id", "7"}, {"resource_fileName", m_scripted.url("/media/photos/511.jpg")},
                                       {"resource_category", "2"}}};
    QVERIFY(script.answer(QStringLiteral("morvessa.getVipImages"), QJsonArray{photo, QJsonArray{}}));
    ScreensFixture f(m_scripted.baseUrl());
    testsupport::signInAs(f.controller(), QStringLiteral("101"));
    // Holds back the replies to the list search alone, by 1500 ms. Calls of the other screen on
    // the same client are answered sooner, so the replies arrive in another order than the
    // requests went out.
    const AMFCallRef client = AMFCall::share(new AMFCall(script.rawGateway() + QStringLiteral("/slow?method=morvessa.getVipList&ms=1500")));
    components::vipListViewData d;
    d.vipId = QStringLiteral("101");
    d.Texts = f.controller()->Texts();
    d.AMF = client;
    d.vars = Value::record({{"findByNick", Value("")}});
    f.nav->push(vipListView::spec(), Record::of(d));
    f.settle();
    auto *list = qobject_cast<vipListView *>(f.nav->top());
    f.timers->advance(500);
    QTRY_COMPARE(list->items()->rowCount(), 20);
    // Reaching the bottom of the list starts the further search, which is then still out when the
    // second screen opens.
    list->mainList->setScrollPosition(list->mainList->verticalScrollBar()->maximum());
    QVERIFY(list->requestPending());
    if (profile) {
        QTest::mouseClick(list->mainList->rowAt(0), Qt::LeftButton); // Anna
        f.settle();
        auto *page = qobject_cast<vipInfoView *>(f.nav->top());
        QVERIFY(page);
        // The page was opened by the list itself, so this proves that it took over the list's
        // client; with a client of its own the test would show nothing.
        QCOMPARE(page->client(), client);
        f.timers->advance(500);
        QTRY_VERIFY(page->profileLoaded());
        QCOMPARE(page->nameLabel->text().contains(QStringLiteral("Anna")), true);
    } else {
        vipMediaView *v = open(f, false, QString(), 7, kAnna, 1, client);
        QVERIFY(listed(v));
        QCOMPARE(v->itemList().size(), 1);
    }
    // Also proves the overlap: had the slow reply come first, there would have been no two
    // requests on the client at once.
    QVERIFY(list->requestPending()); // the other screen's reply did not end the list's request
    QCOMPARE(list->items()->rowCount(), 20);
    QTRY_VERIFY(!list->requestPending());
    QCOMPARE(list->items()->rowCount(), 40);
    // Index 20 is the first row of the further page, after the rows 0 to 19 that were there
    // before.
    QCOMPARE(list->items()->items().at(20).nick, QStringLiteral("M101"));
}

QTEST_MAIN(tst_member_media)
#include "tst_member_media.moc"
