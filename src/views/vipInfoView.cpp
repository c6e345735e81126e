/*
 * Builds the page of one member and keeps it in step with the service's replies. The constructor
 * creates all the widgets first, and start() then asks for the profile after a short delay. The
 * reply goes through onProfile() to fill() and rebuildComments(). Adding a friend, commenting and
 * messaging depend on m_myVipId, where 0 stands for a viewer without an id. A failed profile or
 * friend call leaves its kind in m_repeat, from which the reconnect button picks the call to
 * repeat. The panels and notices lie outside the page's layout, so placeOverlays() has to run when
 * one is shown or the page is resized.
 */
#include "views/vipInfoView.h"

#include "com/qiv/amfphp/AMFPhp.h"
#include "components/commentsListRenderer.h"
#include "components/mClass.h"
#include "components/sortComments.h"
#include "components/threadedCommentItem.h"
#include "components/userInfo.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/Density.h"
#include "platform/ui/PictureLoader.h"
#include "platform/ui/RowList.h"
#include "platform/web/Client.h"
#include "views/viewKit.h"
#include "views/vipMediaView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <cmath>

using components::textClass;
using platform::Value;
using platform::ui::px;
using Text = components::textClass::Text;

namespace {

// Time between start() and the first profile request; the loading panel is already up during it.
constexpr int kStartDelayMs = 500;
constexpr int kWarningMs = 5000;
// Counted after trimming and for comments only: 19 characters are refused, 20 pass. Messages have
// no minimum beyond not being empty.
constexpr int kMinCommentChars = 20;
constexpr int kAboutChars = 150;

QLabel *plainLabel(QWidget *parent, const QString &id, int pixelSize, bool bold = false)
{
    QLabel *l = views::makeLabel(parent, id, pixelSize, bold);
    l->setTextFormat(Qt::PlainText); // member-written texts are never markup
    return l;
}

// Works on a copy of the widget's palette, so its other colour roles stay as they were. QColor
// ignores the alpha byte of a QRgb, which is why values such as 0x2F6FDE come out opaque.
void colour(QWidget *w, QRgb rgb)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, QColor(rgb));
    w->setPalette(p);
}

// A notice card with its text and a close button, hidden at first.
QFrame *noticeCard(QWidget *parent, const QString &id, QLabel **text, QPushButton **close, const QString &textId,
                   const QString &closeId)
{
    // The card is the parent of both the label and the button, so the pointers handed back through
    // the out parameters are valid as long as the card is. The caller sets both captions and
    // connects the button.
    QFrame *card = views::makeCard(parent, id);
    *text = plainLabel(card, textId, 22, true);
    (*text)->setAlignment(Qt::AlignCenter);
    *close = views::makeButton(card, closeId, views::ButtonKind::Secondary);
    card->layout()->addWidget(*text);
    card->layout()->addWidget(*close);
    card->hide();
    return card;
}

// A number that is NaN or infinite becomes an empty text, so a label then shows its caption with
// nothing after it.
QString numberText(double n)
{
    return std::isfinite(n) ? Value::numberToText(n) : QString();
}

} // namespace

void TapLabel::mousePressEvent(QMouseEvent *event)
{
    // A press with another button clears the flag, so a left release after it is no tap.
    m_pressed = event->button() == Qt::LeftButton;
    event->accept();
}

void TapLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap needs the left button both pressed and released on the label; sliding off before
    // letting go cancels it. The position is in the label's own coordinates, as rect() is.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    if (tap && isEnabled())
        emit clicked();
}

platform::ui::ViewSpec vipInfoView::spec()
{
    return platform::ui::ViewSpec::of<vipInfoView>(QStringLiteral("vipInfoView"), platform::ui::WhenCovered::KeepAlive);
}

// Turns an id text into a number, with 0 for what cannot be one. The handlers read 0 as "no id".
quint32 vipInfoView::toUnsigned(const QString &id)
{
    const double n = Value(id).toNumber();
    // Written as !(n >= 0) so that NaN is caught along with negatives. The upper bound is the
    // largest quint32, since converting a larger double would be undefined. A value of 12.7 passes
    // and is floored to 12.
    if (!(n >= 0) || n > 4294967295.0)
        return 0;
    return quint32(std::floor(n));
}

QString vipInfoView::aboutShown(const QString &about)
{
    // The dots follow any text that is not empty, whatever its length: 200 characters become 150
    // plus five dots, and "Hello" becomes "Hello.....".
    return about.isEmpty() ? QString() : about.left(kAboutChars) + QStringLiteral(".....");
}

vipInfoView::vipInfoView(platform::ui::ViewNavigator &navigator, const platform::ui::Record &data)
    : QWidget(&navigator), mainClass(components::mClass::getInstance()), m_navigator(&navigator)
{
    setObjectName(QStringLiteral("vipInfoView"));
    views::paintScreenBackground(this);
    // Without a record of this type the page is only laid out: m_hasRecord decides at the end of
    // the constructor whether start() runs.
    if (const auto *d = data.as<vipInfoViewData>()) {
        m_hasRecord = true;
        m_data = *d;
    }
    // Texts handed over in the record win over the controller's. The local copy lets the lambdas
    // below capture the pointer by value.
    m_texts = m_data.Texts ? m_data.Texts : mainClass->Texts();
    textClass *texts = m_texts;

    actionBar = new platform::ui::ActionBar(this);
    backBtn = views::makeButton(actionBar, QStringLiteral("backBtn"), views::ButtonKind::Flat);
    views::bindCaption(texts, Text::back_btn, backBtn);
    actionBar->addNavigation(backBtn);
    fullProfileBtn = views::makeButton(actionBar, QStringLiteral("fullProfileBtn"), views::ButtonKind::Flat);
    views::bindCaption(texts, Text::full_profile_txt, fullProfileBtn);
    actionBar->addAction(fullProfileBtn);
    actionBar->setTitle(texts->profile_txt());

    // The member's card: picture, name and the short facts.
    QFrame *card = views::makeCard(this, QStringLiteral("profileCard"));
    card->layout()->setContentsMargins(px(14), px(14), px(14), px(14));
    card->layout()->setSpacing(px(6));
    auto *top = new QHBoxLayout;
    top->setSpacing(px(14));
    ava = new QLabel(card);
    ava->setObjectName(QStringLiteral("ava"));
    ava->setFixedSize(px(120), px(120));
    ava->setAlignment(Qt::AlignCenter);
    top->addWidget(ava, 0, Qt::AlignTop);
    m_picture = new platform::ui::PictureLoader(this);
    // ava->size() is read here, so the label's fixed size has to be set before this call.
    m_picture->showIn(ava, ava->size());
    auto *facts = new QVBoxLayout;
    facts->setSpacing(px(3));
    nameLabel = plainLabel(card, QStringLiteral("nameLabel"), 26, true);
    ageLabel = plainLabel(card, QStringLiteral("ageLabel"), 18);
    sexLabel = plainLabel(card, QStringLiteral("sexLabel"), 18);
    cityLabel = plainLabel(card, QStringLiteral("cityLabel"), 18);
    orientationLabel = plainLabel(card, QStringLiteral("orientationLabel"), 16);
    for (QLabel *l : {nameLabel, ageLabel, sexLabel, cityLabel, orientationLabel})
        facts->addWidget(l);
    facts->addStretch(1);
    top->addLayout(facts, 1);
    // makeCard() gives its card a QVBoxLayout, which makes this cast valid; it is needed because
    // QLayout itself has no addLayout().
    static_cast<QVBoxLayout *>(card->layout())->addLayout(top);
    aboutTxt = plainLabel(card, QStringLiteral("aboutTxt"), 16);
    colour(aboutTxt, 0x4A5160);
    card->layout()->addWidget(aboutTxt);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(px(12));
    grid->setVerticalSpacing(px(3));
    languageLabel = plainLabel(card, QStringLiteral("languageLabel"), 16);
    countryLabel = plainLabel(card, QStringLiteral("countryLabel"), 16);
    stateLabel = plainLabel(card, QStringLiteral("stateLabel"), 16);
    friendsCountLabel = plainLabel(card, QStringLiteral("friendsCountLabel"), 16);
    inFriendsCountLabel = plainLabel(card, QStringLiteral("inFriendsCountLabel"), 16);
    grid->addWidget(languageLabel, 0, 0);
    grid->addWidget(countryLabel, 0, 1);
    grid->addWidget(stateLabel, 1, 0);
    grid->addWidget(friendsCountLabel, 1, 1);
    grid->addWidget(inFriendsCountLabel, 2, 1);
    static_cast<QVBoxLayout *>(card->layout())->addLayout(grid);

    const auto actionButton = [this](const QString &id) {
        QPushButton *b = views::makeButton(this, id, views::ButtonKind::Secondary);
        b->setMinimumHeight(px(58));
        QFont f = b->font();
        f.setPixelSize(px(20));
        b->setFont(f);
        return b;
    };
    friendBtn = actionButton(QStringLiteral("friendBtn"));
    views::bindCaption(texts, Text::vip_user_add_to_friends, friendBtn);
    messageBtn = actionButton(QStringLiteral("messageBtn"));
    views::bindCaption(texts, Text::messages_button_send1, messageBtn);
    photosBtn = actionButton(QStringLiteral("photosBtn"));
    videosBtn = actionButton(QStringLiteral("videosBtn"));
    // These three wait for the profile: fill() enables the friend button for a viewer with an id,
    // and each media button once its count is above 0.
    friendBtn->setEnabled(false);
    photosBtn->setEnabled(false);
    videosBtn->setEnabled(false);

    auto *commentsHead = new QHBoxLayout;
    auto *commentsTitle = new QLabel(this);
    commentsTitle->setObjectName(QStringLiteral("commentsTitle"));
    {
        QFont f = commentsTitle->font();
        f.setPixelSize(px(20));
        f.setBold(true);
        commentsTitle->setFont(f);
    }
    views::bindCaption(texts, Text::comments_text, commentsTitle);
    addComments_lbl = new TapLabel(this);
    addComments_lbl->setObjectName(QStringLiteral("addComments_lbl"));
    addComments_lbl->setCursor(Qt::PointingHandCursor);
    {
        QFont f = addComments_lbl->font();
        f.setPixelSize(px(19));
        f.setUnderline(true);
        addComments_lbl->setFont(f);
        colour(addComments_lbl, 0x2F6FDE);
    }
    views::bindCaption(texts, Text::add_commnent_txt, addComments_lbl);
    commentsHead->addWidget(commentsTitle);
    commentsHead->addStretch(1);
    commentsHead->addWidget(addComments_lbl);

    commentsList = new platform::ui::RowList(this);
    commentsList->setObjectName(QStringLiteral("commentsList"));
    commentsList->setRowFactory([](QWidget *parent) { return new components::commentsListRenderer(parent); });
    m_comments = new components::commentsListModel(this);
    commentsList->setModel(m_comments);

    QVBoxLayout *root = views::makeScreenLayout(this, actionBar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(px(12), px(10), px(12), px(6));
    body->setSpacing(px(8));
    body->addWidget(card);
    auto *buttons = new QGridLayout;
    buttons->setSpacing(px(8));
    buttons->addWidget(friendBtn, 0, 0);
    buttons->addWidget(messageBtn, 0, 1);
    buttons->addWidget(photosBtn, 1, 0);
    buttons->addWidget(videosBtn, 1, 1);
    body->addLayout(buttons);
    body->addLayout(commentsHead);
    // The stretch of 1 gives the comments whatever height the card and the buttons leave over.
    body->addWidget(commentsList, 1);
    root->addLayout(body, 1);

    // The add panel: one for comments and messages.
    add_comment_cont = views::makeCard(this, QStringLiteral("add_comment_cont"));
    comment_area = new QPlainTextEdit(add_comment_cont);
    comment_area->setObjectName(QStringLiteral("comment_area"));
    {
        QFont f = comment_area->font();
        f.setPixelSize(px(20));
        comment_area->setFont(f);
        comment_area->setMinimumHeight(px(140));
    }
    comment_warning = plainLabel(add_comment_cont, QStringLiteral("comment_warning"), 18, true);
    colour(comment_warning, 0xC62828);
    comment_warning->hide();
    commentAddBtn = views::makeButton(add_comment_cont, QStringLiteral("commentAddBtn"), views::ButtonKind::Primary);
    commentCloseBtn = views::makeButton(add_comment_cont, QStringLiteral("commentCloseBtn"), views::ButtonKind::Secondary);
    views::bindCaption(texts, Text::Close, commentCloseBtn);
    for (QPushButton *b : {commentAddBtn, commentCloseBtn}) {
        QFont f = b->font();
        f.setPixelSize(px(21));
        b->setFont(f);
        b->setMinimumHeight(px(62));
    }
    auto *panelButtons = new QHBoxLayout;
    panelButtons->setSpacing(px(10));
    panelButtons->addWidget(commentCloseBtn);
    panelButtons->addWidget(commentAddBtn);
    add_comment_cont->layout()->addWidget(comment_area);
    add_comment_cont->layout()->addWidget(comment_warning);
    static_cast<QVBoxLayout *>(add_comment_cont->layout())->addLayout(panelButtons);
    add_comment_cont->hide();
    // Hidden and disabled go together for this panel; the methods that open or close it switch
    // both.
    add_comment_cont->setEnabled(false);
    // Set by hand and not bound to one catalogue text, because the caption changes with the mode:
    // resetAddPanel() puts the comment caption back and messageBtnClick() sets the one for
    // messages.
    commentAddBtn->setText(texts->add_commnent_txt());

    vipWarning = noticeCard(this, QStringLiteral("vipWarning"), &vipWarning_lbl, &vipWarningCloseBtn,
                            QStringLiteral("vipWarning_lbl"), QStringLiteral("vipWarningCloseBtn"));
    views::bindCaption(texts, Text::only_vip_text, vipWarning_lbl);
    views::bindCaption(texts, Text::Close, vipWarningCloseBtn);
    vipWarning2 = noticeCard(this, QStringLiteral("vipWarning2"), &vipWarning2_lbl, &vipWarning2CloseBtn,
                             QStringLiteral("vipWarning2_lbl"), QStringLiteral("vipWarning2CloseBtn"));
    // Only the close button is bound here; messageBtnClick() sets this notice's text just before
    // showing it.
    views::bindCaption(texts, Text::Close, vipWarning2CloseBtn);

    const views::ConnectionNotice notice = views::makeReconnectNotice(this, texts);
    connectionWarning = notice.card;
    reconnectBtn = notice.button;

    loadingContainer = views::makeLoadingPanel(this, texts, QStringLiteral("loadingContainer"));
    busyIndicator = loadingContainer->findChild<platform::ui::BusyIndicator *>();

    // The full profile panel, over the page below the bar.
    uinfo_container = new QFrame(this);
    uinfo_container->setObjectName(QStringLiteral("uinfo_container"));
    // Without a filled background the page underneath would show through the panel.
    uinfo_container->setAutoFillBackground(true);
    {
        QPalette pal = uinfo_container->palette();
        pal.setColor(QPalette::Window, Qt::white);
        pal.setColor(QPalette::WindowText, QColor(0x1f, 0x2a, 0x3d));
        uinfo_container->setPalette(pal);
        auto *l = new QVBoxLayout(uinfo_container);
        l->setContentsMargins(px(16), px(16), px(16), px(16));
        auto *scroll = new QScrollArea(uinfo_container);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Created without a parent because setWidget() below hands it to the scroll area, which
        // then owns it.
        userInfoGroup = new components::userInfo;
        userInfoGroup->setObjectName(QStringLiteral("userInfoGroup"));
        userInfoGroup->Texts = texts;
        scroll->setWidget(userInfoGroup);
        uinfoCloseBtn = views::makeButton(uinfo_container, QStringLiteral("uinfoCloseBtn"), views::ButtonKind::Primary);
        views::bindCaption(texts, Text::Close, uinfoCloseBtn);
        l->addWidget(scroll, 1);
        l->addWidget(uinfoCloseBtn);
    }
    uinfo_container->hide();

    // Takes the address of the count and not its value, so a later change of the catalogue text is
    // combined with the count of that moment. The pointers lead to fields of this page, which also
    // owns the buttons. A count of 12 gives the caption followed by " (12)"; 0 and NaN give the
    // bare caption.
    const auto captionWithCount = [texts](QPushButton *b, Text caption, const double *count) {
        texts->watch(caption, b, [b, count](const QString &t) {
            b->setText(*count > 0 ? t + QStringLiteral(" (") + numberText(*count) + QLatin1Char(')') : t);
        });
    };
    captionWithCount(photosBtn, Text::photo_txt, &m_photos);
    captionWithCount(videosBtn, Text::video_txt, &m_videos);

    connect(backBtn, &QPushButton::clicked, this, [this] {
        if (m_navigator)
            m_navigator->pop();
    });
    connect(fullProfileBtn, &QPushButton::clicked, this, &vipInfoView::fullProfileClick);
    connect(photosBtn, &QPushButton::clicked, this, [this] { openMedia(false); });
    connect(videosBtn, &QPushButton::clicked, this, [this] { openMedia(true); });
    connect(friendBtn, &QPushButton::clicked, this, &vipInfoView::friendBtnClick);
    connect(messageBtn, &QPushButton::clicked, this, &vipInfoView::messageBtnClick);
    connect(addComments_lbl, &TapLabel::clicked, this, &vipInfoView::addComments_lblClick);
    connect(commentAddBtn, &QPushButton::clicked, this, &vipInfoView::commentAddBtnClick);
    connect(commentCloseBtn, &QPushButton::clicked, this, &vipInfoView::commentCloseBtnClick);
    connect(reconnectBtn, &QPushButton::clicked, this, &vipInfoView::reconnectBtnClick);
    // The notices hold no state, so hiding them is enough; the add panel needs
    // commentCloseBtnClick() to reset its mode and text as well.
    connect(vipWarningCloseBtn, &QPushButton::clicked, vipWarning, &QWidget::hide);
    connect(vipWarning2CloseBtn, &QPushButton::clicked, vipWarning2, &QWidget::hide);
    connect(uinfoCloseBtn, &QPushButton::clicked, uinfo_container, &QWidget::hide);

    if (m_hasRecord)
        start();
    else
        loadingContainer->hide(); // the empty form; nothing is asked for
    // The overlays are in no layout and would otherwise keep their default geometry until the
    // first resize.
    placeOverlays();
}

void vipInfoView::start()
{
    m_vipId = toUnsigned(m_data.vipId);
    m_myVipId = toUnsigned(m_data.myVipId);
    m_expired = m_data.vipExpired;
    // fill() checks showProfile again before it enables the friend button, so both buttons stay
    // off for such a record.
    if (m_data.showProfile) {
        friendBtn->setEnabled(false);
        messageBtn->setEnabled(false);
    }
    m_amf = m_data.AMF;
    // A client given in the record is shared with the page it came from; one is created here only
    // when there is none.
    if (!m_amf)
        m_amf = AMFCall::share(new AMFCall(mainClass->conn_url, this));
    loadingContainer->show();
    // With this page as the timer's context, the request belongs to the page and not to the caller
    // of start().
    views::timers()->once(kStartDelayMs, this, [this] { loadProfile(); });
}

void vipInfoView::loadProfile()
{
    // A client closed under the page (its slot was reused) gives way to one of its own.
    if (!m_amf || m_amf->isClosed())
        m_amf = AMFCall::share(new AMFCall(mainClass->conn_url, this));
    // Noted before the call, so that the reconnect button repeats this request if it fails.
    m_repeat = Repeat::Profile;
    // The id travels as a double, which holds every quint32 exactly.
    m_profileReply.expect(m_amf.get(), m_amf->Call(QStringLiteral("morvessa.getVipInfo"), Value(double(m_vipId))),
                          [this](const AMFEvent &e) { onProfile(e); });
}

void vipInfoView::onProfile(const AMFEvent &event)
{
    // Only a profile fills the page; a status text, a fault or anything else offers the
    // reconnect, and the busy indicator stays until a good reply.
    if (event.type != AMFEvent::CALL || !event.data.isArray()) {
        showConnectionWarning(Repeat::Profile);
        return;
    }
    loadingContainer->hide();
    // The reply is an array with the member's fields at 0 and the comment rows at 1.
    fill(event.data.at(0));
    rebuildComments(event.data.at(1));
    m_loaded = true;
}

// Reads the profile by position: 0 name, 1 year of birth, 2 sex, 3 city, 4 about, 5 orientation, 6
// language, 7 country, 8 state, 9 and 10 the two friend counts, 11 photos, 12 videos, 13 picture,
// 14 member level. What other methods need later is kept in fields. It runs again after each text
// sent, so it must cope with a page already filled.
void vipInfoView::fill(const Value &p)
{
    textClass *t = m_texts;
    m_nick = p.at(0).toText();
    // A difference of calendar years that takes no account of the birthday: born in 1990 gives 34
    // throughout 2024. A year that is no number makes the age NaN, which is shown as blank.
    m_age = double(views::timers()->now().date().year()) - p.at(1).toNumber();
    // Reduced to "1" (female) or "0" (male, also for anything unexpected). It has to be set before
    // the picture is chosen below, as noPhotoOfMember() reads it.
    m_sexCode = p.at(2).looseEquals(Value(1)) ? QStringLiteral("1") : QStringLiteral("0");
    nameLabel->setText(m_nick);
    ageLabel->setText(components::userInfo::catipaliseFirstLetter(t->age_txt()) + QStringLiteral(": ") + numberText(m_age));
    sexLabel->setText(m_sexCode == QLatin1String("1") ? t->female_txt() : t->male_txt());
    const QString city = p.at(3).toText();
    cityLabel->setText(t->city_txt() + QLatin1Char(' ') + (city.isEmpty() ? t->not_set_txt() : city));
    const QString about = p.at(4).toText();
    // An empty text leaves m_about as it was; the label's visibility follows m_about and not this
    // reply.
    if (!about.isEmpty())
        m_about = aboutShown(about);
    aboutTxt->setText(m_about);
    aboutTxt->setVisible(!m_about.isEmpty());
    orientationLabel->setText(t->user_sexual_orientation() + QLatin1Char(' ')
                              + components::userInfo::returnArrItem(t->SexualOrientatonList(), p.at(5).toText()));
    m_language = p.at(6).toText();
    m_country = p.at(7).toText();
    languageLabel->setText(t->lang_txt() + QLatin1Char(' ') + m_language);
    countryLabel->setText(t->country_txt() + QLatin1Char(' ') + m_country);
    stateLabel->setText(t->vip_info_state() + QLatin1Char(' ') + p.at(8).toText());
    m_friends = p.at(9).toNumber();
    m_inFriends = p.at(10).toNumber();
    friendsCountLabel->setText(t->friends_title() + QStringLiteral(": ") + numberText(m_friends));
    inFriendsCountLabel->setText(t->who_folowed() + QStringLiteral(": ") + numberText(m_inFriends));

    m_photos = p.at(11).toNumber();
    m_videos = p.at(12).toNumber();
    // The watchers set in the constructor react to catalogue changes, not to new counts, so the
    // captions are written here too, in the same form.
    for (auto [b, caption, n] : {std::tuple{photosBtn, t->photo_txt(), m_photos}, std::tuple{videosBtn, t->video_txt(), m_videos}})
        b->setText(n > 0 ? caption + QStringLiteral(" (") + numberText(n) + QLatin1Char(')') : caption);
    // Enabled once there is something to page through; never disabled again.
    if (m_photos > 0)
        photosBtn->setEnabled(true);
    if (m_videos > 0)
        videosBtn->setEnabled(true);

    // With hotornot set the picture's address comes from the reply, otherwise from the record the
    // page was opened with.
    if (m_data.hotornot) {
        showPicture(p.at(13).toText(), noPhotoOfMember());
    } else {
        const QString img = m_data.img;
        // Tells whether the record's picture is itself one of the placeholders. The test for an
        // empty address keeps it from matching placeholder fields of the record that are empty
        // too.
        const bool noPhoto = img == mainClass->noPhoto_male() || img == mainClass->noPhoto_female()
            || img == components::userInfo::malePicture || img == components::userInfo::femalePicture
            || (!img.isEmpty() && (img == m_data.nophoto_big || img == m_data.nophoto_female_big));
        // A placeholder is its own fallback, so a failed load does not swap it for a different
        // one; a real picture falls back to the placeholder for the member's sex.
        showPicture(img, noPhoto ? img : noPhotoOfMember());
    }
    m_memberLevel = int(p.at(14).toInteger());
    if (m_myVipId > 0 && !m_data.showProfile)
        friendBtn->setEnabled(true);
}

QString vipInfoView::noPhotoOfMember() const
{
    return m_sexCode == QLatin1String("1") ? mainClass->noPhoto_female() : mainClass->noPhoto_male();
}

void vipInfoView::showPicture(const QString &address, const QString &fallback)
{
    m_pictureAddress = address;
    // The loader is given a fallback in every case: the built-in male picture stands in when the
    // caller has none.
    m_picture->load(address, fallback.isEmpty() ? components::userInfo::malePicture : fallback);
}

void vipInfoView::rebuildComments(const Value &rows)
{
    // The rows are sorted before they become items, and setItems() gets the whole list anew. The
    // placeholder pictures and the text for no comments go along to the items.
    m_comments->setItems(components::threadedCommentItem::listOf(components::sortComments(rows.dense()), m_data.nophoto_big,
                                                                 m_data.nophoto_female_big, m_texts->no_comments_txt()));
}

void vipInfoView::showConnectionWarning(Repeat repeat)
{
    m_repeat = repeat;
    connectionWarning->show();
    placeOverlays();
}

void vipInfoView::reconnectBtnClick()
{
    connectionWarning->hide();
    // Calls addFriend() directly, so the repeat works although the friend button is still disabled
    // from the first try.
    if (m_repeat == Repeat::AddFriend)
        addFriend();
    else
        loadProfile();
}

void vipInfoView::friendBtnClick()
{
    if (m_myVipId == 0) {
        vipWarning->show();
        placeOverlays();
        return;
    }
    addFriend();
}

void vipInfoView::addFriend()
{
    // Disabled before the call so that a second tap cannot send the request twice. None of the
    // outcomes in onAddFriend() enables it.
    friendBtn->setEnabled(false);
    if (!m_amf || m_amf->isClosed())
        m_amf = AMFCall::share(new AMFCall(mainClass->conn_url, this));
    m_repeat = Repeat::AddFriend;
    // The viewer's id goes first and the member's second; swapping them would reverse who adds
    // whom.
    m_friendReply.expect(m_amf.get(),
                         m_amf->Call(QStringLiteral("morvessa.addToFriends"), Value(double(m_myVipId)), Value(double(m_vipId))),
                         [this](const AMFEvent &e) { onAddFriend(e); });
}

void vipInfoView::onAddFriend(const AMFEvent &event)
{
    if (event.type == AMFEvent::CALL && event.data.looseEquals(Value("1"))) {
        // The count is raised on the page without asking for the profile again: 7 becomes 8 at
        // once.
        m_inFriends += 1;
        inFriendsCountLabel->setText(m_texts->who_folowed() + QStringLiteral(": ") + numberText(m_inFriends));
        return;
    }
    if (event.type == AMFEvent::CALL && event.data.looseEquals(Value("0")))
        return; // not added; the button stays disabled
    // Reached by a fault, a status or a value that is neither 1 nor 0; the outcome is unknown
    // then, and the user may try again.
    showConnectionWarning(Repeat::AddFriend);
}

// Puts the shared panel back to its comment state. It runs on opening for a comment and on
// closing, so neither a message's mode nor its text is carried over.
void vipInfoView::resetAddPanel()
{
    m_mode = Mode::Comment;
    commentAddBtn->setText(m_texts->add_commnent_txt());
    comment_area->clear();
    comment_warning->hide();
}

void vipInfoView::addComments_lblClick()
{
    if (m_myVipId == 0) {
        vipWarning->show();
        placeOverlays();
        return;
    }
    // Needed even if the panel is open already, because it may be in message mode.
    resetAddPanel();
    add_comment_cont->show();
    add_comment_cont->setEnabled(true);
    placeOverlays();
    comment_area->setFocus();
}

void vipInfoView::commentCloseBtnClick()
{
    // Closing discards the text typed so far. onSent() closes the panel through this method as
    // well.
    resetAddPanel();
    add_comment_cont->hide();
    add_comment_cont->setEnabled(false);
}

void vipInfoView::messageBtnClick()
{
    if (m_myVipId == 0) {
        vipWarning->show();
        placeOverlays();
        return;
    }
    // Checked after the id, so a viewer without one sees the first notice and not the payment
    // warning.
    if (m_expired == 1) {
        vipWarning2_lbl->setText(m_texts->vipPayment_warning());
        vipWarning2->show();
        placeOverlays();
        return;
    }
    commentAddBtn->setText(m_texts->messages_button_send1());
    // commentAddBtnClick() picks the service method and its arguments by this mode, so it must
    // change together with the caption.
    m_mode = Mode::Message;
    comment_area->clear();
    comment_warning->hide();
    add_comment_cont->show();
    add_comment_cont->setEnabled(true);
    placeOverlays();
    comment_area->setFocus();
}

void vipInfoView::showCommentWarning(const QString &text)
{
    comment_warning->setText(text);
    comment_warning->show();
    // Drops the timer of an earlier warning, which would hide the new one too soon: with warnings
    // at 0 and 3 seconds the second stays until 8, not 5.
    views::timers()->cancel(&m_warningHide);
    m_warningHide = views::timers()->once(kWarningMs, this, [this] {
        // The timer has fired, so its handle is dropped and a later cancel does not refer to it.
        m_warningHide = 0;
        comment_warning->hide();
    });
}

// Trims the text, checks it, and sends it as a comment or a message depending on m_mode. A refused
// text ends in a warning without any call; a sent one is settled in onSent().
void vipInfoView::commentAddBtnClick()
{
    comment_warning->hide();
    // Leading and trailing white space goes, in the text area too.
    static const QString blanks = QStringLiteral(" \t\r\n");
    QString text = comment_area->toPlainText();
    // The range from..to closes in on the text from both ends. Two blanks, "Hi", a blank and a
    // line break have size 6 and give from 2, to 4. If all is blank, from reaches the end, the
    // second loop does not run and the text is empty.
    qsizetype from = 0, to = text.size();
    while (from < to && blanks.contains(text.at(from)))
        ++from;
    while (to > from && blanks.contains(text.at(to - 1)))
        --to;
    text = text.mid(from, to - from);
    comment_area->setPlainText(text);

    QString refused;
    if (m_mode == Mode::Comment && text.size() < kMinCommentChars)
        refused = m_texts->add_comment_warning();
    // A repeat of the last text sent is spam; an empty text is never sent either.
    if (text.isEmpty() || text == mainClass->previousMessage) {
        // Replaces the warning about length if both apply, so an empty comment gets this text.
        // previousMessage lives in the controller, so comments and messages, on any page, are
        // compared with the same last text.
        refused = m_texts->spam_not_allowed();
        comment_area->clear();
    }
    if (!refused.isEmpty()) {
        showCommentWarning(refused);
        return;
    }

    commentAddBtn->setEnabled(false); // until the outcome: one tap, one text
    const QString method = m_mode == Mode::Comment ? QStringLiteral("pellaro.add_comment") : QStringLiteral("pellaro.sendMessage");
    // The two methods take their arguments in different orders: a comment has a number in front of
    // the text, a message has one at the end. The viewer's id precedes the member's in both.
    const QList<Value> args = m_mode == Mode::Comment
        ? QList<Value>{Value(0), Value(text), Value(double(m_myVipId)), Value(double(m_vipId))}
        : QList<Value>{Value(text), Value(double(m_myVipId)), Value(double(m_vipId)), Value(2)};
    // The controller may answer after this page is gone; the guarded pointer is null then and the
    // reply is dropped.
    QPointer<vipInfoView> self(this);
    mainClass->callAMFPhp(method, args, [self, text](const Value &success, const Value &fault) {
        if (self)
            self->onSent(text, success, fault);
    });
    // Read after callAMFPhp(), so that it stands for the call just made; viewActivated() uses it
    // to see whether an outcome is still to come.
    m_sending = mainClass->amfPhp;
}

// Settles a send: "ok" closes the panel and loads the page again, so a new comment appears in the
// list. Any other outcome leaves the panel open with its text, ready for another try.
void vipInfoView::onSent(const QString &text, const Value &success, const Value &fault)
{
    m_sending = nullptr;
    commentAddBtn->setEnabled(true);
    if (!success.isUndefined() && success.toText() == QLatin1String("ok")) {
        mainClass->previousMessage = text; // only a text the service took counts as sent
        commentCloseBtnClick();
        loadingContainer->show();
        placeOverlays();
        loadProfile();
        return;
    }
    Q_UNUSED(fault);
    // A text other than "ok" is the service's own answer and is shown as it stands; an undefined
    // result means that the call failed.
    showCommentWarning(success.isUndefined() ? QStringLiteral("Error") : success.toText());
}

// Asks the web service for the member's further details with a client made for this one request.
// Both outcomes release that client, so repeated taps leave none behind.
void vipInfoView::fullProfileClick()
{
    auto *client = new platform::web::Client(this);
    platform::web::Request *r =
        client->post(QUrl(mainClass->resURL),
                     {{QStringLiteral("show_about_me"), Value(1)}, {QStringLiteral("oppoId"), Value(double(m_vipId))},
                      {QStringLiteral("isVip"), Value(1)}},
                     platform::web::Format::Text);
    r->onReply(this, [this, client](const platform::web::Reply &reply) {
        // Deferred deletion, because this handler runs inside a call that comes from the client's
        // own request.
        client->deleteLater();
        // These values come from the profile that fill() stored; the reply supplies the rest
        // through setUserData().
        userInfoGroup->nickname = m_nick;
        userInfoGroup->age = numberText(m_age);
        userInfoGroup->sex = m_sexCode;
        userInfoGroup->country = m_country;
        userInfoGroup->language = m_language;
        userInfoGroup->memberLevel = mainClass->set_my_member_level_txt(m_memberLevel, 1);
        // An empty reply leaves the panel closed, though the fields above have been updated.
        if (reply.body.isEmpty())
            return;
        // A reply that is no XML fills the panel as a record without attributes.
        userInfoGroup->setUserData(platform::web::XmlElement::parse(reply.body).value_or(platform::web::XmlElement()));
        uinfo_container->show();
        placeOverlays();
    });
    r->onFailure(this, [client](const platform::web::Failure &) { client->deleteLater(); });
}

void vipInfoView::openMedia(bool videos)
{
    if (!m_navigator)
        return;
    vipMediaViewData d;
    d.userVipId = m_vipId;
    d.myVipId = m_myVipId;
    d.Texts = m_texts;
    d.AMF = m_amf;
    const double count = videos ? m_videos : m_photos;
    // The bounds keep the cast defined: NaN, negative counts and anything from 2^32 up become 0,
    // and a fraction is cut off.
    d.photosCount = count > 0 && count < 4294967296.0 ? quint32(count) : 0;
    d.nophoto_big = m_data.nophoto_big;
    d.nophoto_female_big = m_data.nophoto_female_big;
    d.vipPaymentsNum = m_data.vipPaymentsNum;
    d.vipExpired = m_expired;
    m_navigator->push(videos ? vipVideosView::spec() : vipPhotosView::spec(), platform::ui::Record::of(d));
}

// Runs when the page is in front again. A send still pending keeps the button disabled, as
// onSent() will enable it.
void vipInfoView::viewActivated(const platform::ui::Record &returned)
{
    Q_UNUSED(returned);
    // A send whose call another screen cancelled in the shared slot has no outcome coming.
    if (!m_sending || !m_sending->isPending()) {
        m_sending = nullptr;
        commentAddBtn->setEnabled(true);
    }
}

void vipInfoView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

// Lays the panels and notices over the page by hand. It is called after showing one as well as on
// resizing, since a card's height depends on the text it holds at that time.
void vipInfoView::placeOverlays()
{
    const QRect r = rect();
    // The size hint is used because the constructor calls this before the layout has given the bar
    // its real height.
    const int barHeight = actionBar->sizeHint().height();
    const QRect below(0, barHeight, r.width(), r.height() - barHeight);
    loadingContainer->setGeometry(below);
    uinfo_container->setGeometry(below);
    const int margin = px(18);
    const int w = r.width() - 2 * margin;
    for (QWidget *card : {static_cast<QWidget *>(vipWarning), static_cast<QWidget *>(vipWarning2),
                          static_cast<QWidget *>(connectionWarning)}) {
        // heightForWidth() is -1 for a widget whose height does not depend on its width; the size
        // hint serves then. The card is centred: 200 high on a page of 800 puts its top at 300.
        const int h = card->heightForWidth(w) > 0 ? card->heightForWidth(w) : card->sizeHint().height();
        card->setGeometry(margin, (r.height() - h) / 2, w, h);
    }
    const int panelHeight = add_comment_cont->sizeHint().height();
    // Anchored to the lower edge: with a margin of 18, a page of 800 and a panel of 260, the top
    // is at 522.
    add_comment_cont->setGeometry(margin, r.height() - margin - panelHeight, w, panelHeight);
    // The last one raised lies on top, so this order is the stacking order: the loading panel is
    // lowest and the notices are above the add panel, where they can be read and closed while it
    // is open.
    loadingContainer->raise();
    uinfo_container->raise();
    add_comment_cont->raise();
    connectionWarning->raise();
    vipWarning->raise();
    vipWarning2->raise();
}
