#pragma once
// The member search form: pick lists for gender, age range, country, member level and sexual
// orientation (the catalogue's own lists, so that relabelling reaches them), a with-photo
// box and a nickname field. Each search pushes a member list in search mode; the form stays
// alive beneath it with its choices and its remoting client, which every list opened from it
// shares.

#include "amfphp/AMFCall.h"
#include "components/textClass.h"
#include "platform/ui/ViewNavigator.h"

#include <QPointer>
#include <QWidget>

class QAbstractItemModel;
class QCheckBox;
class QLineEdit;
class QPushButton;
namespace platform::ui {
class ActionBar;
class PopUpList;
}

struct vipSearchViewData
{
    QString vipId;
    components::textClass *texts = nullptr;
    QList<components::listOption> countriesList;
    QString conn_url;
    int vipPaymentsNum = 0;
    int vipExpired = 0;
};

// The filters a search hands to the list (its `vars`).
struct memberSearchFilters
{
    QString findByNick;
    QString gender;
    QString agefrom;
    QString ageto;
    QString country;
    QString memberLvl;
    QString sexOrientation;
    bool isPhoto = false;
};

class vipSearchView : public QWidget, public platform::ui::View
{
    Q_OBJECT
public:
    using Data = vipSearchViewData;
    vipSearchView(platform::ui::ViewNavigator &navigator, const vipSearchViewData &data);
    static platform::ui::ViewSpec spec();

    // The nickname as searched: every ' + % removed.
    static QString cleanNick(const QString &text);
    memberSearchFilters filters() const;

    platform::ui::ActionBar *actionBar;
    QPushButton *backBtn;
    QPushButton *genderBtn, *ageListFromBtn, *ageListToBtn, *countriesBtn, *memberLevelBtn, *sexOrientationBtn;
    platform::ui::PopUpList *genderFilter, *ageListFrom, *ageListTo, *countriesList, *memberLevelList,
        *sexOrientationList;
    QCheckBox *photoBox;
    QLineEdit *findByNick_input;
    QPushButton *findByNickBtn;
    QPushButton *mainSearch;

    AMFCallRef AMF; // the form's own client

public slots:
    void findByNickStart();
    void mainSearchStart();
    void searchStart();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Filter
    {
        QPushButton *button;
        platform::ui::PopUpList *list;
        components::textClass::Text caption;
    };
    void addFilter(QPushButton *&button, platform::ui::PopUpList *&list, const QString &buttonId,
                   const QString &listId, components::textClass::Text caption, QAbstractItemModel *model);
    void showList(const Filter &f);
    void hideList(const Filter &f);
    void updateCaption(const Filter &f);
    bool showsHint() const;

    QPointer<platform::ui::ViewNavigator> m_navigator;
    vipSearchViewData m_data;
    components::textClass *m_texts = nullptr;
    QList<Filter> m_filters;
    QWidget *m_form = nullptr;
};
