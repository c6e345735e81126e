/*
 * Loads and shows the comments on one item and sends new ones. getComments starts a load on a
 * fresh list client; onComments then either fills the model and swaps the busy indicator for the
 * list, or sets a timer that starts the next load. A second client, made once in the constructor,
 * carries the add call. msg_sent handles its answer and on success goes back to getComments, so a
 * new comment appears through a reload and is not inserted by hand. m_listRequest ties a reply to
 * the load still awaited.
 */
#include "views/commentsView.h"

#include "comments/commentsList.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/RowList.h"
#include "views/messageList.h"
#include "views/viewKit.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

using platform::Value;
using Text = components::textClass::Text;

platform::ui::ViewSpec commentsView::spec()
{
    return platform::ui::ViewSpec::of<commentsView>(QStringLiteral("commentsView"), platform::ui::WhenCovered::Rebuild);
}

commentsView::commentsView(platform::ui::ViewNavigator &navigator, const commentsViewData &data)
    : QWidget(&navigator), texts(data.Texts), vipId(data.vipId), m_navigator(&navigator), m_data(data)
{
    setObjectName(QStringLiteral("commentsView"));
    views::paintScreenBackground(this);
    comments_list_array = new comments::commentsModel(this);

    actionBar = new platform::ui::ActionBar(this);
    backBtn = views::addBackButton(actionBar);
    texts->watch(Text::comments_text, actionBar, [this](const QString &t) { actionBar->setTitle(t); });
    addBtn = views::makeButton(actionBar, QStringLiteral("addBtn"), views::ButtonKind::Flat);
    views::bindCaption(texts, Text::add_commnent_txt, addBtn);
    actionBar->addAction(addBtn);

    busyIndicator = new platform::ui::BusyIndicator(this, views::timers());
    busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    comments_list = new platform::ui::RowList(this);
    comments_list->setObjectName(QStringLiteral("comments_list"));
    comments_list->setRowFactory([](QWidget *parent) { return new comments::commentsList(parent); });
    comments_list->setModel(comments_list_array);

    const views::TextForm form = views::makeTextForm(this, texts, QStringLiteral("commentAddBtn"), Text::add_commnent_txt,
                                                     QStringLiteral("commentCloseBtn"), Text::Close);
    add_comment_cont = form.card;
    comment_area = form.area;
    comment_warning = form.warning;
    commentAddBtn = form.send;
    commentCloseBtn = form.close;

    QVBoxLayout *root = views::makeScreenLayout(this, actionBar);
    root->addWidget(busyIndicator, 0, Qt::AlignHCenter);
    root->addWidget(comments_list, 1);
    root->addWidget(add_comment_cont);

    connect(backBtn, &QPushButton::clicked, this, &commentsView::back);
    connect(addBtn, &QPushButton::clicked, this, &commentsView::addCommentShow);
    connect(commentCloseBtn, &QPushButton::clicked, this, &commentsView::addCommentClose);
    connect(commentAddBtn, &QPushButton::clicked, this, &commentsView::addComment);

    comments_list->hide();
    AMF = AMFCall::share(new AMFCall(data.conn_url));
    // Comes last, because the reply to a load touches the model, the indicator and the list made
    // above.
    getComments();
}

void commentsView::getComments()
{
    // A load can also start from msg_sent while a retry is still waiting; without the cancel that
    // timer would later start a second load.
    views::timers()->cancel(m_retry);
    m_retry = 0;
    if (comments) {
        comments->Close();
        comments->deleteLater();
    }
    comments = new comments::commentsClass(m_data.conn_url, this);
    connect(comments, &comments::commentsClass::reply, this, &commentsView::onComments);
    m_listRequest = comments->Get(quint32(m_data.id));
}

void commentsView::onComments(const comments::commentsEvent &e)
{
    // Zero means that no load is awaited. With m_listRequest at 7, a late event for request 6 is
    // dropped, and so is a second event for 7, since the first one sets the field to 0.
    if (e.request == 0 || e.request != m_listRequest)
        return;
    m_listRequest = 0;
    if (e.type == comments::commentsEvent::GET && e.data.isStructured()) {
        comments_list_array->setItems(comments::onCommentsResult(e.data));
        busyIndicator->hide();
        comments_list->show();
        return;
    }
    // A status text or a fault: that client goes, and a new one asks again later.
    comments->Close();
    m_retry = views::timers()->once(retryMs, this, [this] {
        m_retry = 0;
        getComments();
    });
}

void commentsView::showForm(bool on)
{
    // Done on opening as well as on closing, so that no draft or old warning carries over.
    comment_area->clear();
    comment_warning->hide();
    add_comment_cont->setVisible(on);
    add_comment_cont->setEnabled(on);
}

void commentsView::addCommentShow()
{
    showForm(true);
}

void commentsView::addCommentClose()
{
    showForm(false);
}

void commentsView::addComment()
{
    comment_warning->hide();
    const QString text = Value::trimBlanks(comment_area->toPlainText());
    // The trimmed text goes back into the field, so that the length counted is the length seen:
    // two letters between blanks count as 2, below minimumComment, and bring the warning; three
    // letters pass.
    comment_area->setPlainText(text);
    if (text.size() < minimumComment) {
        comment_warning->setText(texts->add_comment_warning());
        comment_warning->show();
        return;
    }
    AMFCall *client = AMF.get();
    const int call = client->Call(QStringLiteral("pellaro.add_comment"), Value(m_data.id), Value(text), Value(vipId), Value(vipId));
    // Without a call no reply will come to enable the button again, so it must stay enabled on
    // this path.
    if (call == 0)
        return;
    // One comment at a time: the button waits for the reply.
    commentAddBtn->setEnabled(false);
    m_addReply.expect(client, call, [this](const AMFEvent &e) { msg_sent(e); });
}

void commentsView::msg_sent(const AMFEvent &event)
{
    commentAddBtn->setEnabled(true);
    // Only the exact text "ok" counts as success. Another text is itself shown as the warning, and
    // a fault or a reply that is not text becomes "Error"; the form then stays open with the
    // draft.
    if (event.type == AMFEvent::CALL && event.data.isText() && event.data.textValue() == QLatin1String("ok")) {
        showForm(false);
        busyIndicator->show();
        getComments();
        return;
    }
    comment_warning->setText(event.type == AMFEvent::CALL && event.data.isText() ? event.data.textValue()
                                                                                : QStringLiteral("Error"));
    comment_warning->show();
}

void commentsView::back()
{
    m_navigator->pop(platform::ui::Record());
}
