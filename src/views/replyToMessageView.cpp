/*
 * Shows the messages exchanged with one partner under a card about that partner, and sends
 * replies. Name and picture come with the constructor's data; the other details and the messages
 * come from getVipMessages through onGetMessages, first after a one-second timer. A reply goes
 * from addComment through mClass, not through the client that loads the thread, and ends in
 * msg_sent, which on success closes the form and loads the thread again.
 */
#include "views/replyToMessageView.h"

#include "components/mClass.h"
#include "components/userInfo.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/Density.h"
#include "platform/ui/PictureLoader.h"
#include "platform/ui/RowList.h"
#include "views/messageList.h"
#include "views/viewKit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

using platform::Value;
using platform::ui::px;
using Text = components::textClass::Text;

platform::ui::ViewSpec replyToMessageView::spec()
{
    return platform::ui::ViewSpec::of<replyToMessageView>(QStringLiteral("replyToMessageView"),
                                                          platform::ui::WhenCovered::KeepAlive);
}

replyToMessageView::replyToMessageView(platform::ui::ViewNavigator &navigator, const replyToMessageViewData &data)
    : QWidget(&navigator), Texts(data.Texts), myVipId(data.myVipId), oppoVipId(data.oppoVipId),
      oppoName(data.oppoName), m_navigator(&navigator), m_AMF(data.AMF)
{
    setObjectName(QStringLiteral("replyToMessageView"));
    views::paintScreenBackground(this);
    messagesArray = new components::messagesModel(this);

    actionBar = new platform::ui::ActionBar(this);
    backBtn = views::addBackButton(actionBar);
    actionBar->setTitle(oppoName);
    replyBtn = views::makeButton(actionBar, QStringLiteral("replyBtn"), views::ButtonKind::Flat);
    views::bindCaption(Texts, Text::button_reply_comment, replyBtn);
    actionBar->addAction(replyBtn);

    header = views::makeCard(this, QStringLiteral("header"));
    auto *headerRow = new QHBoxLayout;
    ava = new QLabel(header);
    ava->setObjectName(QStringLiteral("ava"));
    ava->setFixedSize(px(96), px(96));
    ava->setAlignment(Qt::AlignCenter);
    m_picture = new platform::ui::PictureLoader(this);
    m_picture->showIn(ava, QSize(px(96), px(96)));
    headerRow->addWidget(ava, 0, Qt::AlignTop);
    auto *details = new QVBoxLayout;
    details->setSpacing(px(2));
    name_lbl = views::makeLabel(header, QStringLiteral("name_lbl"), 22, true);
    name_lbl->setText(oppoName);
    details->addWidget(name_lbl);
    // Adds each label to the column at once, so the order of the calls below is the order of the
    // lines on the card.
    const auto line = [&](const char *id) {
        QLabel *l = views::makeLabel(header, QLatin1String(id), 16);
        details->addWidget(l);
        return l;
    };
    age_lbl = line("age_lbl");
    sex_lbl = line("sex_lbl");
    lang_lbl = line("lang_lbl");
    country_lbl = line("country_lbl");
    state_lbl = line("state_lbl");
    city_lbl = line("city_lbl");
    details->addStretch(1);
    headerRow->addLayout(details, 1);
    // The cast is unchecked: the card's own layout has to be a QVBoxLayout.
    static_cast<QVBoxLayout *>(header->layout())->addLayout(headerRow);
    {
        // The record's picture: an address, or a no-photo picture itself.
        const bool own = data.ava.startsWith(QLatin1String(":/"));
        m_picture->load(data.ava, own ? data.ava : components::userInfo::malePicture);
    }

    const views::TextForm form = views::makeTextForm(this, Texts, QStringLiteral("commentAddBtn"), Text::messages_button_send1,
                                                     QStringLiteral("commentCloseBtn"), Text::Close);
    add_comment_cont = form.card;
    comment_area = form.area;
    comment_warning = form.warning;
    commentAddBtn = form.send;
    commentCloseBtn = form.close;

    m_list = std::make_unique<views::MessageList>(this, Texts, messagesArray);
    mainList = m_list->mainList;
    loadingContainer = m_list->loadingContainer;
    connectionWarning = m_list->connectionWarning;
    reconnectBtn = m_list->reconnectBtn;

    QVBoxLayout *root = views::makeScreenLayout(this, actionBar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(px(10), px(10), px(10), 0);
    body->setSpacing(px(8));
    // Header and form share the side margins, while the list below runs to the edges. A hidden
    // form takes no room in the layout, so the list grows when the form closes.
    body->addWidget(header);
    body->addWidget(add_comment_cont);
    root->addLayout(body);
    root->addSpacing(px(8));
    root->addWidget(mainList, 1);

    connect(backBtn, &QPushButton::clicked, this, [this] { m_navigator->pop(); });
    connect(replyBtn, &QPushButton::clicked, this, &replyToMessageView::addCommentShow);
    connect(commentCloseBtn, &QPushButton::clicked, this, &replyToMessageView::addCommentClose);
    connect(commentAddBtn, &QPushButton::clicked, this, &replyToMessageView::addComment);
    connect(reconnectBtn, &QPushButton::clicked, this, &replyToMessageView::reconnect);

    views::timers()->once(1000, this, [this] { getVipMessages(); });
}

void replyToMessageView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_list->place();
}

// Without a client nothing is asked and the screen stays as it is. The ids are kept as text and
// turned into unsigned numbers here, the member's own first, then the partner's.
void replyToMessageView::getVipMessages()
{
    AMFCall *client = m_AMF.get();
    if (!client)
        return;
    m_reply.expect(client,
                   client->Call(QStringLiteral("morvessa.getVipMessages"), Value(qint64(Value(myVipId).toUInt())),
                                Value(qint64(Value(oppoVipId).toUInt()))),
                   [this](const AMFEvent &e) { onGetMessages(e); });
}

void replyToMessageView::onGetMessages(const AMFEvent &event)
{
    if (event.type != AMFEvent::CALL || !event.data.isArray()) {
        m_list->showWarning();
        return;
    }
    // The reply holds the partner's record at [0] and the messages at [1]. A reply refused above
    // changes neither the card nor the list.
    setOppoInfo(event.data.at(0));
    messagesArray->setItems(
        components::messages::threadItems(event.data.at(1), myVipId, Texts->You(), oppoName));
    loadingContainer->hide();
}

void replyToMessageView::setOppoInfo(const Value &partner)
{
    // A missing field becomes an empty line on the card instead of the text form of a missing
    // value.
    const auto text = [&](int i) {
        const Value v = partner.at(i);
        return v.isMissing() ? QString() : v.toText();
    };
    lang_lbl->setText(text(5));
    country_lbl->setText(text(6));
    state_lbl->setText(text(7));
    // The birth year stands at [1], the sex code at [2].
    const double born = partner.at(1).toNumber();
    // The age is the plain difference of the years, with no regard to the birthday: born 1990
    // gives 34 throughout 2024. Zero, a negative year or NaN leaves the line empty.
    age_lbl->setText(born == born && born > 0 ? QString::number(views::timers()->now().date().year() - qint64(born))
                                              : QString());
    // Code 1 selects the female caption; whatever does not equal it, an absent code included, gets
    // the male one.
    sex_lbl->setText(partner.at(2).looseEquals(Value(1)) ? Texts->female_txt() : Texts->male_txt());
}

// The form opens blank, so a draft is dropped even if the form was already open. Enabling the card
// undoes what addCommentClose did.
void replyToMessageView::addCommentShow()
{
    comment_area->clear();
    comment_warning->hide();
    add_comment_cont->show();
    add_comment_cont->setEnabled(true);
}

void replyToMessageView::addCommentClose()
{
    comment_area->clear();
    comment_warning->hide();
    add_comment_cont->hide();
    add_comment_cont->setEnabled(false);
}

void replyToMessageView::addComment()
{
    comment_warning->hide();
    const QString text = Value::trimBlanks(comment_area->toPlainText());
    // The trimmed text goes back into the field, so the user sees exactly what is measured and
    // sent. The size counts UTF-16 units, so an emoji may count as two.
    comment_area->setPlainText(text);
    if (text.size() < minimumLength) {
        commentWarningShow(Texts->add_comment_warning());
        return;
    }
    components::mClass *c = components::mClass::getInstance();
    // Blocks a second tap while the message is under way; msg_sent enables the button again
    // whatever the outcome. The length check returns before this point, so a text that is too
    // short can be corrected and sent at once.
    commentAddBtn->setEnabled(false);
    // The answer may arrive after the view has been popped and destroyed; the pointer is null by
    // then and the answer is dropped.
    QPointer<replyToMessageView> self(this);
    c->callAMFPhp(QStringLiteral("pellaro.sendMessage"),
                  {Value(text), Value(qint64(Value(myVipId).toUInt())), Value(qint64(Value(oppoVipId).toUInt())), Value(2)},
                  [self](const Value &success, const Value &fault) {
                      if (self)
                          self->msg_sent(success, fault);
                  });
}

// Only the exact text "ok" counts as sent. Other non-empty text is shown as the warning and wins
// over a fault; a fault without text shows "Error"; with neither, nothing is shown. In these cases
// the form stays open with the text still in it.
void replyToMessageView::msg_sent(const Value &success, const Value &fault)
{
    commentAddBtn->setEnabled(true);
    if (success.isText() && success.textValue() == QLatin1String("ok")) {
        addCommentClose();
        m_list->showLoading();
        getVipMessages();
        return;
    }
    const QString said = success.isMissing() ? QString() : success.toText();
    if (!said.isEmpty())
        commentWarningShow(said);
    else if (!fault.isUndefined())
        commentWarningShow(QStringLiteral("Error"));
}

void replyToMessageView::commentWarningShow(const QString &text)
{
    comment_warning->setText(text);
    comment_warning->show();
    // Without the cancel, the timer of an earlier warning would hide this one too soon. The id is
    // reset once the timer fires, so a finished timer is not cancelled later.
    views::timers()->cancel(m_warningTimer);
    m_warningTimer = views::timers()->once(warningMs, this, [this] {
        m_warningTimer = 0;
        comment_warning->hide();
    });
}

// Leaves the reply form alone, so a half-written text survives loading the thread again.
void replyToMessageView::reconnect()
{
    connectionWarning->hide();
    getVipMessages();
}
