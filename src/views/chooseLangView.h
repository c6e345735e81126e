#pragma once
// The first screen: the controller fetches the start information; the screen shows the
// service's languages (with an update notice above them, or the notice alone when an update
// is required), loads the picked language's texts and then offers to continue to the sign-in
// screen or to quit. Start information that cannot be used shows the connection notice with
// a button that asks again.

#include "platform/ui/ViewNavigator.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QPushButton;
class QFrame;
namespace components { class mClass; }
namespace platform::ui {
class ActionBar;
class BusyIndicator;
class PopUpList;
}

namespace views {
class LanguageListModel;
}

class chooseLangView : public QWidget
{
    Q_OBJECT
    // Written by the controller when the start information arrives.
    Q_PROPERTY(bool groupVisible READ groupVisible WRITE setGroupVisible NOTIFY groupVisibleChanged)
    Q_PROPERTY(bool listVisible READ listVisible WRITE setListVisible NOTIFY listVisibleChanged)
public:
    chooseLangView(platform::ui::ViewNavigator &navigator, const platform::ui::Record &data);
    static platform::ui::ViewSpec spec();

    bool groupVisible() const { return m_groupVisible; }
    void setGroupVisible(bool on);
    bool listVisible() const { return m_listVisible; }
    void setListVisible(bool on);

    components::mClass *mainClass;

    platform::ui::ActionBar *actionBar;
    QPushButton *quitButton;                    // action bar, navigation side
    platform::ui::BusyIndicator *busyIndicator; // action bar
    QFrame *versionGroup;                       // the update notice
    QLabel *version_string;
    QPushButton *version_label;
    platform::ui::PopUpList *languageList;
    QFrame *warningGroup;
    QLabel *warningText;
    QPushButton *continueButton;
    QPushButton *warningQuitButton;
    QFrame *failureGroup; // the connection notice
    QLabel *failureText;
    QPushButton *retryButton;

signals:
    void groupVisibleChanged(bool);
    void listVisibleChanged(bool);

public slots:
    void languageList_changeHandler(int row);
    void continueHandler();
    void quitHandler();
    void version_labelHandler();
    // Called by the controller when the start information failed or cannot be used.
    void startInfoFailed();
    void retryHandler();

private:
    QPointer<platform::ui::ViewNavigator> m_navigator;
    views::LanguageListModel *m_languages;
    bool m_groupVisible = false;
    bool m_listVisible = false;
    bool m_picked = false;
};
