// Two clients meet in the chat: this process's chat screen and the second client (chat_peer)
// against the real stand-in, media server and broker. The chat script pairs them, each plays
// the other's stream (frames read back by their stamped numbers), a line goes each way, and
// next and a partner who leaves move them on. With a screenshot of the pair.
#include "ChatPair.h"
#include "ChatPeer.h"
#include "ClockPump.h"
#include "StandIn.h"

#include "platform/media/MediaDevices.h"
#include "platform/media/TestPattern.h"
#include "platform/media/VideoView.h"
#include "platform/ui/ViewNavigator.h"
#include "com/qiv/red5/RtmpSPlayer.h"
#include "views/mobile_zorvaniHome.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

using namespace chattest;
using testsupport::ChatPeer;

class tst_poll_pair : public QObject
{
    Q_OBJECT
    testsupport::StandIn m_service;
    QNetworkAccessManager m_nam;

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
    }

    void pairedPlayChatAndMoveOn()
    {
        testsupport::ControllerFixture fixture(m_service.baseUrl() + QStringLiteral("/"));
        platform::Services::provide<platform::media::MediaDevices>(new platform::media::MediaDevices(true, fixture.timers));
        mClass *anna = fixture.controller();
        platform::ui::ViewNavigator nav;
        auto *screen = enterAnnasChat(nav, anna, fixture.timers);
        QVERIFY(screen);

        ChatPeer peer;
        QVERIFY(peer.start(m_service.baseUrl()));
        QVERIFY2(peer.signIn(105), qPrintable(peer.error())); // Emil
        QVERIFY2(peer.press(QStringLiteral("chatButton")), qPrintable(peer.error()));
        QVERIFY(QTest::qWaitFor([&] { return peer.enabled(QStringLiteral("txt_input")); }, 30000));
        const components::textClass *t = anna->Texts();
        const QString annaOnPeer = t->oppoName() + QStringLiteral(": Anna");
        // Both clocks move: each side's poll, camera and timers run on its own.
        const auto both = [&](const std::function<bool()> &done) { return bothClocks(fixture.timers, peer, done); };

        // Paired: each holds the other and plays the other's stream.
        QVERIFY(both([&] { return anna->oppoNickname() == QLatin1String("Emil") && peer.text("oppo_name_label") == annaOnPeer; }));
        QCOMPARE(anna->isfake, 105);
        QVERIFY(anna->streamToPlay().startsWith(QStringLiteral("rtmp://127.0.0.1:")));
        QVERIFY(both(framesAdvance([&] { return frameOf(screen->oppoPlayer); })));
        QVERIFY(both(framesAdvance([&] { return peer.frame(QStringLiteral("oppoPlayer")); })));
        QVERIFY(both([&] { return screen->next_btn->isEnabled() && peer.enabled(QStringLiteral("next_btn")); }));

        // A line each way.
        screen->chat_txt->clearParagraphs();
        screen->txt_input->setFocus();
        QTest::keyClicks(screen->txt_input, QStringLiteral("Hello Emil"));
        QTest::keyClick(screen->txt_input, Qt::Key_Return);
        QVERIFY(both([&] { return peer.text(QStringLiteral("chat_txt")).contains(QStringLiteral("Anna to You: Hello Emil")); }));
        QVERIFY(peer.type(QStringLiteral("txt_input"), QStringLiteral("Hi Anna")));
        QVERIFY(both([&] { return transcriptHas(screen->chat_txt, QStringLiteral("Emil to You: Hi Anna")); }));
        QVERIFY(transcriptHas(screen->chat_txt, QStringLiteral("You to Emil: Hello Emil")));
        const QString dir = testsupport::screenshotDir();
        QDir().mkpath(dir);
        QVERIFY(nav.grab().save(dir + QStringLiteral("/mobile_zorvaniHome-pair.png")));

        // Next: Anna searches; Emil hears that she is gone, searches too, and they meet again.
        QSignalSpy annaNexts(anna, &mClass::nextRequested);
        QTest::mouseClick(screen->next_btn, Qt::LeftButton);
        QCOMPARE(annaNexts.count(), 1);
        QCOMPARE(screen->oppo_name_label->text(), t->search_txt());
        QVERIFY(!screen->next_btn->isEnabled());
        QVERIFY(both([&] { return peer.text(QStringLiteral("chat_txt")).contains(t->userNotAvailable()); }));
        QVERIFY(both([&] {
            return screen->oppo_name_label->text() == t->oppoName() + QStringLiteral(": Emil")
                && peer.text("oppo_name_label") == annaOnPeer;
        }));
        QVERIFY(both([&] { return frameOf(screen->oppoPlayer) >= 0; }));

        // Emil leaves: his stream ends, and Anna's client moves on.
        screen->chat_txt->clearParagraphs();
        peer.stop();
        QVERIFY(testsupport::pumpUntil(fixture.timers, [&] { return transcriptHas(screen->chat_txt, t->userNotAvailable()); }));
        QCOMPARE(screen->oppo_name_label->text(), t->search_txt());
        QVERIFY(!screen->next_btn->isEnabled());
        anna->cancelChat(platform::ui::ViewSpec());
        QVERIFY(testsupport::pumpUntil(fixture.timers, [&] { return nav.names().isEmpty(); }));
    }
};

QTEST_MAIN(tst_poll_pair)
#include "tst_poll_pair.moc"
