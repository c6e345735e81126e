// The chat screen's frame user_list_border as the settings panel, and closing the frame.

#include "components/mClass.h"

#include "components/controls.h"
#include "platform/ui/RowList.h"

namespace components {

namespace {
// Turns the chat screen's shared frame into the filter and rate panel, closes the frame again, and
// carries out its OK. UserListMode decides what OK means: showSettings() sets it to 1, and
// show_user_list() sets it back to 0. In mode 1 connectToId() stores the two filter boxes;
// otherwise it hands the selected row's id to next(). Both ways end in close_user_list(), which
// empties the rows and drops the paging connections.
const QString partnerBox = QStringLiteral("show_only_partner_box");
const QString vipBox = QStringLiteral("show_only_vip_box");
} // namespace

void mClass::showSettings()
{
    QWidget *screen = app;
    controls::setVisible(screen, partnerBox, true);
    controls::setVisible(screen, QStringLiteral("show_only_partner_label"), true);
    controls::setEnabled(screen, QStringLiteral("switchCameraGroup"), true);

    controls::setVisible(screen, QStringLiteral("only_for_vip_label"), false);
    controls::setEnabled(screen, partnerBox, true);
    controls::setEnabled(screen, vipBox, true);
    // The boxes show the filters in force, so an OK that only dismisses the panel keeps them.
    controls::setChecked(screen, partnerBox, show_only_partner_msg);
    controls::setChecked(screen, vipBox, show_only_vip_msg);

    // Without a member record the rate field and the invitation box stay as they are.
    if (const vipDetailPtr d = vipDetail()) {
        // The rate in force, which unticking the no-invitation box saves again.
        controls::setText(screen, QStringLiteral("modelRateInput"), platform::Value(d->privateRate).toText());
        // Status 1 goes before the rate: status 1 with rate 999 only sets modelRateVisible, while
        // status 0 with rate 999 ticks the no-invitation box.
        if (d->model_status.toNumber() == 1)
            modelRateVisible = true;
        else if (d->privateRate == 999)
            controls::setChecked(screen, QStringLiteral("private_invitation"), true);
    }

    UserListMode = 1;
    // The rows share the frame with the settings, so they are hidden here; show_user_list() shows
    // them again and moves their top back to 50.
    controls::setEnabled(screen, QStringLiteral("user_list"), false);
    controls::setVisible(screen, QStringLiteral("user_list"), false);
    controls::setText(screen, QStringLiteral("user_list_ok"), Texts()->save_text());
    controls::setTop(screen, QStringLiteral("user_list"), QStringLiteral("360"));
    controls::setVisible(screen, QStringLiteral("user_list_border"), true);
}

void mClass::close_user_list()
{
    QWidget *screen = app;
    usersListArray.clear();
    userListRows()->clear();

    controls::setVisible(screen, QStringLiteral("searchUserBtn"), false);
    chatSearchFormShow = false;
    controls::setFocus(screen, QStringLiteral("chat_txt"));

    controls::setVisible(screen, partnerBox, false);
    controls::setEnabled(screen, partnerBox, false);
    controls::setEnabled(screen, QStringLiteral("switchCameraGroup"), false);
    controls::setVisible(screen, QStringLiteral("show_only_partner_label"), false);

    controls::setVisible(screen, QStringLiteral("panelListBtn"), false);
    controls::setEnabled(screen, QStringLiteral("panelListBtn"), false);
    // show_user_list() compares the list's model with userListRows() and attaches the rows again
    // when they differ.
    controls::setRows(screen, QStringLiteral("user_list"), nullptr);
    controls::setVisible(screen, QStringLiteral("user_list_border"), false);

    for (const QMetaObject::Connection &c : std::as_const(userListListeners))
        disconnect(c);
    userListListeners.clear();
    userListPaging = false;
    delete userListRowListener;
}

void mClass::connectToId()
{
    if (UserListMode == 1) {
        show_only_partner_msg = controls::isChecked(app, partnerBox);
        show_only_vip_msg = controls::isChecked(app, vipBox);
        close_user_list();
        return;
    }
    auto *list = qobject_cast<platform::ui::RowList *>(controls::find(app, QStringLiteral("user_list")));
    const QModelIndex row = list ? list->selectedIndex() : QModelIndex();
    // With no row selected, OK does nothing and the list stays open.
    if (!row.isValid())
        return;
    // The id must be read before close_user_list() clears the model, since the index would then no
    // longer point at a row.
    next(QStringLiteral("private"), QString(), row.data(userListModel::ItemRole).value<userListItem>().id);
    close_user_list();
}

} // namespace components
