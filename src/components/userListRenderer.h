#pragma once
// The row of the chat's users list. It shows one userListItem in the states "normal",
// "hovered" and "selected"; in the selected state it offers adding the user to the friends
// and writing to the user, which it raises as bubbling CustomEvents ("Comments" with the
// member id, "openIm" with {id, nick}) for the frame that holds the list. All texts are
// plain text.

#include "components/userListItem.h"
#include "platform/ui/RowList.h"

#include <QLabel>
#include <QPushButton>
#include <QRgb>

namespace platform::ui {
class PictureLoader;
}

class QHBoxLayout;
class QVBoxLayout;

namespace components {

class userListRenderer : public platform::ui::ListRow
{
    Q_OBJECT
public:
    static inline const QString hoveredState = QStringLiteral("hovered");

    explicit userListRenderer(QWidget *parent = nullptr);
    void setEntry(const QModelIndex &index) override;
    void setItem(const userListItem &item);
    const userListItem &item() const { return m_item; }

    // The row's rules, each of one record value.
    static QRgb col(const QString &sexval);
    static bool friendBtnVisible(const QString &memberId);
    static int friendBtnHeight(const QString &memberId);
    static QString friendText(const QString &isFriend, const QString &inFriend);
    static int selected_width(const QString &memberId);
    static int selected_padding(const QString &memberId);
    static int selected_height(const QString &memberId);
    static int age_txt(const QString &memberId);

    QLabel *ava, *nameLabel, *sexLabel, *langLabel, *ageLabel, *placeLabel, *friendLbl, *clickLabel;
    QWidget *textColumn;
    QWidget *buttonGroup;
    QPushButton *friendBtn, *imBtn;

    void friendBtnClick();
    void imBtnClick();

protected:
    void applyState(const QString &state) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutColumn();
    userListItem m_item;
    platform::ui::PictureLoader *m_picture;
    bool m_friendAdded = false; // shown as a friend since the click, whatever the service says
};

} // namespace components
