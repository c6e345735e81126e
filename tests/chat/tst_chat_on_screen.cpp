// The chat panel on the real chat screen: a line typed into the screen's entry goes out through
// the screen's key forwarding and the outgoing filter, and a partner's line in another language
// comes back translated into the screen's pane; with a screenshot.
#include "ChatHost.h"
#include "StandIn.h"

#include "platform/ui/ViewNavigator.h"
#include "views/mobile_zorvaniHome.h"

#include <QDir>

using namespace chattest;
using components::mobile_zorvaniHomeData;
using platform::ui::Record;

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
        const quint16 port = quint16(qEnvironmentVariableIntValue("VEMORA_MQTT_PORT"));
        testsupport::ControllerFixture fixture(m_service.baseUrl() + QStringLiteral("/"));
        mClass *anna = fixture.controller();
        std::unique_ptr<mClass> second(mClassTestAccess::another());
        mClassTestAccess::setForbiddenList(anna, sampleForbiddenRows());

        platform::ui::ViewNavigator nav;
        nav.setFixedSize(480, 800);
        nav.show();
        auto member = components::vipDetailPtr::create();
        member->vip = QStringLiteral("101");
        member->vip_nick = QStringLiteral("Anna");
        nav.push(mobile_zorvaniHome::spec(), Record::of(mobile_zorvaniHomeData{member, anna->Texts(), anna}));
        nav.processPending();
        auto *screen = qobject_cast<mobile_zorvaniHome *>(nav.top());
        QVERIFY(screen);

        // What the chat start does once the group is joined: the screen is the controller's,
        // the panel is given the screen, posts reach the panel and the entry is enabled.
        anna->app = screen;
        anna->myChatId = QStringLiteral("501");
        anna->myNickname = QStringLiteral("Anna");
        anna->Iam = QStringLiteral("1");
        anna->vipchat = QStringLiteral("101");
        screen->messenger->init(screen);
        components::CirrusConnector cirrus;
        components::GroupClass group;
        anna->mainGroup = &group;
        deliverPosts(group, screen->messenger);
        // A group of this test's own: the panel tests beside it use theirs.
        const QString groupName = QStringLiteral("chatscreen-lines-test");
        QVERIFY(joinGroup(cirrus, group, port, groupName));
        screen->txt_input->setEnabled(true);

        Host bob(second.get(), QStringLiteral("502"), QStringLiteral("Bob"), QStringLiteral("0"));
        bob.ctrl->vipchat = QStringLiteral("102");
        bob.ctrl->myLanguageId = 22;
        QVERIFY(joinGroup(bob.cirrus, bob.group, port, groupName));
        anna->backUserId = QStringLiteral("502");
        anna->oppoNickname = QStringLiteral("Bob");
        anna->oppoSex = QStringLiteral("0");
        bob.ctrl->backUserId = QStringLiteral("501");
        bob.ctrl->oppoNickname = QStringLiteral("Anna");
        bob.ctrl->oppoSex = QStringLiteral("1");

        // Anna types on the screen: a line with a phone number stays, the next one goes out.
        screen->txt_input->setFocus();
        QTest::keyClicks(screen->txt_input, QStringLiteral("call 0151 2345"));
        QTest::keyClick(screen->txt_input, Qt::Key_Return);
        QCOMPARE(screen->txt_input->text(), QString());
        QTest::keyClicks(screen->txt_input, QStringLiteral("Hallo Bob!"));
        QTest::keyClick(screen->txt_input, Qt::Key_Return);
        QVERIFY(bob.waitForPosts(1));
        QCOMPARE(bob.lines(), QStringList{QStringLiteral("Anna to You: Hallo Bob!")});

        // Bob answers in German; Anna's screen translates it.
        screen->translator->setChecked(true);
        bob.type(QStringLiteral("Wie geht es dir?"));
        QVERIFY(QTest::qWaitFor([&] { return screen->chat_txt->paragraphCount() == 3; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return !screen->messenger->translationPending(); }, 10000));
        QCOMPARE(screen->chat_txt->paragraphText(0), QStringLiteral("Bob to You: Wie geht es dir? ([en] Wie geht es dir?)"));
        QCOMPARE(screen->chat_txt->paragraphText(1), QStringLiteral("You to Bob: Hallo Bob!"));
        QCOMPARE(screen->chat_txt->paragraphText(2), anna->Texts()->contacts_warning());

        const QString dir = testsupport::screenshotDir();
        QDir().mkpath(dir);
        QVERIFY(nav.grab().save(dir + QStringLiteral("/mobile_zorvaniHome-translated.png")));
        nav.popAll();
        nav.processPending();
    }
};

QTEST_MAIN(tst_chat_on_screen)
#include "tst_chat_on_screen.moc"
