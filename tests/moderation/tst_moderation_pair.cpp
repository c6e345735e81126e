// Moderation between two real clients: this process's chat screen and the second client
// (chat_peer), paired by the stand-in's chat script over the media server and the broker.
// An administrator's ban puts the partner on the ban notice, kept for the partner's next
// sign-in; the sex correction reaches the partner; a member who is no administrator is refused
// by the service whatever the client claims; a member's ban keeps the pair apart.
#include "ChatHost.h"
#include "ChatPair.h"
#include "ChatPeer.h"
#include "ClockPump.h"
#include "ProviderPages.h"
#include "StandIn.h"

#include "platform/core/LocalStore.h"
#include "platform/media/MediaDevices.h"
#include "platform/ui/ViewNavigator.h"
#include "views/mobile_zorvaniHome.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTemporaryDir>

using namespace chattest;
using testsupport::ChatPeer;
using components::textClass;

namespace {

QString screenshot(const QString &name)
{
    const QString dir = testsupport::screenshotDir();
    QDir().mkpath(dir);
    return QDir(dir).absoluteFilePath(name + QStringLiteral(".png"));
}

} // namespace

class tst_moderation_pair : public QObject
{
    Q_OBJECT
    testsupport::StandIn m_service;

    // This process's member in the chat, the peer signed in as `peerAccount` beside it, both
    // paired and their partner controls on.
    struct Chat
    {
        std::unique_ptr<testsupport::ControllerFixture> fixture;
        QTemporaryDir stores;
        mClass *ctrl = nullptr;
        std::unique_ptr<platform::ui::ViewNavigator> nav;
        mobile_zorvaniHome *screen = nullptr;
        ChatPeer peer;

        bool both(const std::function<bool()> &done) { return chattest::bothClocks(fixture->timers, peer, done); }
    };

    int counted(const QString &what)
    {
        return testsupport::httpGet(QUrl(m_service.url(QStringLiteral("/test/count/") + QUrl::toPercentEncoding(what))))
            .toInt();
    }

    // Opens the partner card from the partner's info icon.
    bool openCard(Chat &c)
    {
        QTest::mouseClick(c.screen->info_img, Qt::LeftButton);
        return c.both([&] { return c.screen->uinfo_container->isVisibleTo(c.screen); });
    }

    // Enters the chat as member `id` and pairs with the peer signed in as `peerAccount`.
    bool enter(Chat &c, const QString &id, const QString &nick, int sex, int peerAccount, const QString &peerNick)
    {
        c.fixture = std::make_unique<testsupport::ControllerFixture>(m_service.baseUrl() + QStringLiteral("/"));
        platform::Services::provide<platform::media::MediaDevices>(
            new platform::media::MediaDevices(true, c.fixture->timers));
        platform::Services::provide<platform::LocalStores>(new platform::LocalStores(c.stores.path()));
        c.ctrl = c.fixture->controller();
        c.nav = std::make_unique<platform::ui::ViewNavigator>();
        c.screen = chattest::enterChat(*c.nav, c.ctrl, c.fixture->timers, id, nick, sex);
        if (!c.screen)
            return false;
        if (!c.peer.start(m_service.baseUrl()) || !c.peer.signIn(peerAccount)
            || !c.peer.press(QStringLiteral("chatButton"))) {
            qWarning("the peer did not enter the chat: %s", qPrintable(c.peer.error()));
            return false;
        }
        const QString meOnPeer = c.ctrl->Texts()->oppoName() + QStringLiteral(": ") + nick;
        return c.both([&] {
            return c.ctrl->oppoNickname() == peerNick && c.peer.text(QStringLiteral("oppo_name_label")) == meOnPeer
                && c.screen->next_btn->isEnabled() && c.peer.enabled(QStringLiteral("next_btn"));
        });
    }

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
        // The users of the test before are no partners of this one's.
        QCOMPARE(testsupport::httpPost(QUrl(m_service.url(QStringLiteral("/test/chat/poll/reset"))), QByteArray()),
                 QByteArray("ok"));
    }

    // Hanna, an administrator, bans her partner Noah for advertising (his verified age does
    // not stand in the way of this ban): Noah's chat ends on the ban notice with the whole five
    // minutes left, his client keeps the ban, and his next sign-in finds it.
    void administratorsBanEndsOnTheBanNotice()
    {
        Chat c;
        QVERIFY(enter(c, QStringLiteral("170"), QStringLiteral("Hanna"), 1, 171, QStringLiteral("Noah")));
        QCOMPARE(c.ctrl->oppo_vip_verified, 1);
        QCOMPARE(c.ctrl->my_member_level(), 1);
        const textClass *t = c.ctrl->Texts();
        QSignalSpy nexts(c.ctrl, &mClass::nextRequested);
        QVERIFY(openCard(c));
        QVERIFY(c.screen->admin_btns->isVisibleTo(c.screen));
        const qint64 before = c.peer.clock();
        QTest::mouseClick(c.screen->adminBanButtons.at(0), Qt::LeftButton);
        QVERIFY(!c.screen->uinfo_container->isVisibleTo(c.screen));
        QVERIFY(c.both([&] { return c.peer.screens() == QStringList{QStringLiteral("banView")}; }));
        const qint64 after = c.peer.clock();

        QCOMPARE(c.peer.text(QStringLiteral("banTimeLeft")),
                 t->ban_time_left() + QStringLiteral(": 0 ") + t->days_7_text() + QStringLiteral(" 0 ")
                     + t->hours_24_ext() + QStringLiteral(" 5 ") + t->min_5_text());
        QCOMPARE(c.peer.text(QStringLiteral("richText")), t->adv_ban_text());
        QCOMPARE(c.peer.store(QStringLiteral("baninfo"), QStringLiteral("bannedStatus")).toString(), QStringLiteral("3"));
        const qint64 end = c.peer.store(QStringLiteral("baninfo"), QStringLiteral("banTime")).toString().toLongLong();
        QVERIFY2(end >= before + 300000 && end <= after + 300000, qPrintable(QString::number(end - before)));
        QVERIFY(c.peer.shot(screenshot(QStringLiteral("banView-chat-ban"))));

        // The administrator's own line names the ban, and she moves on.
        QVERIFY(transcriptHas(c.screen->chat_txt, t->You() + QStringLiteral(" to Noah: You are banned for 5 minutes for Adv Ban")));
        QCOMPARE(nexts.count(), 1);
        QCOMPARE(counted(QStringLiteral("setBan done")), 1);

        // The ban outlasts the run: Noah signing in again lands on the notice.
        c.peer.stop();
        ChatPeer again;
        QVERIFY(again.start(m_service.baseUrl()));
        QVERIFY(!again.signIn(171));
        QCOMPARE(again.screens(), QStringList{QStringLiteral("banView")});
        QCOMPARE(again.text(QStringLiteral("richText")), t->adv_ban_text());
        c.ctrl->cancelChat(platform::ui::ViewSpec());
    }

    // The administrator corrects her partner's sex: the dialog names the sex the poll reported,
    // the service stores the new one, and the partner reads it in his chat.
    void sexCorrectionReachesThePartner()
    {
        Chat c;
        QVERIFY(enter(c, QStringLiteral("170"), QStringLiteral("Hanna"), 1, 101, QStringLiteral("Anna")));
        QVERIFY(openCard(c));
        QTest::mouseClick(c.screen->adminBanButtons.at(1), Qt::LeftButton);
        QVERIFY(!c.screen->uinfo_container->isVisibleTo(c.screen));
        QVERIFY(c.screen->change_sex_canvas->isVisible());
        QCOMPARE(c.screen->change_sex_text->text(), QStringLiteral("Anna current sex: female"));
        QVERIFY(c.nav->grab().save(screenshot(QStringLiteral("mobile_zorvaniHome-sex-correction"))));
        QTest::mouseClick(c.screen->maleButton, Qt::LeftButton);
        QVERIFY(!c.screen->change_sex_canvas->isVisible());
        QVERIFY(c.both([&] { return transcriptHas(c.screen->chat_txt, QStringLiteral("Successfully changed.")); }));
        QVERIFY(c.both([&] {
            return c.peer.text(QStringLiteral("chat_txt")).contains(QStringLiteral("Hanna to You: Your sex was changed to Male"));
        }));
        QCOMPARE(counted(QStringLiteral("changeUserSex done")), 1);
        c.ctrl->cancelChat(platform::ui::ViewSpec());
    }

    // Anna reports Emil as under age: her own line says so, and Emil reads the report.
    void reportReachesThePartner()
    {
        Chat c;
        QVERIFY(enter(c, QStringLiteral("101"), QStringLiteral("Anna"), 1, 105, QStringLiteral("Emil")));
        const textClass *t = c.ctrl->Texts();
        QVERIFY(openCard(c));
        QVERIFY(!c.screen->admin_btns->isVisibleTo(c.screen));
        QTest::mouseClick(c.screen->underageButton, Qt::LeftButton);
        QVERIFY(!c.screen->uinfo_container->isVisibleTo(c.screen));
        QVERIFY(c.screen->popup_warning->isVisible());
        QVERIFY(c.screen->popWarningYesBtn->isEnabled());
        QCOMPARE(c.screen->popup_warning_text->text(), t->popup_warning());
        QVERIFY(c.nav->grab().save(screenshot(QStringLiteral("mobile_zorvaniHome-report"))));
        QTest::mouseClick(c.screen->popWarningYesBtn, Qt::LeftButton);
        QVERIFY(!c.screen->popup_warning->isVisible());
        QVERIFY(transcriptHas(c.screen->chat_txt, t->You() + QStringLiteral(" to Emil: ") + t->underage_send_warning1()));
        QVERIFY(c.both([&] {
            return c.peer.text(QStringLiteral("chat_txt")).contains(QStringLiteral("Anna to You: ") + t->underage_send_warning1());
        }));
        c.ctrl->cancelChat(platform::ui::ViewSpec());
    }

    // Anna is no administrator: a client that claims she is still gets the service's refusal,
    // and her partner stays in the chat.
    void nonAdministratorsBanRefused()
    {
        Chat c;
        QVERIFY(enter(c, QStringLiteral("101"), QStringLiteral("Anna"), 1, 105, QStringLiteral("Emil")));
        c.ctrl->my_member_level = 1;
        const int refusedBefore = counted(QStringLiteral("setBan refused"));
        c.ctrl->adminBan(5);
        QVERIFY(c.both([&] { return transcriptHas(c.screen->chat_txt, c.ctrl->Texts()->You() + QStringLiteral(" to Emil: Error while banning user")); }));
        QCOMPARE(counted(QStringLiteral("setBan refused")), refusedBefore + 1);
        QCOMPARE(c.ctrl->oppoNickname(), QStringLiteral("Emil"));
        // Emil's next polls come and go without a ban.
        const int polls = counted(QStringLiteral("poll update"));
        QVERIFY(c.both([&] { return counted(QStringLiteral("poll update")) >= polls + 4; }));
        QCOMPARE(c.peer.screens().constLast(), QStringLiteral("mobile_zorvaniHome"));
        c.ctrl->cancelChat(platform::ui::ViewSpec());
    }

    // Anna bans Emil: he reads that he was banned and moves on, one poll carries the ban, and
    // the two are not paired again, not even when Anna asks for him.
    void membersBanKeepsThePairApart()
    {
        Chat c;
        QVERIFY(enter(c, QStringLiteral("101"), QStringLiteral("Anna"), 1, 105, QStringLiteral("Emil")));
        const textClass *t = c.ctrl->Texts();
        const QString emil = c.ctrl->backUserId;
        const int carried = counted(QStringLiteral("poll banUserId"));
        QTest::mouseClick(c.screen->ban_btn, Qt::LeftButton);
        QVERIFY(c.both([&] { return c.peer.text(QStringLiteral("chat_txt")).contains(t->banned_txt()); }));
        QVERIFY(c.both([&] { return counted(QStringLiteral("poll banUserId")) == carried + 1 && !c.ctrl->banUserStatus; }));
        // Both search; several rounds of polls pair neither with the other.
        const int searches = counted(QStringLiteral("poll next_stream")) + counted(QStringLiteral("poll update"));
        QVERIFY(c.both([&] {
            return counted(QStringLiteral("poll next_stream")) + counted(QStringLiteral("poll update")) >= searches + 8;
        }));
        QCOMPARE(c.screen->oppo_name_label->text(), t->search_txt());
        QCOMPARE(c.peer.text(QStringLiteral("oppo_name_label")), t->search_txt());
        QCOMPARE(counted(QStringLiteral("poll banUserId")), carried + 1);
        c.screen->chat_txt->clearParagraphs();
        c.ctrl->connectToIdFromChat(emil);
        QVERIFY(c.both([&] { return transcriptHas(c.screen->chat_txt, t->already_banned_txt()); }));
        c.ctrl->cancelChat(platform::ui::ViewSpec());
    }
};

QTEST_MAIN(tst_moderation_pair)
#include "tst_moderation_pair.moc"
