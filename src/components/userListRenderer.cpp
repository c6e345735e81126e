/*
 * Shows one user record as a row whose look depends on the row state. setItem() stores the record
 * and its texts, then calls applyState(), which sets fonts, colours, sizes and visibility from the
 * state and the stored record. The small static rules turn a member id or friend value into a size
 * or a yes/no answer, and applyState() combines them. Hovering switches between the normal and
 * hovered states, and the two buttons send events upwards for the containing frame to act on.
 */
#include "components/userListRenderer.h"

#include "components/CustomEvent.h"
#include "components/rowKit.h"
#include "components/userInfo.h"
#include "platform/core/Value.h"
#include "platform/ui/Density.h"
#include "platform/ui/PictureLoader.h"
#include "skins/ButtonSkin.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace components {

using platform::Value;
using platform::ui::px;

namespace {

constexpr QRgb nearWhite = 0xFCFAFA;
constexpr QRgb plainText = 0x3A3F47;

double number(const QString &text)
{
    return Value(text).toNumber();
}

// Tells whether the text, read as a number, lies strictly above the bound: "2" is above 1, "1" is
// not.
bool above(const QString &text, double bound)
{
    const double n = number(text);
    // NaN is the one value that differs from itself, so n == n filters out text that is not a
    // number.
    return n == n && n > bound; // NaN is above nothing
}

} // namespace

QRgb userListRenderer::col(const QString &sexval)
{
    // Pink for the code "1", grey for any other value, the empty one included.
    return sexval == QLatin1String("1") ? 0xFF47CA : 0x7B7B7B;
}

bool userListRenderer::friendBtnVisible(const QString &memberId)
{
    return above(memberId, 1);
}

int userListRenderer::friendBtnHeight(const QString &memberId)
{
    // Uses the same test as friendBtnVisible(), so a visible button has a height of 40 and a
    // hidden one 0. Change both together.
    return above(memberId, 1) ? 40 : 0;
}

QString userListRenderer::friendText(const QString &isFriend, const QString &inFriend)
{
    // The result is empty for a user who is not a friend, and applyState() gives an empty line no
    // height.
    return above(isFriend, 0) ? inFriend : QString();
}

int userListRenderer::selected_width(const QString &memberId)
{
    // The width of the picture in the selected state, before scaling by px().
    return above(memberId, 1) ? 120 : 50;
}

int userListRenderer::selected_padding(const QString &memberId)
{
    return above(memberId, 1) ? 15 : 0;
}

int userListRenderer::selected_height(const QString &memberId)
{
    return above(memberId, 1) ? 20 : 0;
}

// Gives the height of the selected picture, which applyState() pairs with selected_width(): member
// id "42" gives 120 x 150, id "1" gives 50 x 50.
int userListRenderer::age_txt(const QString &memberId)
{
    return above(memberId, 1) ? 150 : 50;
}

// Builds the widgets once; later calls change only their texts, sizes and visibility. The picture
// and the text column stand side by side with the hint after them, and the buttons sit at the
// bottom of the text column.
userListRenderer::userListRenderer(QWidget *parent) : ListRow(parent)
{
    setObjectName(QStringLiteral("userListRenderer"));
    setAttribute(Qt::WA_Hover);
    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(px(8), px(6), px(8), px(6));
    outer->setSpacing(px(10));

    ava = rowPicture(this);
    outer->addWidget(ava, 0, Qt::AlignTop);
    m_picture = new platform::ui::PictureLoader(this);
    m_picture->showIn(ava, QSize(px(50), px(50)));

    textColumn = new QWidget(this);
    textColumn->setObjectName(QStringLiteral("textColumn"));
    auto *column = new QVBoxLayout(textColumn);
    column->setContentsMargins(px(6), 0, px(6), 0);
    column->setSpacing(px(2));
    nameLabel = rowLine(textColumn, "nameLabel", 16);
    column->addWidget(nameLabel);
    auto *sexLine = new QHBoxLayout;
    sexLine->setSpacing(0);
    sexLabel = rowLine(textColumn, "sexLabel", 14);
    langLabel = rowLine(textColumn, "langLabel", 14);
    sexLine->addWidget(sexLabel);
    sexLine->addWidget(langLabel);
    sexLine->addStretch(1);
    column->addLayout(sexLine);
    ageLabel = rowLine(textColumn, "ageLabel", 14);
    placeLabel = rowLine(textColumn, "placeLabel", 14);
    // Country and city together can be long, so this line may wrap; applyState() gives it a
    // minimum height where the age line gets a fixed one.
    placeLabel->setWordWrap(true);
    friendLbl = rowLine(textColumn, "friendLbl", 14);
    column->addWidget(ageLabel);
    column->addWidget(placeLabel);
    column->addWidget(friendLbl);

    buttonGroup = new QWidget(textColumn);
    buttonGroup->setObjectName(QStringLiteral("buttonGroup"));
    auto *buttons = new QHBoxLayout(buttonGroup);
    buttons->setContentsMargins(0, px(4), 0, 0);
    buttons->setSpacing(px(8));
    friendBtn = new QPushButton(buttonGroup);
    friendBtn->setObjectName(QStringLiteral("friendBtn"));
    imBtn = new QPushButton(buttonGroup);
    imBtn->setObjectName(QStringLiteral("imBtn"));
    for (QPushButton *b : {friendBtn, imBtn}) {
        QFont f = b->font();
        f.setPixelSize(px(14));
        b->setFont(f);
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        b->setFixedHeight(px(40));
        skins::mob_button::apply(b);
    }
    buttons->addWidget(friendBtn);
    buttons->addWidget(imBtn);
    buttons->addStretch(1);
    column->addWidget(buttonGroup);
    outer->addWidget(textColumn, 0, Qt::AlignVCenter);

    clickLabel = rowLine(this, "clickLabel", 13);
    setLineColour(clickLabel, 0x8A8F98);
    outer->addWidget(clickLabel, 0, Qt::AlignVCenter);
    outer->addStretch(1);

    connect(friendBtn, &QPushButton::clicked, this, &userListRenderer::friendBtnClick);
    connect(imBtn, &QPushButton::clicked, this, &userListRenderer::imBtnClick);
    // Brings the fresh widgets into the look of the current state before an item arrives. The
    // widgets and m_picture must exist by now, since applyState() uses them.
    applyState(state());
}

void userListRenderer::setEntry(const QModelIndex &index)
{
    // If the index holds no such record, value() gives a default one, and the row shows empty
    // texts.
    setItem(index.data(userListModel::ItemRole).value<userListItem>());
}

void userListRenderer::setItem(const userListItem &item)
{
    // Must be worked out before m_item is overwritten. An unchanged address is not loaded again
    // unless the loader has no image yet.
    const bool newPicture = item.ava != m_item.ava || m_picture->image().isNull();
    m_item = item;
    nameLabel->setText(item.name);
    sexLabel->setText(item.sex);
    langLabel->setText(item.lang);
    ageLabel->setText(item.age);
    placeLabel->setText(item.country);
    clickLabel->setText(item.clickTxt);
    friendBtn->setText(item.vip_user_add_to_friends);
    imBtn->setText(item.messages_button_send1);
    // Room for the whole caption inside the look's margins.
    for (QPushButton *b : {friendBtn, imBtn})
        b->setMinimumWidth(b->fontMetrics().horizontalAdvance(b->text()) + px(28));
    if (newPicture) {
        m_picture->load(item.ava, item.sexval == QLatin1String("1") ? userInfo::femalePicture : userInfo::malePicture);
    }
    // Colours, heights and the friend line depend on the record as well as the state, so they are
    // set again even when the state has not changed.
    applyState(state());
}

// Sets up the whole look for one state. Anything that differs between states has to be set in each
// of them, because the same widgets carry over from the previous state.
void userListRenderer::applyState(const QString &state)
{
    const bool selected = state == selectedState;
    const bool normal = state == normalState;
    // The size rules below take the member id, not the chat id in m_item.id.
    const QString &id = m_item.fake;

    // The name: its colour by sex except while selected; bold and larger in the normal state.
    QFont nameFont = nameLabel->font();
    nameFont.setPixelSize(px(normal ? 16 : 15));
    nameFont.setBold(normal || selected);
    nameLabel->setFont(nameFont);
    nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setLineColour(nameLabel, selected ? nearWhite : col(m_item.sexval));
    setLineColour(sexLabel, selected ? nearWhite : plainText);
    setLineColour(langLabel, selected ? nearWhite : plainText);
    // These three lines are visible only in the selected state, so they need just the one colour.
    setLineColour(ageLabel, nearWhite);
    setLineColour(placeLabel, nearWhite);
    setLineColour(friendLbl, nearWhite);
    nameLabel->setContentsMargins(0, selected ? px(selected_padding(id)) : 0, 0, 0);

    // The picture: 50 x 50 in the normal state, from the size rules while selected.
    const QSize picture = selected ? QSize(px(selected_width(id)), px(age_txt(id)))
        : normal                   ? QSize(px(50), px(50))
                                   : QSize(px(44), px(44));
    // The label, the loader and the pixmap must agree on the size. An image that is already loaded
    // is rescaled here from the loader's copy, so repeated state changes do not degrade it.
    ava->setFixedSize(picture);
    m_picture->showIn(ava, picture);
    if (!m_picture->image().isNull())
        ava->setPixmap(QPixmap::fromImage(m_picture->image())
                           .scaled(picture, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    // The column's content background, at alpha 0.48 in the normal state.
    textColumn->setAutoFillBackground(normal);
    QPalette pal = textColumn->palette();
    // The alpha works out as 0.48 * 255 + 0.5 = 122.9, cut to 122.
    pal.setColor(QPalette::Window, QColor(255, 255, 255, int(0.48 * 255 + 0.5)));
    textColumn->setPalette(pal);

    clickLabel->setVisible(normal);

    ageLabel->setVisible(selected);
    placeLabel->setVisible(selected);
    friendLbl->setVisible(selected);
    buttonGroup->setVisible(selected);
    if (selected) {
        ageLabel->setFixedHeight(px(selected_height(id)));
        placeLabel->setMinimumHeight(px(selected_height(id)));
        // A member's address may grow past one line, hence the open maximum. For an id not above 1
        // the maximum of 0 collapses the line.
        placeLabel->setMaximumHeight(selected_height(id) ? QWIDGETSIZE_MAX : 0);
        // After a click on the add button the friend text is shown even if the record's isFriend
        // still says otherwise.
        const QString friendLine = m_friendAdded ? m_item.inFriend : friendText(m_item.isFriend, m_item.inFriend);
        friendLbl->setText(friendLine);
        friendLbl->setFixedHeight(friendLine.isEmpty() && !m_friendAdded ? 0 : px(20));
        // Tests isFriendBtn, not the member id: it is "0" for an existing friend, so the button
        // goes away for friends as well as for ids not above 1.
        const bool canAdd = !m_friendAdded && friendBtnVisible(m_item.isFriendBtn);
        friendBtn->setVisible(canAdd);
        friendBtn->setEnabled(canAdd);
        friendBtn->setFixedHeight(canAdd ? px(friendBtnHeight(m_item.isFriendBtn)) : 0);
        imBtn->setVisible(true);
    }
    // The width rule of the text column depends on the state, so it is applied again after each
    // change.
    layoutColumn();
}

void userListRenderer::layoutColumn()
{
    // In the normal state the column takes 60 percent of the row, so a 400 pixel row gives 240.
    // setFixedWidth() sets both the minimum and the maximum, so the other branch has to release
    // both.
    if (state() == normalState) {
        textColumn->setFixedWidth(qMax(0, int(width() * 0.6)));
    } else {
        textColumn->setMinimumWidth(0);
        textColumn->setMaximumWidth(QWIDGETSIZE_MAX);
    }
}

void userListRenderer::resizeEvent(QResizeEvent *event)
{
    ListRow::resizeEvent(event);
    // Only the normal state derives the column width from the row, so the other states need
    // nothing here.
    if (state() == normalState)
        layoutColumn();
}

void userListRenderer::enterEvent(QEnterEvent *event)
{
    ListRow::enterEvent(event);
    // Only a normal row becomes hovered; a selected row keeps its look under the pointer.
    if (state() == normalState)
        setState(hoveredState);
}

void userListRenderer::leaveEvent(QEvent *event)
{
    ListRow::leaveEvent(event);
    // If the row was selected while the pointer was over it, leaving must not undo that, so only
    // the hovered state falls back to normal.
    if (state() == hoveredState)
        setState(normalState);
}

// Updates the row at once, without waiting for an answer. The flag makes later applyState() calls
// arrive at the same look; the lines after it change the visible widgets directly.
void userListRenderer::friendBtnClick()
{
    m_friendAdded = true;
    friendLbl->setText(m_item.inFriend);
    friendLbl->setFixedHeight(px(20));
    friendBtn->setFixedHeight(0);
    friendBtn->hide();
    friendBtn->setEnabled(false);
    CustomEvent(CustomEvent::Comments, Value(m_item.fake)).dispatch(this);
}

void userListRenderer::imBtnClick()
{
    // The "id" sent is the member id from m_item.fake, not the chat id, and the nick is the name
    // without its sex code.
    CustomEvent(CustomEvent::OPEN_IM, Value::record({{"id", Value(m_item.fake)}, {"nick", Value(m_item.name)}}))
        .dispatch(this);
}

} // namespace components
