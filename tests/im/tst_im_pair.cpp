// Instant messages between two clients in the chat: this process's chat screen (Anna) and the
// second client (chat_peer, Emil) against the real stand-in, media server and broker. Emil's
// message opens Anna's reply window at her next poll; her reply sends what she typed; "ok"
// closes the window and the poll 55 s later acknowledges the message; Connect in the window
// of a further message pairs her with its sender; leaving the chat with a window open closes
// it and sets the poll going again.
#include "ChatPair.h"
#include "ChatPeer.h"
#include "ClockPump.h"
#include "GatewayScript.h"
#include "StandIn.h"

#include "components/ExpandedIM.h"
#include "components/controls.h"
#include "platform/media/MediaDevices.h"
#include "platform/ui/ViewNavigator.h"
#include "views/mobile_zorvaniHome.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTextEdit>

using namespace chattest;
using components::ExpandedIM;
using testsupport::ChatPeer;

class tst_im_pair : public QObject
{
    Q_OBJECT
    testsupport::StandIn m_service;

    // The stand-in's record of a message: whether it is read, -1 when there is none.
    int readFlag(qint64 id)
    {
        QSqlDatabase db = QSqlDatabase::database(QStringLiteral("standin"));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT is_read FROM messages WHERE id = ?"));
        q.addBindValue(id);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    }
    qint64 messageId(const QString &body)
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("standin")));
        q.prepare(QStringLiteral("SELECT id FROM messages WHERE body = ? ORDER BY id DESC"));
        q.addBindValue(body);
        return q.exec() && q.next() ? q.value(0).toLongLong() : -1;
    }
    // The newest chat id the member registered with.
    QString chatIdOf(const QString &member)
    {
        QSqlQuery q(QSqlDatabase::database(QStringLiteral("standin")));
        q.prepare(QStringLiteral("SELECT chat_id FROM chat_users WHERE member_id = ? ORDER BY chat_id DESC"));
        q.addBindValue(member);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("standin"));
        db.setDatabaseName(m_service.databasePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        QVERIFY(db.open());
    }

    void init()
    {
        TESTSUPPORT_REQUIRE_SERVER("VEMORA_MQTT_PORT");
        TESTSUPPORT_REQUIRE_SERVER("VEMORA_NMS_PORT");
    }

    void messagesBetweenTwoClients()
    {
        testsupport::ControllerFixture fixture(m_service.baseUrl() + QStringLiteral("/"));
        platform::Services::provide<platform::media::MediaDevices>(new platform::media::MediaDevices(true, fixture.timers));
        testsupport::GatewayScript gateway(m_service.baseUrl());
        mClass *anna = fixture.controller();
        platform::ui::ViewNavigator nav;
        auto *screen = enterAnnasChat(nav, anna, fixture.timers);
        QVERIFY(screen);
        QCOMPARE(anna->vipchat, QStringLiteral("101"));

        ChatPeer peer;
        QVERIFY(peer.start(m_service.baseUrl()));
        QVERIFY2(peer.signIn(105), qPrintable(peer.error())); // Emil
        QVERIFY2(peer.press(QStringLiteral("chatButton")), qPrintable(peer.error()));
        QVERIFY(QTest::qWaitFor([&] { return peer.enabled(QStringLiteral("txt_input")); }, 30000));
        const components::textClass *t = anna->Texts();
        const auto both = [&](const std::function<bool()> &done) { return bothClocks(fixture.timers, peer, done); };
        QVERIFY(both([&] { return anna->oppoNickname() == QLatin1String("Emil") && anna->isfake == 105; }));

        // Emil writes to his partner from the window of her message icon.
        const QString hello = QStringLiteral("Hello Anna, this is Emil from the chat");
        QVERIFY2(peer.press(QStringLiteral("im_img")), qPrintable(peer.error()));
        QVERIFY2(peer.ok(QStringLiteral("write imTextArea ") + hello), qPrintable(peer.error()));
        QVERIFY2(peer.press(QStringLiteral("imSendButton")), qPrintable(peer.error()));
        QVERIFY(QTest::qWaitFor([&] { return !peer.visible(QStringLiteral("imTextArea")); }, 10000));
        const qint64 helloId = messageId(hello);
        QVERIFY(helloId > 0);
        QCOMPARE(readFlag(helloId), 0);

        // Anna's next poll opens the reply window quoting it.
        anna->startImCheck();
        QVERIFY(both([&] { return bool(anna->IMmessenger); }));
        ExpandedIM *w = anna->IMmessenger;
        QCOMPARE(w->type, 1);
        QCOMPARE(w->oppoId, QStringLiteral("105"));
        QCOMPARE(anna->receivedIMid, double(helloId));
        QCOMPARE(w->textArea()->toPlainText(),
                 QStringLiteral("<Message from Emil>:\n\n") + hello + QStringLiteral("\n") + ExpandedIM::separator
                     + QStringLiteral("\n"));
        QCOMPARE(w->sendButton()->text(), t->button_reply_comment());
        QCOMPARE(w->connectButton()->text(), QStringLiteral("Emil  >>>"));
        QCOMPARE(w->canvas->parentWidget(), screen);
        QVERIFY(!fixture.timers->isPending(anna->imInterval));

        // The reply sends only what is typed below the separator.
        w->textArea()->setFocus();
        w->textArea()->moveCursor(QTextCursor::End);
        QTest::keyClicks(w->textArea(), QStringLiteral("Thanks Emil, see you at eight"));
        const QString dir = testsupport::screenshotDir();
        QDir().mkpath(dir);
        QVERIFY(nav.grab().save(dir + QStringLiteral("/ExpandedIM-reply.png")));
        QPointer<components::MyCanvas> panel = w->canvas.data();
        QTest::mouseClick(w->sendButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !anna->IMmessenger; }, 10000));
        QCOMPARE(gateway.lastCall(QStringLiteral("pellaro.sendMessage")),
                 QJsonValue(QJsonArray{"\nThanks Emil, see you at eight", "101", "105", 2}));
        QTRY_VERIFY(!panel);

        // 55 s after "ok" the poll acknowledges the shown message, which is then read.
        const int polls = gateway.counted(QStringLiteral("imCheck"));
        fixture.timers->advance(54999);
        QVERIFY(fixture.timers->isPending(anna->imInterval));
        QCOMPARE(readFlag(helloId), 0);
        fixture.timers->advance(1);
        QTRY_COMPARE(gateway.counted(QStringLiteral("imCheck")), polls + 1);
        QCOMPARE(gateway.lastCall(QStringLiteral("morvessa.imCheck")), QJsonValue(QJsonArray{"101", double(helloId)}));
        QCOMPARE(readFlag(helloId), 1);

        // The same poll finds Emil's older unread message and opens its window.
        QVERIFY(both([&] { return bool(anna->IMmessenger); }));
        w = anna->IMmessenger;
        const qint64 olderId = qint64(anna->receivedIMid);
        QVERIFY(olderId != helloId && readFlag(olderId) == 0);
        QCOMPARE(w->oppoId, QStringLiteral("105"));

        // Anna asks for women only and moves on: the two no longer meet by chance...
        components::controls::setSelectedValue(screen, QStringLiteral("connectMeTo"), QStringLiteral("1"));
        QTest::mouseClick(screen->next_btn, Qt::LeftButton);
        QVERIFY(both([&] { return peer.text(QStringLiteral("oppo_name_label")) == t->search_txt(); }));
        QCOMPARE(screen->oppo_name_label->text(), t->search_txt());
        // ...but Connect in the window asks for Emil's chat id and pairs them.
        QSignalSpy nexts(anna, &mClass::nextRequested);
        QTest::mouseClick(w->connectButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return nexts.count() == 1; }, 10000));
        QCOMPARE(gateway.lastCall(QStringLiteral("pellaro.getStreamId")), QJsonValue(QJsonArray{"105"}));
        QCOMPARE(nexts.at(0), (QList<QVariant>{QStringLiteral("private"), QString(), chatIdOf(QStringLiteral("105"))}));
        QVERIFY(both([&] {
            return screen->oppo_name_label->text() == t->oppoName() + QStringLiteral(": Emil")
                && peer.text("oppo_name_label") == t->oppoName() + QStringLiteral(": Anna");
        }));
        QCOMPARE(anna->IMmessenger.data(), w);
        QVERIFY(!fixture.timers->isPending(anna->imInterval));

        // Leaving with the window open closes it as its Close does: the poll is armed again.
        panel = w->canvas.data();
        anna->cancelChat(platform::ui::ViewSpec());
        QVERIFY(!anna->IMmessenger);
        QVERIFY(fixture.timers->isPending(anna->imInterval));
        QVERIFY(testsupport::pumpUntil(fixture.timers, [&] { return nav.names().isEmpty(); }));
        QVERIFY(!panel);
        const int after = gateway.counted(QStringLiteral("imCheck"));
        fixture.timers->advance(55000);
        QTRY_COMPARE(gateway.counted(QStringLiteral("imCheck")), after + 1);
        QCOMPARE(gateway.lastCall(QStringLiteral("morvessa.imCheck")), QJsonValue(QJsonArray{"101", double(olderId)}));
        QCOMPARE(readFlag(olderId), 1);
    }
};

QTEST_MAIN(tst_im_pair)
#include "tst_im_pair.moc"
