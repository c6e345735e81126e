/*
 * Shows the main menu with its language choice, and the notices that lie over it. The tiles open
 * other screens, some through the controller and some by pushing a filled record on the navigator.
 * The controller's observable values drive the language caption, the nickname and the two popups,
 * so the popups' close buttons write a flag and leave the hiding to the change signal. Screens
 * above hand their results back through viewActivated. The warning and popups belong to no layout:
 * placeOverlays has to position them on each resize and when one is shown.
 */
#include "views/chooseSexView.h"

#include "components/mClass.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/Density.h"
#include "platform/ui/PopUpList.h"
#include "platform/core/Services.h"
#include "platform/ui/DeviceSources.h"
#include "views/banView.h"
#include "views/editProfileView.h"
#include "views/hotornotView.h"
#include "views/managePhotoView.h"
#include "views/mobile_zorvaniHome.h"
#include "views/myMessagesView.h"
#include "views/returnRecords.h"
#include "views/vipListView.h"
#include "views/vipSearchView.h"
#include "views/viewKit.h"
#include "views/vipInfoView.h"
#include "views/videoInfoView.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QVBoxLayout>

using components::textClass;
using platform::Value;
using platform::ui::px;
using Text = components::textClass::Text;

namespace {

QPushButton *tileButton(QWidget *parent, textClass *texts, const QString &id, Text caption)
{
    QPushButton *b = views::makeButton(parent, id, views::ButtonKind::Tile);
    views::bindCaption(texts, caption, b);
    return b;
}

// A full-screen dimmed layer holding a card with a notice and its buttons.
QFrame *popupLayer(QWidget *parent, const QString &id, QFrame **card)
{
    // The caller gets the layer back and the card through the pointer, and fills the card itself.
    // Equal stretches above and below keep the card in the middle. The layer has no geometry of
    // its own until placeOverlays gives it one.
    auto *layer = new QFrame(parent);
    layer->setObjectName(id);
    layer->setAutoFillBackground(true);
    QPalette pal = layer->palette();
    // Black at 130 of 255, about half opaque, so the menu stays visible behind the card.
    pal.setColor(QPalette::Window, QColor(0, 0, 0, 130));
    layer->setPalette(pal);
    auto *l = new QVBoxLayout(layer);
    l->setContentsMargins(px(28), px(28), px(28), px(28));
    *card = views::makeCard(layer, id + QStringLiteral("Card"));
    l->addStretch(1);
    l->addWidget(*card);
    l->addStretch(1);
    layer->hide();
    return layer;
}

void controlsColour(QWidget *w, const QString &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, QColor(colour));
    w->setPalette(p);
}

} // namespace

platform::ui::ViewSpec chooseSexView::spec()
{
    // The screen is kept while others cover it. A rebuilt one would run the constructor again, and
    // with it init_sexView, on every return.
    return platform::ui::ViewSpec::of<chooseSexView>(QStringLiteral("chooseSexView"), platform::ui::WhenCovered::KeepAlive);
}

chooseSexView::chooseSexView(platform::ui::ViewNavigator &navigator, const Value &loginReply)
    : QWidget(&navigator), mainClass(components::mClass::getInstance()), m_navigator(&navigator)
{
    setObjectName(QStringLiteral("chooseSexView"));
    views::paintScreenBackground(this);
    textClass *texts = mainClass->Texts();

    actionBar = new platform::ui::ActionBar(this);
    quitButton = views::makeButton(actionBar, QStringLiteral("quitButton"), views::ButtonKind::Flat);
    quitButton->setText(QStringLiteral("\u2715"));
    actionBar->addNavigation(quitButton);
    languageCB = new platform::ui::CallOut(actionBar);
    languageCB->setObjectName(QStringLiteral("languageCB"));
    languageCB->setToolButtonStyle(Qt::ToolButtonTextOnly);
    {
        QFont f = languageCB->font();
        f.setPixelSize(px(24));
        languageCB->setFont(f);
        languageCB->setMinimumHeight(px(56));
        languageCB->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(255,255,255,30);"
                                                 " border: none; border-radius: %1px; padding: 0 %2px; }")
                                      .arg(px(8))
                                      .arg(px(14)));
    }
    m_languages = new views::LanguageListModel(mainClass, this);
    languageCB->setModel(m_languages);
    languageList = languageCB->list();
    languageList->setObjectName(QStringLiteral("languageList"));
    {
        QFont f = languageList->font();
        f.setPixelSize(px(24));
        languageList->setFont(f);
        languageList->setStyleSheet(QStringLiteral("QListView { background: white; border: none; outline: 0; }"
                                                   "QListView::item { padding: %1px %2px; color: #1f2a3d;"
                                                   " border: none; background: white; }"
                                                   "QListView::item:selected { padding: %1px %2px; border: none;"
                                                   " background: #dce7fb; color: #1f2a3d; }")
                                        .arg(px(12))
                                        .arg(px(18)));
    }
    // The call-out opens inside the phone window, at its right edge.
    connect(languageCB, &platform::ui::CallOut::opened, this, [this] {
        // Runs after the popup has opened, since only then is there a geometry to correct.
        QFrame *popup = languageCB->popup();
        QRect g = popup->geometry();
        g.setWidth(qMax(g.width(), px(260)));
        // The wanted height is both frames, a few spare pixels and the hint of each row. It is
        // capped at half the window below, and a longer list scrolls.
        int h = 2 * popup->frameWidth() + 2 * languageList->frameWidth() + 4;
        for (int r = 0; r < languageList->model()->rowCount(); ++r)
            h += languageList->sizeHintForRow(r);
        g.setHeight(qMin(h, window()->height() / 2));
        // The popup's geometry is in screen coordinates, so the window's rectangle is mapped to
        // them before the two are compared. At scale 1, with a window 480 wide at x = 100, the
        // right edge is 579; a popup 260 wide at x = 400 ends at 659 and is moved to end at 571,
        // which puts its left edge at 312.
        const QRect win(window()->mapToGlobal(QPoint(0, 0)), window()->size());
        if (g.right() > win.right() - px(8))
            g.moveRight(win.right() - px(8));
        popup->setGeometry(g);
    });
    actionBar->addAction(languageCB);
    // A long language name is elided: the call-out keeps room for the nickname.
    languageCB->setMaximumWidth(px(240));
    // Needs the maximum width set just above. The room for the name is that width less the side
    // padding (2 x 14 = 28 layout pixels, as in the style sheet) and less the arrow: at scale 1,
    // 240 - 28 = 212 minus the arrow's width. The arrow is added after the eliding, so a long name
    // cannot push it out.
    auto showLanguage = [this] {
        const QString arrow = QStringLiteral(" \u25BE");
        const int room = languageCB->maximumWidth() - px(28) - languageCB->fontMetrics().horizontalAdvance(arrow);
        languageCB->setText(languageCB->fontMetrics().elidedText(mainClass->myLangStr(), Qt::ElideRight, room) + arrow);
    };
    connect(&mainClass->myLangStr, &platform::ObservableBase::changed, this, showLanguage);
    // The signal reports changes only, so the value already there is shown by a direct call;
    // showNick below is called for the same reason.
    showLanguage();
    connect(&mainClass->vipDetail, &platform::ObservableBase::changed, this, &chooseSexView::showNick);
    showNick();

    chatButton = views::makeButton(this, QStringLiteral("chatButton"), views::ButtonKind::Primary);
    views::bindCaption(texts, Text::down_menu_13, chatButton);
    chatButton->setMinimumHeight(px(88));
    searchButton = tileButton(this, texts, QStringLiteral("searchButton"), Text::down_menu_14);
    friendsButton = tileButton(this, texts, QStringLiteral("friendsButton"), Text::vip_menu_8);
    photoRatingButton = tileButton(this, texts, QStringLiteral("photoRatingButton"), Text::watch_photos_text);
    videoRatingButton = tileButton(this, texts, QStringLiteral("videoRatingButton"), Text::watch_videos_txt);
    photoUploadButton = tileButton(this, texts, QStringLiteral("photoUploadButton"), Text::make_photo_text);
    videoUploadButton = tileButton(this, texts, QStringLiteral("videoUploadButton"), Text::record_video_txt);
    ownPhotosButton = tileButton(this, texts, QStringLiteral("ownPhotosButton"), Text::vip_menu_4);
    ownVideosButton = tileButton(this, texts, QStringLiteral("ownVideosButton"), Text::manage_video_txt);
    ownProfileButton = tileButton(this, texts, QStringLiteral("ownProfileButton"), Text::vip_menu_14);
    profileEditButton = tileButton(this, texts, QStringLiteral("profileEditButton"), Text::user_profile_edit_btn);
    messagesBtn = views::makeButton(this, QStringLiteral("messagesBtn"), views::ButtonKind::Tile);
    messagesBtn->setText(texts->messages_header());
    // The controller writes the caption with the unread count; a new wording of the heading
    // keeps the count that follows it.
    auto header = std::make_shared<QString>(texts->messages_header());
    // The shared string holds the heading last used, which tells the heading from the count. With
    // "Messages" as the old heading, "Messages (3)" becomes "Nachrichten (3)" when the new one is
    // "Nachrichten". A caption that does not begin with the old heading is replaced whole.
    connect(texts, &textClass::messages_headerChanged, messagesBtn, [this, header](const QString &now) {
        const QString caption = messagesBtn->text();
        messagesBtn->setText(caption.startsWith(*header) ? now + caption.mid(header->size()) : now);
        *header = now;
    });

    vipWarning = views::makeLabel(this, QStringLiteral("vipWarning"), 24, true);
    vipWarning->setAlignment(Qt::AlignCenter);
    vipWarning->setAutoFillBackground(true);
    vipWarning->setMargin(px(18));
    {
        QPalette pal = vipWarning->palette();
        pal.setColor(QPalette::Window, QColor(0x26, 0x32, 0x38));
        vipWarning->setPalette(pal);
    }
    vipWarning->setText(texts->only_vip_text());
    // The idle text follows the catalogue; a notice that is up keeps its text.
    auto idleText = std::make_shared<QString>(texts->only_vip_text());
    // The label is compared with the previous idle wording, not the new one, to find out whether a
    // notice is up. The stored wording is renewed in both cases, so the next change of language
    // compares with the right text.
    connect(texts, &textClass::only_vip_textChanged, vipWarning, [this, idleText](const QString &now) {
        if (vipWarning->text() == *idleText)
            vipWarning->setText(now);
        *idleText = now;
    });
    controlsColour(vipWarning, QStringLiteral("#FF0000"));
    vipWarning->hide();

    QFrame *card = nullptr;
    photoPopup = popupLayer(this, QStringLiteral("photoPopup"), &card);
    photoPopupText = views::makeLabel(card, QStringLiteral("photoPopupText"), 24);
    views::bindCaption(texts, Text::no_photo, photoPopupText);
    photoPopupClose = views::makeButton(card, QStringLiteral("photoPopupClose"), views::ButtonKind::Primary);
    views::bindCaption(texts, Text::Close, photoPopupClose);
    card->layout()->addWidget(photoPopupText);
    card->layout()->addWidget(photoPopupClose);

    // The same card variable now points at the second popup's card, so the first card has to be
    // filled completely before this call.
    expiredPopup = popupLayer(this, QStringLiteral("expiredPopup"), &card);
    expiredPopupText = views::makeLabel(card, QStringLiteral("expiredPopupText"), 24);
    views::bindCaption(texts, Text::expired_text, expiredPopupText);
    memberLoginButton = views::makeButton(card, QStringLiteral("memberLoginButton"), views::ButtonKind::Primary);
    views::bindCaption(texts, Text::vip_login_txt, memberLoginButton);
    expiredPopupClose = views::makeButton(card, QStringLiteral("expiredPopupClose"), views::ButtonKind::Secondary);
    views::bindCaption(texts, Text::Close, expiredPopupClose);
    card->layout()->addWidget(expiredPopupText);
    card->layout()->addWidget(memberLoginButton);
    card->layout()->addWidget(expiredPopupClose);

    // Either signal sets both popups from their flags, so the order of changes does not matter.
    // The call right after the connections picks up flags that were already set. It also runs
    // placeOverlays, which touches the warning and both popups, so all three must have been made
    // by then.
    auto followPopups = [this] {
        photoPopup->setVisible(mainClass->photoWarningShow());
        expiredPopup->setVisible(mainClass->expired_popup());
        placeOverlays();
    };
    connect(&mainClass->photoWarningShow, &platform::ObservableBase::changed, this, followPopups);
    connect(&mainClass->expired_popup, &platform::ObservableBase::changed, this, followPopups);
    followPopups();

    QVBoxLayout *root = views::makeScreenLayout(this, actionBar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(px(16), px(16), px(16), px(16));
    body->setSpacing(px(10));
    body->addWidget(chatButton);
    auto *grid = new QGridLayout;
    grid->setSpacing(px(10));
    const QList<QPair<QPushButton *, QPushButton *>> rows = {{searchButton, friendsButton},
                                                             {photoRatingButton, videoRatingButton},
                                                             {photoUploadButton, videoUploadButton},
                                                             {ownPhotosButton, ownVideosButton},
                                                             {ownProfileButton, profileEditButton}};
    for (int r = 0; r < rows.size(); ++r) {
        grid->addWidget(rows[r].first, r, 0);
        grid->addWidget(rows[r].second, r, 1);
    }
    // Takes the row after the five pairs and spans both columns.
    grid->addWidget(messagesBtn, int(rows.size()), 0, 1, 2);
    body->addLayout(grid);
    body->addStretch(1);
    root->addLayout(body, 1);

    connect(quitButton, &QPushButton::clicked, this, &chooseSexView::quitHandler);
    connect(chatButton, &QPushButton::clicked, this, [this] { mainClass->startVipChat(mobile_zorvaniHome::spec()); });
    connect(messagesBtn, &QPushButton::clicked, this, [this] { mainClass->showMessages(myMessagesView::spec()); });
    // The flag is what separates the two tiles: false for photos, true for videos. The own photos
    // and own videos tiles share managePhotos in the same way.
    connect(photoRatingButton, &QPushButton::clicked, this, [this] { mainClass->openHotOrNot(hotornotView::spec(), false); });
    connect(videoRatingButton, &QPushButton::clicked, this, [this] { mainClass->openHotOrNot(hotornotView::spec(), true); });
    connect(languageCB, &platform::ui::CallOut::picked, this, &chooseSexView::languageList_changeHandler);
    connect(searchButton, &QPushButton::clicked, this, &chooseSexView::openSearch);
    connect(friendsButton, &QPushButton::clicked, this, [this] { mainClass->showFriends(vipListView::spec()); });
    connect(photoPopupClose, &QPushButton::clicked, this, [this] { mainClass->photoWarningShow = false; });
    connect(expiredPopupClose, &QPushButton::clicked, this, [this] { mainClass->expired_popup = false; });
    connect(memberLoginButton, &QPushButton::clicked, this,
            [this] { mainClass->openLink(2, mainClass->mobLoginURL()); });
    connect(ownProfileButton, &QPushButton::clicked, this, &chooseSexView::ownProfile);
    connect(profileEditButton, &QPushButton::clicked, this, &chooseSexView::profileEdit);
    connect(ownPhotosButton, &QPushButton::clicked, this, [this] { mainClass->managePhotos(managePhotoView::spec()); });
    connect(ownVideosButton, &QPushButton::clicked, this, [this] { mainClass->managePhotos(managePhotoView::spec(), true); });
    connect(photoUploadButton, &QPushButton::clicked, this, [this] { openUploadRules(false); });
    connect(videoUploadButton, &QPushButton::clicked, this, [this] { openUploadRules(true); });

    // Comes last because the controller receives this screen and may write to it at once: the
    // widgets, overlays and connections above must be complete.
    mainClass->init_sexView(this, QCoreApplication::instance(), banView::spec(), QStringLiteral("en"), false,
                            loginReply);
}

bool chooseSexView::isMember() const
{
    // Both 0 and 1 count as no member; membership starts at 2. The same value is passed on as the
    // member's id in the records below.
    return Value(mainClass->vipchat).toNumber() > 1;
}

void chooseSexView::showWarning()
{
    // Shown as it stands: its text and colour are those of the last notice, or the idle ones.
    vipWarning->show();
    // The text may have changed since the last placing, and the label's height and position depend
    // on it.
    placeOverlays();
    components::mClass *c = mainClass;
    // The end of the notice goes through the controller, not a plain hide() here. The lambda holds
    // the controller pointer and needs nothing from the screen.
    views::timers()->once(7000, this, [c] { c->hideVipWarning(); });
}

void chooseSexView::profileEdit()
{
    // Without membership the tap ends in the warning and no screen is opened. ownProfile keeps the
    // same rule, while openSearch is open to everyone and passes the id and expiry on.
    if (!isMember()) {
        showWarning();
        return;
    }
    editProfileViewData d;
    d.Texts = mainClass->Texts();
    d.vipId = Value(mainClass->vipchat).toNumber();
    // Passed as a pointer, so the editor works on the record this screen reads its nickname from.
    d.vipDetail = mainClass->vipDetail();
    d.languageList = mainClass->LanguagesList();
    d.conn_url = mainClass->conn_url;
    d.countriesList = mainClass->countriesList();
    d.resURL = mainClass->resURL;
    if (m_navigator)
        m_navigator->push(editProfileView::spec(), platform::ui::Record::of(d));
}

void chooseSexView::openSearch()
{
    vipSearchViewData d;
    d.vipId = mainClass->vipchat;
    d.texts = mainClass->Texts();
    d.countriesList = mainClass->countriesList();
    d.conn_url = mainClass->conn_url;
    d.vipPaymentsNum = mainClass->vipPaymentsNum;
    // The member's own expiry, as the friends list hands it on.
    const components::vipDetailPtr detail = mainClass->vipDetail();
    // Reduced to 0 or 1: a missing record, or an expired value other than 1, counts as not
    // expired.
    d.vipExpired = detail && detail->expired == 1 ? 1 : 0;
    if (m_navigator)
        m_navigator->push(vipSearchView::spec(), platform::ui::Record::of(d));
}

void chooseSexView::ownProfile()
{
    if (!isMember()) {
        showWarning();
        return;
    }
    const components::vipDetailPtr d = mainClass->vipDetail();
    vipInfoViewData data;
    // Both ids are the member's own, which marks the profile shown as that of the viewer.
    data.vipId = data.myVipId = mainClass->vipchat;
    data.Texts = mainClass->Texts();
    data.AMF = mainClass->sharedAMF();
    const QString male = mainClass->noPhoto_male(), female = mainClass->noPhoto_female();
    // A member without a picture has the literal text "null" as ava, not an empty string. With ava
    // "null" and usex 1 the female placeholder is used, with usex 0 the male one. Without a record
    // img keeps its default.
    if (d)
        data.img = d->ava == QLatin1String("null") ? (d->usex == 0 ? male : female) : d->ava;
    data.nophoto_big = male;
    data.nophoto_female_big = female;
    data.vipPaymentsNum = d ? int(d->vipPaymentsNum) : 0;
    data.vipExpired = d ? int(d->expired) : 0;
    data.showProfile = true;
    if (m_navigator)
        m_navigator->push(vipInfoView::spec(), platform::ui::Record::of(data));
}

void chooseSexView::openUploadRules(bool video)
{
    // Nothing is captured or uploaded yet. The user's choice on the rules screen returns as a
    // videoInfoViewReturn, and viewActivated acts on it.
    if (m_navigator)
        m_navigator->push(videoInfoView::spec(), platform::ui::Record::of(videoInfoViewData{video}));
}

void chooseSexView::recordVideo()
{
    if (!isMember()) {
        // The text is set anew because showWarning shows the label as it stands, which could be
        // the wording of an earlier notice.
        vipWarning->setText(mainClass->Texts()->only_vip_text());
        showWarning();
        return;
    }
    // Without a registered device source, or without a camera, the request ends here with no
    // message.
    auto *sources = platform::Services::tryGet<platform::ui::DeviceSources>();
    if (!sources || !sources->hasCamera())
        return;
    components::mClass *c = mainClass;
    // The callback keeps the controller pointer instead of the screen. It uploads the first path
    // alone and must be given at least one.
    sources->captureVideo(this, this, [c](const QStringList &paths) {
        c->cameraUpload(components::UploadKind::CameraVideo, paths.first());
    });
}

void chooseSexView::languageList_changeHandler(int row)
{
    if (row < 0 || row >= m_languages->rowCount())
        return;
    const components::listOption picked = m_languages->at(row);
    // Assigning the name below also renews the caption on the bar, through showLanguage. Unlike on
    // the start screen, a language can be picked here as often as the user likes.
    mainClass->myLanguage = picked.data;
    mainClass->myLangStr = picked.label;
    mainClass->getTextsAppTexts(1);
    languageCB->close();
}

void chooseSexView::quitHandler()
{
    views::quitApplication();
}

void chooseSexView::showNick()
{
    const components::vipDetailPtr d = mainClass->vipDetail();
    // Without a member record the title is cleared, so no earlier nickname stays on the bar.
    actionBar->setTitle(d ? d->vip_nick : QString());
}

void chooseSexView::viewActivated(const platform::ui::Record &returned)
{
    // A screen above may have saved a new nickname into the member record.
    showNick();
    // An expired membership raises its popup on each return to the menu, even if the user closed
    // it before.
    const components::vipDetailPtr d = mainClass->vipDetail();
    if (d && d->expired == 1)
        mainClass->expired_popup = true;
    // The type of the record tells which screen it came from: as() gives null for another type, so
    // at most one branch runs, and a return with neither record changes nothing more.
    if (const auto *messages = returned.as<myMessagesViewReturn>()) {
        mainClass->setUnreadLabel(messages->unreadMessages);
    } else if (const auto *upload = returned.as<videoInfoViewReturn>()) {
        // 1 starts taking photos and 2 recording a video; with another value the user left the
        // rules screen without a choice to act on.
        if (upload->makePhotoVideo == 1)
            mainClass->makePhotos();
        else if (upload->makePhotoVideo == 2)
            recordVideo();
    }
}

void chooseSexView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

void chooseSexView::placeOverlays()
{
    const QRect r = rect();
    photoPopup->setGeometry(r);
    expiredPopup->setGeometry(r);
    const int margin = px(18);
    const int w = r.width() - 2 * margin;
    // A label that does not wrap reports no height for a width (-1), and its size hint is used
    // instead. At scale 1 in a view of 480 x 800 the warning is 444 wide; with a height of 60 its
    // top is at 800 - 18 - 60 = 722.
    const int h = vipWarning->heightForWidth(w) > 0 ? vipWarning->heightForWidth(w) : vipWarning->sizeHint().height();
    vipWarning->setGeometry(margin, r.height() - margin - h, w, h);
    // The order of these calls is the stacking order: the warning lies above the tiles, the photo
    // popup above the warning, and the expiry popup on top when several are visible.
    vipWarning->raise();
    photoPopup->raise();
    expiredPopup->raise();
}
