// The member profile page against the real stand-in: opening from the menu, the read and its
// threaded comments, comments and messages stored and read back, adding a friend, a read
// that fails and the reconnect, replies on a shared client, the full profile panel, and the
// viewer's rights; with screenshots.
#include "../views/ScreensFixture.h"
#include "SignInCheck.h"
#include "StandIn.h"

#include "amfphp/AMFCall.h"
#include "com/qiv/amfphp/AMFPhp.h"
#include "components/commentsListRenderer.h"
#include "components/threadedCommentItem.h"
#include "components/userInfo.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/RowList.h"
#include "views/chooseSexView.h"
#include "views/vipMediaView.h"
#include "views/vipInfoView.h"

#include <QJsonArray>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace components;
using platform::Value;
using platform::ui::Record;
using testsupport::ScreensFixture;

namespace {

// isVisibleTo ignores whether the screen itself is on show, so this also works for a page covered
// by another one. A null widget counts as not shown.
bool shown(QWidget *w, QWidget *screen)
{
    return w && w->isVisibleTo(screen);
}

// The label already ends in a colon, so an entry reads "Bert: Your photos ...". An item without an
// author starts with a blank.
QStringList commentTexts(vipInfoView *page)
{
    QStringList out;
    for (const threadedCommentItem &i : page->comments()->items())
        out << i.label + QLatin1Char(' ') + i.comment;
    return out;
}

} // namespace

class tst_vip_info_view : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ownProfileFromTheMenu();
    void memberPage();
    void fillRules_data();
    void fillRules();
    void sends_data();
    void sends();
    void failedSendCanBeSentAgain();
    void commentWarningHidesAfterItsLastShowing();
    void addFriend_data();
    void addFriend();
    void failedReadOffersReconnect_data();
    void failedReadOffersReconnect();
    void repliesReachTheirOwnPage();
    void viewerRights_data();
    void viewerRights();
    void fullProfile();
    void fullProfileRate_data();
    void fullProfileRate();
    void fromTheRatingScreen();
    void comingBackDoesNotReload();
    void withoutRecord();
    void closedWhileItsCallsAreOut();

private:
    vipInfoView *open(const vipInfoViewData &data);
    vipInfoView *openLoaded(const vipInfoViewData &data);
    vipInfoViewData memberRecord(const QString &viewer, const QString &member, int expired = 0,
                                 const QString &img = userInfo::femalePicture);
    bool waitLoaded(vipInfoView *page);
    void override(const QJsonObject &o);
    int counted(const QString &what);
    void type(vipInfoView *page, const QString &text);
    QString base() const { return m_standIn.baseUrl(); }

    testsupport::StandIn m_standIn;
    // Valid only between init() and cleanup(); pages and pointers obtained through it must not be
    // kept from one test to the next.
    ScreensFixture *f = nullptr;
};

void tst_vip_info_view::initTestCase()
{
    QString error;
    QVERIFY2(m_standIn.start(&error), qPrintable(error));
}

void tst_vip_info_view::init()
{
    f = new ScreensFixture(base());
}

void tst_vip_info_view::cleanup()
{
    delete f;
    f = nullptr;
    // Objects released with deleteLater are destroyed here, while this test is still the current
    // one, instead of during the next test's event processing.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_vip_info_view::override(const QJsonObject &o)
{
    QCOMPARE(testsupport::httpPost(QUrl(base() + QStringLiteral("/test/override")), QJsonDocument(o).toJson()),
             QByteArray("ok"));
}

int tst_vip_info_view::counted(const QString &what)
{
    return testsupport::httpGet(QUrl(base() + QStringLiteral("/test/count/") + QUrl::toPercentEncoding(what))).toInt();
}

vipInfoViewData tst_vip_info_view::memberRecord(const QString &viewer, const QString &member, int expired,
                                                const QString &img)
{
    // As the member list fills it.
    vipInfoViewData d;
    d.vipId = member;
    d.myVipId = viewer;
    d.Texts = f->controller()->Texts();
    d.img = img;
    d.nophoto_big = userInfo::malePicture;
    d.nophoto_female_big = userInfo::femalePicture;
    d.vipExpired = expired;
    return d;
}

// Returns the page before its profile is read: virtual time has not moved, so the 500 ms of the
// opening have not passed. The result is null when the top screen is of another type.
vipInfoView *tst_vip_info_view::open(const vipInfoViewData &data)
{
    f->nav->push(vipInfoView::spec(), Record::of(data));
    f->settle();
    return qobject_cast<vipInfoView *>(f->nav->top());
}

// The answer comes over a real connection, so this waits in real time, up to ten seconds.
// Advancing the virtual timers would not bring it any nearer.
bool tst_vip_info_view::waitLoaded(vipInfoView *page)
{
    return QTest::qWaitFor([page] { return page->profileLoaded(); }, 10000);
}

vipInfoView *tst_vip_info_view::openLoaded(const vipInfoViewData &data)
{
    vipInfoView *page = open(data);
    if (!page)
        return nullptr;
    // Exactly the delay after which the page sends its read; without this step waitLoaded would
    // only run into its limit.
    f->timers->advance(500);
    // A read that fails or takes too long gives null, so the QVERIFY(page) in the callers covers
    // the load as well as the opening.
    return waitLoaded(page) ? page : nullptr;
}

void tst_vip_info_view::type(vipInfoView *page, const QString &text)
{
    page->comment_area->clear();
    // Sent as keys, a tab or a line break could act as a command instead of text. Such text is set
    // in one go, and all other text is typed key by key so that the area's input handling takes
    // part.
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\t')))
        page->comment_area->setPlainText(text); // pasted
    else
        QTest::keyClicks(page->comment_area, text);
}

void tst_vip_info_view::ownProfileFromTheMenu()
{
    // Anna signs in on the provider's pages; the menu opens her own page.
    const Value reply = testsupport::signInReply(f->controller(), base(), 101);
    QVERIFY(reply.isArray());
    f->nav->push(chooseSexView::spec(), Record::of(reply));
    f->settle();
    auto *menu = qobject_cast<chooseSexView *>(f->nav->top());
    QVERIFY(menu);
    QVERIFY(menu->ownProfileButton->isEnabled());
    QTest::mouseClick(menu->ownProfileButton, Qt::LeftButton);
    f->settle();
    auto *page = qobject_cast<vipInfoView *>(f->nav->top());
    QVERIFY(page);
    // Member and viewer are the same id, and that is what makes this her own page and switches off
    // the friend and message buttons checked further down.
    QCOMPARE(page->memberId(), 101u);
    QCOMPARE(page->viewerId(), 101u);
    // The controller's client is the page's.
    QCOMPARE(page->client().get(), f->controller()->AMF.data());

    // Busy at once; the read goes out 500 ms after opening.
    QVERIFY(shown(page->loadingContainer, page));
    // Taken before the timer fires, so the later comparison proves that opening the page caused
    // exactly one read.
    const int reads = counted(QStringLiteral("call morvessa.getVipInfo"));
    f->timers->advance(499);
    QVERIFY(!page->profileLoaded());
    // At 499 ms nothing may be on its way yet; the single millisecond that follows sends the call.
    // Together the two checks pin the delay to 500 ms.
    QCOMPARE(page->client()->pendingCalls(), 0);
    f->timers->advance(1);
    QCOMPARE(page->client()->pendingCalls(), 1);
    QVERIFY(waitLoaded(page));
    QCOMPARE(counted(QStringLiteral("call morvessa.getVipInfo")), reads + 1);
    QVERIFY(!shown(page->loadingContainer, page));

    QCOMPARE(page->nameLabel->text(), QStringLiteral("Anna"));
    QCOMPARE(page->ageLabel->text(), QStringLiteral("Age: 32")); // 2026 on the device clock
    QCOMPARE(page->sexLabel->text(), QStringLiteral("Female"));
    QCOMPARE(page->cityLabel->text(), QStringLiteral("City Boston"));
    // Six dots in all: the full stop of her own text and the five that the page appends to an
    // about text.
    QCOMPARE(page->aboutTxt->text(), QStringLiteral("I love photography, hiking and long talks over coffee......"));
    QCOMPARE(page->orientationLabel->text(), QStringLiteral("Sexual orientation Straight"));
    QCOMPARE(page->languageLabel->text(), QStringLiteral("Language English"));
    QCOMPARE(page->countryLabel->text(), QStringLiteral("Country United States"));
    QCOMPARE(page->stateLabel->text(), QStringLiteral("State: California"));
    QCOMPARE(page->friendsCountLabel->text(), QStringLiteral("Friends: 3"));
    QCOMPARE(page->inFriendsCountLabel->text(), QStringLiteral("Who follows me: 2"));
    QCOMPARE(page->photosBtn->text(), QStringLiteral("Photos (2)"));
    QCOMPARE(page->videosBtn->text(), QStringLiteral("Videos (1)"));
    QCOMPARE(page->memberLevel(), 3);
    // The sign-in reply carries no picture for her: the no-photo picture for a woman.
    QCOMPARE(page->pictureAddress(), f->controller()->noPhoto_female());

    // Threaded: the newest comment first, each reply under its comment, the orphan dropped;
    // the markup of a member's text shown as written.
    const QString hello = QStringLiteral(": Hello from Berlin & greetings to all.");
    const QStringList comments = commentTexts(page);
    QCOMPARE(comments.size(), 5);
    // Only the end of the first entry is compared, which leaves its author open. The & must appear
    // as a plain character, not as an entity.
    QVERIFY2(comments.at(0).endsWith(hello), qPrintable(comments.join('|')));
    QCOMPARE(comments.mid(1), (QStringList{"Bert: Your photos from the lake are <b>wonderful</b>.",
                                           "Emil: Great to see you here again, Anna!", "Anna: Thanks Emil, good to be back.",
                                           "Emil: See you in the chat tonight?"}));
    // The orphan's text contains this word, so its absence shows that the reply was dropped rather
    // than moved to another place.
    QVERIFY(!comments.join('|').contains(QStringLiteral("removed")));

    // The own profile: no friend or message button, also after a reload; comments allowed.
    QVERIFY(!page->friendBtn->isEnabled());
    QVERIFY(!page->messageBtn->isEnabled());
    QTest::mouseClick(page->addComments_lbl, Qt::LeftButton);
    QVERIFY(shown(page->add_comment_cont, page));
    QTest::mouseClick(page->commentCloseBtn, Qt::LeftButton);
    QVERIFY(!shown(page->add_comment_cont, page));
    // The picture is loaded apart from the profile and may arrive after it, so the check is
    // repeated until it is there.
    QTRY_VERIFY(!page->ava->pixmap().isNull());
    testsupport::saveScreenshot(page, QStringLiteral("vipInfoView-own"));

    // Back to the menu.
    QTest::mouseClick(page->backBtn, Qt::LeftButton);
    f->settle();
    QCOMPARE(f->nav->names(), QStringList{QStringLiteral("chooseSexView")});
}

void tst_vip_info_view::memberPage()
{
    // Emil opens Anna's page from a list; then a member without a picture or comments.
    vipInfoView *page =
        openLoaded(memberRecord(QStringLiteral("105"), QStringLiteral("101"), 0, base() + QStringLiteral("/media/avatars/101.jpg")));
    QVERIFY(page);
    QTRY_VERIFY(!page->ava->pixmap().isNull());
    QVERIFY(page->friendBtn->isEnabled());
    QVERIFY(page->messageBtn->isEnabled());
    QVERIFY(page->photosBtn->isEnabled() && page->videosBtn->isEnabled());
    testsupport::saveScreenshot(page, QStringLiteral("vipInfoView-member"));

    // Opened on top of Anna's page, which stays in the stack; the pointer returned is the new top
    // screen.
    vipInfoView *plain = openLoaded(memberRecord(QStringLiteral("105"), QStringLiteral("113")));
    QVERIFY(plain);
    // An empty comment list is shown as one item that carries only the notice, so the size is 1
    // and not 0.
    QCOMPARE(plain->comments()->items().size(), 1);
    QCOMPARE(plain->comments()->items().first().comment, QStringLiteral("No comments yet"));
    QVERIFY(plain->comments()->items().first().label.isEmpty());
    // Member 113 has no about text: nothing, not ".....".
    QVERIFY(!shown(plain->aboutTxt, plain));
    QCOMPARE(plain->cityLabel->text(), QStringLiteral("City not set"));
    // Nothing to page through: no photos or videos screen.
    QVERIFY(!plain->photosBtn->isEnabled() && !plain->videosBtn->isEnabled());

    // A long about text: its first 150 characters.
    vipInfoView *talker = openLoaded(memberRecord(QStringLiteral("105"), QStringLiteral("109")));
    QVERIFY(talker);
    QVERIFY(talker->aboutTxt->text().startsWith(QStringLiteral("Photographer by day")));
    // 150 characters of the text plus the five dots make 155.
    QCOMPARE(talker->aboutTxt->text().size(), 155);
    QVERIFY(talker->aboutTxt->text().endsWith(QStringLiteral(".....")));
}

void tst_vip_info_view::fillRules_data()
{
    // One value of the profile as the service sends it, and the label that shows it.
    QTest::addColumn<int>("index");
    QTest::addColumn<QJsonValue>("value");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    // Ten characters long, so the expected texts can be built by repetition: 200 characters are
    // cut to 15 repeats, that is 150, before the dots are added.
    const QString ten = QStringLiteral("0123456789");
    QTest::newRow("about of 10") << 4 << QJsonValue(ten) << "aboutTxt" << ten + ".....";
    QTest::newRow("about of 200") << 4 << QJsonValue(ten.repeated(20)) << "aboutTxt" << ten.repeated(15) + ".....";
    // A code with no entry leaves the caption with its trailing blank and nothing after it.
    QTest::newRow("orientation without an entry") << 5 << QJsonValue("99") << "orientationLabel" << "Sexual orientation ";
    QTest::newRow("orientation as a number") << 5 << QJsonValue(4) << "orientationLabel" << "Sexual orientation Bisexual";
    QTest::newRow("no city") << 3 << QJsonValue("") << "cityLabel" << "City not set";
    QTest::newRow("sex 1 as text") << 2 << QJsonValue("1") << "sexLabel" << "Female";
    QTest::newRow("sex 0") << 2 << QJsonValue(0) << "sexLabel" << "Male";
    // A default QJsonValue is sent as null; a sex that is not given falls back to "Male".
    QTest::newRow("sex missing") << 2 << QJsonValue() << "sexLabel" << "Male";
    // The age is the year of the device clock minus the birth year: 2026 - 1990 = 36. The year may
    // come as text or as a number.
    QTest::newRow("birth year as text") << 1 << QJsonValue("1990") << "ageLabel" << "Age: 36";
}

void tst_vip_info_view::fillRules()
{
    QFETCH(int, index);
    QFETCH(QJsonValue, value);
    QFETCH(QString, label);
    // This local name hides the shown() helper for the rest of the function.
    QFETCH(QString, shown);
    // A complete profile with its 15 values in the service's order. Each data row replaces one of
    // them, so a wrong label can only come from that value.
    QJsonArray profile{"Mia", 2000, 1, "Rome", "About Mia", "1", "Italian", "Italy", "", 0, 0, 0, 0, "null", 0};
    profile[index] = value;
    // The answer has the shape of a real one: the profile, then an empty comment list. It is good
    // for one call, which the read of this page uses up, so later tests get real data again.
    override({{"method", "morvessa.getVipInfo"}, {"result", QJsonArray{profile, QJsonArray{}}}, {"times", 1}});
    vipInfoView *page = openLoaded(memberRecord(QStringLiteral("105"), QStringLiteral("101")));
    QVERIFY(page);
    // Labels are looked up by object name, so renaming one of them in the page breaks this test at
    // run time and not at compile time.
    auto *l = page->findChild<QLabel *>(label);
    QVERIFY(l);
    QCOMPARE(l->text(), shown);
}

void tst_vip_info_view::sends_data()
{
    QTest::addColumn<bool>("message");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("warning"); // "" when the text is sent
    const QString twenty = QStringLiteral("Twenty characters!!!");
    // The warning says "more than 20", but the limit lies at 20 itself: 19 characters are refused
    // and the row with exactly 20 is sent.
    QTest::newRow("comment of 19 characters") << false << twenty.left(19) << "Should be more than 20 symbols.";
    // The length is taken after trimming. With its blanks this text has more than 20 characters,
    // yet only 19 count.
    QTest::newRow("19 characters inside blanks") << false << "  \n" + twenty.left(19) + " \t" << "Should be more than 20 symbols.";
    QTest::newRow("comment of 20 characters") << false << twenty << "";
    QTest::newRow("comment with markup") << false << "<b>bold</b> & <a href=x>link</a>" << "";
    // Nothing is left after trimming, and for that case the spam warning takes precedence over the
    // one about the length.
    QTest::newRow("empty comment") << false << "   " << "SPAM not allowed! SPAM = sending the same messages many times.";
    // The minimum of 20 characters applies to comments only; a message may be as short as this.
    QTest::newRow("message of 3 characters") << true << "Hi!" << "";
    QTest::newRow("empty message") << true << "\n" << "SPAM not allowed! SPAM = sending the same messages many times.";
}

void tst_vip_info_view::sends()
{
    QFETCH(bool, message);
    QFETCH(QString, typed);
    QFETCH(QString, warning);
    vipInfoView *page = openLoaded(memberRecord(QStringLiteral("105"), QStringLiteral("101")));
    QVERIFY(page);
    // The two widgets have different pointer types, so one is cast to QWidget to give the
    // conditional expression a common type.
    QTest::mouseClick(message ? static_cast<QWidget *>(page->messageBtn) : page->addComments_lbl, Qt::LeftButton);
    QVERIFY(shown(page->add_comment_cont, page));
    QCOMPARE(page->mode(), message ? vipInfoView::Mode::Message : vipInfoView::Mode::Comment);
    QCOMPARE(page->commentAddBtn->text(), message ? QStringLiteral("Send Message") : QStringLiteral("Add comment"));
    const QString text = typed.trimmed();
    // The controller keeps the last text sent for the run.
    f->controller()->previousMessage = QStringLiteral("An earlier text of this run");
    const int comments = counted(QStringLiteral("call pellaro.add_comment (profile)"));
    const int messages = counted(QStringLiteral("sendMessage"));
    const int reads = counted(QStringLiteral("call morvessa.getVipInfo"));
    type(page, typed);
    QTest::mouseClick(page->commentAddBtn, Qt::LeftButton);

    if (!warning.isEmpty()) {
        // Refused before anything goes out.
        QCOMPARE(page->comment_warning->text(), warning);
        QVERIFY(shown(page->comment_warning, page));
        // No sender was created, so the refusal happened in the page itself and not through an
        // answer from the service.
        QVERIFY(!f->controller()->amfPhp);
        QVERIFY(page->commentAddBtn->isEnabled());
        // An empty text leaves the area empty. A comment that is too short stays there for the
        // member to extend, but without its surrounding blanks.
        QCOMPARE(page->comment_area->toPlainText(), text.isEmpty() ? QString() : text);
        QCOMPARE(counted(QStringLiteral("call pellaro.add_comment (profile)")), comments);
        QCOMPARE(counted(QStringLiteral("sendMessage")), messages);
        return;
    }
    // Out: the button waits for the outcome; then the page reloads with the panel closed.
    QVERIFY(!page->commentAddBtn->isEnabled());
    QVERIFY(f->controller()->amfPhp);
    // The panel closes only when the service has accepted the text, so this is the sign of
    // success. After a failure it stays open, as failedSendCanBeSentAgain shows.
    QTRY_VERIFY_WITH_TIMEOUT(!page->add_comment_cont->isVisibleTo(page), 10000);
    // isEnabledTo looks at the button up to the panel and leaves out whatever disables the page
    // above it, for example while it reloads.
    QVERIFY(page->commentAddBtn->isEnabledTo(page->add_comment_cont)); // ready for the panel's next opening
    // The page reads the profile again at once.
    QTRY_COMPARE_WITH_TIMEOUT(counted(QStringLiteral("call morvessa.getVipInfo")), reads + 1, 10000);
    // The counter rises when the request reaches the service, before its answer is shown. The
    // comments can be compared only once the busy display has gone.
    QVERIFY(QTest::qWaitFor([page] { return !page->loadingContainer->isVisibleTo(page); }, 10000));
    // The text is remembered trimmed, and only after it was accepted. The repeated send at the end
    // of this test depends on it.
    QCOMPARE(f->controller()->previousMessage, text);
    if (message) {
        const QJsonArray stored = QJsonDocument::fromJson(testsupport::httpGet(QUrl(base() + "/test/profiles/messages/101"))).array();
        QVERIFY(!stored.isEmpty());
        QCOMPARE(stored.last().toObject().value("body").toString(), text);
        QCOMPARE(stored.last().toObject().value("from").toInt(), 105);
        QCOMPARE(QJsonDocument::fromJson(testsupport::httpGet(QUrl(base() + "/test/lastcall/pellaro.sendMessage")))
                     .array().first().toArray(),
                 (QJsonArray{text, 105, 101, 2}));
    } else {
        // The new comment is top level: it comes first after the reload, as plain text.
        QCOMPARE(commentTexts(page).first(), QStringLiteral("Emil: ") + text);
        // The cast is unchecked and relies on the page's list building its rows as
        // commentsListRenderer.
        auto *row = static_cast<commentsListRenderer *>(page->commentsList->rowAt(0));
        QCOMPARE(row->comment->text(), text);
        QCOMPARE(row->comment->textFormat(), Qt::PlainText);
        // Same order as for a message but with a leading 0; that 0 is what makes the comment top
        // level rather than a reply.
        QCOMPARE(QJsonDocument::fromJson(testsupport::httpGet(QUrl(base() + "/test/lastcall/pellaro.add_comment")))
                     .array().first().toArray(),
                 (QJsonArray{0, text, 105, 101}));
    }
    // The same text again is refused as spam, and the area emptied.
    QTest::mouseClick(message ? static_cast<QWidget *>(page->messageBtn) : page->addComments_lbl, Qt::LeftButton);
    type(page, text);
    QTest::mouseClick(page->commentAddBtn, Qt::LeftButton);
    QCOMPARE(page->comment_warning->text(), page->mainClass->Texts()->spam_not_allowed());
    // A repeated text is removed from the area, unlike a comment that is too short, which stays.
    QCOMPARE(page->comment_area->toPlainText(), QString());
    // The sender of the first text is gone by now and the refused one has created no new sender,
    // so the pointer is empty again.
    QVERIFY(!f->controller()->amfPhp);
}

void tst_vip_info_view::failedSendCanBeSentAgain()
{
    vipInfoView *page = openLoaded(memberRecord(QStringLiteral("105"), QStringLiteral("101")));
    QVERIFY(page);
    // One fault only: the first send fails and the second reaches the real service. The override
    // must be set before the button is clicked.
    override({{"method", "pellaro.sendMessage"}, {"fault", "Messages.Down"}, {"times", 1}});
    QTest::mouseClick(page->messageBtn, Qt::LeftButton);
    const QString text = QStringLiteral("Are you in the chat tonight?");
    type(page, text);
    QTest::mouseClick(page->commentAddBtn, Qt::LeftButton);
    QVERIFY(!page->commentAddBtn->isEnabled());
    // The button becoming active again marks the end of the failed send; while the call is out it
    // stays disabled, so the same text cannot go out twice.
    QTRY_VERIFY_WITH_TIMEOUT(page->commentAddBtn->isEnabled(), 10000);
    QCOMPARE(page->comment_warning->text(), QStringLiteral("Error"));
    QVERIFY(shown(page->add_comment_cont, page));
    // A failed text must not be remembered. Otherwise the second click below would be refused as
    // spam instead of sending it.
    QVERIFY(f->controller()->previousMessage != text);
    // The same text goes out again and is stored.
    QTest::mouseClick(page->commentAddBtn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!page->add_comment_cont->isVisibleTo(page), 10000);
    QCOMPARE(f->controller()->previousMessage, text);
    const QJsonArray stored = QJsonDocument::fromJson(testsupport::httpGet(QUrl(base() + "/test/profiles/messages/101"))).array();
    QCOMPARE(stored.last().toObject().value("body").toString(), text);

    // A reply that is not "ok" is shown as it comes.
    override({{"method", "pellaro.sendMessage"}, {"result", "Mailbox full"}, {"times", 1}});
    // The successful send has closed the panel, so it has to be opened again before the next text
    // is typed.
    QTest::mouseClick(page->messageBtn, Qt::LeftButton);
    type(page, QStringLiteral("One more"));
    QTest::mouseClick(page->commentAddBtn, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(page->comment_warning->text(), QStringLiteral("Mailbox full"), 10000);
    // A reply other than "ok" counts as a failure even though the call itself went through: its
    // text becomes the warning and the button is released.
    QVERIFY(page->commentAddBtn->isEnabled());
}

void tst_vip_info_view::commentWarningHidesAfterItsLastShowing()
{
    vipInfoView *page = openLoaded(memberRecord(QStringLiteral("105"), QStringLiteral("101")));
    QVERIFY(page);
    QTest::mouseClick(page->addComments_lbl, Qt::LeftButton);
    // Five characters, so every click on the button is refused and shows the warning again without
    // a call.
    type(page, QStringLiteral("short"));
    QTest::mouseClick(page->commentAddBtn, Qt::LeftButton);
    QVERIFY(shown(page->comment_warning, page));
    testsupport::saveScreenshot(page, QStringLiteral("vipInfoView-addComment"));
    f->timers->advance(3000);
    QTest::mouseClick(page->commentAddBtn, Qt::LeftButton); // shown again: the hide starts over
    // The first showing at 0 ms would end at 5000 and the second began at 3000. This step reaches
    // 7999, where the warning is visible only if the second click restarted the wait; one more
    // millisecond gives 8000 and hides it.
    f->timers->advance(4999);
    QVERIFY(shown(page->comment_warning, page));
    f->timers->advance(1);
    QVERIFY(!shown(page->comment_warning, page));
}

void tst_vip_info_view::addFriend_data()
{
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<QString>("member");
    QTest::addColumn<int>("raised");
    QTest::newRow("a new friend") << "105" << "110" << 1;
    QTest::newRow("already a friend") << "105" << "101" << 0;
}

void tst_vip_info_view::addFriend()
{
    QFETCH(QString, viewer);
    QFETCH(QString, member);
    QFETCH(int, raised);
    vipInfoView *page = openLoaded(memberRecord(viewer, member));
    QVERIFY(page);
    const QString before = page->inFriendsCountLabel->text();
    // "Who follows me: 2" splits after the colon and blank into 2. Comparing with the number found
    // keeps the test independent of friends added earlier.
    const int count = before.section(QStringLiteral(": "), 1).toInt();
    const int calls = counted(QStringLiteral("call morvessa.addToFriends"));
    QTest::mouseClick(page->friendBtn, Qt::LeftButton);
    // Disabled by the click itself, before any answer, so a second click cannot send the request
    // again.
    QVERIFY(!page->friendBtn->isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(counted(QStringLiteral("call morvessa.addToFriends")), calls + 1, 10000);
    QVERIFY(QTest::qWaitFor([page] { return page->client()->pendingCalls() == 0; }, 10000));
    f->settle();
    QCOMPARE(page->inFriendsCountLabel->text().section(QStringLiteral(": "), 1).toInt(), count + raised);
    // It stays disabled with either reply: after "1" and after "0" alike the member is a friend.
    QVERIFY(!page->friendBtn->isEnabled());
    // The reply "0" is a regular answer and must not be taken for a lost connection.
    QVERIFY(!shown(page->connectionWarning, page));
    // Stored: a new page reads the same count.
    vipInfoView *again = openLoaded(memberRecord(viewer, member));
    QVERIFY(again);
    QCOMPARE(again->inFriendsCountLabel->text(), page->inFriendsCountLabel->text());
}

// Three ways in which a read can fail: the call ends in a fault, it returns a text in place of the
// array, or it returns null. The page has to treat them alike.
void tst_vip_info_view::failedReadOffersReconnect_data()
{
    QTest::addColumn<QJsonObject>("answer");
    QTest::newRow("a fault") << QJsonObject{{"fault", "Members.Down"}};
    QTest::newRow("a text") << QJsonObject{{"result", "NetConnection.Call.Failed"}};
    QTest::newRow("no profile") << QJsonObject{{"result", QJsonValue::Null}};
}

void tst_vip_info_view::failedReadOffersReconnect()
{
    QFETCH(QJsonObject, answer);
    answer.insert("method", "morvessa.getVipInfo");
    // The bad answer is used up by the first read, so the reconnect below gets the real profile.
    answer.insert("times", 1);
    override(answer);
    // open() and not openLoaded(), because this read is meant to fail and waiting for a loaded
    // profile would end in null.
    vipInfoView *page = open(memberRecord(QStringLiteral("105"), QStringLiteral("101")));
    QVERIFY(page);
    f->timers->advance(500);
    QVERIFY(QTest::qWaitFor([page] { return page->connectionWarning->isVisibleTo(page); }, 10000));
    QVERIFY(!page->profileLoaded());
    QVERIFY(shown(page->reconnectBtn, page));
    // The reconnect asks again at once, without the wait of the opening.
    QTest::mouseClick(page->reconnectBtn, Qt::LeftButton);
    QVERIFY(!shown(page->connectionWarning, page));
    // The virtual timers are not advanced after the click, so loading can succeed only if the
    // reconnect sends its call without a delay.
    QVERIFY(waitLoaded(page));
    QCOMPARE(page->nameLabel->text(), QStringLiteral("Anna"));
    QVERIFY(!shown(page->loadingContainer, page));
}

void tst_vip_info_view::repliesReachTheirOwnPage()
{
    // Two pages on one client, their reads out at the same time: each takes its own reply.
    AMFCallRef shared = AMFCall::share(new AMFCall(f->controller()->conn_url));
    vipInfoViewData anna = memberRecord(QStringLiteral("105"), QStringLiteral("101"));
    anna.AMF = shared;
    vipInfoViewData emil = memberRecord(QStringLiteral("101"), QStringLiteral("105"));
    emil.AMF = shared;
    vipInfoView *first = open(anna);
    vipInfoView *second = open(emil);
    QVERIFY(first && second && first != second);
    // Both opening delays end in this one step. The first page is covered by then and must still
    // send its read.
    f->timers->advance(500);
    QCOMPARE(shared->pendingCalls(), 2);
    QVERIFY(waitLoaded(first) && waitLoaded(second));
    QCOMPARE(first->nameLabel->text(), QStringLiteral("Anna"));
    QCOMPARE(second->nameLabel->text(), QStringLiteral("Emil"));

    // An add-friend reply and a profile read on the same client: neither takes the other's.
    QTest::mouseClick(second->friendBtn, Qt::LeftButton); // Anna adds Emil: "0", already a friend
    // Called directly because the second page lies on top of the first, whose button a user could
    // not reach.
    first->reconnectBtnClick(); // a read of Anna's page again
    QVERIFY(QTest::qWaitFor([&] { return shared->pendingCalls() == 0; }, 10000));
    f->settle();
    QCOMPARE(first->nameLabel->text(), QStringLiteral("Anna"));
    // A mixed-up reply would show here: "0" taken for a profile is a failed read and would bring
    // up the connection warning.
    QVERIFY(!shown(first->connectionWarning, first) && !shown(second->connectionWarning, second));
}

void tst_vip_info_view::viewerRights_data()
{
    // Each row says what a click on the comment and on the message control must bring up: one of
    // the two notices, or the input panel when the viewer is allowed.
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<int>("expired");
    QTest::addColumn<QString>("commentNotice"); // vipWarning, panel
    QTest::addColumn<QString>("messageNotice"); // vipWarning, vipWarning2, panel
    QTest::addColumn<bool>("friendEnabled");
    QTest::newRow("no member rights") << "0" << 0 << "vipWarning" << "vipWarning" << false;
    // An id that is no number counts as no viewer at all, the same as "0"; the expired flag then
    // makes no difference.
    QTest::newRow("not a number") << "x" << 1 << "vipWarning" << "vipWarning" << false;
    // An expired membership blocks messages only: commenting and adding a friend stay possible.
    QTest::newRow("expired member") << "102" << 1 << "panel" << "vipWarning2" << true;
    QTest::newRow("member") << "105" << 0 << "panel" << "panel" << true;
}

void tst_vip_info_view::viewerRights()
{
    QFETCH(QString, viewer);
    QFETCH(int, expired);
    QFETCH(QString, commentNotice);
    QFETCH(QString, messageNotice);
    QFETCH(bool, friendEnabled);
    vipInfoView *page = openLoaded(memberRecord(viewer, QStringLiteral("101"), expired));
    QVERIFY(page);
    QCOMPARE(page->friendBtn->isEnabled(), friendEnabled);
    // Any text other than the two notice names selects the input panel, so a misspelt value in the
    // data would silently check the panel.
    const auto noticeShown = [page](const QString &which) {
        return which == QLatin1String("vipWarning")    ? page->vipWarning->isVisibleTo(page)
            : which == QLatin1String("vipWarning2") ? page->vipWarning2->isVisibleTo(page)
                                                     : page->add_comment_cont->isVisibleTo(page);
    };
    QTest::mouseClick(page->addComments_lbl, Qt::LeftButton);
    QVERIFY(noticeShown(commentNotice));
    // Clears whatever the comment click brought up, so the next check sees only what the message
    // click shows.
    page->vipWarning->hide();
    page->commentCloseBtnClick();
    QTest::mouseClick(page->messageBtn, Qt::LeftButton);
    QVERIFY(noticeShown(messageNotice));
    if (messageNotice == QLatin1String("vipWarning2"))
        QCOMPARE(page->vipWarning2_lbl->text(), page->mainClass->Texts()->vipPayment_warning());
    if (!friendEnabled) {
        // The handler itself refuses too: the notice, nothing sent.
        page->vipWarning->hide();
        // A click on the disabled button would never reach the handler, so it is called directly
        // to test its own check of the viewer.
        page->friendBtnClick();
        QVERIFY(shown(page->vipWarning, page));
        QCOMPARE(page->client()->pendingCalls(), 0);
    }
}

void tst_vip_info_view::fullProfile()
{
    vipInfoView *page = openLoaded(memberRecord(QStringLiteral("105"), QStringLiteral("101")));
    QVERIFY(page);
    // These details come from the chat script and not from the profile read, so they have a
    // counter of their own.
    const int asked = counted(QStringLiteral("chat show_about_me"));
    QTest::mouseClick(page->fullProfileBtn, Qt::LeftButton);
    // The panel appears when the script has answered, so waiting for it also makes sure that the
    // labels below are filled.
    QTRY_VERIFY_WITH_TIMEOUT(page->uinfo_container->isVisibleTo(page), 10000);
    QCOMPARE(counted(QStringLiteral("chat show_about_me")), asked + 1);
    userInfo *panel = page->userInfoGroup;
    QCOMPARE(panel->name_label->text(), QStringLiteral("Name: Anna"));
    QCOMPARE(panel->age_label->text(), QStringLiteral("Age: 32"));
    QCOMPARE(panel->sex_label->text(), QStringLiteral("Sex Female"));
    QCOMPARE(panel->country_label->text(), QStringLiteral("Country United States"));
    QCOMPARE(panel->language_label->text(), QStringLiteral("Language English"));
    // The texts are numbered one higher than the levels: Anna's level is 3 and her text is
    // admin_status_4.
    QCOMPARE(panel->member_level_label->text(), QStringLiteral("Member level: ") + page->mainClass->Texts()->admin_status_4());
    QCOMPARE(panel->city_label->text(), QStringLiteral("City Boston"));
    // The price is her private rate from the chat script; the caption comes from the language
    // texts, so only the number and the word "credits" are fixed here.
    QCOMPARE(panel->rate_label->text(), page->mainClass->Texts()->rate_text() + QStringLiteral(": 25 credits"));
    QCOMPARE(panel->credits_label->text(), QStringLiteral("Credits: 40"));
    QCOMPARE(panel->sex_orientation->text(), QStringLiteral("Sexual orientation Straight"));
    QTRY_VERIFY(!panel->img->pixmap().isNull());
    testsupport::saveScreenshot(page, QStringLiteral("vipInfoView-fullProfile"));
    QTest::mouseClick(page->uinfoCloseBtn, Qt::LeftButton);
    QVERIFY(!shown(page->uinfo_container, page));
}

void tst_vip_info_view::fullProfileRate_data()
{
    // The rate belongs to the member shown, not to the viewer. One row has a member without a
    // price, the other one with a price.
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<QString>("member");
    QTest::addColumn<QString>("rate"); // the rate line after its caption
    QTest::newRow("free") << "105" << "106" << ": free";
    QTest::newRow("paid") << "101" << "105" << ": 10 credits";
}

void tst_vip_info_view::fullProfileRate()
{
    QFETCH(QString, viewer);
    QFETCH(QString, member);
    QFETCH(QString, rate);
    vipInfoView *page = openLoaded(memberRecord(viewer, member));
    QVERIFY(page);
    QTest::mouseClick(page->fullProfileBtn, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(page->uinfo_container->isVisibleTo(page), 10000);
    QCOMPARE(page->userInfoGroup->rate_label->text(), page->mainClass->Texts()->rate_text() + rate);
}

void tst_vip_info_view::fromTheRatingScreen()
{
    // The rating screen's record: the picture comes with the profile, and comment authors
    // without a picture show none.
    vipInfoViewData d = memberRecord(QStringLiteral("0"), QStringLiteral("105"));
    // Nothing can be loaded from this address. If the page kept it instead of the one in the
    // profile, the comparison of pictureAddress() would fail.
    d.img = QStringLiteral("http://127.0.0.1:1/not-this.jpg");
    // Set before the page is opened, since its comment items take their replacement pictures from
    // the record. Empty strings turn the replacement off.
    d.nophoto_big = d.nophoto_female_big = QString();
    d.hotornot = true;
    vipInfoView *page = openLoaded(d);
    QVERIFY(page);
    QCOMPARE(page->pictureAddress(), base() + QStringLiteral("/media/avatars/105.jpg"));
    const QList<threadedCommentItem> items = page->comments()->items();
    QCOMPARE(items.first().comment, QStringLiteral("Which camera do you use for your videos?"));
    QCOMPARE(items.first().ava, QString());
    // An author with a picture still shows it; the empty replacements affect only those without
    // one.
    QCOMPARE(items.at(1).ava, base() + QStringLiteral("/media/avatars/101.jpg"));
    // An expired viewer comes with the id 0: no friend button.
    QVERIFY(!page->friendBtn->isEnabled());
}

void tst_vip_info_view::comingBackDoesNotReload()
{
    vipInfoView *page = openLoaded(memberRecord(QStringLiteral("105"), QStringLiteral("101")));
    QVERIFY(page);
    const QStringList comments = commentTexts(page);
    // Taken after the page has loaded, so only reads caused by the steps below are counted.
    const int reads = counted(QStringLiteral("call morvessa.getVipInfo"));
    QTest::mouseClick(page->photosBtn, Qt::LeftButton);
    f->settle();
    auto *photos = qobject_cast<vipPhotosView *>(f->nav->top());
    QVERIFY(photos);
    // The photos screen reads on the page's client while the covered page reads again:
    // each takes its own reply.
    page->reconnectBtnClick();
    QCOMPARE(page->client()->pendingCalls(), 2);
    QVERIFY(QTest::qWaitFor([&] { return page->client()->pendingCalls() == 0; }, 10000));
    f->settle();
    QCOMPARE(photos->itemList().size(), 2);
    QCOMPARE(photos->positionText(), QStringLiteral("1 / 2"));
    QCOMPARE(page->nameLabel->text(), QStringLiteral("Anna"));
    // The one extra read is that of the reconnect; opening the photos screen causes no further
    // profile read.
    QCOMPARE(counted(QStringLiteral("call morvessa.getVipInfo")), reads + 1);

    // Back: the same page, kept alive, and no further read.
    QTest::mouseClick(photos->backBtn, Qt::LeftButton);
    f->settle();
    QCOMPARE(f->nav->top(), page);
    // Twice the opening delay: had the return started the page's timer again, its call would have
    // gone out by now.
    f->timers->advance(1000);
    QCOMPARE(page->client()->pendingCalls(), 0);
    QCOMPARE(commentTexts(page), comments);
    QVERIFY(!shown(page->loadingContainer, page));

    // The videos screen gets the video count and the page's client.
    QTest::mouseClick(page->videosBtn, Qt::LeftButton);
    f->settle();
    auto *videos = qobject_cast<vipVideosView *>(f->nav->top());
    QVERIFY(videos);
    // An empty client alone does not prove that the videos screen has taken in its answer, so its
    // own busy state is awaited as well.
    QVERIFY(QTest::qWaitFor([&] { return page->client()->pendingCalls() == 0 && !videos->busy(); }, 10000));
    QCOMPARE(videos->positionText(), QStringLiteral("1 / 1"));
}

void tst_vip_info_view::withoutRecord()
{
    f->nav->push(vipInfoView::spec());
    f->settle();
    auto *page = qobject_cast<vipInfoView *>(f->nav->top());
    QVERIFY(page);
    // Well past the 500 ms after which a page with a record sends its read. Without one there is
    // no client, no busy display and no text.
    f->timers->advance(1000);
    QVERIFY(!page->client());
    QVERIFY(!shown(page->loadingContainer, page));
    QVERIFY(page->nameLabel->text().isEmpty());
}

void tst_vip_info_view::closedWhileItsCallsAreOut()
{
    // Back while the read, a full profile request and a comment are out: their answers find
    // the page gone and do nothing; the page's own client goes with it.
    vipInfoView *page = openLoaded(memberRecord(QStringLiteral("105"), QStringLiteral("101")));
    QVERIFY(page);
    // A QPointer only watches the object and becomes null when it is deleted. Holding the page's
    // reference here would keep the client alive and spoil the check below.
    QPointer<AMFCall> client = page->client().get();
    QTest::mouseClick(page->addComments_lbl, Qt::LeftButton);
    type(page, QStringLiteral("Leaving before the answer comes back."));
    QTest::mouseClick(page->commentAddBtn, Qt::LeftButton);
    QTest::mouseClick(page->fullProfileBtn, Qt::LeftButton);
    // Adds a profile read to the comment and the full profile request, so three different answers
    // are still to come when the page closes.
    page->reconnectBtnClick();
    // The sender hangs on the controller and not on the page, which is why the comment can outlive
    // the page. It is watched without being kept alive.
    QPointer<AMFPhp> sending = f->controller()->amfPhp.data();
    QVERIFY(sending && sending->isPending());
    QTest::mouseClick(page->backBtn, Qt::LeftButton);
    f->settle();
    // A closed screen is deleted later, through an event. Delivering it now makes sure that the
    // page and its client are gone before the pointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(f->nav->depth(), 0);
    QVERIFY(!client);
    // The comment still arrives at the service; its answer reaches no page.
    QVERIFY(QTest::qWaitFor([&] { return !sending; }, 10000));
    // Lets any timer run out that was started for the closed page; a callback that still used the
    // page would show up here.
    f->timers->advance(10000);
}

QTEST_MAIN(tst_vip_info_view)
#include "tst_vip_info_view.moc"
