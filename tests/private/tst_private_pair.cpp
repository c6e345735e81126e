// A priced private chat between real clients: this process's Anna (the inviter, 40 credits)
// and the second client's Emil (a model at 10 credits), with a third client (Bert) watching
// Anna, against the real stand-in, media server and broker, each client on its own virtual
// clock. The chat script's records move the credits; the database is read back.
#include "ChatPair.h"
#include "ChatPeer.h"
#include "ClockPump.h"
#include "ProviderPages.h"
#include "StandIn.h"

#include "platform/media/MediaDevices.h"
#include "platform/ui/ViewNavigator.h"
#include "views/mobile_zorvaniHome.h"

#include <QDir>
#include <QJsonArray>
#include <QLabel>
#include <QNetworkReply>
#include <QPushButton>

using namespace chattest;
using testsupport::ChatPeer;

namespace {

// A null pane gives an empty list, because the pointer is tested in the loop condition. Callers
// that take first() therefore rely on the pane holding at least one paragraph.
QStringList paneLines(const platform::ui::RichTextView *pane)
{
    QStringList out;
    for (int i = 0; pane && i < pane->paragraphCount(); ++i)
        out << pane->paragraphText(i);
    return out;
}

// Sends the form and runs the event loop until the reply has finished or 10 seconds have passed.
// The body is all a caller gets, so callers compare it with the expected text to notice a failed
// request.
QByteArray post(const QUrl &url, const QByteArray &form)
{
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    QNetworkReply *reply = nam.post(request, form);
    QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}

} // namespace

// Plays one paid private chat from the first meeting to the charge, then a second one that ends
// too early to cost anything. The screens are driven by clicks and key presses, and the outcome is
// read back through the service's test routes: balances, private history and request counters. The
// counters and history rows add up over the whole run, so later steps compare with totals that
// include the earlier ones.
class tst_private_pair : public QObject
{
    Q_OBJECT
    testsupport::StandIn m_service;

    QJsonDocument get(const QString &path) { return QJsonDocument::fromJson(testsupport::httpGet(QUrl(m_service.url(path)))); }
    qint64 credits(int member) { return get(QStringLiteral("/test/member-media/credits/%1").arg(member)).object().value("credits").toInteger(); }
    QJsonArray history() { return get(QStringLiteral("/test/private/history")).array(); }
    int counted(const QString &what) { return testsupport::httpGet(QUrl(m_service.url(QStringLiteral("/test/count/") + what))).toInt(); }
    // Looks the member up in the service's user list and returns 0 when there is no entry, which
    // is why the caller checks for a positive id. member_id is compared as a JSON string, while
    // chat_id is read as a number. With several entries the last one wins.
    qint64 chatIdOf(const QString &member)
    {
        qint64 id = 0;
        for (const auto &u : get(QStringLiteral("/test/chat/users")).array())
            if (u.toObject().value("member_id").toString() == member)
                id = u.toObject().value("chat_id").toInteger();
        return id;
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
    }

    // The steps build on each other and can't be reordered: the balances go from 40 and 5 to 30
    // and 15 at the single charge and must stay there to the end.
    void pricedPrivateChat()
    {
        testsupport::ControllerFixture fixture(m_service.baseUrl() + QStringLiteral("/"));
        // The devices get the fixture's timers, the same ones the pump below drives, so they run
        // on this client's virtual clock.
        platform::Services::provide<platform::media::MediaDevices>(new platform::media::MediaDevices(true, fixture.timers));
        mClass *anna = fixture.controller();
        platform::ui::ViewNavigator nav;
        auto *screen = enterAnnasChat(nav, anna, fixture.timers);
        QVERIFY(screen);
        const components::textClass *t = anna->Texts();

        ChatPeer emil;
        QVERIFY(emil.start(m_service.baseUrl()));
        QVERIFY2(emil.enterChat(105), qPrintable(emil.error()));
        // The lambda below captures this list by reference, so adding or removing a peer later
        // changes whose clocks are moved.
        QList<ChatPeer *> peers{&emil};
        // Every clock moves: each side's poll, camera and timers run on its own.
        const auto all = [&](const std::function<bool()> &done, int limit = 90000) {
            // Each round tests the condition first and then moves each listed peer by 100 ms. A
            // peer that can't advance ends the pumping early by returning true, and the final
            // done() turns that into a failure. The condition is thus evaluated again after
            // success, so it must have no side effects and must still hold.
            return testsupport::pumpUntil(fixture.timers, [&] {
                if (done())
                    return true;
                for (ChatPeer *p : peers)
                    if (!p->advance(100))
                        return true;
                return false;
            }, limit, 100) && done();
        };
        QVERIFY(all([&] { return anna->oppoNickname() == QLatin1String("Emil") && screen->private_btn->isEnabled(); }));
        QVERIFY(all([&] { return emil.enabled(QStringLiteral("next_btn")); }));
        // Emil signed in as a model: his settings show his rate.
        QVERIFY(emil.press(QStringLiteral("setting_img")));
        QVERIFY(emil.visible(QStringLiteral("modelRateInfo")));
        QCOMPARE(emil.text(QStringLiteral("modelRateInput")), QStringLiteral("10"));
        QVERIFY(emil.press(QStringLiteral("userListCloseButton")));

        // Bert watches Anna.
        ChatPeer bert;
        QVERIFY(bert.start(m_service.baseUrl()));
        QVERIFY2(bert.enterChat(102), qPrintable(bert.error()));
        peers << &bert;
        // Read only after Bert has entered, since the id comes from the list of users in the chat.
        const qint64 bertChat = chatIdOf(QStringLiteral("102"));
        QVERIFY(bertChat > 0);
        QCOMPARE(post(QUrl(m_service.url(QStringLiteral("/test/chat/poll/watch"))),
                      QStringLiteral("watcher=%1&watched=%2").arg(bertChat).arg(anna->myChatId()).toUtf8()),
                 QByteArray("ok"));
        // Kept in a variable because it is used twice: first to see Bert reach Anna, later to see
        // his label change to something else.
        const QString annaOnBert = t->oppoName() + QStringLiteral(": Anna");
        QVERIFY(all([&] { return bert.text(QStringLiteral("oppo_name_label")) == annaOnBert; }));

        // A line before the private chat, which the private chat's panes no longer show.
        screen->txt_input->setFocus();
        QTest::keyClicks(screen->txt_input, QStringLiteral("Before we go private"));
        QTest::keyClick(screen->txt_input, Qt::Key_Return);
        // Waiting until the line has reached Emil gives the later checks their meaning: its
        // absence from his pane then shows that the pane was emptied, not that the line never
        // arrived.
        QVERIFY(all([&] { return emil.text(QStringLiteral("chat_txt")).contains(QStringLiteral("Before we go private")); }));

        // Anna asks; the price question names Emil's rate and description.
        const qint64 annaBefore = credits(101), emilBefore = credits(105);
        QCOMPARE(annaBefore, 40);
        QCOMPARE(emilBefore, 5);
        QTest::mouseClick(screen->private_btn, Qt::LeftButton);
        // The same canvas serves both sides: here it asks the inviter about the price, and on
        // Emil's screen it shows the invitation. Only Anna's accept click sends the request on to
        // him.
        QVERIFY(all([&] { return screen->private_mess_canvas->isVisibleTo(screen); }));
        QCOMPARE(screen->private_mess_text->text(), QString(t->warning_mes_15()).replace("%rate%", "10"));
        QCOMPARE(screen->private_description_text->text(),
                 QStringLiteral("One to one: camera tips, film talk and a look behind the scenes."));
        QTest::mouseClick(screen->acceptPrivateButton, Qt::LeftButton);

        // Emil is invited and accepts.
        QVERIFY(all([&] { return emil.visible(QStringLiteral("private_mess_canvas")); }));
        QCOMPARE(emil.text(QStringLiteral("private_mess_text")), QStringLiteral("Anna ") + t->warning_mes_10());
        QVERIFY(emil.press(QStringLiteral("acceptPrivateButton")));

        // Both are private, their panes emptied; Bert leaves Anna.
        QVERIFY(all([&] { return anna->isPrivat == 1 && emil.text(QStringLiteral("chat_txt")).contains(t->warning_mes_12()); }));
        // The notice has to be the very first line, which holds only if the pane was cleared
        // before it was written.
        QCOMPARE(paneLines(screen->chat_txt).first(), t->warning_mes_12());
        QVERIFY(!paneLines(screen->chat_txt).join('|').contains(QStringLiteral("Before we go private")));
        QVERIFY(!emil.text(QStringLiteral("chat_txt")).contains(QStringLiteral("Before we go private")));
        QVERIFY(all([&] { return bert.text(QStringLiteral("chat_txt")).contains(QStringLiteral("Anna ") + t->inPrivateChat()); }));
        QVERIFY(all([&] { return bert.text(QStringLiteral("oppo_name_label")) != annaOnBert; }));
        // Bert's part is done: he goes, and the chat script no longer offers him to anybody.
        bert.stop();
        // He must also leave the list, or the next wait would try to advance a client that has
        // stopped.
        peers.removeOne(&bert);
        // A watched value of 0 undoes the assignment made above.
        QCOMPARE(post(QUrl(m_service.url(QStringLiteral("/test/chat/poll/watch"))),
                      QStringLiteral("watcher=%1&watched=0").arg(bertChat).toUtf8()),
                 QByteArray("ok"));
        QVERIFY(!screen->private_btn->isEnabled());
        QVERIFY(!screen->ban_btn->isEnabled());
        // Waits for the record before Emil's clock jumps ahead; the later checks read this row as
        // index 0.
        QVERIFY(all([&] { return history().size() == 1; }));
        screen->txt_input->setFocus();
        QTest::keyClicks(screen->txt_input, QStringLiteral("Just us now"));
        QTest::keyClick(screen->txt_input, Qt::Key_Return);
        QVERIFY(all([&] { return emil.text(QStringLiteral("chat_txt")).contains(QStringLiteral("Just us now")); }));
        const QString dir = testsupport::screenshotDir();
        // The folder has to exist first, because saving a pixmap doesn't create it.
        QDir().mkpath(dir);
        QVERIFY(nav.grab().save(dir + QStringLiteral("/mobile_zorvaniHome-private-chat.png")));

        // A minute on Emil's clock: one charge at Emil's stored rate.
        QCOMPARE(credits(101), annaBefore);
        QVERIFY(emil.advance(60000));
        // Emil's balance goes from 5 to 15. Once that shows, Anna's must already read 30, so her
        // side is compared without another wait.
        QVERIFY(all([&] { return credits(105) == emilBefore + 10; }));
        QCOMPARE(credits(101), annaBefore - 10);
        // Another minute: no second charge. Two more polls of the clients come after any
        // request that minute would have sent.
        QCOMPARE(counted(QStringLiteral("chat take_money")), 1);
        QVERIFY(emil.advance(60000));
        // Nothing can be waited for when the point is that no request comes, so progress is
        // measured in polls. The count is taken at the moment of the call: with 20 polls so far,
        // it waits for 22.
        const auto twoPollsLater = [&] {
            const int polls = counted(QStringLiteral("poll update"));
            return all([&] { return counted(QStringLiteral("poll update")) >= polls + 2; });
        };
        QVERIFY(twoPollsLater());
        QCOMPARE(counted(QStringLiteral("chat take_money")), 1);
        QCOMPARE(credits(105), emilBefore + 10);
        QCOMPARE(history().at(0).toObject().value("charged").toInt(), 1);

        // Anna leaves: both sides end, the record closes, and nothing more is charged.
        QTest::mouseClick(screen->next_btn, Qt::LeftButton);
        // Compared without pumping, so Anna's own state has to change within the click itself.
        // Emil hears of it through the service and is waited for below.
        QCOMPARE(anna->isPrivat, 0);
        QVERIFY(paneLines(screen->chat_txt).contains(t->warning_mes_17()));
        QVERIFY(all([&] { return emil.text(QStringLiteral("chat_txt")).contains(t->warning_mes_17()); }));
        QVERIFY(all([&] { return history().at(0).toObject().value("ended").toInt() == 1; }));
        QVERIFY(emil.advance(60000));
        QVERIFY(twoPollsLater());
        QCOMPARE(counted(QStringLiteral("chat take_money")), 1);
        QCOMPARE(credits(101), annaBefore - 10);
        QCOMPARE(credits(105), emilBefore + 10);

        // They meet again; a private chat that ends within the minute charges nothing.
        QVERIFY(all([&] { return anna->oppoNickname() == QLatin1String("Emil") && screen->private_btn->isEnabled()
                             && anna->isPrivat == 0; }));
        QTest::mouseClick(screen->private_btn, Qt::LeftButton);
        QVERIFY(all([&] { return screen->private_mess_canvas->isVisibleTo(screen); }));
        QTest::mouseClick(screen->acceptPrivateButton, Qt::LeftButton);
        QVERIFY(all([&] { return emil.visible(QStringLiteral("private_mess_canvas")); }));
        QVERIFY(emil.press(QStringLiteral("acceptPrivateButton")));
        QVERIFY(all([&] { return anna->isPrivat == 1 && history().size() == 2; }));
        // Half a minute, so the charge isn't due yet. This time Emil leaves, which covers the end
        // from the invited side too.
        QVERIFY(emil.advance(30000));
        QVERIFY(emil.press(QStringLiteral("next_btn")));
        QVERIFY(all([&] { return anna->isPrivat == 0 && history().at(1).toObject().value("ended").toInt() == 1; }));
        // Two full minutes, long enough for a one-minute timer left running from the ended chat to
        // show itself.
        QVERIFY(emil.advance(120000));
        QVERIFY(twoPollsLater());
        // Still the total for the whole test, so the second chat didn't even send a request for
        // money.
        QCOMPARE(counted(QStringLiteral("chat take_money")), 1);
        QCOMPARE(history().at(1).toObject().value("charged").toInt(), 0);
        QCOMPARE(credits(101), annaBefore - 10);
        QCOMPARE(credits(105), emilBefore + 10);
        QCOMPARE(testsupport::httpGet(QUrl(m_service.url(QStringLiteral("/test/count/private_charged")))), QByteArray("1"));

        emil.stop();
        anna->cancelChat(platform::ui::ViewSpec());
        // Emil has stopped but is still in the peer list, so this wait pumps only Anna's timers.
        // The views have to be gone before the fixture is destroyed at the end of the function.
        QVERIFY(testsupport::pumpUntil(fixture.timers, [&] { return nav.names().isEmpty(); }));
    }
};

QTEST_MAIN(tst_private_pair)
#include "tst_private_pair.moc"
