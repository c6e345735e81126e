// The chat screen's partner card against the real stand-in, media server and broker, with the
// second client (chat_peer, signed in as Emil) as the partner: the card filled from the
// stand-in's profile details, for a member and for an administrator viewer, and from a reply
// that is no XML; next while the card is open and a reply that comes after the partner
// changed; which buttons closing the card gives back; and adding the partner from the card
// while the friends-only notice withholds the video.
#include "ChatPair.h"
#include "ChatPeer.h"
#include "ClockPump.h"
#include "StandIn.h"

#include "com/qiv/red5/RtmpSPlayer.h"
#include "components/userInfo.h"
#include "platform/media/MediaDevices.h"
#include "platform/media/TestPattern.h"
#include "platform/media/VideoView.h"
#include "platform/ui/PictureLoader.h"
#include "platform/web/Client.h"
#include "views/mobile_zorvaniHome.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <memory>

using namespace chattest;
using components::textClass;
using components::userInfo;
using testsupport::ChatPeer;

namespace {

// One member in the chat on this process's controller and screen, and, once met, Emil (the
// second client) as the partner.
class ChatSide
{
public:
    explicit ChatSide(const QString &base) : m_base(base), fixture(base + QStringLiteral("/"))
    {
        platform::Services::provide<platform::media::MediaDevices>(new platform::media::MediaDevices(true, fixture.timers));
        c = fixture.controller();
        nav.setFixedSize(480, 800);
        nav.show();
    }
    ~ChatSide()
    {
        if (c && !nav.names().isEmpty()) {
            c->cancelChat(platform::ui::ViewSpec());
            testsupport::pumpUntil(fixture.timers, [&] { return nav.names().isEmpty(); });
        }
    }

    // Enters the chat as the member and closes the settings panel it opens with.
    bool enter(const QString &memberId, const QString &nick, double sex)
    {
        screen = enterChat(nav, c, fixture.timers, memberId, nick, sex);
        return screen != nullptr;
    }

    // Starts Emil and has him enter the chat.
    bool startPeer()
    {
        if (!peer.start(m_base) || !peer.signIn(105) || !peer.press(QStringLiteral("chatButton")))
            return false;
        return QTest::qWaitFor([&] { return peer.enabled(QStringLiteral("txt_input")); }, 30000);
    }

    // Runs both clocks until the condition holds.
    bool both(const std::function<bool()> &done)
    {
        return bothClocks(fixture.timers, peer, done);
    }
    bool framesAdvance() { return both(chattest::framesAdvance([&] { return frameOf(screen->oppoPlayer); })); }
    // Emil is the partner and his controls are on.
    bool metEmil()
    {
        return both([&] { return c->oppoNickname() == QLatin1String("Emil") && screen->next_btn->isEnabled(); });
    }
    bool cardShown() const { return screen->uinfo_container->isVisibleTo(screen); }
    // The card opened by a tap on the partner icon.
    bool openCard()
    {
        QTest::mouseClick(screen->info_img, Qt::LeftButton);
        return QTest::qWaitFor([&] { return cardShown(); }, 10000);
    }
    bool partnerButtonsEnabled(bool ban, bool users, bool next) const
    {
        return screen->ban_btn->isEnabled() == ban && screen->users_list_btn->isEnabled() == users
            && screen->next_btn->isEnabled() == next;
    }

    QString m_base;
    testsupport::ControllerFixture fixture;
    platform::ui::ViewNavigator nav;
    mClass *c = nullptr;
    mobile_zorvaniHome *screen = nullptr;
    ChatPeer peer;
};

QString shot(const QString &state)
{
    const QString dir = testsupport::screenshotDir();
    QDir().mkpath(dir);
    return dir + QStringLiteral("/mobile_zorvaniHome-") + state + QStringLiteral(".png");
}

} // namespace

class tst_partner_card : public QObject
{
    Q_OBJECT
    testsupport::StandIn m_service;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }

    void init()
    {
        TESTSUPPORT_REQUIRE_SERVER("VEMORA_MQTT_PORT");
        TESTSUPPORT_REQUIRE_SERVER("VEMORA_NMS_PORT");
        // Nobody waits or is paired from an earlier test.
        QNetworkAccessManager nam;
        QNetworkRequest request(QUrl(m_service.url(QStringLiteral("/test/chat/poll/reset"))));
        QNetworkReply *reply = nam.post(request, QByteArray());
        QVERIFY(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
        QCOMPARE(reply->readAll(), QByteArray("ok"));
        delete reply;
    }

    void closingGivesBackPartnerButtons_data();
    void closingGivesBackPartnerButtons();
    void addFriendStartsOnlyWithheldVideo_data();
    void addFriendStartsOnlyWithheldVideo();
    void addFriendOfGuestPartnerRefused();
    void cardShowsPartnerProfile_data();
    void cardShowsPartnerProfile();
    void nextClosesCardAndDropsLateReply();
    void addFriendStartsWithheldVideo();
};

void tst_partner_card::cardShowsPartnerProfile_data()
{
    QTest::addColumn<QString>("viewer");
    QTest::addColumn<QString>("nick");
    QTest::addColumn<double>("sex");
    QTest::addColumn<bool>("dictate"); // a reply in place of the stand-in's
    QTest::addColumn<QByteArray>("dictated");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("screenshot");
    QTest::newRow("member") << "101" << "Anna" << 1.0 << false << QByteArray() << false << "partner-card";
    QTest::newRow("administrator viewer") << "107" << "Adam" << 0.0 << false << QByteArray() << true << "partner-card-admin";
    QTest::newRow("reply not XML") << "101" << "Anna" << 1.0 << true << QByteArray("Profile unavailable <") << false << "";
    QTest::newRow("empty reply") << "101" << "Anna" << 1.0 << true << QByteArray() << false << "";
}

void tst_partner_card::cardShowsPartnerProfile()
{
    QFETCH(QString, viewer);
    QFETCH(QString, nick);
    QFETCH(double, sex);
    QFETCH(bool, dictate);
    QFETCH(QByteArray, dictated);
    QFETCH(bool, admin);
    QFETCH(QString, screenshot);
    ChatSide side(m_service.baseUrl());
    QVERIFY(side.enter(viewer, nick, sex));
    QVERIFY2(side.startPeer(), qPrintable(side.peer.error()));
    QVERIFY(side.metEmil());
    QVERIFY(side.framesAdvance());
    mClass *c = side.c;
    mobile_zorvaniHome *screen = side.screen;
    QCOMPARE(c->my_member_level() == 1, admin);

    if (dictate) {
        // The request goes to a page that answers the dictated body; the poll keeps the script.
        const QString script = c->resURL;
        c->resURL = m_service.url(QStringLiteral("/test/web/reply?body=") + QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(dictated))));
        QTest::mouseClick(screen->info_img, Qt::LeftButton);
        c->resURL = script;
        QVERIFY(QTest::qWaitFor([&] { return side.cardShown(); }, 10000));
    } else {
        QVERIFY(side.openCard());
    }
    QVERIFY(side.partnerButtonsEnabled(false, false, false));
    QCOMPARE(screen->admin_btns->isVisibleTo(screen), admin);

    const textClass *t = c->Texts();
    userInfo *panel = screen->userInfoGroup;
    // What the poll told of the partner, in every case.
    QCOMPARE(panel->name_label->text(), t->name_txt() + QStringLiteral(": Emil"));
    QCOMPARE(panel->sex_label->text(), t->sex_txt() + QLatin1Char(' ') + t->male_txt());
    QCOMPARE(panel->country_label->text(), t->country_txt() + QStringLiteral(" United Kingdom"));
    QCOMPARE(panel->language_label->text(), t->lang_txt() + QStringLiteral(" English"));
    QCOMPARE(panel->member_level_label->text(), t->vip_info_level() + QLatin1Char(' ') + t->admin_status_3());
    QCOMPARE(panel->age_label->text(),
             userInfo::catipaliseFirstLetter(t->age_txt()) + QStringLiteral(": ") + QString::number(QDate::currentDate().year() - 1991));
    if (dictate) {
        // Every profile line in its empty form, and the panel's own picture of a man.
        QCOMPARE(panel->city_label->text(), t->city_txt() + QLatin1Char(' ') + t->not_set_txt());
        QCOMPARE(panel->uinfo_label->text(), QString());
        QCOMPARE(panel->relation_label->text(), t->user_register_relationship() + QStringLiteral(": "));
        QVERIFY(QTest::qWaitFor([&] { return !panel->picture()->isLoading(); }, 10000));
        QCOMPARE(panel->picture()->image(), QImage(userInfo::malePicture).convertToFormat(panel->picture()->image().format()));
        return;
    }
    // Emil's record of the stand-in's sample data.
    QCOMPARE(panel->city_label->text(), t->city_txt() + QStringLiteral(" London"));
    QCOMPARE(panel->uinfo_label->text(), QStringLiteral("Video maker. Drop me a line about cameras, trains or good films."));
    QCOMPARE(panel->rate_label->text(), t->rate_text() + QStringLiteral(": 10 ") + t->credits_text());
    QCOMPARE(panel->relation_label->text(),
             t->user_register_relationship() + QStringLiteral(": ") + userInfo::returnArrItem(t->RelationList(), QStringLiteral("2")));
    QVERIFY(!userInfo::returnArrItem(t->buildList(), QStringLiteral("3")).isEmpty());
    QVERIFY(panel->build_label->text().endsWith(userInfo::returnArrItem(t->buildList(), QStringLiteral("3"))));
    QCOMPARE(panel->smoke_label->text(), t->user_register_smoke() + QStringLiteral(": ") + t->not_set_txt());
    // His photo, through the picture loader.
    QVERIFY(QTest::qWaitFor([&] { return !panel->picture()->isLoading(); }, 10000));
    QVERIFY(!panel->picture()->isFallback());
    QVERIFY(!panel->picture()->image().isNull());
    QVERIFY(panel->picture()->image() != QImage(userInfo::malePicture).convertToFormat(panel->picture()->image().format()));
    QVERIFY(!panel->img->pixmap().isNull());

    // The partner's video goes on behind the card.
    QVERIFY(side.framesAdvance());
    if (admin)
        screen->uinfo_container->findChild<QScrollArea *>()->ensureWidgetVisible(screen->admin_btns);
    QVERIFY(side.nav.grab().save(shot(screenshot)));

    QTest::mouseClick(screen->closeCardButton, Qt::LeftButton);
    QVERIFY(!side.cardShown());
    QVERIFY(side.partnerButtonsEnabled(true, true, true));
}

void tst_partner_card::nextClosesCardAndDropsLateReply()
{
    ChatSide side(m_service.baseUrl());
    QVERIFY(side.enter(QStringLiteral("101"), QStringLiteral("Anna"), 1));
    QVERIFY2(side.startPeer(), qPrintable(side.peer.error()));
    QVERIFY(side.metEmil());
    mClass *c = side.c;
    mobile_zorvaniHome *screen = side.screen;

    // Emil moves on while the card is open (the card holds next_btn off): the card goes with
    // him, and the buttons stay off while searching.
    QVERIFY(side.openCard());
    QVERIFY(!screen->next_btn->isEnabled());
    QVERIFY(side.peer.press(QStringLiteral("next_btn")));
    QVERIFY(side.both([&] { return !side.cardShown(); }));
    QCOMPARE(screen->oppo_name_label->text(), c->Texts()->search_txt());
    QVERIFY(side.partnerButtonsEnabled(false, false, false));
    QVERIFY(side.metEmil());
    QVERIFY(!side.cardShown());

    // A reply to a request for the partner just dropped opens nothing.
    const QString before = screen->userInfoGroup->name_label->text();
    screen->userInfoGroup->name_label->clear();
    QTest::mouseClick(screen->info_img, Qt::LeftButton);
    QVERIFY(c->cardRequest);
    QTest::mouseClick(screen->next_btn, Qt::LeftButton);
    QVERIFY(QTest::qWaitFor([&] { return !c->cardRequest; }, 10000));
    QVERIFY(!side.cardShown());
    QCOMPARE(screen->userInfoGroup->name_label->text(), QString());
    QVERIFY(!before.isEmpty());
    QVERIFY(side.partnerButtonsEnabled(false, false, false));
}

void tst_partner_card::closingGivesBackPartnerButtons_data()
{
    QTest::addColumn<bool>("controlsOn");
    QTest::addColumn<int>("isPrivat");
    QTest::addColumn<bool>("ban");
    QTest::addColumn<bool>("usersAndNext");
    QTest::newRow("partner shown") << true << 0 << true << true;
    QTest::newRow("partner shown, private chat") << true << 1 << false << true;
    QTest::newRow("searching") << false << 0 << false << false;
    QTest::newRow("searching, private chat") << false << 1 << false << false;
}

void tst_partner_card::closingGivesBackPartnerButtons()
{
    QFETCH(bool, controlsOn);
    QFETCH(int, isPrivat);
    QFETCH(bool, ban);
    QFETCH(bool, usersAndNext);
    ChatSide side(m_service.baseUrl());
    QVERIFY(side.enter(QStringLiteral("101"), QStringLiteral("Anna"), 1));
    mClass *c = side.c;
    if (controlsOn)
        c->show_all();
    else
        c->hide_all();
    c->isPrivat = isPrivat;
    c->showVipInfo();
    QVERIFY(QTest::qWaitFor([&] { return side.cardShown(); }, 10000));
    QVERIFY(side.partnerButtonsEnabled(false, false, false));
    QTest::mouseClick(side.screen->closeCardButton, Qt::LeftButton);
    QVERIFY(!side.cardShown());
    QVERIFY(side.partnerButtonsEnabled(ban, usersAndNext, usersAndNext));
    c->isPrivat = 0;
}

void tst_partner_card::addFriendStartsWithheldVideo()
{
    // Adam is no friend of Emil's, and plays only friends' video.
    ChatSide side(m_service.baseUrl());
    QVERIFY(side.enter(QStringLiteral("107"), QStringLiteral("Adam"), 0));
    mClass *c = side.c;
    mobile_zorvaniHome *screen = side.screen;
    screen->show_only_friends_video->setChecked(true);
    QVERIFY2(side.startPeer(), qPrintable(side.peer.error()));
    QVERIFY(side.metEmil());
    QVERIFY(c->showUserFriendWarning());
    QVERIFY(screen->friendsOnlyNotice->isVisibleTo(screen));
    QCOMPARE(c->streamToPlay(), QString());
    QSignalSpy statuses(screen->oppoPlayer, &com::qiv::red5::RtmpSPlayer::netStatus);

    QTest::mouseClick(screen->friendsOnlyButton, Qt::LeftButton);
    QVERIFY(c->prepareToStream);
    QVERIFY(QTest::qWaitFor([&] { return side.cardShown(); }, 10000));
    QTest::mouseClick(screen->addFriendButton, Qt::LeftButton);
    // The video starts while the request is still on its way.
    QVERIFY(c->friendRequest && c->friendRequest->isActive());
    QCOMPARE(c->streamToPlay(), QStringLiteral("rtmp://") + c->oppo_server + QLatin1Char('/') + c->oppoStream);
    QVERIFY(!c->oppoStream.isEmpty());
    QVERIFY(!c->showUserFriendWarning());
    QVERIFY(!c->prepareToStream);
    QVERIFY(!side.cardShown());
    QVERIFY(side.framesAdvance());
    // The stand-in took the friendship: the poll reports Emil as a friend now.
    QVERIFY(side.both([&] { return !c->friendRequest && c->oppo_in_friends > 0; }));
    QVERIFY(side.partnerButtonsEnabled(true, true, true));

    // Armed again while the video plays: adding from the card leaves the stream alone.
    const auto starts = [&] {
        int n = 0;
        for (const QList<QVariant> &s : statuses)
            n += s.value(0).value<platform::Value>().field(QStringLiteral("code")).toText() == QLatin1String("NetStream.Play.Start");
        return n;
    };
    const int playStarts = starts();
    QVERIFY(playStarts >= 1);
    const QString playing = c->streamToPlay();
    c->prepareToStream = true;
    QVERIFY(side.openCard());
    QTest::mouseClick(screen->addFriendButton, Qt::LeftButton);
    QVERIFY(!c->prepareToStream);
    QVERIFY(QTest::qWaitFor([&] { return !c->friendRequest; }, 10000));
    QCOMPARE(c->streamToPlay(), playing);
    QCOMPARE(starts(), playStarts);
    QVERIFY(side.framesAdvance());
    QCOMPARE(starts(), playStarts);
}

void tst_partner_card::addFriendStartsOnlyWithheldVideo_data()
{
    QTest::addColumn<bool>("withheld");
    QTest::addColumn<QString>("stream");
    QTest::addColumn<QString>("server");
    QTest::addColumn<bool>("starts");
    QTest::newRow("withheld") << true << "emil77" << "127.0.0.1:1/live" << true;
    QTest::newRow("nothing withheld") << false << "emil77" << "127.0.0.1:1/live" << false;
    QTest::newRow("withheld, no stream name") << true << "" << "127.0.0.1:1/live" << false;
    QTest::newRow("withheld, no server") << true << "emil77" << "" << false;
}

void tst_partner_card::addFriendStartsOnlyWithheldVideo()
{
    QFETCH(bool, withheld);
    QFETCH(QString, stream);
    QFETCH(QString, server);
    QFETCH(bool, starts);
    ChatSide side(m_service.baseUrl());
    QVERIFY(side.enter(QStringLiteral("101"), QStringLiteral("Anna"), 1));
    mClass *c = side.c;
    c->oppoStream = stream;
    c->oppo_server = server;
    c->showUserFriendWarning = withheld;
    c->prepareToStream = true;
    c->addFriendRequest(105);
    QVERIFY(!c->prepareToStream);
    QCOMPARE(c->streamToPlay(), starts ? QStringLiteral("rtmp://127.0.0.1:1/live/emil77") : QString());
    QCOMPARE(c->showUserFriendWarning(), withheld && !starts);
    QVERIFY(QTest::qWaitFor([&] { return !c->friendRequest; }, 10000));
}

void tst_partner_card::addFriendOfGuestPartnerRefused()
{
    // A partner without membership, the card and the settings panel open together.
    ChatSide side(m_service.baseUrl());
    QVERIFY(side.enter(QStringLiteral("101"), QStringLiteral("Anna"), 1));
    mClass *c = side.c;
    mobile_zorvaniHome *screen = side.screen;
    c->isfake = 0;
    c->backUserId = QStringLiteral("7");
    c->show_all();
    c->showSettings();
    c->prepareToStream = true;
    c->showVipInfo();
    QVERIFY(QTest::qWaitFor([&] { return side.cardShown(); }, 10000));
    QTest::mouseClick(screen->addFriendButton, Qt::LeftButton);
    // Nothing asked; the card closes and gives the buttons back, the panel stays.
    QVERIFY(!c->friendRequest);
    QVERIFY(!side.cardShown());
    QVERIFY(side.partnerButtonsEnabled(true, true, true));
    QVERIFY(screen->user_list_border->isVisibleTo(screen));
    QVERIFY(!c->prepareToStream);
    QCOMPARE(screen->chat_txt->paragraphText(0), c->Texts()->warning_mes_2());
    const QList<QTextFragment> line = chattest::fragments(screen->chat_txt, 0);
    QVERIFY(!line.isEmpty());
    QCOMPARE(line.first().charFormat().foreground().color(), QColor(QStringLiteral("#e92c2c")));

    // The same refusal from a row of the list (its add-friend event) closes the card as its
    // own button does.
    c->showVipInfo();
    QVERIFY(QTest::qWaitFor([&] { return side.cardShown(); }, 10000));
    c->addFriendRequest(0);
    QVERIFY(!side.cardShown());
    QVERIFY(side.partnerButtonsEnabled(true, true, true));
    QVERIFY(screen->user_list_border->isVisibleTo(screen));
}

QTEST_MAIN(tst_partner_card)
#include "tst_partner_card.moc"
