#pragma once
// What the inbox and the thread share: the list of message rows, the loading panel over it
// and the connection warning with its reconnect button; and the text form of the thread's
// reply and the rating screen's comment.

#include "components/textClass.h"

#include <QWidget>

class QAbstractItemModel;
class QFrame;
class QLabel;
class QPlainTextEdit;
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

// A hidden, disabled card with a text area, a warning label (red, hidden) and a row of two
// buttons: send and close.
struct TextForm
{
    QFrame *card;
    QPlainTextEdit *area;
    QLabel *warning;
    QPushButton *send, *close;
};
TextForm makeTextForm(QWidget *parent, components::textClass *texts, const QString &sendId,
                      components::textClass::Text sendCaption, const QString &closeId,
                      components::textClass::Text closeCaption);

} // namespace views
