// The second client of the chat tests, driven over its pipe: it signs in through the stand-in's
// provider, reports its screens, presses and reads controls, moves its own clock and ends; it
// enters the chat and its typed lines reach a panel of this process through the chat's group.
#include "ChatHost.h"
#include "ChatPeer.h"
#include "StandIn.h"
#include "TestMain.h"

#include <QRandomGenerator>

#include <QTest>

using platform::Value;
using testsupport::ChatPeer;

class tst_chat_peer : public QObject
{
    Q_OBJECT
    testsupport::StandIn m_service;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }

    void signsInAndDrivesTheMenu()
    {
        ChatPeer peer;
        QVERIFY(peer.start(m_service.baseUrl()));
        QCOMPARE(peer.screens(), QStringList());
        QVERIFY2(peer.signIn(102), qPrintable(peer.error())); // Bert, whose membership ran out
        QCOMPARE(peer.screens(), QStringList{QStringLiteral("chooseSexView")});
        QVERIFY(!peer.text(QStringLiteral("chatButton")).isEmpty());

        QVERIFY(peer.visible(QStringLiteral("expiredPopup")));
        QVERIFY2(peer.press(QStringLiteral("expiredPopupClose")), qPrintable(peer.error()));
        QVERIFY(!peer.visible(QStringLiteral("expiredPopup")));
        // Hidden and disabled controls cannot be pressed; unknown ones are named.
        QVERIFY(!peer.press(QStringLiteral("expiredPopupClose")));
        QVERIFY(peer.error().contains(QStringLiteral("hidden or disabled")));
        QVERIFY(!peer.ok(QStringLiteral("text noSuchControl")));
        QCOMPARE(peer.error(), QStringLiteral("no control noSuchControl"));
        QVERIFY(!peer.ok(QStringLiteral("fly away")));

        // Its clock is its own and moves only when told.
        const qint64 before = peer.clock();
        QVERIFY(before > 0);
        QCOMPARE(peer.clock(), before);
        QVERIFY(peer.advance(7000));
        QCOMPARE(peer.clock(), before + 7000);
        QVERIFY(!peer.advance(-1));

        QVERIFY(peer.ok(QStringLiteral("quit")));
        QTRY_VERIFY(!peer.running());
        QCOMPARE(peer.exitCode(), 0);
    }

    void entersTheChatAndPostsLines()
    {
        TESTSUPPORT_REQUIRE_SERVER("VEMORA_MQTT_PORT");
        TESTSUPPORT_REQUIRE_SERVER("VEMORA_NMS_PORT");
        const quint16 broker = quint16(qEnvironmentVariableIntValue("VEMORA_MQTT_PORT"));
        // A reader of the chat's group in this process, taking lines from anybody.
        testsupport::ControllerFixture fixture;
        chattest::Host reader(fixture.controller(), QStringLiteral("9901"), QStringLiteral("Reader"),
                              QStringLiteral("0"));
        reader.ctrl->show_only_partner_msg = false;
        reader.ctrl->show_only_vip_msg = false;
        QVERIFY(chattest::joinGroup(reader.cirrus, reader.group, broker, chattest::chatGroupName(),
                                    chattest::chatGroupPassword()));

        ChatPeer peer;
        QVERIFY(peer.start(m_service.baseUrl()));
        QVERIFY2(peer.signIn(101), qPrintable(peer.error())); // Anna
        QVERIFY2(peer.press(QStringLiteral("chatButton")), qPrintable(peer.error()));
        QCOMPARE(peer.screens(), (QStringList{QStringLiteral("chooseSexView"), QStringLiteral("mobile_zorvaniHome")}));
        // The entry opens once the chat's group is joined.
        QVERIFY(QTest::qWaitFor([&] { return peer.enabled(QStringLiteral("txt_input")); }, 30000));

        // The start data's forbidden phrases hold at the peer; a plain line goes out.
        // Letters only: more than three digits would stop the line.
        QString token;
        for (int i = 0; i < 12; ++i)
            token += QChar(u'a' + QRandomGenerator::global()->bounded(26));
        QVERIFY2(peer.type(QStringLiteral("txt_input"), QStringLiteral("spamlink ") + token), qPrintable(peer.error()));
        QVERIFY(peer.text(QStringLiteral("chat_txt")).contains(QStringLiteral("Links to other sites are not allowed here.")));
        QVERIFY(peer.type(QStringLiteral("txt_input"), QStringLiteral("hello ") + token));
        QVERIFY2(peer.text(QStringLiteral("chat_txt")).startsWith(QStringLiteral("You: hello ") + token),
                 qPrintable(peer.text(QStringLiteral("chat_txt"))));
        QVERIFY(QTest::qWaitFor([&] { return reader.lines().contains(QStringLiteral("Anna: hello ") + token); }, 10000));
        for (const Value &r : std::as_const(reader.received))
            QVERIFY(!r.field("value").toText().contains(QStringLiteral("spamlink ") + token));
        QVERIFY(peer.ok(QStringLiteral("quit")));
    }

    void signInOfADeletedAccountFails()
    {
        ChatPeer peer;
        QVERIFY(peer.start(m_service.baseUrl()));
        QVERIFY(!peer.signIn(104)); // Dora's account was deleted
        QCOMPARE(peer.error(), QStringLiteral("the sign-in ended at Deleted"));
        QCOMPARE(peer.screens(), QStringList{QStringLiteral("loginView")});
    }

    void endsWhenItsDriverGoes()
    {
        ChatPeer peer;
        QVERIFY(peer.start(m_service.baseUrl()));
        QVERIFY(peer.signIn(101));
        peer.closeInput();
        QTRY_VERIFY_WITH_TIMEOUT(!peer.running(), 10000);
        QCOMPARE(peer.exitCode(), 0);
    }
};

QTEST_MAIN(tst_chat_peer)
#include "tst_chat_peer.moc"
