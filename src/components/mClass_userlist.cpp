// The chat screen's frame user_list_border as the users list: the list requests, the kind
// picker and the nickname search, paging by a pull past the last row, and adding a row's
// member to the friends.

#include "components/mClass.h"

#include "components/CustomEvent.h"
#include "components/controls.h"
#include "components/mainChat.h"
#include "components/userListRenderer.h"
#include "platform/ui/PopUpList.h"
#include "platform/ui/RowList.h"
#include "platform/web/Client.h"
#include "platform/web/Xml.h"

namespace components {

using platform::Value;

namespace {
// Fetches pages of users from the server, shows them in the shared frame and sends friend requests
// for single rows. The button, the picker and the nickname search all lead to getUserList(); its
// reply goes through getUserListLoaded(), which stores the rows and calls show_user_list(). While
// userListPaging is set, a pull past the end runs propertyChangeHandler(), which asks for the next
// page with the same kind and nickname. Rows are held twice, in usersListArray for the paging
// offset and in the model for display, so both must be filled and cleared together.
const QString userListId = QStringLiteral("user_list");
const QString frameId = QStringLiteral("user_list_border");
const QString pickerId = QStringLiteral("panelList");

platform::ui::RowList *listOf(QWidget *screen)
{
    return qobject_cast<platform::ui::RowList *>(controls::find(screen, userListId));
}
} // namespace

// The model is created on first use with this object as its parent, and the same instance is
// returned from then on. Clearing the list empties it but keeps it, so show_user_list() can
// compare pointers to see whether it is attached.
userListModel *mClass::userListRows()
{
    if (!m_userRows)
        m_userRows = new userListModel(this);
    return m_userRows;
}

void mClass::getUserList(const QString &value, int from)
{
    // Kept so that showMoreUsers() can repeat the request with the same kind for the next page.
    userSearchValue = value;
    // A new list request replaces one still in flight.
    if (userListRequest)
        userListRequest->abort();
    platform::web::Variables vars;
    vars.add(QStringLiteral("getUsersListMobile"), Value(1))
        .add(QStringLiteral("value"), Value(value))
        .add(QStringLiteral("myVipId"), Value(vipchat))
        .add(QStringLiteral("id"), Value(myChatId()))
        .add(QStringLiteral("from"), Value(from))
        .add(QStringLiteral("limit"), Value(userListLimit))
        .add(QStringLiteral("userSearchByNick"), Value(userSearchByNick));
    platform::web::Request *request = webClient()->post(QUrl(resURL), vars, platform::web::Format::Text);
    userListRequest = request;
    request->onReply(this, [this](const platform::web::Reply &reply) { getUserListLoaded(reply.body); });
    request->onFailure(this, [this](const platform::web::Failure &failure) {
        // A bad address gets its own chat line here; every other failure goes to XmlFault().
        if (failure.kind == platform::web::Failure::Kind::BadAddress) {
            if (mainChat *chat = messenger())
                chat->botsay(QStringLiteral("User list problem"), systemLine::red, QStringLiteral("22"));
            return;
        }
        XmlFault();
    });
}

void mClass::getUserListLoaded(const QByteArray &reply)
{
    // An empty body changes nothing: no rows are added, and neither the paging flag nor the frame
    // is touched.
    if (reply.isEmpty())
        return;
    const std::optional<platform::web::XmlElement> root = platform::web::XmlElement::parse(reply);
    // A reply that doesn't parse is reported but not left here. It counts as a page without users,
    // so no rows are added and show_user_list() still runs.
    if (!root) {
        if (mainChat *chat = messenger())
            chat->botsay(QStringLiteral("User list loading problem"), systemLine::red, QStringLiteral("22"));
    }
    const QList<platform::web::XmlElement> users = root ? root->children(QStringLiteral("User")) : QList<platform::web::XmlElement>();
    QList<userListItem> rows;
    for (const platform::web::XmlElement &user : users) {
        userListItem item = userListItem::fromUser(user, Texts(), noPhoto_female(), noPhoto_male());
        // Users without a name are left out of both the array and the model.
        if (!item.name.isEmpty())
            rows << item;
    }
    usersListArray += rows;
    userListRows()->append(rows);
    // Only a full page (skipped rows counted) can have a next one.
    userListPaging = users.size() == userListLimit;
    show_user_list();
}

void mClass::show_user_list()
{
    QWidget *screen = app;
    UserListMode = 0;
    platform::ui::RowList *list = listOf(screen);
    // Further pages arrive through append() on the attached model, so the factory and the model
    // are set only when the list holds another model, as on its first showing.
    if (list && list->model() != userListRows()) {
        list->setRowFactory([](QWidget *parent) { return new userListRenderer(parent); });
        list->setModel(userListRows());
    }
    controls::setTop(screen, userListId, QStringLiteral("50"));
    controls::setText(screen, QStringLiteral("user_list_ok"), Texts()->Connect());
    controls::setVisible(screen, QStringLiteral("panelListBtn"), true);
    controls::setEnabled(screen, QStringLiteral("panelListBtn"), true);
    controls::setVisible(screen, frameId, true);
    controls::setEnabled(screen, userListId, true);
    controls::setVisible(screen, userListId, true);
    controls::setVisible(screen, QStringLiteral("searchUserBtn"), true);

    // This method runs after each parsed page and each new request's reply. Old connections go
    // first, because with two of them left one pull would call propertyChangeHandler() twice.
    for (const QMetaObject::Connection &c : std::as_const(userListListeners))
        disconnect(c);
    userListListeners.clear();
    if (list && userListPaging)
        userListListeners << connect(list, &platform::ui::RowList::pulledPastEnd, this, &mClass::propertyChangeHandler);
    // One listener on the frame serves the rows of all pages. Without this test a second page
    // would add another, and one click would send two friend requests.
    if (!userListRowListener) {
        if (QWidget *frame = controls::find(screen, frameId))
            userListRowListener = CustomEvent::listen(frame, this, [this](const CustomEvent &e) {
                if (e.type() == CustomEvent::Comments)
                    addFriend(e);
                else if (e.type() == CustomEvent::OPEN_IM)
                    // Once the row's click has returned: the handler closes the list under it.
                    QMetaObject::invokeMethod(this, [this, data = e.data] { openIm_handler(data); }, Qt::QueuedConnection);
            });
    }
}

void mClass::propertyChangeHandler()
{
    // A pull is taken once per page. The flag and the connections are dropped before the request
    // goes out, so more pulls during loading don't fetch the same page again; getUserListLoaded()
    // sets the flag anew after a full page.
    if (!userListPaging)
        return;
    userListPaging = false;
    for (const QMetaObject::Connection &c : std::as_const(userListListeners))
        disconnect(c);
    userListListeners.clear();
    showMoreUsers();
}

void mClass::showMoreUsers()
{
    // The offset is the number of rows held: with 40 rows in usersListArray the request asks from
    // 40.
    getUserList(userSearchValue, int(usersListArray.size()));
}

void mClass::searchByNickStart(const QString &nick, const QString &kind)
{
    // Must be set before getUserList(), which reads it into the request. It stays set, so later
    // pages of the search are filtered by the same nickname.
    userSearchByNick = nick;
    // Replies are appended, so the old rows have to go before a search that starts from 0.
    usersListArray.clear();
    userListRows()->clear();
    getUserList(kind, 0);
    // No kind is marked in the picker while search results are shown.
    controls::setSelectedIndex(app, pickerId, -1);
    chatSearchFormShow = false;
}

void mClass::openPanelList(bool flag)
{
    controls::setVisible(app, pickerId, flag);
    controls::setEnabled(app, pickerId, flag);
}

void mClass::users_list_btn_click()
{
    controls::setSelectedIndex(app, pickerId, 0);
    getUserList(QStringLiteral("1"));
}

void mClass::panelListPick(const QString &value)
{
    getUserList(value);
    openPanelList(false);
}

void mClass::addFriend(const CustomEvent &event)
{
    addFriendRequest(event.data.toInteger());
}

void mClass::addFriendRequest(qint64 id)
{
    // Ids of 1 and below, such as 0 or a negative number, are refused without a request. The
    // member card or the list, whichever is open, is closed before the warning is written to the
    // chat.
    if (id <= 1) {
        if (cardShown())
            close_uinfo();
        else
            close_user_list();
        if (mainChat *chat = messenger())
            chat->botsay(Texts()->warning_mes_2(), systemLine::red, QStringLiteral("21"));
        // The withheld video is given up too, so a later accepted id doesn't start it.
        prepareToStream = false;
        return;
    }
    platform::web::Variables vars;
    vars.add(QStringLiteral("addFriend"), Value(1))
        .add(QStringLiteral("myId"), Value(vipchat))
        .add(QStringLiteral("oppoId"), Value(id));
    platform::web::Request *request = webClient()->post(QUrl(resURL), vars, platform::web::Format::Text);
    friendRequest = request;
    request->onReply(this, [this](const platform::web::Reply &reply) { friendsAdded(reply.body); });
    // A failed request passes an empty body to friendsAdded(), so it ends in the same error line
    // as a refusal.
    request->onFailure(this, [this](const platform::web::Failure &) { friendsAdded(QByteArray()); });
    // The video withheld by the friends-only notice starts without waiting for the reply.
    if (prepareToStream) {
        // Cleared before the start, so the next friend request doesn't start the video a second
        // time.
        prepareToStream = false;
        startWithheldVideo();
    }
}

void mClass::friendsAdded(const QByteArray &reply)
{
    const std::optional<platform::web::XmlElement> root = platform::web::XmlElement::parse(reply);
    // Only a root element with done="1" counts as success, and it stays silent. A reply with
    // done="0", without the attribute or not parsable leads to the error line.
    if (root && root->attribute(QStringLiteral("done")).toText() == QLatin1String("1"))
        return;
    // The row keeps its in-friends label; the line says the adding failed.
    if (mainChat *chat = messenger())
        chat->botsay(Texts()->vip_user_add_to_friends() + QLatin1Char(' ') + Texts()->error_txt(), systemLine::red);
}

} // namespace components
