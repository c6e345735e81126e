#pragma once
// Driving a screen's controls by their ids (object names), whatever widget kind stands there.

#include <QString>
#include <QVariant>

class QWidget;
class QObject;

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
// Selected row of a combo box or an item view; -1 clears the selection.
bool setSelectedIndex(QObject *screen, const QString &id, int index);
int selectedIndex(QObject *screen, const QString &id);
// A screen operation named as the screen names it (a slot or Q_INVOKABLE), with up to one argument.
bool invoke(QObject *screen, const char *operation);
bool invoke(QObject *screen, const char *operation, const QVariant &argument);
// A screen value (a Q_PROPERTY).
bool setProperty(QObject *screen, const char *name, const QVariant &value);

} // namespace components::controls
