#pragma once
// What the entry screens share: the language list as a list model, the look of the screens'
// buttons and cards, quitting and the timers.

#include "components/textClass.h"
#include "platform/core/Timers.h"

#include <QAbstractListModel>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace components { class mClass; }
namespace platform::ui { class ActionBar; }

namespace views {

// The controller's LanguagesList as a list model (label: Qt::DisplayRole, code: Qt::UserRole),
// rebuilt whenever the controller replaces the list.
class LanguageListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit LanguageListModel(components::mClass *controller, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    components::listOption at(int row) const { return m_entries.value(row); }

private:
    void reload();
    components::mClass *m_controller;
    QList<components::listOption> m_entries;
};

// A pick list of fixed label/data entries (label: Qt::DisplayRole, data: Qt::UserRole), as
// the controller's country and language lists and a country's states are; setEntries()
// replaces them all.
class OptionsModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit OptionsModel(const QList<components::listOption> &entries = {}, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    void setEntries(const QList<components::listOption> &entries);

private:
    QList<components::listOption> m_entries;
};

enum class ButtonKind {
    Primary,   // the screen's main way on
    Secondary, // other actions
    Tile,      // a menu entry
    Flat,      // a bar button
};

// A push button with the screens' look; its caption is set by the caller.
QPushButton *makeButton(QWidget *parent, const QString &id, ButtonKind kind);
// The bar's way back: a bar button "‹" with the given id, set as the bar's navigation.
QPushButton *addBackButton(platform::ui::ActionBar *bar, const QString &id = QStringLiteral("backBtn"));
// The screen's own layout: the bar on top, edge to edge, and what is added below it.
QVBoxLayout *makeScreenLayout(QWidget *screen, QWidget *bar);
// A white rounded card with a layout of its own (QVBoxLayout).
QFrame *makeCard(QWidget *parent, const QString &id);
// A plain-text label that wraps (inside words where it must) within the width it gets.
QLabel *makeLabel(QWidget *parent, const QString &id, int pixelSize, bool bold = false);
// The connection notice: a hidden card "failureGroup" with the catalogue's connection problem
// text ("failureText") and one button with the given id and caption, the way on.
struct ConnectionNotice
{
    QFrame *card;
    QLabel *text;
    QPushButton *button;
};
ConnectionNotice makeConnectionNotice(QWidget *parent, components::textClass *texts, const QString &buttonId,
                                      components::textClass::Text caption);
// The same notice as the member screens show it: the card "connectionWarning" with the button
// "reconnectBtn" under the reconnect caption.
ConnectionNotice makeReconnectNotice(QWidget *parent, components::textClass *texts);
// A busy panel laid over a screen or a list: a turning indicator over the catalogue's loading
// text, on a veil of white.
QFrame *makeLoadingPanel(QWidget *parent, components::textClass *texts, const QString &id);
// The background every screen paints.
void paintScreenBackground(QWidget *screen);

// Keeps a control's caption on a catalogue text: set now and after every change.
void bindCaption(components::textClass *texts, components::textClass::Text id, QObject *control);

// Quits the application through the device of the registry.
void quitApplication();
// The registry's timers.
platform::Timers *timers();

} // namespace views
