// The users list inside a running chat, against the real stand-in, media server and broker:
// OK on a listed user pairs this process's client with the second client (chat_peer), each
// decoding the other's stream; and what each way a list request can go wrong leaves of the
// chat (a system line, or the chat's connections closed and a reconnect armed).
#include "ChatPair.h"
#include "ChatPeer.h"
#include "ClockPump.h"
#include "StandIn.h"

#include "components/LPlayer2.h"
#include "components/Red5Connector.h"
#include "components/userListRenderer.h"
#include "platform/media/MediaDevices.h"
#include "platform/media/TestPattern.h"
#include "platform/media/VideoView.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/RowList.h"
#include "platform/ui/ViewNavigator.h"
#include "com/qiv/red5/RtmpSPlayer.h"
#include "views/mobile_zorvaniHome.h"

#include <QJsonArray>
#include <QNetworkReply>
#include <QPushButton>
#include <QTcpServer>
#include <QTextBlock>

using namespace chattest;
using testsupport::ChatPeer;

namespace {

// The newest line of the pane (it is on top), with its first fragment's colour and pixel size.
struct Line
{
    QString text;
    QColor colour;
    int pixelSize = 0;
};

Line newestLine(const platform::ui::RichTextView *pane)
{
    Line line;
    if (!pane || pane->paragraphCount() == 0)
        return line;
    line.text = pane->paragraphText(0);
    const QTextBlock block = pane->document()->firstBlock();
    if (!block.begin().atEnd()) {
        const QTextCharFormat format = block.begin().fragment().charFormat();
        line.colour = format.foreground().color();
        line.pixelSize = format.font().pixelSize();
    }
    return line;
}

} // namespace

class tst_users_list_chat : public QObject
{
    Q_OBJECT
    testsupport::StandIn m_service;

    QByteArray post(const QString &path)
    {
        QNetworkAccessManager nam;
        QNetworkRequest request{QUrl(m_service.url(path))};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *reply = nam.post(request, QByteArray());
        QSignalSpy done(reply, &QNetworkReply::finished);
        if (!reply->isFinished())
            done.wait(10000);
        const QByteArray body = reply->readAll();
        reply->deleteLater();
        return body;
    }

    // Anna's chat screen, in the chat with her connections up; the partner choice set first.
    mobile_zorvaniHome *enter(testsupport::ControllerFixture &fixture, platform::ui::ViewNavigator &nav,
                              const QString &connectMeTo = QStringLiteral("-1"))
    {
        platform::Services::provide<platform::media::MediaDevices>(new platform::media::MediaDevices(true, fixture.timers));
        nav.setFixedSize(480, 800);
        nav.show();
        auto *screen = pushAnnasChatScreen(nav, fixture.controller());
        if (!screen)
            return nullptr;
        screen->connectMeTo->setSelectedValue(connectMeTo);
        mClass *anna = fixture.controller();
        if (!testsupport::pumpUntil(fixture.timers, [&] {
                return screen->txt_input->isEnabled() && anna->groupJoined && anna->nConnector;
            }))
            return nullptr;
        return screen;
    }

    bool answered(testsupport::ControllerFixture &fixture)
    {
        return testsupport::pumpUntil(fixture.timers, [&] { return !fixture.controller()->userListRequest; });
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
        QCOMPARE(QJsonDocument::fromJson(post(QStringLiteral("/test/chat/crowd?count=5&prefix=Row"))).array().size(), 5);
    }

    void init()
    {
        TESTSUPPORT_REQUIRE_SERVER("VEMORA_MQTT_PORT");
        TESTSUPPORT_REQUIRE_SERVER("VEMORA_NMS_PORT");
    }

    void okOnARowPairsTheClients()
    {
        testsupport::ControllerFixture fixture(m_service.baseUrl() + QStringLiteral("/"));
        platform::ui::ViewNavigator nav;
        // Anna looks for women only, so that the chat script never pairs her with Emil by chance.
        mobile_zorvaniHome *screen = enter(fixture, nav, QStringLiteral("1"));
        QVERIFY(screen);
        mClass *anna = fixture.controller();

        ChatPeer peer;
        QVERIFY(peer.start(m_service.baseUrl()));
        QVERIFY2(peer.signIn(105), qPrintable(peer.error())); // Emil
        QVERIFY2(peer.press(QStringLiteral("chatButton")), qPrintable(peer.error()));
        QVERIFY(QTest::qWaitFor([&] { return peer.enabled(QStringLiteral("txt_input")); }, 30000));
        const auto both = [&](const std::function<bool()> &done) { return bothClocks(fixture.timers, peer, done); };
        // Both keep searching for a while and stay apart.
        const qint64 searchedUntil = peer.clock() + 12000;
        QVERIFY(both([&] { return peer.clock() >= searchedUntil; }));
        QVERIFY(anna->backUserId.isEmpty() || anna->backUserId == QLatin1String("0"));

        anna->searchByNickStart(QStringLiteral("emil"), QStringLiteral("0"));
        QVERIFY(answered(fixture));
        QCOMPARE(screen->user_list->count(), 1);
        auto *row = qobject_cast<components::userListRenderer *>(screen->user_list->rowAt(0));
        QVERIFY(row);
        QCOMPARE(row->item().name, QStringLiteral("Emil"));
        const QString emilsChatId = row->item().id;

        // OK with no row selected does nothing; a tap selects the row, OK connects to it.
        QSignalSpy nexts(anna, &mClass::nextRequested);
        QTest::mouseClick(screen->user_list_ok, Qt::LeftButton);
        QCOMPARE(nexts.count(), 0);
        QVERIFY(screen->user_list_border->isVisible());
        QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(8, 8));
        QCOMPARE(screen->user_list->selectedRow(), 0);
        QTest::mouseClick(screen->user_list_ok, Qt::LeftButton);
        QCOMPARE(nexts.count(), 1);
        QVERIFY(!screen->user_list_border->isVisible());
        QVERIFY(anna->usersListArray.isEmpty());

        // Paired: each holds the other and decodes the other's stream.
        const QString annaOnPeer = anna->Texts()->oppoName() + QStringLiteral(": Anna");
        QVERIFY(both([&] { return anna->backUserId == emilsChatId && peer.text(QStringLiteral("oppo_name_label")) == annaOnPeer; }));
        QCOMPARE(anna->oppoNickname(), QStringLiteral("Emil"));
        QCOMPARE(anna->isfake, 105);
        QVERIFY(both(framesAdvance([&] { return frameOf(screen->oppoPlayer); })));
        QVERIFY(both(framesAdvance([&] { return peer.frame(QStringLiteral("oppoPlayer")); })));
        anna->cancelChat(platform::ui::ViewSpec());
        QVERIFY(testsupport::pumpUntil(fixture.timers, [&] { return nav.names().isEmpty(); }));
    }

    void listRequestGoingWrong_data()
    {
        QTest::addColumn<QString>("how");    // "reply" (dictated status and body) or "address"
        QTest::addColumn<QString>("what");   // the status and body, or the address kind
        QTest::addColumn<QString>("line");   // the pane's new line, "" for none
        QTest::addColumn<bool>("closesChat");
        QTest::newRow("reply not XML") << "reply" << "200 this is not XML" << "User list loading problem" << false;
        QTest::newRow("reply cut short") << "reply" << R"(200 <users><User id="9" name="Cut$1")"
                                         << "User list loading problem" << false;
        QTest::newRow("empty reply") << "reply" << "200 " << "" << false;
        QTest::newRow("server error") << "reply" << "500 <error/>" << "" << true;
        QTest::newRow("nobody listens") << "address" << "refused" << "" << true;
        QTest::newRow("cannot start") << "address" << "ftp" << "User list problem" << false;
    }

    void listRequestGoingWrong()
    {
        QFETCH(QString, how);
        QFETCH(QString, what);
        QFETCH(QString, line);
        QFETCH(bool, closesChat);
        testsupport::ControllerFixture fixture(m_service.baseUrl() + QStringLiteral("/"));
        platform::ui::ViewNavigator nav;
        mobile_zorvaniHome *screen = enter(fixture, nav);
        QVERIFY(screen);
        mClass *anna = fixture.controller();
        anna->searchByNickStart(QStringLiteral("Row"), QStringLiteral("0"));
        QVERIFY(answered(fixture));
        QCOMPARE(anna->usersListArray.size(), 5);
        screen->messenger->botsay(QStringLiteral("marker"));

        const QString resURL = anna->resURL;
        if (how == QLatin1String("reply")) {
            const QString status = what.section(QLatin1Char(' '), 0, 0);
            const QString body = what.section(QLatin1Char(' '), 1);
            QCOMPARE(post(QStringLiteral("/test/chat/userlist/next?status=%1&body=%2")
                              .arg(status, QString::fromLatin1(QUrl::toPercentEncoding(body)))),
                     QByteArray("ok"));
        } else if (what == QLatin1String("refused")) {
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            anna->resURL = QStringLiteral("http://127.0.0.1:%1/res/pellaro.php").arg(closed.serverPort());
        } else {
            anna->resURL = QStringLiteral("ftp://127.0.0.1/res/pellaro.php");
        }
        // The users-list button: the first page of friends, asked with rows held.
        screen->users_list_btn->setEnabled(true);
        QTest::mouseClick(screen->users_list_btn, Qt::LeftButton);
        anna->resURL = resURL; // the poll goes on at the chat script
        QVERIFY(answered(fixture));

        const Line newest = newestLine(screen->chat_txt);
        if (closesChat) {
            // The chat's connections close and the reconnect is armed, as for a lost media server.
            QVERIFY(anna->disconnected);
            QVERIFY(!anna->nConnector && !anna->mainGroup && !anna->player);
            QVERIFY(!screen->txt_input->isEnabled());
            QVERIFY(!screen->user_list_border->isVisible());
            QVERIFY(anna->usersListArray.isEmpty());
            QCOMPARE(newest.text, anna->Texts()->connProblem());
            QVERIFY(fixture.timers->isPending(anna->reconnectInterval));
        } else {
            QVERIFY(!anna->disconnected);
            QVERIFY(anna->nConnector && anna->groupJoined && screen->txt_input->isEnabled());
            QVERIFY(!fixture.timers->isPending(anna->reconnectInterval));
            // The frame shows the rows already held.
            QVERIFY(screen->user_list_border->isVisible());
            QCOMPARE(anna->usersListArray.size(), 5);
            QCOMPARE(screen->user_list->count(), 5);
            QCOMPARE(newest.text, line.isEmpty() ? QStringLiteral("marker") : line);
            if (!line.isEmpty()) {
                QCOMPARE(newest.colour, QColor(QStringLiteral("#e92c2c")));
                QCOMPARE(newest.pixelSize, 22);
            }
        }
        anna->cancelChat(platform::ui::ViewSpec());
        QVERIFY(testsupport::pumpUntil(fixture.timers, [&] { return nav.names().isEmpty(); }));
    }
};

QTEST_MAIN(tst_users_list_chat)
#include "tst_users_list_chat.moc"
