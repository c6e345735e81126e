#pragma once
// What the inbox and the thread share: the list of message rows, the loading panel over it
// and the connection warning with its reconnect button.

#include "components/textClass.h"

#include <QWidget>

class QAbstractItemModel;
class QPushButton;
namespace platform::ui {
class BusyIndicator;
class RowList;
} // namespace platform::ui

namespace views {

struct MessageList
{
    // The parts are children of the screen; the loading panel shows from the start.
    MessageList(QWidget *screen, components::textClass *texts, QAbstractItemModel *model);

    platform::ui::RowList *mainList;
    QWidget *loadingContainer;
    platform::ui::BusyIndicator *busyIndicator;
    QWidget *connectionWarning;
    QPushButton *reconnectBtn;

    // Lays the panel over the list and the warning across it; after every resize.
    void place();
    void showLoading();
    void showWarning();

private:
    QWidget *m_screen;
};

} // namespace views
