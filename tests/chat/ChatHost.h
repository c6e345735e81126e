#pragma once
// Chat panels on real peer-group connections: each host is a small chat screen (the controls
// the panel reads: `chat_txt`, `txt_input`, `translator`, its `mainClass`) with a controller of
// its own, joined to a test group of the shared broker. Posts of the group reach the panel as
// the controller hands them on: every "NetGroup.Posting.Notify" record to gotStreamMessage.

#include "ControllerFixture.h"
#include "TestMain.h"

#include "com/qiv/red5/RtmpSPlayer.h"
#include "components/CirrusConnector.h"
#include "components/GroupClass.h"
#include "components/mClass.h"
#include "components/mainChat.h"
#include "platform/media/TestPattern.h"
#include "platform/media/VideoView.h"
#include "platform/ui/RichTextView.h"
#include "platform/ui/ViewNavigator.h"
#include "views/mobile_zorvaniHome.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>
#include <memory>

namespace chattest {

using components::mClass;
using components::mainChat;
using platform::Value;

inline QJsonObject sampleData()
{
    QFile f(QStringLiteral(VEMORA_SAMPLE_DATA));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// The sample data's forbidden phrases as start-data item 7 sends them.
inline Value sampleForbiddenRows()
{
    Value rows = Value::array();
    for (const auto &r : sampleData().value(QStringLiteral("chat")).toObject().value(QStringLiteral("forbidden_words")).toArray()) {
        const QJsonObject o = r.toObject();
        rows.append(Value::record({{"phrase", Value(o.value("phrase").toString())},
                                   {"daemon_say", Value(o.value("daemon_say").toString())},
                                   {"public", Value(o.value("public").toInt())},
                                   {"private", Value(o.value("private").toInt())},
                                   {"im", Value(o.value("im").toInt())},
                                   {"fb", Value(o.value("fb").toInt())}}));
    }
    return rows;
}

inline QString groupUrl(quint16 port)
{
    const QJsonObject g = sampleData().value(QStringLiteral("group")).toObject();
    return QStringLiteral("mqtt://127.0.0.1:%1/%2").arg(port).arg(g.value(QStringLiteral("service_key")).toString());
}

// The chat's own group as the start data name it, and its posting password.
inline QString chatGroupName()
{
    return sampleData().value("group").toObject().value("name").toString() + QStringLiteral("main");
}
inline QString chatGroupPassword()
{
    return sampleData().value("group").toObject().value("publish_password").toString();
}

inline QString groupPassword(const QString &name)
{
    for (const auto &t : sampleData().value("group").toObject().value("test_groups").toArray())
        if (t.toObject().value("name").toString() == name)
            return t.toObject().value("posting_password").toString();
    return {};
}

// Connects the connector to the shared broker and joins the test group with the group
// object; false when the broker did not take the membership.
inline bool joinGroup(components::CirrusConnector &cirrus, components::GroupClass &group, quint16 brokerPort,
                      const QString &groupName = QStringLiteral("chatpanel-test"), QString password = QString())
{
    if (password.isEmpty())
        password = groupPassword(groupName);
    QList<Value> cirrusStatus;
    QObject::connect(&cirrus, &components::CirrusConnector::netStatus, &cirrus,
                     [&cirrusStatus](const Value &v) { cirrusStatus << v; });
    cirrus.connect(groupUrl(brokerPort));
    const bool connected = QTest::qWaitFor([&] { return !cirrusStatus.isEmpty(); }, 10000)
                           && cirrusStatus.first().toText() == QLatin1String("NetConnection.Connect.Success");
    cirrus.disconnect(&cirrus);
    if (!connected)
        return false;
    bool joined = false;
    const auto watch = QObject::connect(&group, &components::GroupClass::netStatus, &group, [&joined](const Value &v) {
        if (v.field(QStringLiteral("code")).toText() == QLatin1String("NetGroup.Connect.Success"))
            joined = true;
    });
    group.join(&cirrus, groupName, password, QString());
    const bool ok = QTest::qWaitFor([&] { return joined; }, 10000);
    QObject::disconnect(watch);
    return ok;
}

// Hands every post of the group to the panel, as the controller does.
inline void deliverPosts(components::GroupClass &group, mainChat *panel, QList<Value> *received = nullptr)
{
    QObject::connect(&group, &components::GroupClass::netStatus, panel, [panel, received](const Value &info) {
        if (info.field(QStringLiteral("code")).toText() != QLatin1String("NetGroup.Posting.Notify"))
            return;
        if (received)
            *received << info.field(QStringLiteral("message"));
        panel->gotStreamMessage(info.field(QStringLiteral("message")));
    });
}

// Whether a line of the pane reads `text`.
inline bool transcriptHas(const platform::ui::RichTextView *pane, const QString &text)
{
    for (int i = 0; pane && i < pane->paragraphCount(); ++i)
        if (pane->paragraphText(i) == text)
            return true;
    return false;
}

// The styled pieces of a line of the pane.
inline QList<QTextFragment> fragments(const platform::ui::RichTextView *pane, int line)
{
    QList<QTextFragment> out;
    const QTextBlock block = pane->document()->findBlockByNumber(line);
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (it.fragment().isValid())
            out << it.fragment();
    return out;
}

// The frame number stamped in the picture the partner player shows (the synthetic camera's
// pattern), -1 when none reads.
inline qint64 frameOf(const com::qiv::red5::RtmpSPlayer *player)
{
    const platform::media::VideoView *view = player ? player->videoArea() : nullptr;
    const auto stamp = view ? platform::media::TestPattern::read(view->currentImage()) : std::nullopt;
    return stamp ? qint64(stamp->frame) : -1;
}

// The chat screen as far as the panel reads it, with its own controller.
class Host : public QWidget
{
public:
    Host(mClass *controller, const QString &chatId, const QString &nick, const QString &sex)
        : ctrl(controller)
    {
        resize(380, 560);
        setProperty("mainClass", QVariant::fromValue<QObject *>(ctrl));
        auto *layout = new QVBoxLayout(this);
        chat_txt = new platform::ui::RichTextView(this);
        chat_txt->setObjectName(QStringLiteral("chat_txt"));
        txt_input = new QLineEdit(this);
        txt_input->setObjectName(QStringLiteral("txt_input"));
        txt_input->installEventFilter(this);
        translator = new QCheckBox(QStringLiteral("translate"), this);
        translator->setObjectName(QStringLiteral("translator"));
        layout->addWidget(chat_txt);
        layout->addWidget(txt_input);
        layout->addWidget(translator);
        messenger = new mainChat(this);
        messenger->setObjectName(QStringLiteral("messenger"));

        ctrl->app = this;
        ctrl->myChatId = chatId;
        ctrl->myNickname = nick;
        ctrl->Iam = sex;
        ctrl->mainGroup = &group;
        messenger->init(this);
        deliverPosts(group, messenger, &received);
    }

    // Joins the test group on the broker; false when the broker did not take the membership.
    bool join(quint16 brokerPort, const QString &groupName) { return joinGroup(cirrus, group, brokerPort, groupName); }

    // Makes the other host this one's partner.
    void pairWith(const Host &other)
    {
        ctrl->backUserId = other.ctrl->myChatId();
        ctrl->oppoNickname = other.ctrl->myNickname();
        ctrl->oppoSex = other.ctrl->Iam();
    }

    // Types a line into `txt_input` and presses a key there, as the user does.
    void type(const QString &text, Qt::Key key = Qt::Key_Return)
    {
        txt_input->setText(text);
        QTest::keyClick(txt_input, key);
    }

    bool waitForPosts(int n) { return QTest::qWaitFor([&] { return received.size() >= n; }, 10000); }

    QStringList lines() const
    {
        QStringList out;
        for (int i = 0; i < chat_txt->paragraphCount(); ++i)
            out << chat_txt->paragraphText(i);
        return out;
    }

    QList<QTextFragment> fragments(int line) const { return chattest::fragments(chat_txt, line); }

    // Clicks the fragment of line 0 whose text is `text`; false when there is none.
    bool click(const QString &text)
    {
        show();
        if (!QTest::qWaitForWindowExposed(this))
            return false;
        for (const QTextFragment &f : fragments(0)) {
            if (f.text() != text)
                continue;
            QTextCursor cursor(chat_txt->document());
            cursor.setPosition(f.position() + f.length() / 2);
            QTest::mouseClick(chat_txt->viewport(), Qt::LeftButton, {}, chat_txt->cursorRect(cursor).center());
            return true;
        }
        return false;
    }

    mClass *ctrl;
    platform::ui::RichTextView *chat_txt;
    QLineEdit *txt_input;
    QCheckBox *translator;
    mainChat *messenger;
    components::CirrusConnector cirrus;
    components::GroupClass group;
    QList<Value> received; // every record the group delivered

protected:
    // The chat screen hands every key-down of its entry to the controller.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == txt_input && event->type() == QEvent::KeyPress)
            ctrl->sendMsgByKeyboard(static_cast<QKeyEvent *>(event));
        return QWidget::eventFilter(watched, event);
    }
};

// Two chat users, Ann (chat id 501) and Bob (502), partners of each other, each on a
// controller of its own. The first controller is the process's one instance; the second is
// made beside it.
struct Pair
{
    testsupport::ControllerFixture fixture;
    std::unique_ptr<mClass> secondController;
    std::unique_ptr<Host> ann;
    std::unique_ptr<Host> bob;

    explicit Pair(const QString &baseUrl = QStringLiteral("http://127.0.0.1:1/")) : fixture(baseUrl)
    {
        mClass *first = fixture.controller();
        secondController.reset(mClassTestAccess::another());
        ann = std::make_unique<Host>(first, QStringLiteral("501"), QStringLiteral("Ann"), QStringLiteral("1"));
        bob = std::make_unique<Host>(secondController.get(), QStringLiteral("502"), QStringLiteral("Bob"),
                                     QStringLiteral("0"));
        // Both are members, so that the members-only filter lets their lines through.
        ann->ctrl->vipchat = QStringLiteral("101");
        ann->ctrl->mobLoginURL = QStringLiteral("https://members.test/mobilelogin");
        bob->ctrl->mobLoginURL = QStringLiteral("https://members.test/mobilelogin");
        bob->ctrl->vipchat = QStringLiteral("102");
        ann->pairWith(*bob);
        bob->pairWith(*ann);
        mClassTestAccess::setForbiddenList(ann->ctrl, sampleForbiddenRows());
        mClassTestAccess::setForbiddenList(bob->ctrl, sampleForbiddenRows());
    }
    ~Pair()
    {
        // The hosts go before the controllers they point to.
        ann.reset();
        bob.reset();
        secondController.reset();
    }
    // Test programs run at once on the one broker, so each joins a test group of its own.
    bool join(quint16 port, const QString &groupName = QStringLiteral("chatpanel-test"))
    {
        return ann->join(port, groupName) && bob->join(port, groupName);
    }
};

// A member (English) entering the chat with the given controller: the chat screen pushed on
// the navigator with that controller's catalogue; null when the push gave no chat screen.
inline mobile_zorvaniHome *pushChatScreen(platform::ui::ViewNavigator &nav, mClass *controller, const QString &memberId,
                                          const QString &nick, double sex)
{
    auto member = components::vipDetailPtr::create();
    member->vip = memberId;
    member->vip_nick = nick;
    member->usex = sex;
    member->lang = QStringLiteral("en");
    nav.push(mobile_zorvaniHome::spec(),
             platform::ui::Record::of(components::mobile_zorvaniHomeData{member, controller->Texts(), controller}));
    nav.processPending();
    return qobject_cast<mobile_zorvaniHome *>(nav.top());
}

// Anna (member 101, female, English) entering the chat: her chat screen pushed on the
// navigator with the controller's catalogue; null when the push gave no chat screen.
inline mobile_zorvaniHome *pushAnnasChatScreen(platform::ui::ViewNavigator &nav, mClass *anna)
{
    return pushChatScreen(nav, anna, QStringLiteral("101"), QStringLiteral("Anna"), 1);
}

} // namespace chattest
