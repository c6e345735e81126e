// The rating screen: its rules (the rating line, the big picture's address, what a reveal
// shows), its cycle on virtual time (loading, the reveal and the owner card 2000 ms after the
// reply, the lock, the retries) and, against the real stand-in, votes stored and refused,
// comments read and added, a bought video played, with screenshots of its states.
#include "ClockPump.h"
#include "GatewayScript.h"
#include "MemberFixture.h"
#include "StandIn.h"

#include "amfphp/AMFCall.h"
#include "comments/commentsList.h"
#include "platform/media/ProgressivePlayer.h"
#include "platform/media/VideoView.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/PictureLoader.h"
#include "platform/ui/PopUpList.h"
#include "platform/ui/RowList.h"
#include "components/userInfo.h"
#include "views/hotornotView.h"
#include "views/vipInfoView.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

using platform::Value;
using testsupport::MemberFixture;
using Reveal = hotornotView::Reveal;
using Showing = hotornotView::Showing;

// Without these declarations the two enums could not be stored in a QVariant, which the columns
// and QFETCH of revealRule need.
Q_DECLARE_METATYPE(hotornotView::Reveal)
Q_DECLARE_METATYPE(hotornotView::Showing)

namespace {

// Asks whether the widget would show if its window did. A child of a hidden panel counts as hidden
// even though it was not hidden itself, and the window need not be on the screen.
bool shown(QWidget *w)
{
    return w->isVisibleTo(w->window());
}

// The one client that the screen uses for ratings and purchases. Comments and friend requests run
// on clients of their own and do not count in its pendingCalls.
AMFCall *ratingClient()
{
    return components::mClass::getInstance()->AMF;
}

// Opens a filter's call-out and taps one of its choices, as the member does.
bool pick(platform::ui::CallOut *callOut, platform::ui::PopUpList *choices, int row)
{
    QTest::mouseClick(callOut, Qt::LeftButton);
    // Opening may take some turns of the event loop, so this waits up to 100 times 10 ms, one
    // second, before giving up.
    for (int i = 0; i < 100 && !callOut->isOpen(); ++i)
        QTest::qWait(10);
    if (!callOut->isOpen())
        return false;
    // visualRect is in the coordinates of the viewport, so the click has to go to the viewport and
    // not to the list itself.
    QTest::mouseClick(choices->viewport(), Qt::LeftButton, {},
                      choices->visualRect(choices->model()->index(row, 0)).center());
    // Success needs both: the tap closed the call-out and the row asked for is the selected one.
    return !callOut->isOpen() && choices->selectedRow() == row;
}

// A call of the test's own on a gateway, its one reply.
Value callOnce(const QString &gateway, const QString &method, const QList<Value> &args)
{
    // Replies and faults end up in the same variable, so the caller must tell them apart by the
    // data. After 500 rounds of 20 ms, ten seconds, the wait ends and a default Value is returned.
    AMFCall client(gateway);
    Value reply;
    bool done = false;
    QObject::connect(&client, &AMFCall::callEvent, [&](const AMFEvent &e) { reply = e.data, done = true; });
    QObject::connect(&client, &AMFCall::errorEvent, [&](const AMFEvent &e) { reply = e.data, done = true; });
    client.Call(method, args);
    for (int i = 0; i < 500 && !done; ++i)
        QTest::qWait(20);
    return reply;
}

// A scripted rating reply: Emil's photo 511, 35 points over 7 votes, with that many comments.
QJsonObject emilsPhoto(const testsupport::StandIn &service, int comments)
{
    return QJsonObject{{"resource_id", "511"}, {"resource_fileName", service.url("/media/photos/511.jpg")},
                       {"resource_category", "2"}, {"resource_rating", "35"}, {"resource_voted_sum", "7"},
                       {"owner_id", "105"}, {"user_sex", "0"}, {"COUNT", QString::number(comments)}};
}

} // namespace

class tst_hotornot : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void ratingLine_data();
    void ratingLine();
    void bigPicture_data();
    void bigPicture();
    void revealRule_data();
    void revealRule();

    void cycleOnVirtualTime();
    void votesStoredOrRefused();
    void anEarlierDatabaseGainsTheSums();
    void voteBeforeTheFirstItem();
    void failedRatingRetries_data();
    void failedRatingRetries();
    void withheldForAnExpiredMember();
    void commentsReadAndAdded();
    void commentFaultsEndTheWait();
    void commentListRetriesOnANewClient();
    void unknownCategoryShowsOnlyTheCard();
    void aPictureThatDoesNotLoad();
    void videosPlayAndOneIsBought();
    void profileAndBackStartsOver();

private:
    hotornotView *open(MemberFixture &f, bool video);
    // Waits for the rating reply and lets the reveal and the owner card come.
    bool next(MemberFixture &f, hotornotView *v);
    testsupport::StandIn m_scripted;
};

void tst_hotornot::initTestCase()
{
    QString error;
    QVERIFY2(m_scripted.start(&error), qPrintable(error));
}

// ---- rules ------------------------------------------------------------------------------------

void tst_hotornot::ratingLine_data()
{
    QTest::addColumn<Value>("rating");
    QTest::addColumn<Value>("votes");
    QTest::addColumn<QString>("line");
    // The line shows the average, not the sum: 35 / 7 = 5, written with two decimals.
    QTest::newRow("35 over 7") << Value(35) << Value(7) << "Rating 5.00 from 7 votes";
    // The service sends its numbers as texts, so these must be calculated with and not just
    // printed.
    QTest::newRow("as texts") << Value("35") << Value("7") << "Rating 5.00 from 7 votes";
    QTest::newRow("2 over 3") << Value(2) << Value(3) << "Rating 0.67 from 3 votes";
    QTest::newRow("4 over 1") << Value(4) << Value(1) << "Rating 4.00 from 1 votes";
    // 1 / 8 is exactly 0.125, and the half goes up to 0.13; rounding halves to the even digit
    // would give 0.12.
    QTest::newRow("1 over 8, a half up") << Value(1) << Value(8) << "Rating 0.13 from 8 votes";
    // 29 / 200 is 0.145, but the nearest double lies slightly below it, so printing the quotient
    // with two decimals would give 0.14. The same holds for 201 / 200 = 1.005 in the next row,
    // which would come out as 1.00.
    QTest::newRow("29 over 200") << Value(29) << Value(200) << "Rating 0.15 from 200 votes";
    QTest::newRow("201 over 200") << Value(201) << Value(200) << "Rating 1.01 from 200 votes";
    // With no votes there is nothing to divide by, and the rating is a bare 0 without decimals.
    // The two rows after it show that a zero on either side of the division is enough for that.
    QTest::newRow("no votes") << Value(0) << Value(0) << "Rating 0 from 0 votes";
    QTest::newRow("a sum without votes") << Value(5) << Value(0) << "Rating 0 from 0 votes";
    QTest::newRow("votes without a sum") << Value(0) << Value(4) << "Rating 0 from 4 votes";
    // The two values fail differently: a rating that is not a number falls back to 0, while the
    // vote count is printed as NaN.
    QTest::newRow("not numbers") << Value("x") << Value() << "Rating 0 from NaN votes";
}

void tst_hotornot::ratingLine()
{
    QFETCH(Value, rating);
    QFETCH(Value, votes);
    QFETCH(QString, line);
    // The rule takes its wording from the object passed in, so it can be checked without a screen.
    components::textClass texts;
    QCOMPARE(hotornotView::ratingLine(&texts, rating, votes), line);
}

void tst_hotornot::bigPicture_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("big");
    // The word is replaced twice here, in the folder and in the file name; replacing just the
    // first would lead to a picture that does not exist.
    QTest::newRow("path") << "http://127.0.0.1:9/media/small/p_small.jpg" << "http://127.0.0.1:9/media/big/p_big.jpg";
    // Replacement is confined to the path. A plain text replacement would change the host and ask
    // another server.
    QTest::newRow("host and query stay") << "https://small.example/small.jpg?size=small"
                                         << "https://small.example/big.jpg?size=small";
    QTest::newRow("no small") << "http://127.0.0.1:9/media/photos/511.jpg" << "http://127.0.0.1:9/media/photos/511.jpg";
    // Contains the word but has no address around it, so it comes back as it was.
    QTest::newRow("not an address") << "small" << "small";
}

void tst_hotornot::bigPicture()
{
    QFETCH(QString, address);
    QFETCH(QString, big);
    QCOMPARE(hotornotView::bigPicture(address), big);
}

void tst_hotornot::revealRule_data()
{
    // One table serves two independent rules. revealRule uses category, id and expiry; showingOf
    // uses video, price, id and bought. A row aimed at one of them gives the other plain values,
    // which is why a withheld photo still lists Picture.
    QTest::addColumn<int>("category");
    QTest::addColumn<uint>("vipId");
    QTest::addColumn<int>("expired");
    QTest::addColumn<bool>("video");
    QTest::addColumn<uint>("price");
    QTest::addColumn<bool>("bought");
    QTest::addColumn<Reveal>("reveal");
    QTest::addColumn<Showing>("showing");
    QTest::newRow("2, guest, photo") << 2 << 0u << 0 << false << 0u << false << Reveal::Show << Showing::Picture;
    QTest::newRow("1, guest") << 1 << 0u << 0 << false << 0u << false << Reveal::Withhold << Showing::Picture;
    // Category 1 asks for an id other than 0, and id 1 is already enough.
    QTest::newRow("1, id 1") << 1 << 1u << 0 << false << 0u << false << Reveal::Show << Showing::Picture;
    QTest::newRow("1, member") << 1 << 101u << 0 << false << 0u << false << Reveal::Show << Showing::Picture;
    QTest::newRow("3, member") << 3 << 101u << 0 << false << 0u << false << Reveal::Show << Showing::Picture;
    // In category 3 an id does not suffice: the expired flag withholds the item from a member who
    // would otherwise see it, as the row before shows.
    QTest::newRow("3, member expired") << 3 << 101u << 1 << false << 0u << false << Reveal::Withhold << Showing::Picture;
    QTest::newRow("3, guest") << 3 << 0u << 0 << false << 0u << false << Reveal::Withhold << Showing::Picture;
    // Run with a valid member, so Nothing can come from the category alone. The values on both
    // sides of 1 to 3 are covered.
    QTest::newRow("0") << 0 << 101u << 0 << false << 0u << false << Reveal::Nothing << Showing::Picture;
    QTest::newRow("4") << 4 << 101u << 0 << false << 0u << false << Reveal::Nothing << Showing::Picture;
    QTest::newRow("free video, guest") << 2 << 0u << 0 << true << 0u << false << Reveal::Show << Showing::PlayVideo;
    // A price brings the id and the purchase into play. With price 15, member 101 gets the offer,
    // the same member after buying gets the video, and id 1 gets the picture.
    QTest::newRow("priced video, member") << 2 << 101u << 0 << true << 15u << false << Reveal::Show << Showing::OfferVideo;
    QTest::newRow("priced video, bought") << 2 << 101u << 0 << true << 15u << true << Reveal::Show << Showing::PlayVideo;
    QTest::newRow("priced video, id 1") << 2 << 1u << 0 << true << 15u << false << Reveal::Show << Showing::Picture;
    // The bought flag is set here to show that it does not help a guest: the missing id is
    // decisive.
    QTest::newRow("priced video, guest") << 2 << 0u << 0 << true << 15u << true << Reveal::Show << Showing::VideoRefused;
}

void tst_hotornot::revealRule()
{
    QFETCH(int, category);
    QFETCH(uint, vipId);
    QFETCH(int, expired);
    QFETCH(bool, video);
    QFETCH(uint, price);
    QFETCH(bool, bought);
    QFETCH(Reveal, reveal);
    QFETCH(Showing, showing);
    QCOMPARE(hotornotView::revealRule(category, vipId, expired), reveal);
    QCOMPARE(hotornotView::showingOf(video, price, vipId, bought), showing);
}

// ---- the screen --------------------------------------------------------------------------------

hotornotView *tst_hotornot::open(MemberFixture &f, bool video)
{
    // The fixture leaves the menu null when the sign-in did not succeed, so this turns a failed
    // sign-in into a failed QVERIFY in the caller instead of a crash.
    if (!f.menu)
        return nullptr;
    QTest::mouseClick(video ? f.menu->videoRatingButton : f.menu->photoRatingButton, Qt::LeftButton);
    f.settle();
    // The cast gives null when another screen is on top, so callers check the result before using
    // it.
    return f.top<hotornotView>();
}

bool tst_hotornot::next(MemberFixture &f, hotornotView *v)
{
    // Network replies take real time while the screen's delays run on the virtual clock. The delay
    // starts with the reply, so the reply has to be in before the clock is moved; the wait lasts
    // at most 750 times 20 ms, 15 seconds. Each open call on the shared client counts, a purchase
    // too.
    for (int i = 0; i < 750 && ratingClient() && ratingClient()->pendingCalls() > 0; ++i)
        QTest::qWait(20);
    f.timers->advance(hotornotView::revealMs);
    // Both signs are needed: the lock has been released for the next vote and the owner card is
    // up.
    return !v->lock && shown(v->info_container);
}

void tst_hotornot::cycleOnVirtualTime()
{
    testsupport::StandIn real;
    QVERIFY(real.start());
    testsupport::GatewayScript gateway(real.baseUrl());
    // Account 101 is Anna, who also owns the first photo; the check of the disabled friend button
    // relies on that.
    MemberFixture f(real.baseUrl(), 101);
    hotornotView *v = open(f, false);
    QVERIFY(v);
    // Loading: the first request with the filters' start values, nothing of an item shown.
    QCOMPARE(v->raitingLabel->text(), QStringLiteral("Loading......"));
    QVERIFY(shown(v->loader_img) && shown(v->rb_container));
    for (QWidget *w : std::initializer_list<QWidget *>{v->main_img, v->main_vid, v->info_container, v->friend_btn,
                                                       v->contact_btn, v->comments_btn, v->profile_btn, v->playBtn,
                                                       v->buy_warning})
        QVERIFY2(!shown(w), qPrintable(w->objectName()));
    testsupport::saveScreenshot(f.nav, QStringLiteral("hotornotView-loading"));
    // The reply is in but the virtual clock has not moved, so the screen must still be loading
    // when the steps below begin.
    QTRY_COMPARE(ratingClient()->pendingCalls(), 0);
    // The arguments are the item just voted on, its new sum, the sex filter and the category.
    // Nothing has been rated yet, so the first two are 0.
    QCOMPARE(gateway.lastCall(QStringLiteral("hotornot.hot_raiting")), QJsonValue(QJsonArray{0, 0, "all", 2}));

    // The item shows 2000 ms after its reply: the reveal first, then the owner card.
    bool revealedBeforeCard = false;
    // Reveal and card come within the same step of the clock, so looking afterwards could not tell
    // which was first. This filter looks at the moment the card receives its Show event and notes
    // whether the picture had already replaced the loader.
    struct Probe : QObject
    {
        hotornotView *v;
        // A local class cannot reach the test's variables, so the view and the result are handed
        // over as pointers.
        bool *seen;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Show)
                *seen = !v->loader_img->isVisible() && v->main_img->isVisible();
            // The event is let through, so watching does not change what the card does.
            return false;
        }
    } probe;
    probe.v = v;
    probe.seen = &revealedBeforeCard;
    v->info_container->installEventFilter(&probe);
    // One millisecond short of the delay nothing may have changed; the single step after it
    // completes the 2000 ms.
    f.timers->advance(1999);
    QVERIFY(shown(v->loader_img) && !shown(v->main_img));
    f.timers->advance(1);
    QVERIFY(revealedBeforeCard);
    QVERIFY(!v->lock);
    // Anna's own photo 501 (2 points over 3 votes, no comments): no friend button for it.
    QCOMPARE(v->curr_id, 501u);
    // 2 points over 3 votes are 0.666..., shown as 0.67.
    QCOMPARE(v->raitingLabel->text(), QStringLiteral("Rating 0.67 from 3 votes"));
    QCOMPARE(v->u_nickname->text(), QStringLiteral("Nickname: Anna"));
    QCOMPARE(v->u_age->text(), QStringLiteral("Age: 32"));
    QCOMPARE(v->u_sex->text(), QStringLiteral("Sex Female"));
    QCOMPARE(v->u_country->text(), QStringLiteral("Country United States"));
    // The button is visible but disabled, since the signed-in member and the owner are the same
    // person.
    QVERIFY(shown(v->friend_btn) && !v->friend_btn->isEnabled());
    QCOMPARE(v->comments_btn->text(), QStringLiteral("Comments (0)"));
    QCOMPARE(v->img, real.url(QStringLiteral("/media/photos/501.jpg")));
    auto *picture = v->findChild<platform::ui::PictureLoader *>();
    // Loading the picture runs over the network in real time, so moving the virtual clock would
    // not finish it.
    QTRY_VERIFY(!picture->isLoading());
    QVERIFY(!picture->isFallback());

    // Without comments the panel shows the placeholder and asks nothing.
    const int asked = gateway.counted(QStringLiteral("get_comments"));
    QTest::mouseClick(v->comments_btn, Qt::LeftButton);
    QVERIFY(shown(v->comments_container));
    // The one entry is the placeholder, not a comment, so the size of this list is no count of
    // comments.
    QCOMPARE(v->commentsArray->items().size(), 1);
    QCOMPARE(v->commentsArray->at(0).comment, v->Texts->no_comments_txt());
    QVERIFY(v->comment);
    // A client is made when the panel opens even if there is nothing to read; it just has no call
    // under way.
    QCOMPARE(v->comment->AMF->pendingCalls(), 0);
    QCOMPARE(gateway.counted(QStringLiteral("get_comments")), asked);
    QTest::mouseClick(v->comments_close_btn, Qt::LeftButton);
    // Closing drops the client along with the panel, so the next opening starts with a new one.
    QVERIFY(!shown(v->comments_container) && !v->comment);
    testsupport::saveScreenshot(f.nav, QStringLiteral("hotornotView-photo"));

    // A vote locks until the next card; votes meanwhile do nothing.
    QTest::mouseClick(v->voteButtons.at(4), Qt::LeftButton);
    QVERIFY(v->lock);
    // The vote is added on the spot to the sum the item came with: 2 + 10 = 12. The item is hidden
    // at once, without waiting for a reply.
    QCOMPARE(v->curr_raiting, 12u);
    QVERIFY(shown(v->loader_img) && !shown(v->info_container));
    QTest::mouseClick(v->voteButtons.at(0), Qt::LeftButton);
    QCOMPARE(v->curr_raiting, 12u);
    // One call for two taps: the second neither changed the sum nor sent a request while the lock
    // was on.
    QCOMPARE(ratingClient()->pendingCalls(), 1);
    QVERIFY(next(f, v));
    // The vote has no request of its own. It travels as the id and new sum in the request for the
    // next item.
    QCOMPARE(gateway.lastCall(QStringLiteral("hotornot.hot_raiting")), QJsonValue(QJsonArray{501, 12, "all", 2}));
    // Emil's 511: 35 over 7; a vote of 10 sends 45.
    QCOMPARE(v->curr_id, 511u);
    QCOMPARE(v->raitingLabel->text(), QStringLiteral("Rating 5.00 from 7 votes"));
    QVERIFY(v->friend_btn->isEnabled());
    QCOMPARE(v->comments_btn->text(), QStringLiteral("Comments (3)"));

    // Adding the owner: the button stays disabled until the next card; the request runs to
    // its end on a client of its own.
    const int friends = gateway.counted(QStringLiteral("addFriend"));
    QTest::mouseClick(v->friend_btn, Qt::LeftButton);
    QVERIFY(!v->friend_btn->isEnabled());
    // The count is compared with the one taken before the tap, and polled because the request
    // travels in real time.
    QTRY_COMPARE(gateway.counted(QStringLiteral("addFriend")), friends + 1);
    // The member comes first, the owner to be added second.
    QCOMPARE(gateway.lastCall(QStringLiteral("hotornot.addFriend")), QJsonValue(QJsonArray{101, 105}));
    // The report panel.
    QTest::mouseClick(v->contact_btn, Qt::LeftButton);
    QVERIFY(shown(v->reportContainer) && !v->contact_btn->isEnabled());
    QTest::mouseClick(v->reportCloseBtn, Qt::LeftButton);
    QVERIFY(!shown(v->reportContainer) && v->contact_btn->isEnabled());

    QTest::mouseClick(v->voteButtons.at(4), Qt::LeftButton);
    QVERIFY(next(f, v));
    QCOMPARE(gateway.lastCall(QStringLiteral("hotornot.hot_raiting")), QJsonValue(QJsonArray{511, 45, "all", 2}));
    // The next item is not fixed here, so the expectation is taken from its owner: enabled for
    // someone else's, disabled for the member's own.
    QVERIFY(v->friend_btn->isEnabled() == (v->curr_owner_id != 101));
}

void tst_hotornot::votesStoredOrRefused()
{
    testsupport::StandIn real;
    QVERIFY(real.start());
    testsupport::ControllerFixture f(real.baseUrl());
    const QString gw = real.url(QStringLiteral("/amfphp/gateway.php"));
    // Reads the item that follows the given one. The sum 0 is no earlier sum plus a vote's points,
    // so asking this way is meant to leave the stored votes as they are.
    const auto item = [&](int after) {
        return callOnce(gw, QStringLiteral("hotornot.hot_raiting"), {Value(after), Value(0), Value("all"), Value(2)});
    };
    // The sum of 511 as stored: the item after 501.
    QCOMPARE(item(501).field(QStringLiteral("resource_rating")).toText(), QStringLiteral("35"));
    // A forged sum and a sum of no vote's points are not stored.
    for (int forged : {999, 35, 37, 46})
        callOnce(gw, QStringLiteral("hotornot.hot_raiting"), {Value(511), Value(forged), Value("all"), Value(2)});
    // Measured against the stored 35, the refused sums add 964, 0, 2 and 11 points, none of which
    // a vote can give. Sum and vote count must both be untouched, or a refused vote would still
    // lower the average.
    Value now = item(501);
    QCOMPARE(now.field(QStringLiteral("resource_rating")).toText(), QStringLiteral("35"));
    QCOMPARE(now.field(QStringLiteral("resource_voted_sum")).toText(), QStringLiteral("7"));
    // A vote of 7 counts once.
    callOnce(gw, QStringLiteral("hotornot.hot_raiting"), {Value(511), Value(42), Value("all"), Value(2)});
    now = item(501);
    // 35 + 7 = 42, and the vote count goes from 7 to 8 with it.
    QCOMPARE(now.field(QStringLiteral("resource_rating")).toText(), QStringLiteral("42"));
    QCOMPARE(now.field(QStringLiteral("resource_voted_sum")).toText(), QStringLiteral("8"));
    // The filters choose the next item: women's photos of category 1 are Anna's 502; videos
    // take the fifth argument; nothing matching is a text.
    const Value adult = callOnce(gw, QStringLiteral("hotornot.hot_raiting"), {Value(0), Value(0), Value("1"), Value(1)});
    QCOMPARE(adult.field(QStringLiteral("resource_id")).toText(), QStringLiteral("502"));
    const Value video = callOnce(gw, QStringLiteral("hotornot.hot_raiting"),
                                 {Value(601), Value(0), Value("0"), Value(2), Value(1)});
    // The id in the request is the starting point: after 601 comes 611.
    QCOMPARE(video.field(QStringLiteral("resource_id")).toText(), QStringLiteral("611"));
    QVERIFY(video.field(QStringLiteral("resource_fileName")).toText().endsWith(QStringLiteral("/media/videos/611")));
    const Value privateVideo = callOnce(gw, QStringLiteral("hotornot.hot_raiting"),
                                        {Value(0), Value(0), Value("1"), Value(3), Value(1)});
    // The sex filter "1", category 3 and the video flag work together here; the start id 0 means
    // from the beginning.
    QCOMPARE(privateVideo.field(QStringLiteral("resource_id")).toText(), QStringLiteral("622"));
    QCOMPARE(privateVideo.field(QStringLiteral("resource_price")).toText(), QStringLiteral("10"));
    QCOMPARE(privateVideo.field(QStringLiteral("user_nickname")).toText(), QStringLiteral("Fiona"));
    // Nothing matches category 9. The reply is then a text instead of a record, the kind of answer
    // the screen treats as a failed rating.
    QVERIFY(callOnce(gw, QStringLiteral("hotornot.hot_raiting"), {Value(0), Value(0), Value("1"), Value(9)}).isText());
}

void tst_hotornot::anEarlierDatabaseGainsTheSums()
{
    // The stand-in started again on a database that has its comments but not yet its sums.
    testsupport::StandIn real;
    QVERIFY(real.start());
    real.stop();
    {
        // A named connection of its own in an inner block: database and query objects must be gone
        // before removeDatabase is called, or Qt warns that the connection is still in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("earlier"));
        db.setDatabaseName(real.databasePath());
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec(QStringLiteral("DROP TABLE rating_sums")));
        q.exec(QStringLiteral("SELECT COUNT(*) FROM item_comments"));
        // Makes sure the starting state is the intended one, with comments present and the sums
        // missing; an empty comment table would test a different case.
        QVERIFY(q.next() && q.value(0).toInt() > 0);
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("earlier"));
    // The second start finds the same file and has to supply the missing table by itself.
    QVERIFY(real.start());
    testsupport::ControllerFixture f(real.baseUrl());
    const Value item = callOnce(real.url(QStringLiteral("/amfphp/gateway.php")), QStringLiteral("hotornot.hot_raiting"),
                                {Value(501), Value(0), Value("all"), Value(2)});
    QCOMPARE(item.field(QStringLiteral("resource_id")).toText(), QStringLiteral("511"));
    QCOMPARE(item.field(QStringLiteral("resource_rating")).toText(), QStringLiteral("35"));
    // Still 3 comments: filling in the sums must not have added the sample comments a second time.
    QCOMPARE(item.field(QStringLiteral("COUNT")).toText(), QStringLiteral("3"));
}

void tst_hotornot::voteBeforeTheFirstItem()
{
    testsupport::StandIn real;
    QVERIFY(real.start());
    testsupport::GatewayScript gateway(real.baseUrl());
    MemberFixture f(real.baseUrl(), 105);
    hotornotView *v = open(f, false);
    QVERIFY(v);
    // The lock belongs to a vote, not to loading, so a vote is possible while no item is shown
    // yet.
    QVERIFY(!v->lock);
    // The filters change nothing until the next request goes.
    QVERIFY(pick(v->myCB, v->radiogroup1, 2));
    // The third choice stands for the value "1". It is stored at once but sent with the next
    // request.
    QCOMPARE(v->curr_sex, QStringLiteral("1"));
    QVERIFY(v->myCB->text().startsWith(QStringLiteral("Female")));
    QTest::mouseClick(v->voteButtons.at(2), Qt::LeftButton);
    QVERIFY(v->lock);
    QVERIFY(next(f, v));
    // There was no item, so the id is 0 and the sum is the bare vote, 0 + 5.
    QCOMPARE(gateway.lastCall(QStringLiteral("hotornot.hot_raiting")), QJsonValue(QJsonArray{0, 5, "1", 2}));
    QCOMPARE(v->curr_id, 501u);
    QCOMPARE(v->raitingLabel->text(), QStringLiteral("Rating 0.67 from 3 votes")); // id 0 stores nothing
}

void tst_hotornot::failedRatingRetries_data()
{
    QTest::addColumn<QString>("reply"); // a text, or "fault"
    // A lost connection arrives as a normal reply with a text, a fault as an error event. All
    // three rows must lead to the same message and the same retry.
    QTest::newRow("status text") << "NetConnection.Call.Failed";
    QTest::newRow("other text") << "maintenance";
    QTest::newRow("fault") << "fault";
}

void tst_hotornot::failedRatingRetries()
{
    QFETCH(QString, reply);
    testsupport::GatewayScript gateway(m_scripted.baseUrl());
    const QString method = QStringLiteral("hotornot.hot_raiting");
    // The word "fault" in the table selects an error reply; other texts are sent as the answer
    // itself.
    QVERIFY(reply == QLatin1String("fault") ? gateway.fault(method, QStringLiteral("DB")) : gateway.answer(method, reply));
    MemberFixture f(m_scripted.baseUrl(), 101);
    hotornotView *v = open(f, true);
    QVERIFY(v);
    QTRY_COMPARE(v->raitingLabel->text(), v->Texts->connProblem());
    // Counted after the first failure, so the checks below measure just the retries.
    const int calls = gateway.counted(QStringLiteral("call ") + method);
    QVERIFY(shown(v->loader_img));
    // The same request again 5000 ms later, with the filters as they are then; and again.
    QVERIFY(pick(v->myCB2, v->radiogroup2, 1));
    // Changed while the retry is waiting, to show that the request is put together when it is sent
    // and not when it failed.
    QCOMPARE(v->res_category, 1u);
    f.timers->advance(hotornotView::retryMs - 1);
    // At 4999 ms nothing has gone out yet; the next millisecond sends the request.
    QCOMPARE(ratingClient()->pendingCalls(), 0);
    f.timers->advance(1);
    QCOMPARE(ratingClient()->pendingCalls(), 1);
    // The next wait begins with this failure, so it has to have arrived before the clock is moved
    // on for the second retry.
    QTRY_COMPARE(ratingClient()->pendingCalls(), 0);
    QCOMPARE(gateway.counted(QStringLiteral("call ") + method), calls + 1);
    // Id and sum are still 0, the category is the newly chosen 1, and the fifth argument 1 marks a
    // request for videos.
    QCOMPARE(gateway.lastCall(method), QJsonValue(QJsonArray{0, 0, "all", 1, 1}));
    f.timers->advance(hotornotView::retryMs);
    QTRY_COMPARE(gateway.counted(QStringLiteral("call ") + method), calls + 2);
    // An answer ends the retries.
    QVERIFY(gateway.answer(method, QJsonObject{{"resource_id", "611"}, {"resource_fileName", m_scripted.url("/media/videos/611")},
                                               {"resource_category", "2"}, {"resource_rating", "0"},
                                               {"resource_voted_sum", "0"}, {"resource_price", "0"}, {"owner_id", "105"},
                                               {"user_sex", "0"}, {"COUNT", "0"}}));
    // The counter can rise before the reply is back. Waiting here makes sure the second retry has
    // ended, so that the following 5000 ms send the third, which gets the good answer.
    QTRY_COMPARE(ratingClient()->pendingCalls(), 0);
    f.timers->advance(hotornotView::retryMs);
    QTRY_COMPARE(ratingClient()->pendingCalls(), 0);
    // The answer has arrived but is not revealed yet; next() adds the 2000 ms for that.
    QVERIFY(next(f, v));
    QCOMPARE(v->raitingLabel->text(), QStringLiteral("Rating 0 from 0 votes"));
}

void tst_hotornot::withheldForAnExpiredMember()
{
    testsupport::StandIn real;
    QVERIFY(real.start());
    testsupport::GatewayScript gateway(real.baseUrl());
    MemberFixture f(real.baseUrl(), 102); // Bert: expired, so his id here is 0
    QVERIFY(f.menu);
    components::mClass::getInstance()->expired_popup = false;
    hotornotView *v = open(f, false);
    QVERIFY(v);
    // The screen works with this id and not with the account's number, so an expired member is
    // treated like a guest.
    QCOMPARE(v->vip_id, 0u);
    QVERIFY(next(f, v));
    // Anna's photo is not Bert's own, so the button is disabled here because of the id 0.
    QVERIFY(!v->friend_btn->isEnabled());
    QVERIFY(pick(v->myCB2, v->radiogroup2, 1));
    QTest::mouseClick(v->voteButtons.at(1), Qt::LeftButton);
    QVERIFY(next(f, v));
    // The second button is worth 3 points: 2 + 3 = 5. The category chosen before the vote goes out
    // with it.
    QCOMPARE(gateway.lastCall(QStringLiteral("hotornot.hot_raiting")), QJsonValue(QJsonArray{501, 5, "all", 1}));
    QCOMPARE(v->curr_id, 502u);
    QVERIFY(shown(v->warning_lbl));
    QCOMPARE(v->warning_lbl->text(), v->Texts->vipWarning2());
    // The picture alone is held back; the rating line and the owner card still come, as next() has
    // already checked for the card.
    QVERIFY(!shown(v->main_img));
    QCOMPARE(v->raitingLabel->text(), QStringLiteral("Rating 4.00 from 1 votes"));
    // Comments can be read, not added.
    QTest::mouseClick(v->comments_btn, Qt::LeftButton);
    QVERIFY(!v->add_comment_btn->isEnabled());
    QTest::mouseClick(v->comments_close_btn, Qt::LeftButton);
    testsupport::saveScreenshot(f.nav, QStringLiteral("hotornotView-withheld"));
    // A vote hides the warning with the item.
    QTest::mouseClick(v->voteButtons.at(0), Qt::LeftButton);
    // Checked right after the tap, with no wait: the warning goes with the vote and not with the
    // reply.
    QVERIFY(!shown(v->warning_lbl));
}

void tst_hotornot::commentsReadAndAdded()
{
    testsupport::StandIn real;
    QVERIFY(real.start());
    testsupport::GatewayScript gateway(real.baseUrl());
    MemberFixture f(real.baseUrl(), 101);
    hotornotView *v = open(f, false);
    QVERIFY(v);
    QVERIFY(next(f, v));
    // This vote just moves on to 511, the item with three stored comments.
    QTest::mouseClick(v->voteButtons.at(0), Qt::LeftButton);
    QVERIFY(next(f, v));
    QCOMPARE(v->curr_id, 511u);

    QTest::mouseClick(v->comments_btn, Qt::LeftButton);
    // While the list is being read the loader takes its place, so the two are not shown together.
    QVERIFY(shown(v->comments_loader_img) && !shown(v->comments_list));
    QVERIFY(v->add_comment_btn->isEnabled());
    QTRY_VERIFY(!shown(v->comments_loader_img));
    QVERIFY(shown(v->comments_list));
    QCOMPARE(gateway.lastCall(QStringLiteral("hotornot.get_comments")), QJsonValue(QJsonArray{511}));
    QCOMPARE(v->commentsArray->items().size(), 3);
    // Bert wrote last. The service sends his comment at the end, and the reversal brings it to the
    // top.
    QCOMPARE(v->commentsArray->at(0).name, QStringLiteral("Bert"));

    QTest::mouseClick(v->add_comment_btn, Qt::LeftButton);
    QVERIFY(shown(v->add_comment_cont));
    // 19 characters after trimming are refused; the field shows them trimmed.
    v->comment_area->setPlainText(QStringLiteral("\n  1234567890123456789  \t"));
    // The 19 characters stand between blanks, a line break and a tab. Counted with them the text
    // would pass, so the trimming has to come before the length check.
    QTest::mouseClick(v->comment_send_btn, Qt::LeftButton);
    QCOMPARE(v->comment_area->toPlainText(), QStringLiteral("1234567890123456789"));
    QVERIFY(shown(v->comment_warning));
    QCOMPARE(v->comment_warning->text(), v->Texts->add_comment_warning());
    // A refused text has not been sent, so the button must stay usable for a second attempt.
    QVERIFY(v->comment_send_btn->isEnabled());
    const QString text = QStringLiteral("Twenty letters, plus");
    // Guards the sample itself: exactly 20 characters, the shortest text that is accepted.
    QCOMPARE(text.size(), 20);
    v->comment_area->setPlainText(QStringLiteral("  ") + text);
    testsupport::saveScreenshot(f.nav, QStringLiteral("hotornotView-comments"));
    QTest::mouseClick(v->comment_send_btn, Qt::LeftButton);
    // Disabled while the comment is under way, so a second tap cannot store it twice.
    QVERIFY(!v->comment_send_btn->isEnabled());
    QTRY_VERIFY(!shown(v->add_comment_cont));
    // The text goes out trimmed; the two blanks set in front of it are gone.
    QCOMPARE(gateway.lastCall(QStringLiteral("hotornot.add_comment")), QJsonValue(QJsonArray{511, text, 101}));
    // Read without waiting, so the count on the button has to rise with the answer to the add,
    // before the new list is awaited.
    QCOMPARE(v->comments_btn->text(), QStringLiteral("Comments (4)"));
    // The list is asked for again without the loader; the new comment stands first.
    QVERIFY(!shown(v->comments_loader_img));
    QTRY_COMPARE(v->commentsArray->items().size(), 4);
    QCOMPARE(v->commentsArray->at(0).comment, text);
    QCOMPARE(v->commentsArray->at(0).name, QStringLiteral("Anna"));
    // The list hands out its rows under a more general type; here they are commentsList rows, so
    // the cast needs no check.
    auto *row = static_cast<comments::commentsList *>(v->comments_list->rowAt(0));
    QCOMPARE(row->commentLabel->text(), text);
    QTest::mouseClick(v->comments_close_btn, Qt::LeftButton);
    QVERIFY(!v->comment && !shown(v->comments_container) && !v->add_comment_btn->isEnabled());
}

void tst_hotornot::commentFaultsEndTheWait()
{
    testsupport::GatewayScript gateway(m_scripted.baseUrl());
    QVERIFY(gateway.answer(QStringLiteral("hotornot.hot_raiting"), emilsPhoto(m_scripted, 3)));
    QVERIFY(gateway.fault(QStringLiteral("hotornot.get_comments"), QStringLiteral("DB")));
    QVERIFY(gateway.fault(QStringLiteral("hotornot.add_comment"), QStringLiteral("DB")));
    MemberFixture f(m_scripted.baseUrl(), 101);
    hotornotView *v = open(f, false);
    QVERIFY(v);
    QVERIFY(next(f, v));
    QTest::mouseClick(v->comments_btn, Qt::LeftButton);
    QVERIFY(shown(v->comments_loader_img));
    QTRY_VERIFY(!shown(v->comments_loader_img));
    // After a fault the list is shown though it has no comments from the service; otherwise the
    // member would look at the loader for good.
    QVERIFY(shown(v->comments_list));
    QTest::mouseClick(v->add_comment_btn, Qt::LeftButton);
    v->comment_area->setPlainText(QStringLiteral("A comment of more than twenty letters"));
    QTest::mouseClick(v->comment_send_btn, Qt::LeftButton);
    QVERIFY(!v->comment_send_btn->isEnabled());
    // The fault has to give the button back, and the panel stays open, so the comment can be sent
    // again.
    QTRY_VERIFY(v->comment_send_btn->isEnabled());
    QCOMPARE(v->comment_warning->text(), QStringLiteral("Error"));
    QVERIFY(shown(v->comment_warning) && shown(v->add_comment_cont));
    // Nothing was stored, so the count stays at the 3 of the rating reply.
    QCOMPARE(v->comments_btn->text(), QStringLiteral("Comments (3)"));
}

void tst_hotornot::commentListRetriesOnANewClient()
{
    testsupport::GatewayScript gateway(m_scripted.baseUrl());
    QVERIFY(gateway.answer(QStringLiteral("hotornot.hot_raiting"), emilsPhoto(m_scripted, 1)));
    QVERIFY(gateway.answer(QStringLiteral("hotornot.get_comments"), QStringLiteral("NetConnection.Call.Failed")));
    MemberFixture f(m_scripted.baseUrl(), 101);
    hotornotView *v = open(f, false);
    QVERIFY(v);
    QVERIFY(next(f, v));
    const int before = gateway.counted(QStringLiteral("call hotornot.get_comments"));
    QTest::mouseClick(v->comments_btn, Qt::LeftButton);
    // A weak pointer to the first client, to see it closed and later replaced by another.
    QPointer<comments::commentsClass> first = v->comment;
    // The status text closes the client at once. A closed client takes no more requests, so the
    // retry needs a new one.
    QTRY_VERIFY(first && first->isClosed());
    QCOMPARE(gateway.counted(QStringLiteral("call hotornot.get_comments")), before + 1);
    // The loader stays up through the wait: to the member a failed read that will be repeated
    // still looks like loading.
    QVERIFY(shown(v->comments_loader_img));
    QVERIFY(gateway.answer(QStringLiteral("hotornot.get_comments"),
                           QJsonArray{QJsonObject{{"autor_name", "Emil"}, {"comment_body", "<b>plain</b>"},
                                                  {"comment_date", 949392300}}}));
    f.timers->advance(hotornotView::retryMs - 1);
    // Until the last millisecond the closed client stays in place; the replacement comes with the
    // retry itself.
    QVERIFY(v->comment == first);
    f.timers->advance(1);
    QVERIFY(v->comment && v->comment != first);
    QTRY_VERIFY(!shown(v->comments_loader_img));
    // One failed read and one successful one; the successful read schedules no further call.
    QCOMPARE(gateway.counted(QStringLiteral("call hotornot.get_comments")), before + 2);
    QCOMPARE(v->commentsArray->at(0).comment, QStringLiteral("<b>plain</b>"));
    auto *row = static_cast<comments::commentsList *>(v->comments_list->rowAt(0));
    QCOMPARE(row->commentLabel->textFormat(), Qt::PlainText);

    // Closed meanwhile, the panel asks nothing more.
    QVERIFY(gateway.answer(QStringLiteral("hotornot.get_comments"), QStringLiteral("NetConnection.Call.Failed")));
    QTest::mouseClick(v->comments_close_btn, Qt::LeftButton);
    QTest::mouseClick(v->comments_btn, Qt::LeftButton);
    QTRY_COMPARE(gateway.counted(QStringLiteral("call hotornot.get_comments")), before + 3);
    // The failure must have been handled before the panel is closed, so that a retry is really
    // pending when the closing is tested.
    QTRY_VERIFY(v->comment && v->comment->isClosed());
    QTest::mouseClick(v->comments_close_btn, Qt::LeftButton);
    f.timers->advance(hotornotView::retryMs);
    // The full delay has passed, yet no client was made: closing the panel also ended the retry.
    QVERIFY(!v->comment);
}

void tst_hotornot::unknownCategoryShowsOnlyTheCard()
{
    testsupport::GatewayScript gateway(m_scripted.baseUrl());
    QVERIFY(gateway.answer(QStringLiteral("hotornot.hot_raiting"),
                           QJsonObject{{"resource_id", "514"}, {"resource_fileName", m_scripted.url("/media/photos/514.jpg")},
                                       {"resource_category", "4"}, {"resource_rating", "9"}, {"resource_voted_sum", "2"},
                                       {"owner_id", "105"}, {"user_nickname", "<i>Emil</i>"}, {"user_sex", "7"},
                                       {"COUNT", "0"}}));
    MemberFixture f(m_scripted.baseUrl(), 101);
    hotornotView *v = open(f, false);
    QVERIFY(v);
    QVERIFY(next(f, v));
    // Category 4 belongs to none of the three known ones, so there is neither something to see nor
    // a warning that it was withheld.
    QVERIFY(!shown(v->main_img) && !shown(v->main_vid) && !shown(v->warning_lbl));
    QCOMPARE(v->raitingLabel->text(), QStringLiteral("Rating 4.50 from 2 votes"));
    QVERIFY(shown(v->info_container) && shown(v->comments_btn) && shown(v->profile_btn));
    // The markup in the name must appear as typed, since the name comes from another member.
    QCOMPARE(v->u_nickname->text(), QStringLiteral("Nickname: <i>Emil</i>"));
    QCOMPARE(v->u_nickname->textFormat(), Qt::PlainText);
    QCOMPARE(v->u_sex->text(), QString()); // a sex code of neither 0 nor 1 leaves the line
}

void tst_hotornot::aPictureThatDoesNotLoad()
{
    testsupport::GatewayScript gateway(m_scripted.baseUrl());
    QVERIFY(gateway.answer(QStringLiteral("hotornot.hot_raiting"),
                           QJsonObject{{"resource_id", "9"}, {"resource_fileName", "http://127.0.0.1:1/small/p_small.jpg"},
                                       {"resource_category", "2"}, {"resource_rating", "1"}, {"resource_voted_sum", "8"},
                                       {"owner_id", "114"}, {"user_sex", "1"}, {"COUNT", "0"}}));
    MemberFixture f(m_scripted.baseUrl(), 101);
    hotornotView *v = open(f, false);
    QVERIFY(v);
    QVERIFY(next(f, v));
    // Folder and file name are both switched to the big form before loading, so it is the big
    // address that fails.
    QCOMPARE(v->img, QStringLiteral("http://127.0.0.1:1/big/p_big.jpg"));
    // 1 / 8 = 0.125, rounded up to 0.13 as in the ratingLine table.
    QCOMPARE(v->raitingLabel->text(), QStringLiteral("Rating 0.13 from 8 votes"));
    QVERIFY(shown(v->main_img));
    auto *picture = v->findChild<platform::ui::PictureLoader *>();
    QTRY_VERIFY(!picture->isLoading());
    QVERIFY(picture->isFallback());
    // The owner's sex code is 1, so the replacement is the female picture.
    QCOMPARE(picture->image(), QImage(components::userInfo::femalePicture));
}

void tst_hotornot::videosPlayAndOneIsBought()
{
    testsupport::StandIn real;
    QVERIFY(real.start());
    testsupport::GatewayScript gateway(real.baseUrl());
    MemberFixture f(real.baseUrl(), 101);
    hotornotView *v = open(f, true);
    QVERIFY(v);
    QVERIFY(next(f, v));
    // 601, free: played at once, frames read back from the stand-in's file.
    QCOMPARE(v->curr_id, 601u);
    // The service's address has no file ending; the screen adds .flv to it.
    QCOMPARE(v->vidSource, real.url(QStringLiteral("/media/videos/601.flv")));
    QVERIFY(shown(v->main_vid) && !shown(v->main_img));
    // Decoding needs both real time for the network and virtual time for the player's clock, so
    // pumpUntil is used instead of a plain wait.
    QVERIFY(testsupport::pumpUntil(f.timers, [&] { return v->player->framesDecoded() > 3; }));
    testsupport::saveScreenshot(f.nav, QStringLiteral("hotornotView-video"));
    // Played to its end, it offers to play again.
    QVERIFY(testsupport::pumpUntil(f.timers, [&] { return shown(v->playBtn); }));
    QVERIFY(v->playBtn->isEnabled());
    QTest::mouseClick(v->playBtn, Qt::LeftButton);
    // The button goes away with the tap, and the same video runs again without a new rating
    // request.
    QVERIFY(!shown(v->playBtn) && v->player->isPlaying());

    // 611 free, 612 bought before: both play without an offer; 613 costs 25.
    for (quint32 id : {611u, 612u}) {
        QTest::mouseClick(v->voteButtons.at(0), Qt::LeftButton);
        QVERIFY(next(f, v));
        QCOMPARE(v->curr_id, id);
        // The earlier purchase of 612 must be known at the reveal, or the member would be asked to
        // pay again.
        QVERIFY(!shown(v->buy_warning));
        QVERIFY(v->player->isPlaying());
    }
    QTest::mouseClick(v->voteButtons.at(0), Qt::LeftButton);
    QVERIFY(next(f, v));
    QCOMPARE(v->curr_id, 613u);
    // Buying takes two taps. The first button opens the confirmation group, which is still hidden
    // here, so one stray tap costs nothing.
    QVERIFY(shown(v->buy_warning) && shown(v->buy_btn) && !shown(v->buy_group));
    QCOMPARE(v->warning_buy_lbl->text(), QStringLiteral("This video costs 25 credits"));
    QVERIFY(!v->player->isPlaying());
    QTest::mouseClick(v->buy_btn, Qt::LeftButton);
    QVERIFY(shown(v->buy_group) && v->confirm_buy_btn->isEnabled());
    testsupport::saveScreenshot(f.nav, QStringLiteral("hotornotView-purchase"));
    // Bought: the panel goes and the video plays, its frames read from the stand-in's file.
    QTest::mouseClick(v->confirm_buy_btn, Qt::LeftButton);
    // Disabled until the reply comes, so the purchase cannot be sent twice.
    QVERIFY(!v->confirm_buy_btn->isEnabled());
    QTRY_VERIFY(!shown(v->buy_warning));
    // The purchase is noted in the shared object and not in the view, so it outlasts this screen.
    QVERIFY(components::mClass::getInstance()->checkBoughtResource(613));
    QCOMPARE(gateway.lastCall(QStringLiteral("pellaro.buyVideo")), QJsonValue(QJsonArray{101, 613}));
    // The counter already holds the frames of earlier videos, so playing is proved by its growth
    // beyond this value.
    const qint64 frames = v->player->framesDecoded();
    QVERIFY(testsupport::pumpUntil(f.timers, [&] { return v->player->framesDecoded() > frames + 3; }));

    // The private videos: 615 costs 10. Its purchase and a vote out at once on the one client:
    // each reply reaches its own handling.
    QVERIFY(pick(v->myCB2, v->radiogroup2, 2));
    QTest::mouseClick(v->voteButtons.at(0), Qt::LeftButton);
    QVERIFY(next(f, v));
    QCOMPARE(v->curr_id, 615u);
    QTest::mouseClick(v->buy_btn, Qt::LeftButton);
    QTest::mouseClick(v->confirm_buy_btn, Qt::LeftButton);
    QTest::mouseClick(v->voteButtons.at(3), Qt::LeftButton);
    // Purchase and vote share one client, so each reply has to find its own handler whatever the
    // order of arrival.
    QCOMPARE(ratingClient()->pendingCalls(), 2);
    QTRY_COMPARE(ratingClient()->pendingCalls(), 0);
    // The purchase counts even though the member voted and left the item before its reply came.
    QVERIFY(components::mClass::getInstance()->checkBoughtResource(615));
    QVERIFY(v->lock); // the rating exchange is still to be revealed
    QVERIFY(next(f, v));
    // 615 had no points, so a vote of 7 makes the sum 7. The third entry of the second filter is
    // category 3.
    QCOMPARE(gateway.lastCall(QStringLiteral("hotornot.hot_raiting")), QJsonValue(QJsonArray{615, 7, "all", 3, 1}));
    QCOMPARE(v->curr_id, 622u);
}

void tst_hotornot::profileAndBackStartsOver()
{
    testsupport::StandIn real;
    QVERIFY(real.start());
    testsupport::GatewayScript gateway(real.baseUrl());
    MemberFixture f(real.baseUrl(), 101);
    hotornotView *v = open(f, false);
    QVERIFY(v);
    QVERIFY(next(f, v));
    // A changed filter gives the return something to reset; with the start values in place the
    // last checks would prove nothing.
    QVERIFY(pick(v->myCB2, v->radiogroup2, 1));
    QTest::mouseClick(v->voteButtons.at(0), Qt::LeftButton);
    QVERIFY(next(f, v));
    QCOMPARE(v->curr_id, 502u);
    // Copied now because the view is destroyed once it is covered; v must not be used after that.
    const QString picture = v->img;
    QVERIFY(shown(v->profile_btn));
    QPointer<hotornotView> covered(v);
    QTest::mouseClick(v->profile_btn, Qt::LeftButton);
    f.settle();
    auto *page = f.top<vipInfoView>();
    QVERIFY(page);
    // dataAt counts from the bottom of the stack, so the page on top stands at depth minus 1.
    const vipInfoViewData d = f.nav->dataAt(f.nav->depth() - 1).value<vipInfoViewData>();
    // Both ids are 101 because 502 is Anna's own photo and Anna is signed in.
    QCOMPARE(d.vipId, QStringLiteral("101"));
    QCOMPARE(d.myVipId, QStringLiteral("101"));
    QCOMPARE(d.img, picture);
    QVERIFY(d.hotornot);
    // The profile works on the very same client object, not on a second connection.
    QVERIFY(d.AMF.get() == ratingClient());
    QVERIFY(d.nophoto_big.isEmpty() && d.nophoto_female_big.isEmpty());
    // The covered screen is deleted from the event loop, hence the polling. That is why coming
    // back has to build a new one.
    QTRY_VERIFY(!covered);
    // Back: built afresh, filters at their start values, the first request again.
    f.nav->pop();
    f.settle();
    hotornotView *again = f.top<hotornotView>();
    QVERIFY(again);
    // Category 2 and "all" are the start values. The category 1 chosen before is gone with the old
    // view.
    QCOMPARE(again->res_category, 2u);
    QCOMPARE(again->curr_sex, QStringLiteral("all"));
    QVERIFY(!again->lock);
    QTRY_COMPARE(ratingClient()->pendingCalls(), 0);
    // The id is 0 again and not 502: the new view does not continue from the last item.
    QCOMPARE(gateway.lastCall(QStringLiteral("hotornot.hot_raiting")), QJsonValue(QJsonArray{0, 0, "all", 2}));
}

QTEST_MAIN(tst_hotornot)
#include "tst_hotornot.moc"
