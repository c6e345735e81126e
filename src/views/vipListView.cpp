/*
 * Fetches rows of members, turns them into list items and hands a tapped one on to the profile
 * page. Half a second after opening, the constructor's timer starts a search or getFriends; both
 * send their call on the client and arm m_reply, whose handler passes the rows to createResArray.
 * In search mode a full batch switches m_watching on, and the scroll handler uses that flag with
 * m_selectFrom to ask for the next batch. m_reconnectVal records which request went out last, so
 * that the reconnect button can repeat it.
 */
#include "views/vipListView.h"

#include "components/userSearchListRenderer.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/Density.h"
#include "platform/ui/PopUpList.h"
#include "platform/ui/RowList.h"
#include "views/vipInfoView.h"
#include "views/viewKit.h"

#include <QDate>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QVBoxLayout>

using components::textClass;
using platform::Value;
using platform::ui::px;
using Text = components::textClass::Text;

namespace {

// The year handed to the list items follows the views' timers when there are any, so a clock set
// there also governs the items; without timers the system date is used.
int currentYear()
{
    platform::Timers *t = views::timers();
    return t ? t->now().date().year() : QDate::currentDate().year();
}

} // namespace

platform::ui::ViewSpec vipListView::spec()
{
    return platform::ui::ViewSpec::of<vipListView>(QStringLiteral("vipListView"), platform::ui::WhenCovered::KeepAlive);
}

vipListView::vipListView(platform::ui::ViewNavigator &navigator, const components::vipListViewData &data)
    : QWidget(&navigator), m_navigator(&navigator), m_data(data),
      m_texts(data.Texts ? data.Texts : components::mClass::getInstance()->Texts())
{
    setObjectName(QStringLiteral("vipListView"));
    views::paintScreenBackground(this);
    m_vipId = quint32(Value(data.vipId).toInteger());
    // The mode is settled here and does not change later. It picks the title, the first request
    // and the use of the call-out, and it keeps createResArray from watching the scroll position
    // in friends mode.
    m_friends = data.vars.field(QStringLiteral("val")).looseEquals(Value(1));

    actionBar = new platform::ui::ActionBar(this);
    backBtn = views::addBackButton(actionBar);
    actionBar->setTitle(m_friends ? m_texts->vip_menu_8() : m_texts->vip_user_title());
    smallIndicator = new platform::ui::BusyIndicator(actionBar);
    smallIndicator->setObjectName(QStringLiteral("smallIndicator"));
    smallIndicator->setFixedSize(px(36), px(36));
    smallIndicator->hide();
    actionBar->addAction(smallIndicator);

    // The friends call-out: two radio choices, the members one added (0) and those who added one (1).
    m_choices = new QStandardItemModel(this);
    // The number stored under DataRole is what myCBselect later passes to getFriends as the kind.
    // The two caption connections below address the items by position, so the order here must
    // stay: row 0 is friends_title, row 1 is friends_in_title.
    for (const auto &[caption, value] : {std::pair{m_texts->friends_title(), 0}, std::pair{m_texts->friends_in_title(), 1}}) {
        auto *item = new QStandardItem(caption);
        item->setData(value, platform::ui::DataRole);
        m_choices->appendRow(item);
    }
    connect(m_texts, &textClass::friends_titleChanged, this, [this](const QString &t) { m_choices->item(0)->setText(t); });
    connect(m_texts, &textClass::friends_in_titleChanged, this, [this](const QString &t) { m_choices->item(1)->setText(t); });
    myCB = new platform::ui::CallOut(actionBar);
    myCB->setObjectName(QStringLiteral("myCB"));
    myCB->setToolButtonStyle(Qt::ToolButtonTextOnly);
    myCB->setModel(m_choices);
    myCB->list()->setObjectName(QStringLiteral("radiogroup1"));
    myCB->list()->setRadioChoices(true);
    // The first caption stands on the button from the start because the first friends request,
    // sent by the timer below, is for kind 0.
    myCB->setText(m_texts->friends_title() + QStringLiteral(" \u25BE"));
    {
        QFont f = myCB->font();
        f.setPixelSize(px(22));
        myCB->setFont(f);
        myCB->list()->setFont(f);
        myCB->setMinimumHeight(px(52));
        myCB->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(255,255,255,30); border: none;"
                                           " border-radius: %1px; padding: 0 %2px; }")
                                .arg(px(8))
                                .arg(px(12)));
    }
    actionBar->addAction(myCB);

    m_items = new components::memberListModel(this);
    mainList = new platform::ui::RowList(this);
    mainList->setObjectName(QStringLiteral("mainList"));
    mainList->setRowFactory([](QWidget *parent) { return new components::userSearchListRenderer(parent); });
    mainList->setModel(m_items);

    loadingContainer = views::makeLoadingPanel(this, m_texts, QStringLiteral("loadingContainer"));

    const views::ConnectionNotice notice = views::makeReconnectNotice(this, m_texts);
    connectionWarning = notice.card;
    reconnectBtn = notice.button;
    connectionWarning->hide();
    connectionWarning->setEnabled(false);

    QVBoxLayout *root = views::makeScreenLayout(this, actionBar);
    root->addWidget(mainList, 1);

    connect(backBtn, &QPushButton::clicked, this, [this] {
        if (m_navigator)
            m_navigator->pop();
    });
    connect(reconnectBtn, &QPushButton::clicked, this, &vipListView::reconnect);
    connect(mainList, &platform::ui::RowList::scrolled, this, &vipListView::propertyChangeHandler);
    connect(mainList, &platform::ui::RowList::rowTapped, this, &vipListView::openProfile);
    // A pick only closes the call-out; the request hangs on closed. The new choice is therefore
    // read once the call-out is gone, and closing it by other means runs myCBselect too.
    connect(myCB->list(), &platform::ui::PopUpList::picked, myCB, &platform::ui::CallOut::close);
    connect(myCB, &platform::ui::CallOut::closed, this, &vipListView::myCBselect);

    if (m_friends) {
        views::timers()->once(500, this, [this] { getFriends(0); });
    } else {
        myCB->hide();
        myCB->setEnabled(false);
        myCB->setFixedWidth(0);
        views::timers()->once(500, this, [this] { getVipListStart(); });
    }
    placeOverlays();
}

vipListView::~vipListView()
{
    // The children go after this: the list's last scroll changes reach nothing.
    mainList->disconnect(this);
}

bool vipListView::smallIndicatorVisible() const
{
    // isHidden tells whether the indicator itself was switched off. isVisible would also be false
    // while the page is covered or not yet shown, even with a request running.
    return !smallIndicator->isHidden();
}

void vipListView::setSmallIndicator(bool on)
{
    smallIndicator->setVisible(on);
}

void vipListView::getVipListStart()
{
    m_reconnectVal = 1;
    search(1, 0);
}

void vipListView::getVipList(int offset)
{
    setSmallIndicator(true);
    m_reconnectVal = 2;
    search(0, offset);
}

// The opening request passes first 1 and offset 0, a later batch first 0 and its own offset. The
// offset counts rows, not batches. The search fields are read from m_data.vars for each call, so
// later batches belong to the same search as the first.
void vipListView::search(int first, int offset)
{
    AMFCall *client = m_data.AMF.get();
    if (!client)
        return;
    const Value &v = m_data.vars;
    const auto text = [&v](const char *name) { return Value(v.field(QLatin1String(name)).toText()); };
    const int id = client->Call(QStringLiteral("morvessa.getVipList"),
                                {Value(first), Value(offset), Value(inArrayNum), text("findByNick"), text("gender"),
                                 text("agefrom"), text("ageto"), text("country"), text("memberLvl"),
                                 text("sexOrientation"), Value(v.field(QStringLiteral("isPhoto")).isSet())});
    m_reply.expect(client, id, [this](const AMFEvent &e) { onGetVipList(e); });
}

void vipListView::onGetVipList(const AMFEvent &event)
{
    // A fault of the service, like a failed call, offers the reconnect.
    if (event.type == AMFEvent::ERROR || event.data.isText()) {
        showConnectionWarning();
        return;
    }
    if (!event.data.isArray())
        return;
    // Counts the batches that arrived, and only after the reply passed both checks. After the
    // first one m_selectFrom is 1 and the next offset is 20 * 1 = 20, then 40. A failed call
    // leaves the count alone, so the reconnect asks for the same offset again and no rows are
    // skipped.
    ++m_selectFrom;
    loadingContainer->hide();
    setSmallIndicator(false);
    createResArray(event.data.at(1));
}

void vipListView::getFriends(int kind)
{
    loadingContainer->show();
    placeOverlays();
    m_reconnectVal = 3;
    // The kind is kept for reconnect, which has to repeat the list that failed and not fall back
    // to kind 0.
    m_friendsKind = kind;
    AMFCall *client = m_data.AMF.get();
    if (!client)
        return;
    const int id = client->Call(QStringLiteral("morvessa.getFriends"), {Value(qint64(m_vipId)), Value(kind)});
    m_reply.expect(client, id, [this](const AMFEvent &e) { onGetFriends(e); });
}

void vipListView::onGetFriends(const AMFEvent &event)
{
    if (event.type == AMFEvent::ERROR || event.data.isText()) {
        showConnectionWarning();
        return;
    }
    if (!event.data.isArray())
        return;
    loadingContainer->hide();
    createResArray(event.data.at(1));
}

// Appends a batch to the rows already listed. Only a batch of exactly inArrayNum rows suggests
// that more may follow: after 20 rows the watch goes on, after 7 or none it stays off and the list
// has ended.
void vipListView::createResArray(const Value &batch)
{
    const int n = batch.length();
    if (n == 0)
        return;
    QList<components::memberListItem> items;
    const int year = currentYear();
    for (int i = 0; i < n; ++i)
        items << components::memberListItem::fromRow(batch.at(i), m_texts, year, nophoto_big, nophoto_female_big);
    m_items->append(items);
    if (n == inArrayNum && !m_friends) {
        m_watching = true;
        // A full batch that does not fill the view cannot be scrolled: it is at its bottom.
        propertyChangeHandler(mainList->scrollPosition());
    }
}

// Asks for the next batch once the scroll bar stands at its maximum. The watch is dropped before
// the request goes out, because further scroll changes at the bottom would otherwise send the same
// offset again; createResArray turns it back on when another full batch arrives.
void vipListView::propertyChangeHandler(int position)
{
    if (!m_watching)
        return;
    if (position != mainList->verticalScrollBar()->maximum())
        return;
    m_watching = false;
    getVipList(inArrayNum * m_selectFrom);
}

void vipListView::myCBselect()
{
    const int row = myCB->list()->selectedRow();
    // With no row selected there is nothing to load, and the rows on screen stay. Otherwise they
    // are cleared before the request, since the reply is appended and would mix both kinds of
    // friends.
    if (row < 0)
        return;
    myCB->setText(myCB->list()->selectedLabel() + QStringLiteral(" \u25BE"));
    m_items->clear();
    getFriends(myCB->list()->selectedData().toInt());
}

void vipListView::showConnectionWarning()
{
    connectionWarning->show();
    connectionWarning->setEnabled(true);
    placeOverlays();
}

// Repeats the last request by its number: 1 is the opening search, 2 a later batch, 3 the friends.
// The card is put away first, so that a new failure can bring it up again.
void vipListView::reconnect()
{
    connectionWarning->hide();
    connectionWarning->setEnabled(false);
    switch (m_reconnectVal) {
    case 1: getVipListStart(); break;
    case 2: getVipList(inArrayNum * m_selectFrom); break;
    case 3: getFriends(m_friendsKind); break;
    default: break;
    }
}

// The row number comes from the list widget, so it is checked against the model before use. The
// viewer's id is handed on as text, the form vipInfoViewData holds it in.
void vipListView::openProfile(int row)
{
    const QList<components::memberListItem> &items = m_items->items();
    if (row < 0 || row >= items.size() || !m_navigator)
        return;
    const components::memberListItem &item = items.at(row);
    vipInfoViewData d;
    d.vipId = item.id;
    d.Texts = m_texts;
    d.AMF = m_data.AMF; // the profile page shares the list's client
    d.myVipId = QString::number(m_vipId);
    d.img = item.ava;
    d.nophoto_big = nophoto_big;
    d.nophoto_female_big = nophoto_female_big;
    d.vipPaymentsNum = m_data.vipPaymentsNum;
    d.vipExpired = m_data.vipExpired;
    m_navigator->push(vipInfoView::spec(), platform::ui::Record::of(d));
}

void vipListView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

// Before the first layout the list has no area, and the loading panel then covers the whole page.
// The card is raised last because a failed request leaves the loading panel up, and the reconnect
// button must lie above it. A card 200 high on a page 800 high starts at (800 - 200) / 2 = 300.
void vipListView::placeOverlays()
{
    const QRect list = mainList->geometry();
    loadingContainer->setGeometry(list.isEmpty() ? rect() : list);
    loadingContainer->raise();
    const int margin = px(24);
    const int w = width() - 2 * margin;
    const int h = connectionWarning->sizeHint().height();
    connectionWarning->setGeometry(margin, (height() - h) / 2, w, h);
    connectionWarning->raise();
}
