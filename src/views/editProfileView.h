#pragma once
// The member's own profile editor: nickname, e-mail, a new password, city, names, the about
// text and sixteen pick lists (birth year, language, orientation, country, state and eleven
// details) over one shared list. Saving checks the required values (their captions turn red),
// posts the whole form to the chat script and shows its answer for 4000 ms; a saved profile
// is written into the controller's member record, also when the answer arrives after the
// screen was left. The form holds the password and is never logged.

#include "components/mClass.h"
#include "components/textClass.h"
#include "platform/core/Timers.h"
#include "platform/ui/ViewNavigator.h"
#include "platform/web/Variables.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QAbstractItemModel;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class getStates;
class AMFEvent;
namespace platform::ui {
class ActionBar;
class PopUpList;
} // namespace platform::ui
namespace views { class OptionsModel; }

struct editProfileViewData
{
    components::textClass *Texts = nullptr;
    double vipId = 0;
    components::vipDetailPtr vipDetail; // the controller's record itself
    QList<components::listOption> languageList;
    QString conn_url;
    QList<components::listOption> countriesList;
    QString resURL;
};

class editProfileView : public QWidget, public platform::ui::View
{
    Q_OBJECT
public:
    using Data = editProfileViewData;
    editProfileView(platform::ui::ViewNavigator &navigator, const editProfileViewData &data);
    static platform::ui::ViewSpec spec();

    static constexpr int messageMs = 4000;
    static inline const QString captionColour = QStringLiteral("#2B2A4A");
    static inline const QString missingColour = QStringLiteral("#FC1111");
    static inline const QString savedColour = QStringLiteral("#138b13");

    // The variables of the save request, in the order they are sent.
    platform::web::Variables profileEditForm() const;

    components::mClass *mainClass;
    bool firstOpen = true;
    bool profileEdited = false;
    QList<components::listOption> statesList;

    // Each picker's shown label and value.
    QString birthComboStr, birthComboData, languageComboStr, languageComboData, orientationComboStr,
        orientationComboData, countryComboStr, countryComboData, stateComboStr, stateComboData, relationComboStr,
        relationComboData, ethnicityComboStr, ethnicityComboData, intentComboStr, intentComboData, starComboStr,
        starComboData, buildComboStr, buildComboData, religionComboStr, religionComboData, educationComboStr,
        educationComboData, occupationComboStr, occupationComboData, eatmeatComboStr, eatmeatComboData,
        drinkComboStr, drinkComboData, smokeComboStr, smokeComboData;

    platform::ui::ActionBar *actionBar;
    QPushButton *backBtn, *saveBtn;
    QScrollArea *scroll;
    QLineEdit *editNick_cmb, *editEmail_cmb, *editPass_input, *retypePass_input, *editCity_input, *editFName_input,
        *editLName_input;
    QPlainTextEdit *about_input;
    QLabel *editSex_lbl;
    QPushButton *editAge_btn, *languageComboBtn, *orientationComboBtn, *countryComboBtn, *stateEdit_btn,
        *relationEdit_btn, *ethnicityEdit_btn, *intentEdit_btn, *starEdit_btn, *buildEdit_btn, *religionEdit_btn,
        *educationEdit_btn, *occupationEdit_btn, *eatmeatEdit_btn, *drinkEdit_btn, *smokeEdit_btn;
    QLabel *editNick_lbl, *editEmail_lbl, *editAge_lbl, *editCountry_lbl, *about_lbl, *relation_lbl, *ethnicity_lbl,
        *intent_lbl, *star_lbl, *build_lbl, *religion_lbl, *education_lbl, *occupation_lbl, *eatmeat_lbl, *drink_lbl,
        *smoke_lbl;
    QLabel *stateEdit_lbl;
    platform::ui::PopUpList *mainList;
    QFrame *resWarnBorder;
    QLabel *resWarnMsg;

    // The sixteen captions that a missing value turns red.
    QList<QLabel *> checkedCaptions() const;

public slots:
    void profileEditStart();
    void mainListSelect(int row);
    void getStatesCombo();
    void back();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Picker
    {
        QPushButton *button;
        QAbstractItemModel *items;
        QString editProfileView::*str;
        QString editProfileView::*data;
    };
    // What a saved reply writes into the member record: the form's values when it was sent.
    struct Saved
    {
        QString nick, email, birthday, orientation, countryId, country, state, stateId, city;
        QString details[11];
        QString fname, lname, about, lang;
    };

    void init(const editProfileViewData &data);
    void setLabels();
    void setComboLabels();
    QPushButton *addPicker(QPushButton *&button, const QString &id, QAbstractItemModel *items,
                           QString editProfileView::*str, QString editProfileView::*data);
    void openList(int picker);
    int getSelectedIndex(const Picker &p) const;
    void showLabel(const Picker &p);
    void onGetStates(getStates *lookup, const AMFEvent &event);
    void createStateArr(const platform::Value &rows);
    void setStateVisible(bool visible, bool enabled);
    void profileEditComplete(const QByteArray &body);
    static void setNewProfileData(const components::vipDetailPtr &record, const Saved &saved);
    Saved savedValues() const;
    void showResult(const QString &text, const QString &colour);
    void placeList();
    void placeResult();

    QPointer<platform::ui::ViewNavigator> m_navigator;
    components::textClass *m_texts;
    components::vipDetailPtr m_record;
    double m_vipId = 0;
    QString m_conn_url, m_resURL;
    QList<Picker> m_pickers;
    int m_listPicker = -1; // the picker that opened mainList
    int m_listRow = -1;    // its entry selected when it opened
    views::OptionsModel *m_statesModel;
    QPointer<getStates> m_lookup; // the latest states lookup; older replies are ignored
    platform::Timers::Handle m_hideResult = 0;
};
