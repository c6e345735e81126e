/*
 * Reads a member's photo or video items over AMF into a list model and handles the two row
 * actions, comments and deletion. A read runs get_user_photos and then onPhotos, which either
 * fills the model and starts the row listener or schedules another read. A delete event goes from
 * onRowEvent through the confirmation panel to deletePhoto and onDeleted, where a reply of "ok"
 * starts a fresh read. m_retry holds the pending timer of the next read, and pendingDelete the
 * item in question while the panel waits for its answer.
 */
#include "views/managePhotoView.h"

#include "platform/ui/ActionBar.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/Density.h"
#include "platform/ui/RowList.h"
#include "views/commentsView.h"
#include "views/viewKit.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using platform::Value;
using platform::ui::px;
using Text = components::textClass::Text;

// Coming back from the comments screen that onRowEvent pushes runs the constructor again, so no
// state of this object may be relied on across that push.
platform::ui::ViewSpec managePhotoView::spec()
{
    return platform::ui::ViewSpec::of<managePhotoView>(QStringLiteral("managePhotoView"), platform::ui::WhenCovered::Rebuild);
}

managePhotoView::managePhotoView(platform::ui::ViewNavigator &navigator, const components::managePhotoViewData &data)
    : QWidget(&navigator), texts(data.Texts), vipId(data.vipId), manageVideo(data.manageVideo), m_navigator(&navigator),
      m_data(data)
{
    setObjectName(QStringLiteral("managePhotoView"));
    views::paintScreenBackground(this);
    photos_list_array = new components::ownResourceModel(this);

    actionBar = new platform::ui::ActionBar(this);
    backBtn = views::addBackButton(actionBar);
    top_title = manageVideo ? texts->manage_video_txt() : texts->vip_menu_4();
    actionBar->setTitle(top_title);

    manage_photos = new QWidget(this);
    manage_photos->setObjectName(QStringLiteral("manage_photos"));
    auto *panel = new QVBoxLayout(manage_photos);
    panel->setContentsMargins(0, 0, 0, 0);
    busyIndicator = new platform::ui::BusyIndicator(manage_photos, views::timers());
    busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    photos_list = new platform::ui::RowList(manage_photos);
    photos_list->setObjectName(QStringLiteral("photos_list"));
    photos_list->setRowFactory([](QWidget *parent) { return new components::UserPhotos(parent); });
    photos_list->setModel(photos_list_array);
    panel->addWidget(busyIndicator, 0, Qt::AlignHCenter);
    panel->addWidget(photos_list, 1);

    // The question before a deletion, over the screen.
    deleteConfirm = new QFrame(this);
    deleteConfirm->setObjectName(QStringLiteral("deleteConfirm"));
    deleteConfirm->setAutoFillBackground(true);
    {
        QPalette pal = deleteConfirm->palette();
        pal.setColor(QPalette::Window, QColor(0, 0, 0, 130));
        deleteConfirm->setPalette(pal);
        auto *l = new QVBoxLayout(deleteConfirm);
        l->setContentsMargins(px(28), px(28), px(28), px(28));
        QFrame *card = views::makeCard(deleteConfirm, QStringLiteral("deleteConfirmCard"));
        deleteConfirmText = views::makeLabel(card, QStringLiteral("deleteConfirmText"), 22, true);
        deleteConfirmText->setAlignment(Qt::AlignCenter);
        auto *buttons = new QHBoxLayout;
        deleteYesBtn = views::makeButton(card, QStringLiteral("deleteYesBtn"), views::ButtonKind::Primary);
        deleteNoBtn = views::makeButton(card, QStringLiteral("deleteNoBtn"), views::ButtonKind::Secondary);
        views::bindCaption(texts, Text::yes_txt, deleteYesBtn);
        views::bindCaption(texts, Text::no_txt, deleteNoBtn);
        buttons->addWidget(deleteYesBtn);
        buttons->addWidget(deleteNoBtn);
        card->layout()->addWidget(deleteConfirmText);
        static_cast<QVBoxLayout *>(card->layout())->addLayout(buttons);
        l->addStretch(1);
        l->addWidget(card);
        l->addStretch(1);
    }
    // The panel is in no layout: resizeEvent and onRowEvent give it the screen's rectangle, and
    // onRowEvent raises it above the list.
    deleteConfirm->hide();

    QVBoxLayout *root = views::makeScreenLayout(this, actionBar);
    root->addWidget(manage_photos, 1);

    connect(backBtn, &QPushButton::clicked, this, &managePhotoView::back);
    connect(deleteYesBtn, &QPushButton::clicked, this, [this] {
        deleteConfirm->hide();
        // The id is passed by value, so deletePhoto can reset pendingDelete itself before it sends
        // the call.
        deletePhoto(pendingDelete);
    });
    connect(deleteNoBtn, &QPushButton::clicked, this, [this] {
        deleteConfirm->hide();
        pendingDelete = 0;
    });

    manage_photos->show();
    manage_photos->setEnabled(true);
    photos_list->hide();
    busyIndicator->show();
    // One client serves the first read, the retries and the read after a deletion. It has to exist
    // before get_user_photos runs, which takes it without a check.
    AMFGetPhotos = AMFCall::share(new AMFCall(data.conn_url));
    // The handle is zeroed as the timer fires, so a later cancel is not given the handle of a
    // timer already spent.
    m_retry = views::timers()->once(startMs, this, [this] {
        m_retry = 0;
        get_user_photos();
    });
}

QString managePhotoView::service() const
{
    return manageVideo ? QStringLiteral("video_hotornot") : QStringLiteral("hotornot");
}

void managePhotoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    deleteConfirm->setGeometry(rect());
}

// With manageVideo set the call is "video_hotornot.get_user_photos", otherwise
// "hotornot.get_user_photos", with vipId as its argument.
void managePhotoView::get_user_photos()
{
    AMFCall *client = AMFGetPhotos.get();
    m_listReply.expect(client, client->Call(service() + QStringLiteral(".get_user_photos"), Value(vipId)),
                       [this](const AMFEvent &e) { onPhotos(e); });
}

// An array ends the wait, even an empty one, which shows an empty list and schedules no retry. For
// anything else the timer in m_retry is cancelled before the new one is set, so repeated failures
// leave one retry pending instead of several.
void managePhotoView::onPhotos(const AMFEvent &event)
{
    if (event.type != AMFEvent::CALL || !event.data.isArray()) {
        // A status text or a fault: the busy indicator stays and the list is asked for again.
        views::timers()->cancel(m_retry);
        m_retry = views::timers()->once(retryMs, this, [this] {
            m_retry = 0;
            get_user_photos();
        });
        return;
    }
    QList<components::ownResourceItem> items;
    for (int i = 0; i < event.data.length(); ++i)
        items << components::ownResourceItem::of(event.data.at(i), texts, manageVideo);
    photos_list_array->setItems(items);
    listen(true);
    busyIndicator->hide();
    photos_list->show();
}

// The old listener is deleted first in both cases, so a second read replaces it and one tap does
// not run onRowEvent twice. Deleting a null pointer does nothing.
void managePhotoView::listen(bool on)
{
    delete m_rowListener;
    m_rowListener = nullptr;
    if (on)
        m_rowListener = components::CustomEvent1::listen(photos_list, this,
                                                         [this](const components::CustomEvent1 &e) { onRowEvent(e); });
}

void managePhotoView::onRowEvent(const components::CustomEvent1 &event)
{
    const double id = event.data.toNumber();
    if (event.type() == components::CustomEvent1::Comments) {
        commentsViewData d;
        d.conn_url = m_data.conn_url;
        d.id = id;
        d.Texts = texts;
        d.vipId = vipId;
        m_navigator->push(commentsView::spec(), platform::ui::Record::of(d));
    } else if (event.type() == components::CustomEvent1::Delete) {
        // Nothing is sent yet: the id waits here until Yes passes it on or No resets it to 0.
        pendingDelete = id;
        deleteConfirmText->setText(texts->vip_user_delete() + QLatin1Char('?'));
        deleteConfirm->setGeometry(rect());
        deleteConfirm->show();
        deleteConfirm->raise();
    }
}

// Each deletion has its own client, so several can be under way. Both signals are connected before
// the call goes out, and a reply and an error alike reach onDeleted together with the client they
// belong to.
void managePhotoView::deletePhoto(double id)
{
    pendingDelete = 0;
    auto *client = new AMFCall(m_data.conn_url, this);
    AMFDelPhoto << client;
    const auto done = [this, client](const AMFEvent &e) { onDeleted(client, e); };
    connect(client, &AMFCall::callEvent, this, done);
    connect(client, &AMFCall::errorEvent, this, done);
    client->Call(service() + QStringLiteral(".delete_photo"), Value(id));
}

void managePhotoView::onDeleted(AMFCall *client, const AMFEvent &event)
{
    if (event.callId == 0)
        return; // a status of the connection, no reply
    // Disconnecting first keeps further events of this client away from the screen, and
    // deleteLater is needed because the code runs inside one of its signals.
    client->disconnect(this);
    client->Close();
    client->deleteLater();
    AMFDelPhoto.removeAll(client);
    if (event.type != AMFEvent::CALL || !event.data.isText() || event.data.textValue() != QLatin1String("ok"))
        return;
    // From here the rows on show are out of date: the listener goes before them, and a waiting
    // retry is dropped because the read below takes its place.
    listen(false);
    photos_list_array->clear();
    photos_list->hide();
    busyIndicator->show();
    views::timers()->cancel(m_retry);
    m_retry = 0;
    get_user_photos();
}

void managePhotoView::back()
{
    m_navigator->pop(platform::ui::Record());
}
