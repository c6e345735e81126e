// The member's own photos and videos: the items as the list shows them, and against the real
// stand-in the list on virtual time, a deletion asked first (confirmed: gone from the database
// and the list; cancelled: kept), the comments of an item read and added, and failed reads
// asked again 5000 ms later, with screenshots of the states.
#include "../messages/MemberFixture.h"
#include "GatewayCall.h"
#include "GatewayScript.h"
#include "StandIn.h"

#include "comments/commentsList.h"
#include "components/UserPhotos.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/Density.h"
#include "platform/ui/PictureLoader.h"
#include "platform/ui/RowList.h"
#include "views/commentsView.h"
#include "views/managePhotoView.h"

#include <QJsonDocument>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

using components::ownResourceItem;
using components::UserPhotos;
using platform::Value;
using testsupport::MemberFixture;

namespace {

// Asks whether the widget would show if its window did, so the answer does not depend on the
// window being exposed on the test machine. A hidden parent below the window still makes it false.
bool shown(QWidget *w)
{
    return w->isVisibleTo(w->window());
}

// Gives null when the row is not a UserPhotos. The rows belong to the list as it stands, so a test
// that reloads the list asks again and does not keep the old pointer.
UserPhotos *rowOf(managePhotoView *v, int row)
{
    return qobject_cast<UserPhotos *>(v->photos_list->rowAt(row));
}

} // namespace

class tst_own_items : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void ownItem_data();
    void ownItem();

    void listAfterASecond();
    void deletionAskedFirst();
    void twoDeletionsEachOnItsClient();
    void videosWithThumbnails();
    void commentsReadAndAdded();
    void addReplies_data();
    void addReplies();
    void failedListAskedAgain();
    void failedCommentsAskedAgain();

private:
    // Goes from the menu to the list by a click on its button. Gives null when there is no menu or
    // the button is disabled, so each caller checks the result before it advances the timers.
    managePhotoView *open(MemberFixture &f, bool video);
    // The item as stored: {"kind", "comments", "file"}.
    QJsonObject stored(const QString &base, int id);
    QString gateway(MemberFixture &f) { return f.controller()->conn_url; }
    testsupport::StandIn m_real;
};

void tst_own_items::initTestCase()
{
    QString error;
    QVERIFY2(m_real.start(&error), qPrintable(error));
}

managePhotoView *tst_own_items::open(MemberFixture &f, bool video)
{
    if (!f.menu)
        return nullptr;
    QPushButton *b = video ? f.menu->ownVideosButton : f.menu->ownPhotosButton;
    if (!b->isEnabled())
        return nullptr;
    // The click goes through the menu's own handler, so the view gets the data the menu hands it.
    // The screen change is then settled before the top view is asked for.
    QTest::mouseClick(b, Qt::LeftButton);
    f.settle();
    return f.top<managePhotoView>();
}

QJsonObject tst_own_items::stored(const QString &base, int id)
{
    // A reply that is not JSON gives an empty object. The comparisons in the callers then fail
    // with a plain difference instead of a crash.
    return QJsonDocument::fromJson(testsupport::httpGet(QUrl(base + QStringLiteral("/test/member-media/item/%1").arg(id))))
        .object();
}

// ---- the items ------------------------------------------------------------------------------

void tst_own_items::ownItem_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<QString>("file");
    // The numbers are Value columns because the rows give them both as text ("3") and as numbers
    // (1), and the item has to come out the same from either.
    QTest::addColumn<Value>("count");
    QTest::addColumn<Value>("rating");
    QTest::addColumn<Value>("votes");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("mean");
    QTest::addColumn<bool>("commentsEnabled");
    const QString photo = QStringLiteral("http://127.0.0.1:9/media/photos/big_501.jpg");
    // The mean is the rating sum over the votes with two decimals: 5 / 2 gives "2.50".
    QTest::newRow("5 over 2") << false << photo << Value("3") << Value("5") << Value("2") << photo << "2.50" << true;
    // 1 / 8 is exactly 0.125, a tie at the second decimal, and must give "0.13" and not "0.12".
    QTest::newRow("1 over 8, the half up") << false << photo << Value(1) << Value(1) << Value(8) << photo << "0.13" << true;
    // Without votes the mean is a bare "0", with no decimals and no division by zero. The next row
    // shows that a sum of 5 does not change this.
    QTest::newRow("no votes") << false << photo << Value("1") << Value("0") << Value("0") << photo << "0" << true;
    QTest::newRow("a sum without votes") << false << photo << Value("1") << Value("5") << Value("0") << photo << "0" << true;
    // A count of 0 disables the comments button, whatever the rating is.
    QTest::newRow("no comments") << false << photo << Value("0") << Value("7") << Value("1") << photo << "7.00" << false;
    // For a video the picture address is made from the file's address: both "big" in the path
    // become "tumb" and ".jpg" is added, so big/big_7 gives tumb/tumb_7.jpg. The mean 2 / 3 rounds
    // up to "0.67".
    QTest::newRow("video, big twice") << true << "http://127.0.0.1:9/media/big/big_7" << Value("2") << Value("2")
                                      << Value("3") << "http://127.0.0.1:9/media/tumb/tumb_7.jpg" << "0.67" << true;
    // The replacement must leave the host alone: big.example stays while /media/big/7 becomes
    // /media/tumb/7.jpg. Otherwise the picture would be asked of another host.
    QTest::newRow("video, a host holding big") << true << "http://big.example/media/big/7" << Value("0") << Value("0")
                                               << Value("0") << "http://big.example/media/tumb/7.jpg" << "0" << false;
    // With no "big" to replace, only the ".jpg" is added.
    QTest::newRow("video without big") << true << "http://127.0.0.1:9/media/videos/7" << Value("0") << Value("0")
                                       << Value("0") << "http://127.0.0.1:9/media/videos/7.jpg" << "0" << false;
}

void tst_own_items::ownItem()
{
    QFETCH(bool, video);
    QFETCH(QString, file);
    QFETCH(Value, count);
    QFETCH(Value, rating);
    QFETCH(Value, votes);
    QFETCH(QString, picture);
    QFETCH(QString, mean);
    QFETCH(bool, commentsEnabled);
    testsupport::ControllerFixture f(m_real.baseUrl() + QStringLiteral("/"));
    components::textClass *texts = f.controller()->Texts();
    // The row as the service would send it, with the id as text. The item turns "501" into the
    // number 501.
    const Value row = Value::record({{"resource_id", Value("501")}, {"resource_fileName", Value(file)},
                                     {"COUNT", count}, {"resource_rating", rating}, {"resource_voted_sum", votes},
                                     {"resource_additionDate", Value("2026-12-01")}});
    const ownResourceItem item = ownResourceItem::of(row, texts, video);
    QCOMPARE(item.resource_id, 501.0);
    QCOMPARE(item.resource_fileName, picture);
    QCOMPARE(item.COUNT, texts->comments_text() + QStringLiteral(": ") + count.toText());
    QCOMPARE(item.COUNT0, count.toNumber());
    QCOMPARE(item.resource_rating, texts->rating_text() + QStringLiteral(": ") + mean);
    // The date field carries the tap hint and not the row's date, so the "2026-12-01" given above
    // must not turn up here.
    QCOMPARE(item.resource_additionDate, texts->tap_txt());
    QCOMPARE(item.comment_text, texts->comments_text());
    QCOMPARE(item.delete_text, texts->vip_user_delete());
    // The row is filled without being shown, which is enough for its labels and for the enabled
    // state of its button.
    UserPhotos r;
    r.setItem(item);
    QCOMPARE(r.commentsBtn->isEnabled(), commentsEnabled);
    QCOMPARE(r.ratingLabel->text(), item.resource_rating);
    QCOMPARE(r.countLabel->text(), item.COUNT);
}

// ---- against the stand-in -------------------------------------------------------------------

void tst_own_items::listAfterASecond()
{
    testsupport::GatewayScript script(m_real.baseUrl());
    MemberFixture f(m_real.baseUrl(), 101);
    managePhotoView *v = open(f, false);
    QVERIFY(v);
    QCOMPARE(v->top_title, f.controller()->Texts()->vip_menu_4());
    QVERIFY(shown(v->manage_photos) && v->manage_photos->isEnabled());
    QVERIFY(shown(v->busyIndicator));
    QVERIFY(!shown(v->photos_list));
    const int before = script.counted(QStringLiteral("call hotornot.get_user_photos"));
    // One millisecond short of the delay no call may be out; the next millisecond starts exactly
    // one. Together they pin the delay to startMs itself.
    f.timers->advance(managePhotoView::startMs - 1);
    QVERIFY(!v->AMFGetPhotos->pendingCalls());
    f.timers->advance(1);
    QCOMPARE(v->AMFGetPhotos->pendingCalls(), 1);
    // Only the timers are virtual. The reply comes over a real connection, so the event loop has
    // to run until the list appears.
    QTRY_VERIFY(shown(v->photos_list));
    QCOMPARE(script.counted(QStringLiteral("call hotornot.get_user_photos")), before + 1);
    // The member's id is the only argument of the call.
    QCOMPARE(script.lastCall(QStringLiteral("hotornot.get_user_photos")), QJsonValue(QJsonArray{101}));
    QVERIFY(!shown(v->busyIndicator));
    // Anna's two photos in the service's order: 501 (2 over 3) and 502 (4 over 1).
    QCOMPARE(v->photos_list_array->items().size(), 2);
    QCOMPARE(v->photos_list_array->at(0).resource_id, 501.0);
    // The sum 2 over 3 votes gives 0.67, and in the next row 4 over 1 gives 4.00.
    QCOMPARE(v->photos_list_array->at(0).resource_rating, f.controller()->Texts()->rating_text() + QStringLiteral(": 0.67"));
    QCOMPARE(v->photos_list_array->at(1).resource_rating, f.controller()->Texts()->rating_text() + QStringLiteral(": 4.00"));
    UserPhotos *first = rowOf(v, 0);
    QVERIFY(first && !shown(first->commentsBtn) && !shown(first->deleteBtn));
    QTRY_VERIFY(!first->thumb->pixmap().isNull());
    testsupport::saveScreenshot(f.nav, QStringLiteral("managePhotoView-photos"));

    // A tap selects the row: its buttons show; another tap moves them.
    QTest::mouseClick(first, Qt::LeftButton, {}, QPoint(first->width() - 10, 10));
    QVERIFY(first->isSelected() && shown(first->deleteBtn) && shown(first->commentsBtn));
    QVERIFY(!first->commentsBtn->isEnabled()); // no comments yet
    // The selected row takes 192 layout pixels, which px() turns into the screen's own.
    QCOMPARE(first->height(), platform::ui::px(192));
    testsupport::saveScreenshot(f.nav, QStringLiteral("managePhotoView-selected"));
    UserPhotos *second = rowOf(v, 1);
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(second->width() - 10, 10));
    // Only one row is selected at a time: selecting the second takes the buttons of the first
    // away.
    QVERIFY(second->isSelected() && !first->isSelected() && !shown(first->deleteBtn));
}

void tst_own_items::deletionAskedFirst()
{
    testsupport::StandIn real;
    QVERIFY(real.start());
    testsupport::GatewayScript script(real.baseUrl());
    MemberFixture f(real.baseUrl(), 101);
    // A comment on 501, which goes with it.
    QCOMPARE(testsupport::gatewayCall(gateway(f), QStringLiteral("pellaro.add_comment"),
                                      {Value(501), Value("Nice one"), Value(105), Value(101)})
                 .toText(),
             QStringLiteral("ok"));
    managePhotoView *v = open(f, false);
    QVERIFY(v);
    f.timers->advance(managePhotoView::startMs);
    QTRY_VERIFY(shown(v->photos_list));
    // The state before: kind 1, one comment and the file in place. After the deletion the same
    // three must read 0, 0 and false, so the comment and the file go with the item.
    QCOMPARE(stored(real.baseUrl(), 501), (QJsonObject{{"kind", 1}, {"comments", 1}, {"file", true}}));
    UserPhotos *row = rowOf(v, 0);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 10, 10));
    // The comment added above makes the count 1, which enables the button.
    QVERIFY(row->commentsBtn->isEnabled());

    // Cancelled: nothing is sent, the item stays.
    QTest::mouseClick(row->deleteBtn, Qt::LeftButton);
    QVERIFY(shown(v->deleteConfirm));
    QCOMPARE(v->deleteConfirmText->text(), f.controller()->Texts()->vip_user_delete() + QStringLiteral("?"));
    QCOMPARE(v->deleteYesBtn->text(), f.controller()->Texts()->yes_txt());
    QCOMPARE(v->deleteNoBtn->text(), f.controller()->Texts()->no_txt());
    testsupport::saveScreenshot(f.nav, QStringLiteral("managePhotoView-confirm"));
    QTest::mouseClick(v->deleteNoBtn, Qt::LeftButton);
    QVERIFY(!shown(v->deleteConfirm));
    // The list holds a client for each deletion still waiting for its reply, so empty means that
    // none was started.
    QVERIFY(v->AMFDelPhoto.isEmpty());
    QCOMPARE(script.counted(QStringLiteral("call hotornot.delete_photo")), 0);
    QCOMPARE(v->photos_list_array->items().size(), 2);

    // Confirmed: on a client of its own, then the list again at once, without the item.
    const int lists = script.counted(QStringLiteral("call hotornot.get_user_photos"));
    QTest::mouseClick(row->deleteBtn, Qt::LeftButton);
    QTest::mouseClick(v->deleteYesBtn, Qt::LeftButton);
    // Checked before the event loop runs again, while the reply cannot have been handled yet. Any
    // wait placed before this line could find the client already gone.
    QCOMPARE(v->AMFDelPhoto.size(), 1);
    QVERIFY(v->AMFDelPhoto.at(0) != v->AMFGetPhotos.get());
    QTRY_VERIFY(v->AMFDelPhoto.isEmpty());
    // The client goes with the deletion's reply, but the shorter list needs a second round trip,
    // so this waits as well. The timers are not advanced, which shows that the reload does not go
    // through the start delay.
    QTRY_COMPARE(v->photos_list_array->items().size(), 1);
    QVERIFY(shown(v->photos_list) && !shown(v->busyIndicator));
    QCOMPARE(script.counted(QStringLiteral("call hotornot.get_user_photos")), lists + 1);
    QCOMPARE(script.lastCall(QStringLiteral("hotornot.delete_photo")), QJsonValue(QJsonArray{501}));
    QCOMPARE(v->photos_list_array->at(0).resource_id, 502.0);
    QCOMPARE(stored(real.baseUrl(), 501), (QJsonObject{{"kind", 0}, {"comments", 0}, {"file", false}}));
    // The neighbouring item is untouched.
    QCOMPARE(stored(real.baseUrl(), 502).value("kind"), QJsonValue(1));

    // A refused deletion changes nothing on screen.
    QVERIFY(script.answer(QStringLiteral("hotornot.delete_photo"), QStringLiteral("not yours")));
    row = rowOf(v, 0);
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 10, 10));
    QTest::mouseClick(row->deleteBtn, Qt::LeftButton);
    QTest::mouseClick(v->deleteYesBtn, Qt::LeftButton);
    QTRY_VERIFY(v->AMFDelPhoto.isEmpty());
    QVERIFY(shown(v->photos_list));
    QCOMPARE(v->photos_list_array->items().size(), 1);
    // The count is still that of the one reload, so the refused deletion did not ask for the list
    // again.
    QCOMPARE(script.counted(QStringLiteral("call hotornot.get_user_photos")), lists + 1);
}

void tst_own_items::twoDeletionsEachOnItsClient()
{
    testsupport::StandIn real;
    QVERIFY(real.start());
    MemberFixture f(real.baseUrl(), 101);
    managePhotoView *v = open(f, false);
    QVERIFY(v);
    f.timers->advance(managePhotoView::startMs);
    QTRY_VERIFY(shown(v->photos_list));
    // The second is confirmed before the first has its reply.
    for (int i = 0; i < 2; ++i) {
        // Nothing in this loop waits for a reply, so the list is still the old one in the second
        // round and index 1 is still item 502.
        UserPhotos *row = rowOf(v, i);
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 10, 10));
        QTest::mouseClick(row->deleteBtn, Qt::LeftButton);
        QTest::mouseClick(v->deleteYesBtn, Qt::LeftButton);
    }
    QCOMPARE(v->AMFDelPhoto.size(), 2);
    // Two deletions under way need two clients, so that the reply to one cannot be taken for the
    // reply to the other.
    QVERIFY(v->AMFDelPhoto.at(0) != v->AMFDelPhoto.at(1));
    QTRY_VERIFY(v->AMFDelPhoto.isEmpty());
    // With both gone the list is shown empty and the view does not stay busy. Each deletion may
    // bring its own reload, so the test waits for the final state and does not count the calls.
    QTRY_VERIFY(shown(v->photos_list) && v->photos_list_array->items().isEmpty());
    QCOMPARE(stored(real.baseUrl(), 501).value("kind"), QJsonValue(0));
    QCOMPARE(stored(real.baseUrl(), 502).value("kind"), QJsonValue(0));
}

void tst_own_items::videosWithThumbnails()
{
    testsupport::GatewayScript script(m_real.baseUrl());
    MemberFixture f(m_real.baseUrl(), 101);
    managePhotoView *v = open(f, true);
    QVERIFY(v);
    QCOMPARE(v->top_title, f.controller()->Texts()->manage_video_txt());
    f.timers->advance(managePhotoView::startMs);
    QTRY_VERIFY(shown(v->photos_list));
    // Videos are asked of a service of their own, with the same method name and the same single
    // argument.
    QCOMPARE(script.lastCall(QStringLiteral("video_hotornot.get_user_photos")), QJsonValue(QJsonArray{101}));
    QCOMPARE(v->photos_list_array->items().size(), 1);
    QCOMPARE(v->photos_list_array->at(0).resource_fileName, m_real.url(QStringLiteral("/media/tumb/601.jpg")));
    UserPhotos *row = rowOf(v, 0);
    QTRY_VERIFY(!row->thumb->pixmap().isNull());
    // A pixmap alone proves little, since a fallback picture would give one too. This makes sure
    // that the thumbnail itself was loaded.
    QVERIFY(!row->findChild<platform::ui::PictureLoader *>()->isFallback());
    testsupport::saveScreenshot(f.nav, QStringLiteral("managePhotoView-videos"));
}

void tst_own_items::commentsReadAndAdded()
{
    testsupport::StandIn real;
    QVERIFY(real.start());
    testsupport::GatewayScript script(real.baseUrl());
    MemberFixture f(real.baseUrl(), 101);
    // Stored through the gateway before the view opens, so the first read of the list already
    // counts it. The third argument is the commenter: 105 comes back as "Emil" below.
    QCOMPARE(testsupport::gatewayCall(gateway(f), QStringLiteral("pellaro.add_comment"),
                                      {Value(601), Value("Great tune"), Value(105), Value(101)})
                 .toText(),
             QStringLiteral("ok"));
    managePhotoView *v = open(f, true);
    QVERIFY(v);
    f.timers->advance(managePhotoView::startMs);
    QTRY_VERIFY(shown(v->photos_list));
    UserPhotos *row = rowOf(v, 0);
    QCOMPARE(row->countLabel->text(), f.controller()->Texts()->comments_text() + QStringLiteral(": 1"));
    QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 10, 10));
    QTest::mouseClick(row->commentsBtn, Qt::LeftButton);
    f.settle();
    auto *c = f.top<commentsView>();
    QVERIFY(c);
    // Read at once, through the rating service, for a video as for a photo.
    QVERIFY(shown(c->busyIndicator));
    QTRY_VERIFY(shown(c->comments_list));
    QCOMPARE(script.lastCall(QStringLiteral("hotornot.get_comments")), QJsonValue(QJsonArray{601}));
    QCOMPARE(c->comments_list_array->items().size(), 1);
    QCOMPARE(c->comments_list_array->at(0).name, QStringLiteral("Emil"));
    QCOMPARE(c->comments_list_array->at(0).comment, QStringLiteral("Great tune"));
    testsupport::saveScreenshot(f.nav, QStringLiteral("commentsView-list"));

    // Two characters after trimming are refused, nothing sent.
    QVERIFY(!shown(c->add_comment_cont));
    QTest::mouseClick(c->addBtn, Qt::LeftButton);
    QVERIFY(shown(c->add_comment_cont) && c->add_comment_cont->isEnabled());
    // The comment stored in the set-up may be in this count already, so the later check compares
    // with it.
    const int adds = script.counted(QStringLiteral("call pellaro.add_comment"));
    // Trimming leaves "ab", two characters and so one too few. The trimmed text is also written
    // back into the field, which the "c" typed later builds on.
    c->comment_area->setPlainText(QStringLiteral(" \t ab \n"));
    QTest::mouseClick(c->commentAddBtn, Qt::LeftButton);
    QVERIFY(shown(c->comment_warning));
    QCOMPARE(c->comment_warning->text(), f.controller()->Texts()->add_comment_warning());
    QCOMPARE(c->comment_area->toPlainText(), QStringLiteral("ab"));
    testsupport::saveScreenshot(f.nav, QStringLiteral("commentsView-add"));
    QVERIFY(!c->AMF->pendingCalls());
    QCOMPARE(script.counted(QStringLiteral("call pellaro.add_comment")), adds);

    // Three are sent on the add client, stored, and the list is read again on a new client.
    QPointer<comments::commentsClass> firstClient = c->comments;
    // Setting the text puts the cursor at the start, so without this the key would give "cab" and
    // not "abc".
    c->comment_area->moveCursor(QTextCursor::End);
    QTest::keyClicks(c->comment_area, QStringLiteral("c"));
    QTest::mouseClick(c->commentAddBtn, Qt::LeftButton);
    QVERIFY(!shown(c->comment_warning));
    QCOMPARE(c->AMF->pendingCalls(), 1);
    QTRY_VERIFY(!shown(c->add_comment_cont));
    QVERIFY(c->comments != firstClient);
    QCOMPARE(script.lastCall(QStringLiteral("pellaro.add_comment")), QJsonValue(QJsonArray{601, "abc", 101, 101}));
    QTRY_COMPARE(c->comments_list_array->items().size(), 2);
    // The newest comment stands first on the screen, while the service's own list, read back
    // below, has "abc" last at index 1. The view turns the order round.
    QCOMPARE(c->comments_list_array->at(0).name, QStringLiteral("Anna"));
    QCOMPARE(c->comments_list_array->at(0).comment, QStringLiteral("abc"));
    QVERIFY(!shown(c->busyIndicator));
    const Value readBack = testsupport::gatewayCall(gateway(f), QStringLiteral("hotornot.get_comments"), {Value(601)});
    QCOMPARE(readBack.length(), 2);
    QCOMPARE(readBack.at(1).field(QStringLiteral("comment_body")).toText(), QStringLiteral("abc"));

    // Back: the list screen is built anew and asks again after 1000 ms, with the new count.
    QTest::mouseClick(c->backBtn, Qt::LeftButton);
    f.settle();
    // The earlier pointer belonged to the list screen that was replaced, so the view has to be
    // asked for again.
    v = f.top<managePhotoView>();
    QVERIFY(v);
    QVERIFY(shown(v->busyIndicator));
    f.timers->advance(managePhotoView::startMs - 1);
    QVERIFY(!v->AMFGetPhotos->pendingCalls());
    f.timers->advance(1);
    QTRY_VERIFY(shown(v->photos_list));
    QCOMPARE(rowOf(v, 0)->countLabel->text(), f.controller()->Texts()->comments_text() + QStringLiteral(": 2"));
}

void tst_own_items::addReplies_data()
{
    QTest::addColumn<bool>("fault");
    QTest::addColumn<QJsonValue>("reply");
    QTest::addColumn<QString>("warning");
    // Text other than "ok" is shown to the member as it came. Replies that are not text, and
    // faults, show a plain "Error", so the fault's own "DB.Down" does not reach the screen.
    QTest::newRow("a refusal text") << false << QJsonValue("Too many comments today.") << "Too many comments today.";
    QTest::newRow("a number") << false << QJsonValue(5) << "Error";
    QTest::newRow("nothing") << false << QJsonValue() << "Error";
    QTest::newRow("a fault") << true << QJsonValue("DB.Down") << "Error";
}

void tst_own_items::addReplies()
{
    QFETCH(bool, fault);
    QFETCH(QJsonValue, reply);
    QFETCH(QString, warning);
    testsupport::GatewayScript script(m_real.baseUrl());
    // The reply is scripted before the view exists. For the fault row the reply column holds the
    // fault's text.
    QVERIFY(fault ? script.fault(QStringLiteral("pellaro.add_comment"), reply.toString())
                  : script.answer(QStringLiteral("pellaro.add_comment"), reply));
    MemberFixture f(m_real.baseUrl(), 101);
    QVERIFY(f.menu);
    // The view is pushed directly with its data, since this test needs no list screen in front of
    // it.
    f.nav->push(commentsView::spec(),
                platform::ui::Record::of(commentsViewData{gateway(f), 502, f.controller()->Texts(), 101}));
    f.settle();
    auto *c = f.top<commentsView>();
    QVERIFY(c);
    QTRY_VERIFY(shown(c->comments_list));
    QTest::mouseClick(c->addBtn, Qt::LeftButton);
    QTest::keyClicks(c->comment_area, QStringLiteral("A comment"));
    QTest::mouseClick(c->commentAddBtn, Qt::LeftButton);
    QTRY_VERIFY(shown(c->comment_warning));
    QCOMPARE(c->comment_warning->text(), warning);
    // The form stays open with the text, and the list is not read again.
    QVERIFY(shown(c->add_comment_cont));
    QCOMPARE(c->comment_area->toPlainText(), QStringLiteral("A comment"));
    // The button works again after a failure, so the member can send the same text once more.
    QVERIFY(c->commentAddBtn->isEnabled());
    QVERIFY(script.answer(QStringLiteral("pellaro.add_comment"), QJsonValue("ok")));
}

void tst_own_items::failedListAskedAgain()
{
    testsupport::GatewayScript script(m_real.baseUrl());
    QVERIFY(script.fault(QStringLiteral("hotornot.get_user_photos"), QStringLiteral("DB.Down")));
    MemberFixture f(m_real.baseUrl(), 101);
    managePhotoView *v = open(f, false);
    QVERIFY(v);
    const int before = script.counted(QStringLiteral("call hotornot.get_user_photos"));
    f.timers->advance(managePhotoView::startMs);
    // The call is out as soon as the timers are advanced, so a count back at zero means that its
    // reply has been handled.
    QTRY_VERIFY(!v->AMFGetPhotos->pendingCalls());
    QCOMPARE(script.counted(QStringLiteral("call hotornot.get_user_photos")), before + 1);
    QVERIFY(shown(v->busyIndicator));
    // A status text fails the same way; then the service answers.
    QVERIFY(script.answer(QStringLiteral("hotornot.get_user_photos"), QStringLiteral("NetConnection.Call.Failed")));
    // The wait is counted from the handled failure. As with the start delay, one millisecond less
    // must start nothing.
    f.timers->advance(managePhotoView::retryMs - 1);
    QVERIFY(!v->AMFGetPhotos->pendingCalls());
    f.timers->advance(1);
    QTRY_VERIFY(!v->AMFGetPhotos->pendingCalls());
    QCOMPARE(script.counted(QStringLiteral("call hotornot.get_user_photos")), before + 2);
    QVERIFY(shown(v->busyIndicator) && !shown(v->photos_list));
    // A list of one item, with its numbers as text. It replaces the failing answer before the next
    // retry comes due.
    QVERIFY(script.answer(QStringLiteral("hotornot.get_user_photos"),
                          QJsonArray{QJsonObject{{"resource_id", "9"}, {"resource_fileName", m_real.url("/media/photos/501.jpg")},
                                                 {"COUNT", "0"}, {"resource_rating", "0"}, {"resource_voted_sum", "0"}}}));
    f.timers->advance(managePhotoView::retryMs);
    QTRY_VERIFY(shown(v->photos_list));
    QCOMPARE(v->photos_list_array->items().size(), 1);
    // Once the list is there, nothing more is asked.
    f.timers->advance(managePhotoView::retryMs);
    QVERIFY(!v->AMFGetPhotos->pendingCalls());
    // Three calls in all: the fault, the status text and the list.
    QCOMPARE(script.counted(QStringLiteral("call hotornot.get_user_photos")), before + 3);
}

void tst_own_items::failedCommentsAskedAgain()
{
    testsupport::GatewayScript script(m_real.baseUrl());
    QVERIFY(script.answer(QStringLiteral("hotornot.get_comments"), QStringLiteral("NetConnection.Call.Failed")));
    MemberFixture f(m_real.baseUrl(), 101);
    QVERIFY(f.menu);
    f.nav->push(commentsView::spec(),
                platform::ui::Record::of(commentsViewData{gateway(f), 511, f.controller()->Texts(), 101}));
    f.settle();
    auto *c = f.top<commentsView>();
    QVERIFY(c);
    QPointer<comments::commentsClass> first = c->comments;
    // A failed client is closed but kept until the retry replaces it, which is why it can still be
    // compared with c->comments one millisecond before.
    QTRY_VERIFY(first && first->isClosed());
    QVERIFY(shown(c->busyIndicator) && !shown(c->comments_list));
    // A fault too; then the service's own list.
    QVERIFY(script.fault(QStringLiteral("hotornot.get_comments"), QStringLiteral("DB.Down")));
    f.timers->advance(commentsView::retryMs - 1);
    QVERIFY(c->comments == first);
    f.timers->advance(1);
    QPointer<comments::commentsClass> second = c->comments;
    // Each retry reads on a new client, so the failure and the retry are told apart by the pointer
    // alone.
    QVERIFY(second && second != first);
    QTRY_VERIFY(second->isClosed());
    QVERIFY(shown(c->busyIndicator));
    QVERIFY(script.answer(QStringLiteral("hotornot.get_comments"),
                          QJsonArray{QJsonObject{{"autor_name", "Emil"}, {"comment_body", "<b>plain</b>"},
                                                 {"comment_date", 949392300}}}));
    f.timers->advance(commentsView::retryMs);
    QTRY_VERIFY(shown(c->comments_list));
    QVERIFY(!shown(c->busyIndicator));
    // The tags must arrive as written. With the label's format set to plain text they are also
    // drawn as letters and not taken as bold.
    QCOMPARE(c->comments_list_array->at(0).comment, QStringLiteral("<b>plain</b>"));
    auto *row = static_cast<comments::commentsList *>(c->comments_list->rowAt(0));
    QCOMPARE(row->commentLabel->textFormat(), Qt::PlainText);
}

// Makes the main function with a QApplication, which the widgets need.
QTEST_MAIN(tst_own_items)
#include "tst_own_items.moc"
