#pragma once
// The comments on one of the member's own photos or videos, newest first, and a form to add
// one. Each load goes through a comments client of its own; a failed load is asked again
// 5000 ms later while the screen is open. Built per push; it hands nothing back.

#include "amfphp/AMFCall.h"
#include "comments/commentItem.h"
#include "comments/commentsClass.h"
#include "components/textClass.h"
#include "platform/core/Timers.h"
#include "platform/ui/ViewNavigator.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QPushButton;
namespace platform::ui {
class ActionBar;
class BusyIndicator;
class RowList;
} // namespace platform::ui

struct commentsViewData
{
    QString conn_url;
    double id = 0; // the item whose comments are shown
    components::textClass *Texts = nullptr;
    double vipId = 0;
};

class commentsView : public QWidget
{
    Q_OBJECT
public:
    using Data = commentsViewData;
    commentsView(platform::ui::ViewNavigator &navigator, const commentsViewData &data);
    static platform::ui::ViewSpec spec();

    static constexpr int retryMs = 5000;
    static constexpr int minimumComment = 3;

    components::textClass *texts;
    double vipId = 0;
    QPointer<comments::commentsClass> comments;
    AMFCallRef AMF; // the add client
    comments::commentsModel *comments_list_array;

    platform::ui::ActionBar *actionBar;
    QPushButton *backBtn, *addBtn;
    platform::ui::BusyIndicator *busyIndicator;
    platform::ui::RowList *comments_list;
    QWidget *add_comment_cont;
    QPlainTextEdit *comment_area;
    QLabel *comment_warning;
    QPushButton *commentAddBtn, *commentCloseBtn;

public slots:
    void getComments();
    void addCommentShow();
    void addCommentClose();
    void addComment();
    void back();

private:
    void onComments(const comments::commentsEvent &event);
    void msg_sent(const AMFEvent &event);
    void showForm(bool on);

    platform::ui::ViewNavigator *m_navigator;
    commentsViewData m_data;
    AMFReply m_addReply;
    int m_listRequest = 0;
    platform::Timers::Handle m_retry = 0;
};
