/*
 * Asks the server for one box of the member's messages and shows the answer as rows. The start
 * timer, a box choice and the reconnect button lead to getMessages, which sends vipId and selVal;
 * the answer reaches onGetMessages, which fills messagesArray or shows the warning. On leaving,
 * back gives the navigator the unread count of the last good answer.
 */
#include "views/myMessagesView.h"

#include "components/userInfo.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/Density.h"
#include "platform/ui/PopUpList.h"
#include "platform/ui/RowList.h"
#include "views/messageList.h"
#include "views/replyToMessageView.h"
#include "views/returnRecords.h"
#include "views/viewKit.h"

#include <QStandardItemModel>
#include <QVBoxLayout>

using platform::Value;
using platform::ui::px;
using Text = components::textClass::Text;

platform::ui::ViewSpec myMessagesView::spec()
{
    return platform::ui::ViewSpec::of<myMessagesView>(QStringLiteral("myMessagesView"),
                                                      platform::ui::WhenCovered::Rebuild);
}

components::messages::NoPhoto myMessagesView::noPhoto()
{
    return {components::userInfo::malePicture, components::userInfo::femalePicture};
}

myMessagesView::myMessagesView(platform::ui::ViewNavigator &navigator, const components::myMessagesViewData &data)
    : QWidget(&navigator), texts(data.texts), m_navigator(&navigator), m_data(data)
{
    setObjectName(QStringLiteral("myMessagesView"));
    views::paintScreenBackground(this);
    vipId = Value(data.vipId).toUInt();
    // The thread takes the client on; the controller owns it so that it goes at the latest
    // with the controller, a call still pending or not.
    AMF = AMFCall::share(new AMFCall(data.conn_url, components::mClass::getInstance()));
    messagesArray = new components::messagesModel(this);

    actionBar = new platform::ui::ActionBar(this);
    backBtn = views::addBackButton(actionBar);
    texts->watch(Text::messages_header, actionBar, [this](const QString &t) { actionBar->setTitle(t); });

    m_boxes = new QStandardItemModel(this);
    // The value stored under DataRole is what myCBclose later reads into selVal and getMessages
    // sends. The captured item belongs to m_boxes, a child of this view, which is also the context
    // of the watch.
    const auto box = [this](Text caption, int value) {
        auto *item = new QStandardItem;
        item->setData(value, platform::ui::DataRole);
        m_boxes->appendRow(item);
        texts->watch(caption, this, [item](const QString &t) { item->setText(t); });
    };
    box(Text::messages_button_recieved, 0);
    box(Text::mail_menu_sent, 1);
    myCB = new platform::ui::CallOut(actionBar);
    myCB->setObjectName(QStringLiteral("myCB"));
    myCB->setToolButtonStyle(Qt::ToolButtonTextOnly);
    myCB->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(255,255,255,30); border: none;"
                                       " border-radius: %1px; padding: %2px %3px; }")
                            .arg(px(8))
                            .arg(px(8))
                            .arg(px(14)));
    myCB->setModel(m_boxes);
    radiogroup1 = myCB->list();
    radiogroup1->setObjectName(QStringLiteral("radiogroup1"));
    radiogroup1->setRadioChoices(true);
    // No box has been picked yet, so the caption is set by hand to the one that matches selVal's
    // starting value, 0.
    myCB->setText(texts->messages_button_recieved() + QStringLiteral(" \u25BE"));
    actionBar->addAction(myCB);

    m_list = std::make_unique<views::MessageList>(this, texts, messagesArray);
    mainList = m_list->mainList;
    loadingContainer = m_list->loadingContainer;
    connectionWarning = m_list->connectionWarning;
    reconnectBtn = m_list->reconnectBtn;

    QVBoxLayout *root = views::makeScreenLayout(this, actionBar);
    root->addWidget(mainList, 1);

    connect(backBtn, &QPushButton::clicked, this, &myMessagesView::back);
    connect(myCB, &platform::ui::CallOut::closed, this, &myMessagesView::myCBclose);
    connect(mainList, &platform::ui::RowList::rowTapped, this, &myMessagesView::mainList_clickHandler);
    connect(reconnectBtn, &QPushButton::clicked, this, &myMessagesView::reconnect);

    views::timers()->once(1000, this, [this] { getMessages(); });
}

// The root layout is given mainList alone, so m_list is asked to place its widgets again whenever
// the view's size changes.
void myMessagesView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_list->place();
}

void myMessagesView::getMessages()
{
    AMFCall *client = AMF.get();
    // vipId is unsigned and is widened to 64 bits: 3000000000 stays positive, while a 32-bit int
    // could not hold it.
    m_reply.expect(client, client->Call(QStringLiteral("morvessa.getMessagesList"), Value(qint64(vipId)), Value(selVal)),
                   [this](const AMFEvent &e) { onGetMessages(e); });
}

void myMessagesView::onGetMessages(const AMFEvent &event)
{
    // A list or nothing: a status text, a fault or a reply of another shape leaves the list
    // as it is and offers to load it again.
    if (event.type != AMFEvent::CALL || !event.data.isArray()) {
        m_list->showWarning();
        return;
    }
    // The reply is a pair: the rows at [0], the unread count at [1]. A failed reload leaves the
    // earlier count standing, and before the first good answer it is 0.
    unreadMessages = event.data.at(1).toNumber();
    messagesArray->setItems(components::messages::inboxItems(event.data.at(0), noPhoto()));
    loadingContainer->hide();
}

// Picking the second row yields the data 1, so selVal becomes 1 before getMessages reads it. With
// no row selected, caption and list stay as they are; closing on the same row loads that box
// again.
void myMessagesView::myCBclose()
{
    const int row = radiogroup1->selectedRow();
    if (row < 0)
        return;
    myCB->setText(radiogroup1->selectedLabel() + QStringLiteral(" \u25BE"));
    selVal = Value(radiogroup1->selectedData().toString()).toInt();
    m_list->showLoading();
    getMessages();
}

void myMessagesView::mainList_clickHandler(int row)
{
    const components::messageItem item = messagesArray->at(row);
    // A row whose user id is not a positive number opens no thread. The negated test also turns
    // away NaN, which a plain "<= 0" would let through.
    if (!(Value(item.user_id).toNumber() > 0))
        return;
    replyToMessageViewData d;
    d.Texts = texts;
    d.myVipId = QString::number(vipId);
    d.oppoVipId = item.user_id;
    d.AMF = AMF;
    d.ava = item.ava;
    d.oppoName = item.label;
    m_navigator->push(replyToMessageView::spec(), platform::ui::Record::of(d));
}

// Repeats the request with selVal unchanged, so the box that failed to load is asked for again.
void myMessagesView::reconnect()
{
    connectionWarning->hide();
    getMessages();
}

void myMessagesView::back()
{
    m_navigator->pop(platform::ui::Record::of(myMessagesViewReturn{unreadMessages}));
}
