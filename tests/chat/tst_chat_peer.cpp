// The second client of the chat tests, driven over its pipe: it signs in through the stand-in's
// provider, reports its screens, presses and reads controls, moves its own clock and ends.
#include "ChatPeer.h"
#include "StandIn.h"
#include "TestMain.h"

#include <QTest>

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
