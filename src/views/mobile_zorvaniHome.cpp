/*
 * Builds the video chat screen and wires its controls to the controller, which runs the chat. The
 * constructor creates the parts, connects them in bindController and then hands the screen over
 * with mobile_ini. Button presses become calls of the controller, and its observables drive the
 * player and several panels in return. The overlays and the parts of the video lie outside the
 * layouts, so eventFilter watches sizes, visibility and one property and calls placeVideoArea,
 * placeFrame or placeOverlays. m_elements lists the main parts and fixes which overlay lies above
 * which.
 */
#include "views/mobile_zorvaniHome.h"

#include "com/qiv/red5/RtmpSPlayer.h"
#include "components/mainChat.h"
#include "components/userInfo.h"
#include "platform/core/Device.h"
#include "platform/core/Services.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/BackKeyFilter.h"
#include "platform/ui/Density.h"
#include "platform/ui/PopUpList.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/RichTextView.h"
#include "platform/ui/RowList.h"
#include "views/banView.h"
#include "views/chooseSexView.h"
#include "views/viewKit.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using components::textClass;
using platform::ui::px;
using Text = components::textClass::Text;

namespace {

// These three are unscaled numbers. px() is applied where they are used, and frameHeader also goes
// unscaled into the users list's "top" property, so scaling one here would scale it twice.
constexpr int videoHeight = 360; // the partner video, 4:3 on the phone's width
constexpr int frameHeader = 50;  // the frame's button row; the list starts below it
constexpr int frameFooter = 76;  // the frame's OK row

// For words from the catalogue, whose entry is bound to the button. Signs such as the back arrow
// and the close cross, and the administrator's captions, are set with setText on a plain
// makeButton instead.
QPushButton *captioned(QWidget *parent, textClass *texts, const QString &id, Text caption,
                       views::ButtonKind kind = views::ButtonKind::Secondary)
{
    QPushButton *b = views::makeButton(parent, id, kind);
    views::bindCaption(texts, caption, b);
    return b;
}

QLabel *label(QWidget *parent, textClass *texts, const QString &id, Text caption, int size = 21)
{
    QLabel *l = views::makeLabel(parent, id, size);
    views::bindCaption(texts, caption, l);
    return l;
}

// A check box or radio button drawn at the size of a fingertip.
void largeIndicator(QAbstractButton *b)
{
    b->setStyleSheet(QStringLiteral("QCheckBox::indicator, QRadioButton::indicator { width: %1px; height: %1px; }")
                         .arg(px(26)));
}

// A tap on a caption label is a tap on its button, and the caption looks as enabled as the
// button is.
class CaptionTap : public QObject
{
public:
    // The caption is the parent, so the filter goes when the caption does. The enabled state is
    // copied once here because EnabledChange reports later changes only.
    CaptionTap(QAbstractButton *button, QLabel *caption) : QObject(caption), m_button(button), m_caption(caption)
    {
        caption->installEventFilter(this);
        button->installEventFilter(this);
        caption->setEnabled(button->isEnabled());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_button && event->type() == QEvent::EnabledChange) {
            m_caption->setEnabled(m_button->isEnabled());
        } else if (watched == m_caption && event->type() == QEvent::MouseButtonRelease && m_button->isEnabled()) {
            // The release has to fall inside the caption, so sliding the finger off it cancels the
            // tap. click() toggles the button and emits clicked as a direct tap would, which
            // handlers connected to clicked, such as the one of private_invitation, depend on.
            const auto *m = static_cast<QMouseEvent *>(event);
            if (m->button() == Qt::LeftButton && m_caption->rect().contains(m->position().toPoint()))
                m_button->click();
        }
        // Nothing is consumed: both widgets still handle their own events after this filter.
        return false;
    }

private:
    QAbstractButton *m_button;
    QLabel *m_caption;
};

// A check box or radio button with a caption that wraps, side by side in a row of their own
// (the button's parent, which the caller lays out).
template<class Choice>
Choice *choice(QWidget *parent, textClass *texts, const QString &id, Text caption)
{
    // The names derive from the id: "translator" gives the row "translatorRow" and the label
    // "translatorCaption". The function returns the button, so a caller adds b->parentWidget() to
    // its layout; adding the button itself would pull it out of its row.
    auto *line = new QWidget(parent);
    line->setObjectName(id + QStringLiteral("Row"));
    auto *l = new QHBoxLayout(line);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(px(8));
    auto *b = new Choice(line);
    b->setObjectName(id);
    largeIndicator(b);
    QLabel *text = views::makeLabel(line, id + QStringLiteral("Caption"), 21);
    // With the Ignored policy the caption's text width does not count, so a long translation
    // cannot force the row to be wider than the panel; the stretch of 1 below then gives the
    // caption the width that the button leaves.
    text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    views::bindCaption(texts, caption, text);
    new CaptionTap(b, text);
    l->addWidget(b, 0, Qt::AlignTop);
    l->addWidget(text, 1);
    return b;
}

QCheckBox *checkBox(QWidget *parent, textClass *texts, const QString &id, Text caption)
{
    return choice<QCheckBox>(parent, texts, id, caption);
}

QRadioButton *radio(QWidget *parent, textClass *texts, const QString &id, Text caption)
{
    return choice<QRadioButton>(parent, texts, id, caption);
}

// A tappable picture over the video.
QToolButton *image(QWidget *parent, const QString &id, const QString &picture)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(id);
    b->setIcon(QIcon(picture));
    b->setIconSize(QSize(px(40), px(40)));
    b->setFixedSize(px(52), px(52));
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QToolButton { background: rgba(0,0,0,90); border: none; border-radius: %1px; }")
                         .arg(px(10)));
    return b;
}

// A bordered panel lying over the screen: a white card with its own column layout.
QFrame *overlayCard(QWidget *parent, const QString &id)
{
    // The style is bound to the card's object name, so the border and background do not spread to
    // the frames and labels inside it. qMax keeps the border at least one pixel wide where px(2)
    // would round to 0. The card starts hidden, and its place comes from placeOverlays, or from
    // placeVideoArea for the notice on the video.
    QFrame *card = views::makeCard(parent, id);
    card->setStyleSheet(QStringLiteral("QFrame#%1 { background: white; border: %2px solid #9aa7bd;"
                                       " border-radius: %3px; }")
                            .arg(id)
                            .arg(qMax(1, px(2)))
                            .arg(px(12)));
    card->hide();
    return card;
}

// The children's size policies are read as they are added, so a policy has to be set before this
// call. An Ignored child gets stretch 1 and the others 0: in the card's bottom row addFriendButton
// takes the room that closeCardButton leaves.
QWidget *row(QWidget *parent, std::initializer_list<QWidget *> children, const QString &id = QString())
{
    auto *w = new QWidget(parent);
    if (!id.isEmpty())
        w->setObjectName(id);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(px(10));
    for (QWidget *c : children)
        l->addWidget(c, c->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored ? 1 : 0);
    return w;
}

void darkText(QWidget *w, const QColor &background)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, background);
    p.setColor(QPalette::WindowText, Qt::white);
    w->setPalette(p);
}

// Hands the key events of the screen and its controls to the screen's key handlers before
// anything else sees them (an application filter, removed with the screen).
class HardwareKeys : public QObject
{
public:
    explicit HardwareKeys(mobile_zorvaniHome *screen) : QObject(screen), m_screen(screen) {}

protected:
    // As an application filter this sees the events of the whole program, so the cheap type test
    // comes first. Receivers that are not widgets, and widgets outside the screen, are passed on
    // untouched. Returning the handler's true stops the event before its receiver gets it.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
            return false;
        auto *w = qobject_cast<QWidget *>(watched);
        if (!w || (w != m_screen && !m_screen->isAncestorOf(w)))
            return false;
        auto *key = static_cast<QKeyEvent *>(event);
        return type == QEvent::KeyPress ? m_screen->handleHardwareKeysDown(key) : m_screen->handleHardwareKeysUp(key);
    }

private:
    mobile_zorvaniHome *m_screen;
};

} // namespace

platform::ui::ViewSpec mobile_zorvaniHome::spec()
{
    return platform::ui::ViewSpec::of<mobile_zorvaniHome>(QStringLiteral("mobile_zorvaniHome"));
}

// The order matters. mainClass is set first because the build methods read icons and catalogue
// texts through it; the overlays are built after the body, whose areas they are placed against;
// m_elements needs its widgets to exist; and bindController runs before mobile_ini, so that
// changes the controller makes while it takes over already reach the widgets.
mobile_zorvaniHome::mobile_zorvaniHome(platform::ui::ViewNavigator &navigator, const Data &data)
    : QWidget(&navigator), m_navigator(&navigator)
{
    setObjectName(QStringLiteral("mobile_zorvaniHome"));
    views::paintScreenBackground(this);

    // The screen does not dim during the chat; this stays so after the chat.
    if (auto *device = platform::Services::tryGet<platform::Device>())
        device->setKeepAwake(true);
    // A record without a controller falls back to the shared instance, and one without texts,
    // below, to the texts of the controller chosen here.
    mainClass = data.mainClass ? data.mainClass : components::mClass::getInstance();
    // The chat panel serves the controller that the screen serves.
    setProperty("mainClass", QVariant::fromValue<QObject *>(mainClass.data()));
    textClass *texts = data.Texts ? data.Texts : mainClass->Texts();

    buildActionBar(texts);
    m_body = new QWidget(this);
    m_body->setObjectName(QStringLiteral("chatBody"));
    auto *column = new QVBoxLayout(m_body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildVideoArea(texts);
    buildChatArea(texts);
    column->addWidget(videoBorder);
    column->addWidget(chatBorder, 1);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(actionBar);
    root->addWidget(m_body, 1);

    buildFrame(texts);
    buildCard(texts);
    buildDialogs(texts);
    // The order has two uses. removeElementAt counts in it, from actionBar at 0 and m_body at 1 to
    // exit_warning at 9, and addElement appends from 10 on. placeOverlays raises the entries from
    // front to back, so panelList ends up lowest of the overlays and exit_warning highest, below
    // whatever is added later.
    m_elements = {actionBar,       m_body,          panelList,          user_list_border, uinfo_container,
                  popup_warning,   private_mess_canvas, change_sex_canvas, payment_container, exit_warning};

    // The chat panel: a non-visual child that the controller hands the screen to.
    messenger = new components::mainChat(this);
    messenger->setObjectName(QStringLiteral("messenger"));

    // The record's member record is the controller's own, not a copy.
    mainClass->vipDetail = data.vipDetail;
    bindController();
    // The Back key is swallowed before any control of the screen sees it.
    qApp->installEventFilter(new HardwareKeys(this));
    // The controller takes the screen over once its controls exist; the record's age,
    // country, state and level are absent, so those arguments keep their defaults.
    const components::vipDetailPtr d = data.vipDetail;
    // Without a member record the call carries "0" for the sex, "en" for the language, an empty
    // member name and the nickname "fail". The screen passes itself, so its controls and
    // connections have to be complete by now.
    mainClass->mobile_ini(texts, this, QCoreApplication::instance(),
                          d ? platform::Value(d->usex).toText() : QStringLiteral("0"), d ? d->lang : QStringLiteral("en"),
                          d ? d->vip : QString(), d ? d->vip_nick : QStringLiteral("fail"), banView::spec());
}

mobile_zorvaniHome::~mobile_zorvaniHome() = default;

// The bar's buttons are made here, but those for the ban, the private chat and going back get
// their handlers in bindController.
void mobile_zorvaniHome::buildActionBar(textClass *texts)
{
    actionBar = new platform::ui::ActionBar(this);
    backButton = views::makeButton(actionBar, QStringLiteral("backButton"), views::ButtonKind::Flat);
    backButton->setText(QStringLiteral("\u2039"));
    actionBar->addNavigation(backButton);
    users_list_btn = captioned(actionBar, texts, QStringLiteral("users_list_btn"), Text::userList, views::ButtonKind::Flat);
    ban_btn = captioned(actionBar, texts, QStringLiteral("ban_btn"), Text::ban_txt, views::ButtonKind::Flat);
    private_btn = captioned(actionBar, texts, QStringLiteral("private_btn"), Text::private_btn, views::ButtonKind::Flat);
    next_btn = captioned(actionBar, texts, QStringLiteral("next_btn"), Text::next, views::ButtonKind::Flat);
    for (QPushButton *b : {users_list_btn, ban_btn, private_btn, next_btn}) {
        QFont f = b->font();
        f.setPixelSize(px(21));
        b->setFont(f);
        // Long captions of other languages share the bar instead of widening the screen.
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        // The Preferred policy above lets the buttons shrink below their captions when the bar is
        // crowded, and this minimum keeps them wide enough to hit.
        b->setMinimumWidth(px(56));
        actionBar->addAction(b);
    }
    // The controller switches the partner buttons on when it shows a partner.
    for (QPushButton *b : {users_list_btn, ban_btn, private_btn, next_btn})
        b->setEnabled(false);
    connect(next_btn, &QPushButton::clicked, this, [this] { mainClass->next(); });
    connect(users_list_btn, &QPushButton::clicked, this, [this] { mainClass->users_list_btn_click(); });
}

// The children of videoBorder are in no layout. The filter installed on it turns its Resize into
// placeVideoArea, which sets their geometry, so a widget added here has to be placed and raised
// there too.
void mobile_zorvaniHome::buildVideoArea(textClass *texts)
{
    videoBorder = new QFrame(this);
    videoBorder->setObjectName(QStringLiteral("videoBorder"));
    videoBorder->setFixedHeight(px(videoHeight));
    darkText(videoBorder, QColor(0x10, 0x14, 0x1c));
    videoBorder->installEventFilter(this);

    oppoPlayer = new com::qiv::red5::RtmpSPlayer(videoBorder);
    oppoPlayer->setObjectName(QStringLiteral("oppoPlayer"));
    // Each new source is started once, by the controller's play().
    oppoPlayer->setAutoPlay(false);

    oppo_name_label = views::makeLabel(videoBorder, QStringLiteral("oppo_name_label"), 22, true);
    darkText(oppo_name_label, QColor(0, 0, 0, 150));
    oppo_name_label->setMargin(px(8));

    info_img = image(videoBorder, QStringLiteral("info_img"), mainClass->info_icon());
    im_img = image(videoBorder, QStringLiteral("im_img"), mainClass->im_icon());
    setting_img = new QPushButton(videoBorder);
    setting_img->setObjectName(QStringLiteral("setting_img"));
    setting_img->setIcon(QIcon(mainClass->setting_icon()));
    setting_img->setIconSize(QSize(px(40), px(40)));
    setting_img->setFixedSize(px(52), px(52));
    setting_img->setCursor(Qt::PointingHandCursor);
    setting_img->setStyleSheet(QStringLiteral("QPushButton { background: rgba(0,0,0,90); border: none; border-radius: %1px; }"
                                              "QPushButton:disabled { background: rgba(0,0,0,40); }")
                                   .arg(px(10)));

    // Both warnings start hidden and share the band between the picture buttons at the top of the
    // video; placeVideoArea gives them their width and height even while they are hidden.
    oppo_level_warning = views::makeLabel(videoBorder, QStringLiteral("oppo_level_warning"), 21);
    darkText(oppo_level_warning, QColor(0xb0, 0x2a, 0x2a, 220));
    oppo_level_warning->setMargin(px(8));
    oppo_level_warning->hide();
    guestWarningLabel = label(videoBorder, texts, QStringLiteral("guestWarningLabel"), Text::vipWarning2);
    darkText(guestWarningLabel, QColor(0xb0, 0x2a, 0x2a, 220));
    guestWarningLabel->setMargin(px(8));
    guestWarningLabel->hide();

    // Shown instead of the partner's video while the user plays only friends' video.
    friendsOnlyNotice = overlayCard(videoBorder, QStringLiteral("friendsOnlyNotice"));
    friendsOnlyNotice->layout()->setContentsMargins(px(14), px(14), px(14), px(14));
    friendsOnlyNotice->layout()->setSpacing(px(10));
    friendsOnlyText = views::makeLabel(friendsOnlyNotice, QStringLiteral("friendsOnlyText"), 20);
    friendsOnlyText->setAlignment(Qt::AlignCenter);
    friendsOnlyButton = captioned(friendsOnlyNotice, texts, QStringLiteral("friendsOnlyButton"), Text::profile_txt,
                                  views::ButtonKind::Primary);
    // Its button opens the partner card, from which adding the partner starts the video.
    connect(friendsOnlyButton, &QPushButton::clicked, this, [this] {
        mainClass->prepareToStream = true;
        mainClass->showVipInfo();
    });
    friendsOnlyNotice->layout()->addWidget(friendsOnlyText);
    friendsOnlyNotice->layout()->addWidget(friendsOnlyButton);

    myPlayerBorder = new QFrame(videoBorder);
    myPlayerBorder->setObjectName(QStringLiteral("myPlayerBorder"));
    myPlayerBorder->setFrameShape(QFrame::StyledPanel);
    myPlayerBorder->setStyleSheet(QStringLiteral("QFrame#myPlayerBorder { background: #000; border: %1px solid white;"
                                                 " border-radius: %2px; }")
                                      .arg(qMax(1, px(3)))
                                      .arg(px(6)));
    auto *frameLayout = new QVBoxLayout(myPlayerBorder);
    // The margin equals the width of the border in the style sheet, both qMax(1, px(3)), so the
    // preview fills the frame without painting over its white edge. If one changes, the other has
    // to follow.
    const int edge = qMax(1, px(3));
    frameLayout->setContentsMargins(edge, edge, edge, edge);
    myPlayer = new QWidget(myPlayerBorder);
    myPlayer->setObjectName(QStringLiteral("myPlayer"));
    // The layout is left empty here; with its margins at 0, a widget put into it covers the whole
    // preview.
    auto *previewLayout = new QVBoxLayout(myPlayer);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    frameLayout->addWidget(myPlayer);
    camera_btn = image(videoBorder, QStringLiteral("camera_btn"), mainClass->camera_icon());
    camera_btn->hide();
    mic_btn = image(videoBorder, QStringLiteral("mic_btn"), mainClass->mic1());
}

// The filter on chatBorder matters to more than the chat: the frame, the card and the list-kind
// picker are placed from the chat area's position, so its Resize runs placeOverlays. Inside,
// chat_txt has the stretch and gives up height when the hidden debugArea is shown, which is capped
// at px(110).
void mobile_zorvaniHome::buildChatArea(textClass *texts)
{
    chatBorder = new QFrame(this);
    chatBorder->setObjectName(QStringLiteral("chatBorder"));
    chatBorder->setAutoFillBackground(true);
    QPalette pal = chatBorder->palette();
    pal.setColor(QPalette::Window, Qt::white);
    chatBorder->setPalette(pal);
    chatBorder->installEventFilter(this);
    auto *l = new QVBoxLayout(chatBorder);
    l->setContentsMargins(px(10), px(8), px(10), px(10));
    l->setSpacing(px(8));

    chat_txt = new platform::ui::RichTextView(chatBorder);
    chat_txt->setObjectName(QStringLiteral("chat_txt"));
    chat_txt->setFrameShape(QFrame::NoFrame);
    debugArea = new platform::ui::RichTextView(chatBorder);
    debugArea->setObjectName(QStringLiteral("debugArea"));
    debugArea->setMaximumHeight(px(110));
    debugArea->hide();

    txt_input = new QLineEdit(chatBorder);
    txt_input->setObjectName(QStringLiteral("txt_input"));
    txt_input->setMinimumHeight(px(56));
    {
        QFont f = txt_input->font();
        f.setPixelSize(px(22));
        txt_input->setFont(f);
    }
    txt_input->setPlaceholderText(texts->click_to_send());
    // The placeholder is set once for the start and then again by the watch when that entry of the
    // catalogue changes.
    texts->watch(Text::click_to_send, txt_input, [this](const QString &t) { txt_input->setPlaceholderText(t); });
    // Every key-down goes to the controller, which sends the line on Enter; the controller
    // enables the input once the peer group is joined.
    txt_input->installEventFilter(this);
    txt_input->setEnabled(false);
    translator = checkBox(chatBorder, texts, QStringLiteral("translator"), Text::translator_text);

    l->addWidget(chat_txt, 1);
    l->addWidget(debugArea);
    l->addWidget(translator->parentWidget());
    l->addWidget(txt_input);
}

// The settings, the users list and the search form take turns in the same space between the header
// buttons and the OK button. They are siblings created in that order, so the list covers the
// settings, and placeFrame raises the form above both. The frame's own layout is deleted because
// it would compete with the geometry set by placeFrame.
void mobile_zorvaniHome::buildFrame(textClass *texts)
{
    user_list_border = overlayCard(this, QStringLiteral("user_list_border"));
    delete user_list_border->layout(); // its parts are placed by placeFrame()
    user_list_border->installEventFilter(this);

    panelListBtn = captioned(user_list_border, texts, QStringLiteral("panelListBtn"), Text::userList);
    searchUserBtn = captioned(user_list_border, texts, QStringLiteral("searchUserBtn"), Text::vip_filter_search);
    vipLoginLinkButton = captioned(user_list_border, texts, QStringLiteral("vipLoginLinkButton"), Text::vip_login_txt);
    userListCloseButton = views::makeButton(user_list_border, QStringLiteral("userListCloseButton"),
                                            views::ButtonKind::Secondary);
    userListCloseButton->setText(QStringLiteral("\u2715"));
    for (QPushButton *b : {panelListBtn, searchUserBtn, vipLoginLinkButton, userListCloseButton}) {
        // This minimum, 50 - 8 = 42 before scaling, wins over the 40 that placeFrame asks for,
        // since setGeometry respects a widget's minimum size. From a top of 6 the buttons reach
        // down to 48, still inside the header of 50.
        b->setMinimumHeight(px(frameHeader - 8));
        QFont f = b->font();
        f.setPixelSize(px(19));
        b->setFont(f);
    }
    // Both shown in list mode only; the list's kinds and the search come with the users list.
    panelListBtn->hide();
    searchUserBtn->hide();
    // Showing or hiding either button changes where the next one starts and how much room the
    // login link has, so the filter answers both events with placeFrame.
    panelListBtn->installEventFilter(this);
    searchUserBtn->installEventFilter(this);

    user_list_ok = views::makeButton(user_list_border, QStringLiteral("user_list_ok"), views::ButtonKind::Primary);
    user_list_ok->setText(texts->save_text());

    // The settings panel.
    settingsArea = new QScrollArea(user_list_border);
    settingsArea->setObjectName(QStringLiteral("settingsArea"));
    settingsArea->setFrameShape(QFrame::NoFrame);
    // The panel takes the width of the scroll area, so captions wrap and the content scrolls
    // downwards only.
    settingsArea->setWidgetResizable(true);
    settingsArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *settings = new QWidget;
    settings->setObjectName(QStringLiteral("settingsPanel"));
    settingsArea->viewport()->setAutoFillBackground(false);
    settingsArea->setStyleSheet(QStringLiteral("QScrollArea, QWidget#settingsPanel { background: white; }"));
    auto *s = new QVBoxLayout(settings);
    s->setContentsMargins(0, px(4), px(8), px(4));
    s->setSpacing(px(10));

    // The two filter boxes are captioned by labels of their own.
    show_only_partner_box = new QCheckBox(settings);
    show_only_partner_box->setObjectName(QStringLiteral("show_only_partner_box"));
    show_only_partner_label = label(settings, texts, QStringLiteral("show_only_partner_label"), Text::show_message_text);
    show_only_vip_box = new QCheckBox(settings);
    show_only_vip_box->setObjectName(QStringLiteral("show_only_vip_box"));
    largeIndicator(show_only_partner_box);
    largeIndicator(show_only_vip_box);
    show_only_vip_label = label(settings, texts, QStringLiteral("show_only_vip_label"), Text::only_vip_contact_text);
    // The controller starts with both message filters on.
    show_only_partner_box->setChecked(true);
    show_only_vip_box->setChecked(true);
    // This has to come before the two row() calls, which give the stretch to labels whose policy
    // is already Ignored.
    for (QLabel *l : {show_only_partner_label, show_only_vip_label})
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    new CaptionTap(show_only_partner_box, show_only_partner_label);
    new CaptionTap(show_only_vip_box, show_only_vip_label);
    s->addWidget(row(settings, {show_only_partner_box, show_only_partner_label}));
    s->addWidget(row(settings, {show_only_vip_box, show_only_vip_label}));

    only_for_vip_label = label(settings, texts, QStringLiteral("only_for_vip_label"), Text::vipWarning2);
    {
        QPalette p = only_for_vip_label->palette();
        p.setColor(QPalette::WindowText, QColor(0xe9, 0x2c, 0x2c));
        only_for_vip_label->setPalette(p);
    }
    loginLinkButton = captioned(settings, texts, QStringLiteral("loginLinkButton"), Text::vip_login_txt);
    s->addWidget(only_for_vip_label);
    s->addWidget(loginLinkButton);
    // The login link stands with the notice that the settings need membership.
    only_for_vip_label->installEventFilter(this);

    show_only_friends_video = checkBox(settings, texts, QStringLiteral("show_only_friends_video"), Text::only_friends_video);
    s->addWidget(show_only_friends_video->parentWidget());

    connMeTo_group = new QWidget(settings);
    connMeTo_group->setObjectName(QStringLiteral("connMeTo_group"));
    {
        auto *g = new QVBoxLayout(connMeTo_group);
        g->setContentsMargins(0, 0, 0, 0);
        g->setSpacing(px(4));
        g->addWidget(label(connMeTo_group, texts, QStringLiteral("connectMeToLabel"), Text::connect_me_flash));
        connectMeTo = new platform::ui::RadioGroup(this);
        connectMeTo->setObjectName(QStringLiteral("connectMeTo"));
        const QList<QPair<QString, Text>> choices = {
            {anyone, Text::everybody_flash}, {menOnly, Text::male_only_txt}, {womenOnly, Text::female_only_txt}};
        for (const auto &[value, caption] : choices) {
            QRadioButton *b = radio(connMeTo_group, texts, QStringLiteral("connectMeTo_") + value, caption);
            connectMeTo->addButton(b, value);
            g->addWidget(b->parentWidget());
        }
        // The first selection is made before changed is connected at the end of this method, so it
        // cannot run connectMeTo_changeHandler.
        connectMeTo->setSelectedValue(anyone);
    }
    s->addWidget(connMeTo_group);

    private_invitation = checkBox(settings, texts, QStringLiteral("private_invitation"), Text::no_pivate_invitation);
    s->addWidget(private_invitation->parentWidget());

    modelRateInfo = new QWidget(settings);
    modelRateInfo->setObjectName(QStringLiteral("modelRateInfo"));
    {
        auto *m = new QVBoxLayout(modelRateInfo);
        m->setContentsMargins(0, 0, 0, 0);
        m->setSpacing(px(6));
        m->addWidget(label(modelRateInfo, texts, QStringLiteral("modelRateLabel"), Text::private_chat_rate_text));
        modelRateInput = new QLineEdit(modelRateInfo);
        modelRateInput->setObjectName(QStringLiteral("modelRateInput"));
        modelInfoArea = new QPlainTextEdit(modelRateInfo);
        modelInfoArea->setObjectName(QStringLiteral("modelInfoArea"));
        modelInfoArea->setFixedHeight(px(90));
        saveRateBtn = captioned(modelRateInfo, texts, QStringLiteral("saveRateBtn"), Text::save_text);
        m->addWidget(modelRateInput);
        m->addWidget(modelInfoArea);
        m->addWidget(saveRateBtn);
    }
    // bindController ties the visibility of this block to the controller's modelRateVisible and
    // applies the current value at once, so hiding it here covers the time until then.
    modelRateInfo->hide();
    s->addWidget(modelRateInfo);

    switchCameraGroup = new QWidget(settings);
    switchCameraGroup->setObjectName(QStringLiteral("switchCameraGroup"));
    {
        auto *c = new QVBoxLayout(switchCameraGroup);
        c->setContentsMargins(0, 0, 0, 0);
        c->setSpacing(px(4));
        switchCamera = new platform::ui::RadioGroup(this);
        switchCamera->setObjectName(QStringLiteral("switchCamera"));
        frontCamera_btn = radio(switchCameraGroup, texts, QStringLiteral("frontCamera_btn"), Text::frontCamera_txt);
        backCamera_btn = radio(switchCameraGroup, texts, QStringLiteral("backCamera_btn"), Text::backCamera_txt);
        // The values are what the controller gets: picking the front camera ends in
        // attachCamera("1"), picking the back one in attachCamera("0").
        switchCamera->addButton(frontCamera_btn, QStringLiteral("1"));
        switchCamera->addButton(backCamera_btn, QStringLiteral("0"));
        // The controller sets both at every connection; switching the camera comes with it.
        frontCamera_btn->setEnabled(false);
        backCamera_btn->setEnabled(false);
        c->addWidget(frontCamera_btn->parentWidget());
        c->addWidget(backCamera_btn->parentWidget());
    }
    s->addWidget(switchCameraGroup);
    cameraWarning_lbl = label(settings, texts, QStringLiteral("cameraWarning_lbl"), Text::cameraWarning_txt, 19);
    cameraWarning_lbl->hide();
    s->addWidget(cameraWarning_lbl);
    s->addStretch(1);
    settingsArea->setWidget(settings);

    // The users list, over the settings from its top edge down.
    user_list = new platform::ui::RowList(user_list_border);
    user_list->setObjectName(QStringLiteral("user_list"));
    // The list's top edge is a dynamic property holding an unscaled number as text, here "50".
    // Setting it again later raises DynamicPropertyChange, and the filter then has placeFrame move
    // the list. The filter is installed further down, so this first value does not trigger it.
    user_list->setProperty("top", QString::number(frameHeader));
    user_list->setAutoFillBackground(true);
    user_list->hide();
    user_list->installEventFilter(this);

    chatSearchForm = new QFrame(user_list_border);
    chatSearchForm->setObjectName(QStringLiteral("chatSearchForm"));
    chatSearchForm->setAutoFillBackground(true);
    {
        auto *f = new QFormLayout(chatSearchForm);
        f->setContentsMargins(px(6), px(6), px(6), px(6));
        chatSearchFormNick = new QLineEdit(chatSearchForm);
        chatSearchFormNick->setObjectName(QStringLiteral("chatSearchFormNick"));
        f->addRow(label(chatSearchForm, texts, QStringLiteral("chatSearchNickLabel"), Text::vip_filter_nick),
                  chatSearchFormNick);
        chatSearch = new platform::ui::RadioGroup(this);
        chatSearch->setObjectName(QStringLiteral("chatSearch"));
        auto *kinds = new QWidget(chatSearchForm);
        auto *k = new QVBoxLayout(kinds);
        k->setContentsMargins(0, 0, 0, 0);
        // The first of each pair is the value that chatSearchButton hands to searchByNickStart
        // with the nickname, so the numbers belong to the controller and must not be renumbered
        // when a choice is added or moved.
        const QList<QPair<QString, Text>> searchKinds = {{QStringLiteral("0"), Text::users_online_flash},
                                                         {QStringLiteral("1"), Text::friends_online},
                                                         {QStringLiteral("3"), Text::vip_online_txt}};
        for (const auto &[value, caption] : searchKinds) {
            QRadioButton *b = radio(kinds, texts, QStringLiteral("chatSearch_") + value, caption);
            chatSearch->addButton(b, value);
            k->addWidget(b->parentWidget());
        }
        chatSearch->setSelectedValue(QStringLiteral("0"));
        f->addRow(label(chatSearchForm, texts, QStringLiteral("chatSearchKindLabel"), Text::search_in_txt), kinds);
        chatSearchButton = captioned(chatSearchForm, texts, QStringLiteral("chatSearchButton"), Text::vip_filter_search,
                                     views::ButtonKind::Primary);
        chatSearchCancelButton = captioned(chatSearchForm, texts, QStringLiteral("chatSearchCancelButton"), Text::Cancel);
        f->addRow(row(chatSearchForm, {chatSearchButton, chatSearchCancelButton}));
    }
    chatSearchForm->hide();

    // The list-kind picker, on the catalogue's own list.
    panelList = new platform::ui::PopUpList(this);
    panelList->setObjectName(QStringLiteral("panelList"));
    panelList->setModel(texts->panelList());
    {
        QFont f = panelList->font();
        f.setPixelSize(px(22));
        panelList->setFont(f);
    }
    panelList->hide();
    panelList->setEnabled(false);

    connect(userListCloseButton, &QPushButton::clicked, this, [this] { mainClass->close_user_list(); });
    connect(user_list_ok, &QPushButton::clicked, this, [this] { mainClass->connectToId(); });
    connect(searchUserBtn, &QPushButton::clicked, this, [this] { mainClass->chatSearchFormShow = true; });
    connect(chatSearchCancelButton, &QPushButton::clicked, this, [this] { mainClass->chatSearchFormShow = false; });
    connect(chatSearchButton, &QPushButton::clicked, this,
            [this] { mainClass->searchByNickStart(chatSearchFormNick->text(), chatSearch->selectedValue()); });
    connect(panelListBtn, &QPushButton::clicked, this, [this] {
        mainClass->openPanelList(true);
        mainClass->close_user_list();
    });
    connect(panelList, &platform::ui::PopUpList::picked, this, [this](int row) {
        // The controller gets the data stored with the picked row, not the row number, so the
        // order of the catalogue's list can change without touching this code.
        mainClass->panelListPick(panelList->model()->index(row, 0).data(platform::ui::DataRole).toString());
    });
    for (QPushButton *link : {loginLinkButton, vipLoginLinkButton})
        connect(link, &QPushButton::clicked, this, [this] { mainClass->openLink(2, mainClass->mobLoginURL()); });
    connect(connectMeTo, &platform::ui::RadioGroup::changed, this, &mobile_zorvaniHome::connectMeTo_changeHandler);
}

void mobile_zorvaniHome::buildCard(textClass *texts)
{
    uinfo_container = overlayCard(this, QStringLiteral("uinfo_container"));
    // The cast gives access to addWidget with a stretch, which the plain QLayout type lacks. It
    // relies on overlayCard having made a column layout.
    auto *l = static_cast<QVBoxLayout *>(uinfo_container->layout());
    l->setSpacing(px(10));
    userInfoGroup = new components::userInfo(uinfo_container);
    userInfoGroup->setObjectName(QStringLiteral("userInfoGroup"));
    // bindController renews this pointer when the controller's Texts change; this line serves
    // until the first change.
    userInfoGroup->Texts = texts;
    // The profile and the report and administrator buttons scroll together above the card's
    // own two buttons.
    auto *scroll = new QScrollArea(uinfo_container);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("cardContent"));
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QWidget#cardContent { background: white; }"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, px(8), 0);
    column->setSpacing(px(10));
    column->addWidget(userInfoGroup);
    scroll->setWidget(content);
    l->addWidget(scroll, 1);

    addFriendButton = captioned(uinfo_container, texts, QStringLiteral("addFriendButton"), Text::vip_user_add_to_friends,
                                views::ButtonKind::Primary);
    // Add friend takes the row's room that Close leaves.
    addFriendButton->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    closeCardButton = captioned(uinfo_container, texts, QStringLiteral("closeCardButton"), Text::Close);
    closeCardButton->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    closeCardButton->setMinimumWidth(px(130));
    l->addWidget(row(uinfo_container, {addFriendButton, closeCardButton}));

    // The two report buttons are children of the scrolled content, not of the card, so they move
    // with the profile instead of taking room from the fixed buttons below it.
    underageButton = captioned(content, texts, QStringLiteral("underageButton"), Text::underage_txt);
    wrongSexButton = captioned(content, texts, QStringLiteral("wrongSexButton"), Text::wrong_sex_btn);
    reportButtons = row(content, {underageButton, wrongSexButton}, QStringLiteral("reportButtons"));
    column->addWidget(reportButtons);

    admin_btns = new QWidget(content);
    admin_btns->setObjectName(QStringLiteral("admin_btns"));
    auto *grid = new QGridLayout(admin_btns);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(px(8));
    // Named apart from the report buttons above them, which carry the catalogue's under-age and
    // wrong-sex captions.
    const QStringList adminCaptions = {QStringLiteral("Advert ban"), QStringLiteral("Sex correction"),
                                       QStringLiteral("Under-age ban"), QStringLiteral("Other ban")};
    // The position in adminCaptions decides three things. For i = 3, "Other ban", the button is
    // named "adminBan6", stands in grid row 3 / 2 = 1 and column 3 % 2 = 1, and bindController
    // makes it call adminBan(6). Reordering the captions would therefore attach them to other
    // bans.
    for (int i = 0; i < adminCaptions.size(); ++i) {
        QPushButton *b = views::makeButton(admin_btns, QStringLiteral("adminBan%1").arg(i + 3), views::ButtonKind::Secondary);
        b->setText(adminCaptions.at(i));
        adminBanButtons << b;
        grid->addWidget(b, i / 2, i % 2);
    }
    admin_btns->hide();
    column->addWidget(admin_btns);

    connect(addFriendButton, &QPushButton::clicked, this, [this] {
        // The request is made while the card is still open, and the card is closed afterwards.
        mainClass->addFriendRequest(mainClass->isfake);
        mainClass->close_uinfo();
    });
    connect(closeCardButton, &QPushButton::clicked, this, [this] { mainClass->close_uinfo(); });
}

void mobile_zorvaniHome::buildDialogs(textClass *texts)
{
    // Makes a hidden card with one centred text on top. The label is returned through the pointer
    // argument because the card is the return value; both are kept in members, so the controller
    // can set the text later.
    auto dialog = [this](const QString &id, const QString &textId, QLabel **text, int textSize = 22) {
        QFrame *card = overlayCard(this, id);
        *text = views::makeLabel(card, textId, textSize);
        (*text)->setAlignment(Qt::AlignCenter);
        card->layout()->addWidget(*text);
        return card;
    };

    popup_warning = dialog(QStringLiteral("popup_warning"), QStringLiteral("popup_warning_text"), &popup_warning_text);
    popup_warning_text->setText(texts->popup_warning());
    popWarningYesBtn = captioned(popup_warning, texts, QStringLiteral("popWarningYesBtn"), Text::yes_txt,
                                 views::ButtonKind::Primary);
    popWarningNoButton = captioned(popup_warning, texts, QStringLiteral("popWarningNoButton"), Text::no_txt);
    popup_warning->layout()->addWidget(row(popup_warning, {popWarningYesBtn, popWarningNoButton}));

    private_mess_canvas = dialog(QStringLiteral("private_mess_canvas"), QStringLiteral("private_mess_text"), &private_mess_text);
    private_description_text = views::makeLabel(private_mess_canvas, QStringLiteral("private_description_text"), 19);
    private_mess_canvas->layout()->addWidget(private_description_text);
    acceptPrivateButton = captioned(private_mess_canvas, texts, QStringLiteral("acceptPrivateButton"), Text::Confirm,
                                    views::ButtonKind::Primary);
    declinePrivateButton = captioned(private_mess_canvas, texts, QStringLiteral("declinePrivateButton"), Text::Cancel);
    private_mess_canvas->layout()->addWidget(row(private_mess_canvas, {acceptPrivateButton, declinePrivateButton}));

    change_sex_canvas = dialog(QStringLiteral("change_sex_canvas"), QStringLiteral("change_sex_text"), &change_sex_text);
    maleButton = captioned(change_sex_canvas, texts, QStringLiteral("maleButton"), Text::male_txt);
    femaleButton = captioned(change_sex_canvas, texts, QStringLiteral("femaleButton"), Text::female_txt);
    change_sex_canvas->layout()->addWidget(row(change_sex_canvas, {maleButton, femaleButton}));

    payment_container = dialog(QStringLiteral("payment_container"), QStringLiteral("credit_warning_label"), &credit_warning_label);
    // The container starts empty. Buttons put into its layout later make the card ask for a new
    // layout, and the filter on payment_container answers by having placeOverlays fit the height.
    payment_buttons_container = new QWidget(payment_container);
    payment_buttons_container->setObjectName(QStringLiteral("payment_buttons_container"));
    auto *offers = new QVBoxLayout(payment_buttons_container);
    offers->setContentsMargins(0, 0, 0, 0);
    offers->setSpacing(px(8));
    payment_container->layout()->addWidget(payment_buttons_container);
    paymentCloseButton = captioned(payment_container, texts, QStringLiteral("paymentCloseButton"), Text::Close);
    payment_container->layout()->addWidget(paymentCloseButton);
    private_mess_canvas->installEventFilter(this);
    payment_container->installEventFilter(this);

    exit_warning = dialog(QStringLiteral("exit_warning"), QStringLiteral("exitText"), &exitText, 24);
    views::bindCaption(texts, Text::exitMobile, exitText);
    exitAppButton = captioned(exit_warning, texts, QStringLiteral("exitAppButton"), Text::exit_txt,
                              views::ButtonKind::Primary);
    exitCancelButton = captioned(exit_warning, texts, QStringLiteral("exitCancelButton"), Text::Cancel);
    exitMenuButton = captioned(exit_warning, texts, QStringLiteral("exitMenuButton"), Text::menu_txt);
    // The three go into the card's column directly, one below the other, unlike the buttons of the
    // other dialogs, which share a row.
    for (QPushButton *b : {exitAppButton, exitCancelButton, exitMenuButton})
        exit_warning->layout()->addWidget(b);

    // The report's Yes is enabled as the report opens.
    popWarningYesBtn->setEnabled(false);
}

// Several observables are handled by a lambda that is connected to changed and then also called
// once by hand, since a value set before the connection raises no signal any more. The
// observables' connections use this screen or its player as context, so they end with them and a
// controller that lives longer does not call into a destroyed screen.
void mobile_zorvaniHome::bindController()
{
    components::mClass *c = mainClass;
    // The partner player's source follows streamToPlay at once, so play() plays the address
    // that the controller has just set.
    auto source = [this, c] { oppoPlayer->setSource(c->streamToPlay()); };
    connect(&c->streamToPlay, &platform::ObservableBase::changed, oppoPlayer, source);
    source();
    // The partner stream's data messages and the player's status events go to the controller.
    oppoPlayer->setNsClient(c->partnerStreamClient());
    connect(oppoPlayer, &com::qiv::red5::RtmpSPlayer::netStatus, c, &components::mClass::oppoStreamHandler);

    auto friendsOnly = [this, c] {
        // The notice is placed again at each change because its height depends on the text, which
        // noticeText may have changed while it was hidden.
        friendsOnlyNotice->setVisible(c->showUserFriendWarning());
        placeVideoArea();
    };
    connect(&c->showUserFriendWarning, &platform::ObservableBase::changed, this, friendsOnly);
    friendsOnly();
    auto noticeText = [this, c] {
        const textClass *t = c->Texts();
        // trimmed() removes the space in the middle when one side is missing: with an empty
        // nickname just the sentence remains, and without a catalogue just the nickname.
        friendsOnlyText->setText((c->oppoNickname() + QLatin1Char(' ') + (t ? t->vip_user_not_you_friend() : QString()))
                                     .trimmed());
    };
    connect(&c->oppoNickname, &platform::ObservableBase::changed, this, noticeText);
    if (textClass *t = c->Texts())
        t->watch(Text::vip_user_not_you_friend, this, [noticeText](const QString &) { noticeText(); });

    auto searchForm = [this, c] { chatSearchForm->setVisible(c->chatSearchFormShow()); };
    connect(&c->chatSearchFormShow, &platform::ObservableBase::changed, this, searchForm);
    searchForm();
    auto rateInfo = [this, c] { modelRateInfo->setVisible(c->modelRateVisible()); };
    connect(&c->modelRateVisible, &platform::ObservableBase::changed, this, rateInfo);
    rateInfo();
    connect(&c->Texts, &platform::ObservableBase::changed, this, [this, c] { userInfoGroup->Texts = c->Texts(); });

    connect(setting_img, &QPushButton::clicked, this, [c] { c->showSettings(); });

    // Private chats, credits and the own rate.
    connect(private_btn, &QPushButton::clicked, c, [c] { c->start_private(); });
    connect(acceptPrivateButton, &QPushButton::clicked, c, [c] { c->confirm_private(); });
    connect(declinePrivateButton, &QPushButton::clicked, c, [c] { c->cancel_private(); });
    connect(paymentCloseButton, &QPushButton::clicked, c, [c] { c->payment_container_close(); });
    connect(saveRateBtn, &QPushButton::clicked, c,
            [this, c] { c->saveVipRate(modelRateInput->text(), modelInfoArea->toPlainText()); });
    // clicked is used rather than toggled, so the handler runs for a tap on the box or its
    // caption, and not when code sets the box with setChecked.
    connect(private_invitation, &QCheckBox::clicked, c, [c](bool ticked) { c->private_invitation_handler(ticked); });

    // Leaving, quitting and the camera choice.
    connect(backButton, &QPushButton::clicked, this, [c] { c->cancelChat(chooseSexView::spec()); });
    connect(exitAppButton, &QPushButton::clicked, this, [c] { c->extiChat(1); });
    connect(exitCancelButton, &QPushButton::clicked, this, [c] { c->extiChat(0); });
    // The menu button leaves the chat the same way as backButton does, but has to close its own
    // dialog first.
    connect(exitMenuButton, &QPushButton::clicked, this, [this, c] {
        exit_warning->hide();
        c->cancelChat(chooseSexView::spec());
    });
    connect(switchCamera, &platform::ui::RadioGroup::changed, this, [c](const QString &camera) { c->attachCamera(camera); });

    // Moderation: the ban, the reports of the card, the administrator's buttons and the two
    // dialogs. The report's Yes follows the partner it is opened on.
    connect(ban_btn, &QPushButton::clicked, c, &components::mClass::ban_user);
    // The argument tells the reports apart, 1 for under age and 0 for wrong sex. The dialog's Yes
    // carries no argument, so underageYes depends on a call of underageWarning made before it.
    connect(underageButton, &QPushButton::clicked, c, [c] { c->underageWarning(1); });
    connect(wrongSexButton, &QPushButton::clicked, c, [c] { c->underageWarning(0); });
    connect(popWarningYesBtn, &QPushButton::clicked, c, &components::mClass::underageYes);
    connect(popWarningNoButton, &QPushButton::clicked, c, [c] { c->popWarningShow(false); });
    // i is captured by value, so each button keeps its own number: the four of them send 3, 4, 5
    // and 6.
    for (int i = 0; i < adminBanButtons.size(); ++i)
        connect(adminBanButtons.at(i), &QPushButton::clicked, c, [c, i] { c->adminBan(i + 3); });
    connect(maleButton, &QPushButton::clicked, c, [c] { c->changeUserSex(0); });
    connect(femaleButton, &QPushButton::clicked, c, [c] { c->changeUserSex(1); });
    // popWarningYesBtn is left out on purpose of this list, since buildDialogs has disabled it
    // until a report opens.
    for (QPushButton *b : {underageButton, wrongSexButton, popWarningNoButton, maleButton, femaleButton})
        b->setEnabled(true);
    popup_warning->installEventFilter(this);
    change_sex_canvas->installEventFilter(this);
    for (QPushButton *b : std::as_const(adminBanButtons))
        b->setEnabled(true);
}

// Without a member record, or with expired at 0, the choice stands. Otherwise it is set back to
// anyone, a red line with the login address goes to the chat, and the frame is closed so that the
// line can be seen.
void mobile_zorvaniHome::connectMeTo_changeHandler()
{
    components::mClass *c = mainClass;
    const components::vipDetailPtr d = c->vipDetail();
    if (!d || d->expired == 0)
        return; // the choice travels with the next partner poll
    connectMeTo->setSelectedValue(anyone);
    messenger->botsay(c->Texts()->expire_txt(), components::systemLine::red, QStringLiteral("22"), c->mobLoginURL(), 1);
    c->close_user_list();
}

// The screen takes ownership through setParent. That call also hides the widget, so show() has to
// follow it. The element lands above the existing overlays and, as the last entry of m_elements,
// stays there when placeOverlays raises them again.
void mobile_zorvaniHome::addElement(QWidget *element)
{
    if (!element)
        return;
    element->setParent(this);
    m_elements << element;
    element->show();
    element->raise();
}

// The entries behind the removed one move up: after removing index 3, uinfo_container is found at
// 3 instead of 4. The widget comes back hidden and without a parent, so the caller has to keep or
// delete it. An index out of range gives null, and so does an entry whose widget is already gone,
// though that entry is still removed.
QWidget *mobile_zorvaniHome::removeElementAt(int index)
{
    if (index < 0 || index >= m_elements.size())
        return nullptr;
    QWidget *element = m_elements.takeAt(index);
    if (element) {
        element->hide();
        element->setParent(nullptr);
    }
    return element;
}

// True means that the event is used up. That holds for the Back key alone; other keys give false
// and travel on to the control with the focus.
bool mobile_zorvaniHome::handleHardwareKeysDown(QKeyEvent *event)
{
    if (!platform::ui::BackKeyFilter::isBackEvent(event))
        return false;
    event->accept();
    return true;
}

// The release is treated like the press, so a control cannot receive the second half of a Back key
// whose first half was swallowed.
bool mobile_zorvaniHome::handleHardwareKeysUp(QKeyEvent *event)
{
    return handleHardwareKeysDown(event);
}

// Turns events of the watched children into layout work. Where a case does something, it does so
// before the child handles the event, and the base class's false at the end lets the event go on.
// A key typed in txt_input is thus seen by the controller first and by the field afterwards.
bool mobile_zorvaniHome::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (watched == txt_input)
            mainClass->sendMsgByKeyboard(static_cast<QKeyEvent *>(event));
        break;
    case QEvent::Resize:
        if (watched == videoBorder)
            placeVideoArea();
        else if (watched == user_list_border)
            placeFrame();
        else if (watched == chatBorder)
            placeOverlays();
        break;
    case QEvent::DynamicPropertyChange:
        // The property name is compared because other dynamic properties of the list, among them
        // those Qt sets itself, arrive as the same event.
        if (watched == user_list && static_cast<QDynamicPropertyChangeEvent *>(event)->propertyName() == "top")
            placeFrame();
        break;
    case QEvent::LayoutRequest:
        // A dialog whose text or buttons changed takes the height they need.
        if (watched == private_mess_canvas || watched == payment_container)
            placeOverlays();
        break;
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
        // ShowToParent and HideToParent follow a child's own show and hide calls even while its
        // parent is hidden. The header and the login link are thus already right when the frame
        // opens.
        if ((watched == private_mess_canvas || watched == payment_container) && event->type() == QEvent::ShowToParent)
            placeOverlays();
        else if (watched == only_for_vip_label)
            loginLinkButton->setVisible(event->type() == QEvent::ShowToParent);
        else if (watched == panelListBtn || watched == searchUserBtn)
            placeFrame(); // the header's buttons sit side by side, whichever are shown
        else if (event->type() == QEvent::ShowToParent && (watched == popup_warning || watched == change_sex_canvas))
            placeOverlays(); // their text is set as they open
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Covers a change of the screen's own size. A change of the chat area's size runs placeOverlays
// too, by way of the filter.
void mobile_zorvaniHome::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

// Example with px() leaving numbers unchanged, a video of 480 by 360 and a status line of 44: the
// line starts at y = 316, info_img stands at 10,10 and im_img below it at 10 + 52 + 10 = 72, and
// setting_img at x = 480 - 10 - 52 = 418. The player fills the whole area and lies beneath the
// rest.
void mobile_zorvaniHome::placeVideoArea()
{
    const QRect r = videoBorder->rect();
    oppoPlayer->setGeometry(r);
    const int m = px(10);
    const int strip = qMax(oppo_name_label->sizeHint().height(), px(44));
    oppo_name_label->setGeometry(0, r.height() - strip, r.width(), strip);

    info_img->move(m, m);
    im_img->move(m, m + info_img->height() + m);
    setting_img->move(r.width() - m - setting_img->width(), m);

    // The own preview, 4:3, in the lower right corner above the status line.
    const int pw = px(150), ph = px(116);
    // In the same example the preview starts at x = 480 - 10 - 150 = 320 and y = 360 - 44 - 10 -
    // 116 = 190. The camera button lies inside its lower right corner, the microphone button to
    // its left with a gap of 10.
    const QRect preview(r.width() - m - pw, r.height() - strip - m - ph, pw, ph);
    myPlayerBorder->setGeometry(preview);
    camera_btn->move(preview.right() - camera_btn->width(), preview.bottom() - camera_btn->height());
    mic_btn->move(preview.left() - m - mic_btn->width(), preview.bottom() - mic_btn->height());

    // The warnings keep clear of the picture buttons on both sides: 480 - 2 * (10 + 52 + 10) =
    // 336. heightForWidth gives -1 for a label that does not wrap, and the size hint then wins in
    // qMax.
    const int lw = r.width() - 2 * (m + info_img->width() + m);
    for (QLabel *l : {oppo_level_warning, guestWarningLabel}) {
        const int h = qMax(l->heightForWidth(lw), l->sizeHint().height());
        l->setGeometry((r.width() - lw) / 2, l == oppo_level_warning ? m : m + h + m, lw, h);
    }
    const int nw = r.width() - 2 * px(30);
    const int nh = qMin(friendsOnlyNotice->heightForWidth(nw) > 0 ? friendsOnlyNotice->heightForWidth(nw)
                                                                   : friendsOnlyNotice->sizeHint().height(),
                        r.height() - 2 * m);
    // The notice is centred in the space above the status line. At its greatest height of 360 - 20
    // = 340 the sum (360 - 44 - 340) / 2 gives -12, and qMax moves it back to the margin of 10.
    friendsOnlyNotice->setGeometry((r.width() - nw) / 2, qMax(m, (r.height() - strip - nh) / 2), nw, nh);

    // The order of raising is the stacking order: the notice covers the warnings, the preview and
    // the pictures, and the name label lies on top. The player is not raised and so stays below.
    for (QWidget *w : std::initializer_list<QWidget *>{oppo_level_warning, guestWarningLabel, myPlayerBorder, camera_btn,
                                                       mic_btn, info_img, im_img, setting_img, friendsOnlyNotice,
                                                       oppo_name_label})
        w->raise();
}

// The header is filled from both ends. The shown buttons advance x from the left: with
// panelListBtn 110 wide, x goes from 12 to 12 + 110 + 8 = 130. The close button sits at the right
// edge, and the login link ends 8 before it, its width limited to what is left over after x.
void mobile_zorvaniHome::placeFrame()
{
    const QRect r = user_list_border->rect();
    const int m = px(12);
    const int headerH = px(frameHeader) - px(6);
    int x = m;
    for (QPushButton *b : {panelListBtn, searchUserBtn}) {
        // isVisibleTo asks whether the button would be shown if the frame were, so the header can
        // be laid out while the frame is still closed; isVisible would say no for both.
        if (b->isVisibleTo(user_list_border)) {
            const int w = qMax(b->sizeHint().width(), px(90));
            b->setGeometry(x, px(6), w, headerH - px(4));
            x += w + px(8);
        }
    }
    const int closeW = headerH;
    userListCloseButton->setGeometry(r.width() - m - closeW, px(6), closeW, headerH - px(4));
    const int linkW = qMin(vipLoginLinkButton->sizeHint().width() + px(20), userListCloseButton->x() - px(8) - x);
    vipLoginLinkButton->setGeometry(userListCloseButton->x() - px(8) - linkW, px(6), linkW, headerH - px(4));

    // With unscaled numbers and a frame 400 high, the OK button is 76 - 16 = 60 high and starts at
    // 400 - 12 - 60 = 328. The content then ends at 320 and starts at 50 + 4 = 54, which leaves
    // the settings 266. qMax guards against a negative height in a very low frame.
    const int okH = px(frameFooter) - px(16);
    user_list_ok->setGeometry(m, r.height() - m - okH, r.width() - 2 * m, okH);
    const int contentTop = px(frameHeader) + px(4);
    const int contentBottom = user_list_ok->y() - px(8);
    settingsArea->setGeometry(m, contentTop, r.width() - 2 * m, qMax(0, contentBottom - contentTop));

    // A missing or unreadable property falls back to frameHeader. With "120" in the property the
    // list starts at 120 and, in the example above, is 320 - 120 = 200 high: its bottom edge stays
    // put while the top moves.
    bool ok = false;
    const double top = user_list->property("top").toString().toDouble(&ok);
    const int listTop = px(ok ? top : frameHeader);
    user_list->setGeometry(m, listTop, r.width() - 2 * m, qMax(0, contentBottom - listTop));
    // The form takes the height it needs from the top of the content area and is cut off at the OK
    // button's gap.
    const int formH = qMin(chatSearchForm->sizeHint().height(), qMax(0, contentBottom - contentTop));
    chatSearchForm->setGeometry(m, contentTop, r.width() - 2 * m, formH);
    chatSearchForm->raise();
}

// Places the overlays whether they are shown or not, so one that opens later already has its
// geometry. Events that arrive before m_body is made are ignored, as there is nothing yet to
// measure against.
void mobile_zorvaniHome::placeOverlays()
{
    if (!m_body)
        return;
    // Geometry in the screen's coordinates.
    const QRect body(m_body->geometry());
    // chatBorder is a child of m_body while the overlays are children of the screen, so its
    // position has to be mapped before the two can be compared.
    const QRect chat(chatBorder->mapTo(this, QPoint(0, 0)), chatBorder->size());
    const int m = px(10);

    // The frame covers the chat area and reaches up into the video, leaving the partner's
    // face and the status line in sight.
    const int frameTop = qMax(body.top() + m, chat.top() - px(120));
    user_list_border->setGeometry(m, frameTop, body.width() - 2 * m, body.bottom() - m - frameTop);
    panelList->setGeometry(px(40), chat.top() + m, body.width() - 2 * px(40),
                           qMin(panelList->sizeHint().height(), chat.height() - 2 * m));
    // The card lies where the frame does, so the partner stays in sight above it.
    uinfo_container->setGeometry(user_list_border->geometry());

    const int dw = body.width() - 2 * px(30);
    for (QFrame *d : {popup_warning, private_mess_canvas, change_sex_canvas, payment_container, exit_warning}) {
        // A card with wrapping text needs its height worked out for the width it gets; without
        // such a value the size hint serves. In a body 480 wide and 740 high from y = 60, a dialog
        // is 420 wide, and one 200 high starts at 60 + (740 - 200) / 2 = 330. The cap keeps a long
        // text within the body.
        const int h = qMin(d->heightForWidth(dw) > 0 ? d->heightForWidth(dw) : d->sizeHint().height(),
                           body.height() - 2 * m);
        d->setGeometry(body.left() + (body.width() - dw) / 2, body.top() + (body.height() - h) / 2, dw, h);
    }
    // Raising in list order restores the stacking after a panel has been raised on its own.
    // Entries whose widget has been destroyed are null and skipped, and the bar and the body are
    // left out because raising them would cover the overlays.
    for (const QPointer<QWidget> &e : std::as_const(m_elements))
        if (e && e != actionBar && e != m_body)
            e->raise();
}
