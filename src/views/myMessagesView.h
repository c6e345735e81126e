#pragma once
// The inbox: the member's received or sent messages, unread ones on top, through a remoting
// client of its own. A row opens the thread with that member. It is built anew whenever it is
// uncovered, and hands back the unread count (myMessagesViewReturn) when it is popped.

#include "amfphp/AMFCall.h"
#include "components/mClass.h"
#include "components/messageItem.h"
#include "platform/core/Timers.h"
#include "platform/ui/ViewNavigator.h"
#include "views/messageList.h"

#include <QPointer>
#include <memory>
#include <QWidget>

class QLabel;
class QPushButton;
class QStandardItemModel;
namespace platform::ui {
class ActionBar;
class CallOut;
class PopUpList;
class RowList;
} // namespace platform::ui

class myMessagesView : public QWidget, public platform::ui::View
{
    Q_OBJECT
public:
    using Data = components::myMessagesViewData;
    myMessagesView(platform::ui::ViewNavigator &navigator, const components::myMessagesViewData &data);
    static platform::ui::ViewSpec spec();

    // The no-photo pictures of the rows (nophoto_big, nophoto_female_big).
    static components::messages::NoPhoto noPhoto();

    components::textClass *texts;
    quint32 vipId = 0;
    int selVal = 0;
    double unreadMessages = 0;
    AMFCallRef AMF;
    components::messagesModel *messagesArray;

    platform::ui::ActionBar *actionBar;
    QPushButton *backBtn;
    platform::ui::CallOut *myCB;
    platform::ui::PopUpList *radiogroup1; // recievedRadio (box 0), sentRadio (box 1)
    platform::ui::RowList *mainList;
    QWidget *loadingContainer;
    QWidget *connectionWarning;
    QPushButton *reconnectBtn;

public slots:
    void getMessages();
    void myCBclose();
    void mainList_clickHandler(int row);
    void reconnect();
    void back();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onGetMessages(const AMFEvent &event);

    platform::ui::ViewNavigator *m_navigator;
    components::myMessagesViewData m_data;
    QStandardItemModel *m_boxes;
    AMFReply m_reply;
    std::unique_ptr<views::MessageList> m_list;
};
