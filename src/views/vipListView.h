#pragma once
// The member list, in two modes. Search mode (from the search form): the matching members,
// 20 at a time, the next 20 when the list is scrolled to its very bottom. Friends mode (from
// the menu's friends button): the member's friends, with a call-out choosing between the
// members one added and those who added one. A tap on a member opens the profile page. The
// list stays alive under the profile page with its items, position and scroll watch.
//
// One request is out at a time; a newer request of the list (a reconnect, another friends
// choice) replaces the one before, whose reply is dropped, so batches never mix.

#include "amfphp/AMFCall.h"
#include "components/mClass.h"
#include "components/memberListItem.h"
#include "platform/ui/ViewNavigator.h"

#include <QPointer>
#include <QWidget>

class QFrame;
class QPushButton;
class QStandardItemModel;
namespace platform::ui {
class ActionBar;
class BusyIndicator;
class CallOut;
class RowList;
}

class vipListView : public QWidget, public platform::ui::View
{
    Q_OBJECT
public:
    using Data = components::vipListViewData;
    vipListView(platform::ui::ViewNavigator &navigator, const components::vipListViewData &data);
    ~vipListView() override;
    static platform::ui::ViewSpec spec();

    static constexpr int inArrayNum = 20;
    static inline const QString nophoto_big = QStringLiteral(":/pictures/noPhoto_male.png");
    static inline const QString nophoto_female_big = QStringLiteral(":/pictures/noPhoto_female.png");

    bool friendsMode() const { return m_friends; }
    int selectFrom() const { return m_selectFrom; }
    int reconnectVal() const { return m_reconnectVal; }
    bool watching() const { return m_watching; }
    bool smallIndicatorVisible() const;
    const components::memberListModel *items() const { return m_items; }
    // The list kind of the last friends request.
    int friendsKind() const { return m_friendsKind; }
    bool requestPending() const { return m_reply.pending(); }

    platform::ui::ActionBar *actionBar;
    QPushButton *backBtn;
    platform::ui::BusyIndicator *smallIndicator;
    platform::ui::CallOut *myCB;
    platform::ui::RowList *mainList;
    QFrame *loadingContainer;
    QFrame *connectionWarning;
    QPushButton *reconnectBtn;

public slots:
    void getVipListStart();
    void getVipList(int offset);
    void getFriends(int kind = 0);
    void reconnect();
    void showConnectionWarning();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void search(int first, int offset);
    void onGetVipList(const AMFEvent &event);
    void onGetFriends(const AMFEvent &event);
    void createResArray(const platform::Value &batch);
    void propertyChangeHandler(int position);
    void myCBselect();
    void openProfile(int row);
    void setSmallIndicator(bool on);
    void placeOverlays();

    QPointer<platform::ui::ViewNavigator> m_navigator;
    components::vipListViewData m_data;
    components::textClass *m_texts;
    quint32 m_vipId = 0;
    bool m_friends = false;
    int m_selectFrom = 0;
    int m_reconnectVal = 0;
    int m_friendsKind = 0;
    bool m_watching = false;
    AMFReply m_reply;
    components::memberListModel *m_items;
    QStandardItemModel *m_choices;
};
