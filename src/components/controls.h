#pragma once
// Driving a screen's controls by their ids (object names), whatever widget kind stands there.

#include <QString>
#include <QVariant>
#include <functional>

class QAbstractItemModel;
class QObject;
class QWidget;

namespace components::controls {

// The control of a screen with this id, or null.
QWidget *find(QObject *screen, const QString &id);
// Caption or content of labels, buttons, line and text edits.
bool setText(QObject *screen, const QString &id, const QString &text);
QString text(QObject *screen, const QString &id);
bool setVisible(QObject *screen, const QString &id, bool visible);
bool setEnabled(QObject *screen, const QString &id, bool enabled);
// Text colour ("#RRGGBB") of a label or button.
bool setColor(QObject *screen, const QString &id, const QString &color);
bool setFocus(QObject *screen, const QString &id);
// The top edge of a control in layout pixels, kept as its "top" property (text, as the
// controller writes it) for the screen's layout to place it by; the control moves at once.
bool setTop(QObject *screen, const QString &id, const QString &top);
// The rows of a list (an item view or a row list); null clears them.
bool setRows(QObject *screen, const QString &id, QAbstractItemModel *rows);
// Selected row of a combo box or an item view; -1 clears the selection.
bool setSelectedIndex(QObject *screen, const QString &id, int index);
int selectedIndex(QObject *screen, const QString &id);
// Selected value of a radio group (platform::ui::RadioGroup); setting it is silent.
QString selectedValue(QObject *screen, const QString &id);
bool setSelectedValue(QObject *screen, const QString &id, const QString &value);
// A screen operation named as the screen names it (a slot or Q_INVOKABLE), with up to one argument.
bool invoke(QObject *screen, const char *operation);
bool invoke(QObject *screen, const char *operation, const QVariant &argument);
// Shows a picture (a resource path or file) on a label or a button; the control's property
// "picture" keeps the path.
bool setPicture(QObject *screen, const QString &id, const QString &path);
// Whether a radio button or check box is selected; setting it calls no handler.
bool setChecked(QObject *screen, const QString &id, bool checked);
bool isChecked(QObject *screen, const QString &id);
// Calls fn, bound to the context, on a click of the control: a button's click, or a mouse
// release inside any other widget. A handler of the same key is added to a control once.
bool onClick(QObject *screen, const QString &id, const char *key, QObject *context, std::function<void()> fn);
// A screen value (a Q_PROPERTY).
bool setProperty(QObject *screen, const char *name, const QVariant &value);

} // namespace components::controls
