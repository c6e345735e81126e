#pragma once
// A thread: every message between the member and one other member, a header with the other
// member's picture and details, and a reply box that sends a message to that member through
// the controller's one-shot slot. The loads go through the inbox's client.

#include "amfphp/AMFCall.h"
#include "components/messageItem.h"
#include "components/textClass.h"
#include "platform/core/Timers.h"
#include "platform/ui/ViewNavigator.h"
#include "views/messageList.h"

#include <QWidget>
#include <memory>

class QLabel;
class QPlainTextEdit;
class QPushButton;
namespace platform::ui {
class ActionBar;
class PictureLoader;
class RowList;
} // namespace platform::ui

struct replyToMessageViewData
{
    components::textClass *Texts = nullptr;
    QString myVipId;
    QString oppoVipId;
    AMFCallRef AMF; // the inbox's client, held while the thread lives
    QString ava;    // picture address or no-photo picture
    QString oppoName;
};

class replyToMessageView : public QWidget
{
    Q_OBJECT
public:
    using Data = replyToMessageViewData;
    replyToMessageView(platform::ui::ViewNavigator &navigator, const replyToMessageViewData &data);
    static platform::ui::ViewSpec spec();

    // Shortest reply that is sent, in UTF-16 units.
    static constexpr int minimumLength = 10;
    static constexpr int warningMs = 7000;

    components::textClass *Texts;
    QString myVipId, oppoVipId, oppoName;
    components::messagesModel *messagesArray;

    platform::ui::ActionBar *actionBar;
    QPushButton *backBtn, *replyBtn;
    QWidget *header;
    QLabel *ava, *name_lbl, *age_lbl, *sex_lbl, *lang_lbl, *country_lbl, *state_lbl, *city_lbl;
    QWidget *add_comment_cont;
    QPlainTextEdit *comment_area;
    QPushButton *commentAddBtn, *commentCloseBtn;
    QLabel *comment_warning;
    platform::ui::RowList *mainList;
    QWidget *loadingContainer;
    QWidget *connectionWarning;
    QPushButton *reconnectBtn;

public slots:
    void getVipMessages();
    void addCommentShow();
    void addCommentClose();
    void addComment();
    void commentWarningShow(const QString &text);
    void reconnect();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void onGetMessages(const AMFEvent &event);
    void setOppoInfo(const platform::Value &partner);
    void msg_sent(const platform::Value &success, const platform::Value &fault);

    platform::ui::ViewNavigator *m_navigator;
    AMFCallRef m_AMF;
    AMFReply m_reply;
    std::unique_ptr<views::MessageList> m_list;
    platform::ui::PictureLoader *m_picture;
    platform::Timers::Handle m_warningTimer = 0;
};
