#pragma once
// The main menu. It hands itself and the sign-in reply to the controller, which builds the
// member record and from then on writes the menu's notice line, the messages caption and the
// selected language. Buttons lead into the chat and the member screens; a call-out in the
// action bar changes the language; two popups tell of an expired membership and of photos
// not yet approved.

#include "platform/core/Value.h"
#include "platform/ui/ViewNavigator.h"

#include <QPointer>
#include <QWidget>

class QFrame;
class QLabel;
class QPushButton;
namespace components { class mClass; }
namespace platform::ui {
class ActionBar;
class CallOut;
class PopUpList;
}
namespace views { class LanguageListModel; }

class chooseSexView : public QWidget, public platform::ui::View
{
    Q_OBJECT
public:
    using Data = platform::Value; // the sign-in reply
    chooseSexView(platform::ui::ViewNavigator &navigator, const platform::Value &loginReply);
    static platform::ui::ViewSpec spec();

    // The member condition: the member id, read as a number, above 1.
    bool isMember() const;

    components::mClass *mainClass;

    platform::ui::ActionBar *actionBar;
    QPushButton *quitButton;
    platform::ui::CallOut *languageCB;
    platform::ui::PopUpList *languageList; // inside the call-out
    QPushButton *chatButton;
    QPushButton *searchButton;
    QPushButton *photoRatingButton;
    QPushButton *videoRatingButton;
    QPushButton *photoUploadButton;
    QPushButton *ownPhotosButton;
    QPushButton *videoUploadButton;
    QPushButton *ownVideosButton;
    QPushButton *ownProfileButton;
    QPushButton *profileEditButton;
    QPushButton *messagesBtn;
    QPushButton *friendsButton;
    QLabel *vipWarning;
    QFrame *photoPopup;
    QLabel *photoPopupText;
    QPushButton *photoPopupClose;
    QFrame *expiredPopup;
    QLabel *expiredPopupText;
    QPushButton *memberLoginButton;
    QPushButton *expiredPopupClose;

    void viewActivated(const platform::ui::Record &returned) override;

public slots:
    void profileEdit();
    void openSearch();
    void ownProfile();
    void recordVideo();
    // The upload rules for a photo, or with true for a video.
    void openUploadRules(bool video);
    void languageList_changeHandler(int row);
    void quitHandler();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showWarning();
    void showNick();
    void placeOverlays();

    QPointer<platform::ui::ViewNavigator> m_navigator;
    views::LanguageListModel *m_languages;
};
