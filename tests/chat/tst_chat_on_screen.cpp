// The chat panel on the real chat screen after the real chat start (stand-in, media server and
// broker): a line typed into the screen's entry goes out through the screen's key forwarding and
// the start data's forbidden phrases, and a partner's line in another language comes back
// translated into the screen's pane; with a screenshot. A screen of a second controller in the
// same process has a panel of that controller.
#include "ChatHost.h"
#include "ClockPump.h"
#include "GatewayScript.h"
#include "StandIn.h"

#include "platform/media/MediaDevices.h"
#include "platform/ui/ViewNavigator.h"
#include "views/mobile_zorvaniHome.h"

#include <QDir>
#include <QPushButton>

using namespace chattest;

namespace {

// The start data of the stand-in, but naming a group of this test's own: the other chat tests
// of a run share the chat's group.
const QString groupStem = QStringLiteral("chatscreen-lines");

QJsonObject startItems()
{
    QJsonArray forbidden;
    for (const auto &r : sampleData().value("chat").toObject().value("forbidden_words").toArray())
        forbidden.append(r);
    return QJsonObject{{"0", qEnvironmentVariable("VEMORA_MQTT_URL")},
                       {"1", groupStem},
                       {"2", QStringLiteral("unused")},
                       {"3", groupPassword(groupStem + QStringLiteral("main"))},
                       {"4", QStringLiteral("cl%1").arg(QCoreApplication::applicationPid())},
                       {"6", QStringLiteral("127.0.0.1:%1/live").arg(testsupport::envPort("VEMORA_NMS_PORT"))},
                       {"7", forbidden},
                       {"9", 5}};
}

} // namespace

class tst_chat_on_screen : public QObject
{
    Q_OBJECT
    testsupport::StandIn m_service;

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_service.start(&error), qPrintable(error));
    }

    void linesBothWaysTranslated()
    {
        TESTSUPPORT_REQUIRE_SERVER("VEMORA_MQTT_PORT");
        TESTSUPPORT_REQUIRE_SERVER("VEMORA_NMS_PORT");
        const quint16 broker = quint16(qEnvironmentVariableIntValue("VEMORA_MQTT_PORT"));
        QVERIFY(testsupport::GatewayScript(m_service.baseUrl()).answerItems(QStringLiteral("morvessa.startMobile"),
                                                                            startItems()));
        testsupport::ControllerFixture fixture(m_service.baseUrl() + QStringLiteral("/"));
        platform::Services::provide<platform::media::MediaDevices>(new platform::media::MediaDevices(true, fixture.timers));
        mClass *anna = fixture.controller();
        std::unique_ptr<mClass> second(mClassTestAccess::another());

        platform::ui::ViewNavigator nav;
        nav.setFixedSize(480, 800);
        nav.show();
        auto *screen = pushAnnasChatScreen(nav, anna);
        QVERIFY(screen);
        // The chat start registers the screen's user and joins the group; the entry opens then.
        QVERIFY(testsupport::pumpUntil(fixture.timers, [&] { return screen->txt_input->isEnabled(); }));
        QVERIFY(!anna->myChatId().isEmpty());

        Host bob(second.get(), QStringLiteral("9902"), QStringLiteral("Bob"), QStringLiteral("0"));
        bob.ctrl->vipchat = QStringLiteral("102");
        bob.ctrl->myLanguageId = 22;
        QVERIFY(joinGroup(bob.cirrus, bob.group, broker, groupStem + QStringLiteral("main")));
        // The two as partners, as the partner poll pairs them.
        anna->backUserId = QStringLiteral("9902");
        anna->oppoNickname = QStringLiteral("Bob");
        anna->oppoSex = QStringLiteral("0");
        bob.ctrl->backUserId = anna->myChatId();
        bob.ctrl->oppoNickname = QStringLiteral("Anna");
        bob.ctrl->oppoSex = QStringLiteral("1");
        screen->chat_txt->clearParagraphs(); // the chat start's own notices
        // The settings panel that the chat start opens is closed, as the user does.
        QTest::mouseClick(screen->userListCloseButton, Qt::LeftButton);
        QVERIFY(!screen->user_list_border->isVisible());

        // Anna types on the screen: a forbidden phrase and a phone number stay, the next line
        // goes out.
        screen->txt_input->setFocus();
        QTest::keyClicks(screen->txt_input, QStringLiteral("spamlink"));
        QTest::keyClick(screen->txt_input, Qt::Key_Return);
        QTest::keyClicks(screen->txt_input, QStringLiteral("call 0151 2345"));
        QTest::keyClick(screen->txt_input, Qt::Key_Return);
        QTest::keyClicks(screen->txt_input, QStringLiteral("Hallo Bob!"));
        QTest::keyClick(screen->txt_input, Qt::Key_Return);
        QVERIFY(bob.waitForPosts(1));
        QCOMPARE(bob.lines(), QStringList{QStringLiteral("Anna to You: Hallo Bob!")});

        // Bob answers in German; Anna's screen translates it.
        screen->translator->setChecked(true);
        bob.type(QStringLiteral("Wie geht es dir?"));
        QVERIFY(testsupport::pumpUntil(fixture.timers, [&] {
            return screen->chat_txt->paragraphCount() == 4 && !screen->messenger->translationPending();
        }));
        QCOMPARE(screen->chat_txt->paragraphText(0), QStringLiteral("Bob to You: Wie geht es dir? ([en] Wie geht es dir?)"));
        QCOMPARE(screen->chat_txt->paragraphText(1), QStringLiteral("You to Bob: Hallo Bob!"));
        QCOMPARE(screen->chat_txt->paragraphText(2), anna->Texts()->contacts_warning());
        QCOMPARE(screen->chat_txt->paragraphText(3), QStringLiteral("Links to other sites are not allowed here."));
        QCOMPARE(bob.received.size(), 1);

        const QString dir = testsupport::screenshotDir();
        QDir().mkpath(dir);
        QVERIFY(nav.grab().save(dir + QStringLiteral("/mobile_zorvaniHome-translated.png")));
        anna->cancelChat(platform::ui::ViewSpec());
        QVERIFY(testsupport::pumpUntil(fixture.timers, [&] { return nav.names().isEmpty(); }));
    }

    // A chat screen of a controller beside the process's instance (two chat users in one
    // process): its panel posts and reads as the screen's own controller.
    void panelOfTheScreensOwnController()
    {
        TESTSUPPORT_REQUIRE_SERVER("VEMORA_MQTT_PORT");
        TESTSUPPORT_REQUIRE_SERVER("VEMORA_NMS_PORT");
        const quint16 broker = quint16(qEnvironmentVariableIntValue("VEMORA_MQTT_PORT"));
        QVERIFY(testsupport::GatewayScript(m_service.baseUrl()).answerItems(QStringLiteral("morvessa.startMobile"),
                                                                            startItems()));
        testsupport::ControllerFixture fixture(m_service.baseUrl() + QStringLiteral("/"));
        platform::Services::provide<platform::media::MediaDevices>(new platform::media::MediaDevices(true, fixture.timers));
        fixture.controller()->myNickname = QStringLiteral("Anna"); // the instance, outside the chat
        std::unique_ptr<mClass> emil(mClassTestAccess::another());
        std::unique_ptr<mClass> bobs(mClassTestAccess::another());

        platform::ui::ViewNavigator nav;
        nav.setFixedSize(480, 800);
        nav.show();
        auto *screen = pushChatScreen(nav, emil.get(), QStringLiteral("105"), QStringLiteral("Emil"), 0);
        QVERIFY(screen);
        QVERIFY(testsupport::pumpUntil(fixture.timers, [&] { return screen->txt_input->isEnabled(); }));

        Host bob(bobs.get(), QStringLiteral("9902"), QStringLiteral("Bob"), QStringLiteral("0"));
        bob.ctrl->vipchat = QStringLiteral("102");
        QVERIFY(joinGroup(bob.cirrus, bob.group, broker, groupStem + QStringLiteral("main")));
        emil->backUserId = QStringLiteral("9902");
        emil->oppoNickname = QStringLiteral("Bob");
        emil->oppoSex = QStringLiteral("0");
        bob.ctrl->backUserId = emil->myChatId();
        bob.ctrl->oppoNickname = QStringLiteral("Emil");
        bob.ctrl->oppoSex = QStringLiteral("0");
        screen->chat_txt->clearParagraphs();
        QTest::mouseClick(screen->userListCloseButton, Qt::LeftButton);

        screen->txt_input->setFocus();
        QTest::keyClicks(screen->txt_input, QStringLiteral("Hello Bob"));
        QTest::keyClick(screen->txt_input, Qt::Key_Return);
        QVERIFY(bob.waitForPosts(1));
        QCOMPARE(bob.lines(), QStringList{QStringLiteral("Emil to You: Hello Bob")});
        bob.type(QStringLiteral("Hi Emil"));
        QVERIFY(testsupport::pumpUntil(fixture.timers, [&] { return screen->chat_txt->paragraphCount() == 2; }));
        QCOMPARE(screen->chat_txt->paragraphText(0), QStringLiteral("Bob to You: Hi Emil"));
        QCOMPARE(screen->chat_txt->paragraphText(1), QStringLiteral("You to Bob: Hello Bob"));
        emil->cancelChat(platform::ui::ViewSpec());
        QVERIFY(testsupport::pumpUntil(fixture.timers, [&] { return nav.names().isEmpty(); }));
    }
};

QTEST_MAIN(tst_chat_on_screen)
#include "tst_chat_on_screen.moc"
