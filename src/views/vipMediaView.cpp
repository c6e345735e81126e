/*
 * Pages through one member's photos or videos, decides for each item whether the viewer may see
 * it, and lists the comments that belong to it. requestList fetches the items and their comments
 * in one reply; onList keeps both, and showItem asks access for the verdict, loads the picture or
 * video and lets listComments pick the matching rows, so paging needs no further list request. A
 * priced video leads through openPurchase, buyClicked and confirmBuy to onBuy, which starts
 * playback. showItem stores the current item in m_shownId and m_shownPrice, which the comment and
 * purchase steps read, so it has to run before them.
 */
#include "views/vipMediaView.h"

#include "components/commentsListRenderer.h"
#include "components/mClass.h"
#include "components/sortComments.h"
#include "platform/media/ProgressivePlayer.h"
#include "platform/media/VideoView.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/Density.h"
#include "platform/ui/PictureLoader.h"
#include "platform/ui/RowList.h"
#include "views/viewKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using components::textClass;
using platform::Value;
using platform::ui::px;
using Text = components::textClass::Text;

namespace {

// Compared with QString::size after the blanks at both ends are gone, so it counts UTF-16 units: 9
// are refused, 10 pass, and a character outside the basic plane counts as two.
constexpr int kMinCommentChars = 10;

// Leading and trailing spaces, tabs and line breaks (not other kinds of space).
QString stripped(const QString &text)
{
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    qsizetype from = 0, to = text.size();
    // Both ends move inwards and stop at each other, so a text of blanks alone gives an empty
    // string. For a space, "hi", a space and a line break, from stops at 1 and to at 3, and mid(1,
    // 2) returns "hi".
    while (from < to && blank(text.at(from)))
        ++from;
    while (to > from && blank(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

quint32 unsignedOf(const Value &v)
{
    return quint32(v.toInteger());
}

// A card starts both hidden and disabled, the state showPanel(w, false) also leaves it in. The
// parent owns it.
QFrame *overlayCard(QWidget *parent, const QString &id)
{
    QFrame *card = views::makeCard(parent, id);
    card->hide();
    card->setEnabled(false);
    return card;
}

void showPanel(QWidget *w, bool on)
{
    w->setVisible(on);
    w->setEnabled(on);
    if (on)
        w->raise();
}

} // namespace

// Works only from its arguments: first the category decides whether the item is shown, then, for
// videos, the price decides between the play button and the purchase. Example: a category 2 video
// at price 50 for viewer 7, not bought, gives shown and purchase but no play button; once bought
// it gives the play button instead.
mediaAccess vipMediaView::access(bool video, quint32 category, quint32 viewer, bool expired, quint32 price, bool bought)
{
    using W = mediaAccess::Warning;
    mediaAccess a;
    switch (category) {
    case 2: a.shown = true; break;
    // For category 1 an expired membership withholds photos but not videos; category 3 withholds
    // both.
    case 1: a.shown = viewer > 0 && (video || !expired); break;
    case 3: a.shown = viewer > 0 && !expired; break;
    default: a.shown = false; break; // no rule for it: withheld
    }
    // The expiry warning is reserved for a known viewer whose membership ran out on category 3.
    // Other refusals, including an expired viewer's category 1 photo, get VipWarning2.
    if (!a.shown)
        a.warning = category == 3 && viewer > 0 && expired ? W::VipWarning3 : W::VipWarning2;
    if (!video)
        return a;
    if (!a.shown)
        return a; // video area and play button hidden, the category's refusal
    if (price > 0 && viewer > 1) {
        a.playBtn = bought;
        a.purchase = !bought;
    } else if (price > 0 && viewer == 0) {
        // A price overrules the category for viewer 0: even a category 2 video, shown a moment ago
        // by the switch, is withheld again, since there is no member who could buy it.
        a.shown = false;
        a.warning = W::VipWarning2;
    } else {
        a.playBtn = true; // free, or viewer 1
    }
    return a;
}

vipMediaView::vipMediaView(platform::ui::ViewNavigator &navigator, const vipMediaViewData &data, bool isVideo)
    : QWidget(&navigator), m_navigator(&navigator), m_data(data),
      m_texts(data.Texts ? data.Texts : components::mClass::getInstance()->Texts()), m_video(isVideo)
{
    setObjectName(isVideo ? QStringLiteral("vipVideosView") : QStringLiteral("vipPhotosView"));
    views::paintScreenBackground(this);
    const components::vipDetailPtr detail = components::mClass::getInstance()->vipDetail();
    // Read once, at opening. When there is no detail the viewer counts as not expired.
    m_expired = detail && detail->expired == 1;

    actionBar = new platform::ui::ActionBar(this);
    backBtn = views::addBackButton(actionBar);
    actionBar->setTitle(isVideo ? m_texts->video_txt() : m_texts->photo_txt());
    prevBtn = views::makeButton(actionBar, QStringLiteral("prevBtn"), views::ButtonKind::Flat);
    prevBtn->setText(QStringLiteral("\u25C0"));
    positionLabel = views::makeLabel(actionBar, QStringLiteral("positionLabel"), 22, true);
    {
        QPalette pal = positionLabel->palette();
        pal.setColor(QPalette::WindowText, Qt::white);
        positionLabel->setPalette(pal);
    }
    nextBtn = views::makeButton(actionBar, QStringLiteral("nextBtn"), views::ButtonKind::Flat);
    nextBtn->setText(QStringLiteral("\u25B6"));
    actionBar->addAction(prevBtn);
    actionBar->addAction(positionLabel);
    actionBar->addAction(nextBtn);
    // Paging stays off until onList knows how many items there are.
    prevBtn->setEnabled(false);
    nextBtn->setEnabled(false);

    auto *mediaArea = new QWidget(this);
    mediaArea->setObjectName(QStringLiteral("mediaArea"));
    mediaArea->setMinimumHeight(px(360));
    auto *mediaLayout = new QGridLayout(mediaArea);
    mediaLayout->setContentsMargins(0, 0, 0, 0);
    // Each kind of page builds just its own widgets: the display, play button and player for
    // videos, the label and picture loader for photos. Code shared by both must check m_video, or
    // test the pointer, before touching them. Display, play button and warning share one grid
    // cell, so they lie on top of each other.
    if (isVideo) {
        video = new platform::media::VideoView(320, 240, mediaArea);
        video->setObjectName(QStringLiteral("photo"));
        mediaLayout->addWidget(video, 0, 0);
        playBtn = new QPushButton(mediaArea);
        playBtn->setObjectName(QStringLiteral("playBtn"));
        playBtn->setText(QStringLiteral("\u25B6"));
        playBtn->setFixedSize(px(110), px(110));
        playBtn->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(0,0,0,120); border: 3px solid white;"
                                              " border-radius: %1px; font-size: %2px; }")
                                   .arg(px(55))
                                   .arg(px(48)));
        playBtn->hide();
        mediaLayout->addWidget(playBtn, 0, 0, Qt::AlignCenter);
        player = new platform::media::ProgressivePlayer(this);
        player->setView(video);
        video->hide();
    } else {
        photo = new QLabel(mediaArea);
        photo->setObjectName(QStringLiteral("photo"));
        photo->setAlignment(Qt::AlignCenter);
        mediaLayout->addWidget(photo, 0, 0);
        m_picture = new platform::ui::PictureLoader(this);
        connect(m_picture, &platform::ui::PictureLoader::ready, this, [this](const QImage &img) {
            // The lower bounds matter when a picture arrives before the label has a useful size;
            // without them it would be scaled to almost nothing. The aspect ratio is kept: a 1600
            // x 800 picture in a 400 x 400 box becomes 400 x 200. Scaling happens on arrival, and
            // a later resize of the page does not repeat it.
            const QSize box(qMax(photo->width(), px(320)), qMax(photo->height(), px(240)));
            photo->setPixmap(QPixmap::fromImage(img.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        });
        photo->hide();
    }
    warning_lbl = views::makeLabel(mediaArea, QStringLiteral("warning_lbl"), 24, true);
    warning_lbl->setAlignment(Qt::AlignCenter);
    {
        QPalette pal = warning_lbl->palette();
        pal.setColor(QPalette::WindowText, QColor(0xC6, 0x28, 0x28));
        warning_lbl->setPalette(pal);
    }
    warning_lbl->hide();
    mediaLayout->addWidget(warning_lbl, 0, 0);

    countsLabel = views::makeLabel(this, QStringLiteral("countsLabel"), 18);
    addComments_lbl = views::makeButton(this, QStringLiteral("addComments_lbl"), views::ButtonKind::Flat);
    addComments_lbl->setText(m_texts->add_commnent_txt());
    addComments_lbl->setStyleSheet(QStringLiteral("QPushButton { color: #2a5db0; text-decoration: underline;"
                                                  " background: transparent; border: none; font-size: %1px; }")
                                       .arg(px(22)));
    connect(m_texts, &textClass::add_commnent_txtChanged, addComments_lbl, &QPushButton::setText);

    m_comments = new components::commentsListModel(this);
    commentsList = new platform::ui::RowList(this);
    commentsList->setObjectName(QStringLiteral("commentsList"));
    commentsList->setRowFactory([](QWidget *parent) { return new components::commentsListRenderer(parent); });
    commentsList->setModel(m_comments);

    // The add panel.
    add_comment_cont = overlayCard(this, QStringLiteral("add_comment_cont"));
    comment_area = new QPlainTextEdit(add_comment_cont);
    comment_area->setObjectName(QStringLiteral("comment_area"));
    comment_area->setMinimumHeight(px(140));
    {
        QFont f = comment_area->font();
        f.setPixelSize(px(22));
        comment_area->setFont(f);
    }
    comment_warning = views::makeLabel(add_comment_cont, QStringLiteral("comment_warning"), 20);
    {
        QPalette pal = comment_warning->palette();
        pal.setColor(QPalette::WindowText, QColor(0xC6, 0x28, 0x28));
        comment_warning->setPalette(pal);
    }
    comment_warning->hide();
    commentAddBtn = views::makeButton(add_comment_cont, QStringLiteral("commentAddBtn"), views::ButtonKind::Primary);
    views::bindCaption(m_texts, Text::add_commnent_txt, commentAddBtn);
    commentCloseBtn = views::makeButton(add_comment_cont, QStringLiteral("commentCloseBtn"), views::ButtonKind::Secondary);
    views::bindCaption(m_texts, Text::Close, commentCloseBtn);
    {
        // The cast relies on views::makeCard giving its card a QVBoxLayout. If that ever changes,
        // this line must change with it, as static_cast checks nothing at run time.
        auto *l = static_cast<QVBoxLayout *>(add_comment_cont->layout());
        l->addWidget(comment_area);
        l->addWidget(comment_warning);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(commentCloseBtn);
        buttons->addWidget(commentAddBtn);
        l->addLayout(buttons);
    }

    vipWarning = overlayCard(this, QStringLiteral("vipWarning"));
    {
        QLabel *text = views::makeLabel(vipWarning, QStringLiteral("vipWarningText"), 22);
        views::bindCaption(m_texts, Text::only_vip_text, text);
        vipWarningCloseBtn = views::makeButton(vipWarning, QStringLiteral("vipWarningCloseBtn"), views::ButtonKind::Primary);
        views::bindCaption(m_texts, Text::Close, vipWarningCloseBtn);
        vipWarning->layout()->addWidget(text);
        vipWarning->layout()->addWidget(vipWarningCloseBtn);
    }

    const views::ConnectionNotice notice = views::makeReconnectNotice(this, m_texts);
    connectionWarning = notice.card;
    reconnectBtn = notice.button;
    connectionWarning->hide();

    loadingContainer = views::makeLoadingPanel(this, m_texts, QStringLiteral("loadingContainer"));
    loadingContainer->setAttribute(Qt::WA_TransparentForMouseEvents); // the back button stays usable

    if (isVideo) {
        // Made for videos only. closePurchase and placeOverlays therefore test buy_warning before
        // using it.
        buy_warning = overlayCard(this, QStringLiteral("buy_warning"));
        warning_buy_lbl = views::makeLabel(buy_warning, QStringLiteral("warning_buy_lbl"), 24, true);
        warning_buy_lbl->setAlignment(Qt::AlignCenter);
        buy_btn = views::makeButton(buy_warning, QStringLiteral("buy_btn"), views::ButtonKind::Primary);
        views::bindCaption(m_texts, Text::buy_resource_btn, buy_btn);
        buy_group = new QFrame(buy_warning);
        buy_group->setObjectName(QStringLiteral("buy_group"));
        auto *g = new QHBoxLayout(buy_group);
        g->setContentsMargins(0, 0, 0, 0);
        confirm_buy_btn = views::makeButton(buy_group, QStringLiteral("confirm_buy_btn"), views::ButtonKind::Primary);
        views::bindCaption(m_texts, Text::Confirm, confirm_buy_btn);
        g->addWidget(confirm_buy_btn);
        buy_group->hide();
        buyCloseBtn = views::makeButton(buy_warning, QStringLiteral("buyCloseBtn"), views::ButtonKind::Secondary);
        views::bindCaption(m_texts, Text::Close, buyCloseBtn);
        buy_warning->layout()->addWidget(warning_buy_lbl);
        buy_warning->layout()->addWidget(buy_btn);
        buy_warning->layout()->addWidget(buy_group);
        buy_warning->layout()->addWidget(buyCloseBtn);
        connect(buy_btn, &QPushButton::clicked, this, &vipMediaView::buyClicked);
        connect(confirm_buy_btn, &QPushButton::clicked, this, &vipMediaView::confirmBuy);
        connect(buyCloseBtn, &QPushButton::clicked, this, &vipMediaView::closePurchase);
        connect(playBtn, &QPushButton::clicked, this, &vipMediaView::play);
        connect(player, &platform::media::ProgressivePlayer::netStatus, this, [this](const Value &info) {
            // No video at the address (missing, not an FLV file, no connection): said over
            // the display; the play button tries again.
            if (info.field(QStringLiteral("code")).toText() == QLatin1String("NetStream.Play.StreamNotFound")) {
                warning_lbl->setText(m_texts->connProblem_txt());
                warning_lbl->show();
                warning_lbl->raise();
                playBtn->show();
                m_reload = true;
            }
        });
        connect(player, &platform::media::ProgressivePlayer::playStatus, this, [this](const Value &info) {
            // At the end the video can be played again.
            if (info.field(QStringLiteral("code")).toText() == QLatin1String("NetStream.Play.Complete")) {
                playBtn->show();
                m_reload = true;
            }
        });
    }

    QVBoxLayout *root = views::makeScreenLayout(this, actionBar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(px(12), px(12), px(12), px(12));
    body->setSpacing(px(8));
    body->addWidget(mediaArea, 3);
    body->addWidget(countsLabel);
    body->addWidget(addComments_lbl, 0, Qt::AlignLeft);
    body->addWidget(commentsList, 2);
    root->addLayout(body, 1);

    connect(backBtn, &QPushButton::clicked, this, [this] {
        if (m_navigator)
            m_navigator->pop();
    });
    connect(nextBtn, &QPushButton::clicked, this, &vipMediaView::nextItem);
    connect(prevBtn, &QPushButton::clicked, this, &vipMediaView::prevItem);
    connect(addComments_lbl, &QPushButton::clicked, this, &vipMediaView::openAddComment);
    connect(commentCloseBtn, &QPushButton::clicked, this, &vipMediaView::closeAddComment);
    connect(commentAddBtn, &QPushButton::clicked, this, &vipMediaView::sendComment);
    connect(vipWarningCloseBtn, &QPushButton::clicked, this, [this] { showPanel(vipWarning, false); });
    connect(reconnectBtn, &QPushButton::clicked, this, &vipMediaView::reconnect);

    // This has to follow the creation of the cards and the loading panel, because setBusy(true)
    // calls placeOverlays, which reaches for all of them.
    setBusy(true);
    positionLabel->setText(positionText());
    requestList();
}

// The total is the count the page was opened with, not the number of rows received, so it can be
// shown before the list arrives.
QString vipMediaView::positionText() const
{
    return QStringLiteral("%1 / %2").arg(m_number).arg(m_data.photosCount);
}

bool vipMediaView::busy() const
{
    // Asks for the panel's own flag, so the answer also holds while the page itself is not on
    // screen.
    return !loadingContainer->isHidden();
}

int vipMediaView::counts(int category) const
{
    // The range check guards the array index; a category outside 1 to 3 has no count and gives 0.
    return category >= 1 && category <= 3 ? m_counts[category] : 0;
}

void vipMediaView::setBusy(bool on)
{
    // The panel is placed when it appears, as the page may have changed size since it was last up.
    loadingContainer->setVisible(on);
    if (on)
        placeOverlays();
}

void vipMediaView::requestList()
{
    AMFCall *client = m_data.AMF.get();
    if (!client)
        return;
    const int id = client->Call(m_video ? QStringLiteral("morvessa.getVipVideos") : QStringLiteral("morvessa.getVipImages"),
                                {Value(qint64(m_data.userVipId))});
    // m_read also serves reloadComments, whereas a purchase has its own m_purchase, so reading
    // comments and buying do not displace each other's replies.
    m_read.expect(client, id, [this](const AMFEvent &e) { onList(e); });
}

void vipMediaView::onList(const AMFEvent &event)
{
    // A fault of the service, like a failed call, offers the reconnect.
    if (event.type == AMFEvent::ERROR || event.data.isText()) {
        showConnectionWarning(Repeat::List);
        return;
    }
    if (!event.data.isArray())
        return;
    setBusy(false);
    // Element 1 of the reply holds the comments of all items together and element 0 the items. The
    // comments are sorted once here and filtered per item in listComments.
    m_commentRows = components::sortComments(event.data.at(1).dense());
    m_items.clear();
    const Value rows = event.data.at(0);
    const int n = rows.length();
    // Without items showItem is not called, so this branch itself switches paging off and empties
    // the comment list.
    if (n == 0) {
        prevBtn->setEnabled(false);
        nextBtn->setEnabled(false);
        m_comments->setItems({});
        positionLabel->setText(positionText());
        return;
    }
    // The totals per category are read from the first row alone, which is why this comes after the
    // check for an empty list. The array index is the category number that access uses: 3 adult, 2
    // nonadult, 1 private.
    const Value first = rows.at(0);
    m_counts[3] = int(first.field(QStringLiteral("count_adult")).toInteger());
    m_counts[2] = int(first.field(QStringLiteral("count_nonadult")).toInteger());
    m_counts[1] = int(first.field(QStringLiteral("count_private")).toInteger());
    countsLabel->setText(QStringLiteral("%1: %2   %3: %4   %5: %6")
                             .arg(m_texts->resource_category_nonadult())
                             .arg(m_counts[2])
                             .arg(m_texts->resource_category_adult())
                             .arg(m_counts[3])
                             .arg(m_texts->resource_category_private())
                             .arg(m_counts[1]));
    for (int i = 0; i < n; ++i) {
        const Value r = rows.at(i);
        m_items << mediaItem{r.field(QStringLiteral("resource_id")).toText(), r.field(QStringLiteral("resource_fileName")).toText(),
                             unsignedOf(r.field(QStringLiteral("resource_category"))), unsignedOf(r.field(QStringLiteral("price")))};
    }
    m_index = 0;
    m_number = 1;
    prevBtn->setEnabled(false);
    // Two limits apply: there must be a second row, and the count given at opening must exceed the
    // current number. With 3 rows and a count of 3, 1 < 3 leaves the button on.
    nextBtn->setEnabled(n > 1 && m_number < int(m_data.photosCount));
    positionLabel->setText(positionText());
    showItem(0);
}

QString vipMediaView::warningText(mediaAccess::Warning w) const
{
    switch (w) {
    case mediaAccess::Warning::VipWarning2: return m_texts->vipWarning2();
    case mediaAccess::Warning::VipWarning3: return m_texts->vipWarning3();
    case mediaAccess::Warning::None: break;
    }
    return {};
}

// Shows the item at index, which callers must keep within m_items; there is no check here. It ends
// in listComments, which also takes the loading panel down.
void vipMediaView::showItem(int index)
{
    const mediaItem &item = m_items.at(index);
    const bool bought = m_video && components::mClass::getInstance()->checkBoughtResource(quint32(item.id.toLongLong()));
    // A photo goes in with price 0 whatever its row says, so the purchase rules apply to videos
    // alone.
    const mediaAccess a = access(m_video, item.category, m_data.myVipId, m_expired, m_video ? item.price : 0, bought);
    m_shownId = item.id;
    m_shownPrice = item.price;
    if (m_video) {
        // A withheld item is not loaded; a video playing before it stops.
        player->stop();
        video->clear();
        if (a.shown) {
            // The row holds the address without its ending, so ".flv" is added. It is kept in
            // m_loaded because play needs the full address to start the file over. Clearing
            // m_reload makes the first tap play what was just loaded.
            m_loaded = item.resource + QStringLiteral(".flv");
            player->load(QUrl(m_loaded));
            m_reload = false;
        }
        video->setVisible(a.shown);
        playBtn->setVisible(a.playBtn);
        if (a.purchase)
            openPurchase(item.price);
    } else {
        if (a.shown) {
            m_loaded = item.resource;
            // The previous picture is removed first, so it does not stand in for this item while
            // the new one loads.
            photo->clear();
            m_picture->load(m_loaded, m_data.nophoto_big.isEmpty() ? QStringLiteral(":/pictures/noPhoto_male.png")
                                                                   : m_data.nophoto_big);
        }
        photo->setVisible(a.shown);
    }
    warning_lbl->setText(warningText(a.warning));
    warning_lbl->setVisible(a.warning != mediaAccess::Warning::None);
    listComments();
}

// m_index counts from 0 into m_items, m_number from 1 for the display; both must move together
// here and in prevItem. At the last item the method returns before it changes anything.
void vipMediaView::nextItem()
{
    if (m_index + 1 >= m_items.size())
        return;
    setBusy(true);
    // Any purchase card belongs to the item being left. It is closed before showItem, which may
    // open it afresh for the next video; the other order would shut the new card.
    if (m_video)
        closePurchase();
    prevBtn->setEnabled(true);
    ++m_index;
    ++m_number;
    // Next goes off at whichever end comes first, the stated count or the last row. Moving from
    // the second of 3 items makes m_index 2 and m_number 3, and both conditions then hold.
    nextBtn->setEnabled(!(m_number >= int(m_data.photosCount) || m_index == m_items.size() - 1));
    positionLabel->setText(positionText());
    showItem(m_index);
}

void vipMediaView::prevItem()
{
    if (m_index <= 0)
        return;
    setBusy(true);
    if (m_video)
        closePurchase();
    nextBtn->setEnabled(true);
    --m_index;
    --m_number;
    prevBtn->setEnabled(m_number > 1);
    positionLabel->setText(positionText());
    showItem(m_index);
}

// Picks the current item's comments out of m_commentRows by comparing resource ids as text, the
// form m_shownId is kept in. The kept rows stay complete, so going back to an earlier item finds
// its comments again.
void vipMediaView::listComments()
{
    QList<Value> rows;
    for (const Value &r : std::as_const(m_commentRows))
        if (r.field(QStringLiteral("resource_id")).toText() == m_shownId)
            rows << r;
    m_comments->setItems(components::threadedCommentItem::listOf(rows, m_data.nophoto_big, m_data.nophoto_female_big,
                                                                 m_texts->no_comments_txt()));
    setBusy(false);
}

void vipMediaView::reloadComments()
{
    AMFCall *client = m_data.AMF.get();
    if (!client)
        return;
    // The second argument selects the kind of comments, 2 for the videos page and 1 for the photos
    // page.
    const int id = client->Call(QStringLiteral("morvessa.getVipComments"), {Value(qint64(m_data.userVipId)), Value(m_video ? 2 : 1)});
    m_read.expect(client, id, [this](const AMFEvent &e) { onComments(e); });
}

void vipMediaView::onComments(const AMFEvent &event)
{
    if (event.type == AMFEvent::ERROR || event.data.isText()) {
        showConnectionWarning(Repeat::Comments);
        return;
    }
    if (!event.data.isArray())
        return;
    setBusy(false);
    // Here the whole reply is the comment list, unlike in onList, where it is element 1. The kept
    // rows are replaced and the current item is filtered anew, while the item itself stays
    // untouched, so a playing video goes on.
    m_commentRows = components::sortComments(event.data.dense());
    listComments();
}

// Viewer 0 gets the members-only card instead of the editor. For others the panel opens empty,
// without the warning of an earlier attempt.
void vipMediaView::openAddComment()
{
    if (m_data.myVipId == 0) {
        showPanel(vipWarning, true);
        placeOverlays();
        return;
    }
    comment_area->clear();
    comment_warning->hide();
    commentAddBtn->setEnabled(true);
    showPanel(add_comment_cont, true);
    placeOverlays();
    comment_area->setFocus();
}

void vipMediaView::closeAddComment()
{
    comment_area->clear();
    comment_warning->hide();
    showPanel(add_comment_cont, false);
}

// Puts the trimmed text back into the editor, so the member sees exactly what is measured and
// sent. A text that is too short stays there with a warning, and no call is made.
void vipMediaView::sendComment()
{
    comment_warning->hide();
    const QString text = stripped(comment_area->toPlainText());
    comment_area->setPlainText(text);
    if (text.size() < kMinCommentChars) {
        comment_warning->setText(m_texts->add_comment_warning());
        comment_warning->show();
        return;
    }
    // One send at a time: the button waits for the outcome.
    commentAddBtn->setEnabled(false);
    // The outcome may come after the page was popped and destroyed. The callback holds a QPointer,
    // which turns null then, and not the bare this.
    QPointer<vipMediaView> self(this);
    components::mClass::getInstance()->callAMFPhp(
        QStringLiteral("pellaro.add_comment"),
        {Value(m_shownId), Value(text), Value(qint64(m_data.myVipId)), Value(qint64(m_data.userVipId))},
        [self](const Value &success, const Value &fault) {
            if (!self)
                return;
            self->commentAddBtn->setEnabled(true);
            // Only the exact text "ok" without a fault counts as success. The comments are then
            // read again from the service instead of being added locally. On other outcomes the
            // panel stays open with the text, ready for another try.
            if (fault.isUndefined() && success.isText() && success.textValue() == QLatin1String("ok")) {
                self->closeAddComment();
                self->setBusy(true);
                self->reloadComments();
                return;
            }
            self->comment_warning->setText(QStringLiteral("Error"));
            self->comment_warning->show();
        });
}

// The failed read is remembered, so that reconnect repeats that one: after a failed comment reload
// the items need not be fetched again.
void vipMediaView::showConnectionWarning(Repeat repeat)
{
    m_repeat = repeat;
    showPanel(connectionWarning, true);
    placeOverlays();
}

void vipMediaView::reconnect()
{
    showPanel(connectionWarning, false);
    if (m_repeat == Repeat::List)
        requestList();
    else if (m_repeat == Repeat::Comments)
        reloadComments();
}

// Puts the card back to its first step, since an earlier purchase may have left it at the confirm
// step or with a refusal. With price 50 the label reads buy_resource_text, 50 and credits_text,
// separated by spaces.
void vipMediaView::openPurchase(quint32 price)
{
    warning_buy_lbl->setText(m_texts->buy_resource_text() + QLatin1Char(' ') + QString::number(price) + QLatin1Char(' ')
                             + m_texts->credits_text());
    buy_btn->show();
    buy_btn->setEnabled(true);
    buy_group->hide();
    showPanel(buy_warning, true);
    placeOverlays();
}

// The second step only asks for confirmation; nothing is sent yet. The confirm button is enabled
// here because a refused purchase leaves it disabled.
void vipMediaView::buyClicked()
{
    warning_buy_lbl->setText(m_texts->buy_resource_msg() + QLatin1Char(' ') + QString::number(m_shownPrice)
                             + QLatin1Char(' ') + m_texts->credits_text());
    buy_btn->hide();
    confirm_buy_btn->setEnabled(true);
    buy_group->show();
    placeOverlays();
}

void vipMediaView::confirmBuy()
{
    AMFCall *client = m_data.AMF.get();
    if (!client || m_purchase.pending())
        return;
    // One tap, one charge: the button waits for the outcome.
    confirm_buy_btn->setEnabled(false);
    const int id = client->Call(QStringLiteral("pellaro.buyVideo"),
                                {Value(qint64(m_data.myVipId)), Value(qint64(m_shownId.toLongLong()))});
    m_purchase.expect(client, id, [this](const AMFEvent &e) { onBuy(e); });
}

// Unlike the list replies, a text is not treated as a fault here: the result code may come as a
// number or as text, so "1" and 1 both mean success. A reply of another type becomes -1 and ends
// in the last message.
void vipMediaView::onBuy(const AMFEvent &event)
{
    if (event.type == AMFEvent::ERROR) {
        confirm_buy_btn->setEnabled(true); // a fault of the service: another try
        return;
    }
    const Value &r = event.data;
    const double code = r.isNumber() || r.isText() ? r.toNumber() : -1;
    if (code == 1) {
        const components::vipDetailPtr d = components::mClass::getInstance()->vipDetail();
        if (d) {
            // append needs a list to add to, so a value that is not structured is replaced by an
            // empty array first.
            if (!d->bought_resources.isStructured())
                d->bought_resources = Value::array();
            d->bought_resources.append(Value(m_shownId));
        }
        closePurchase();
        playBtn->hide();
        video->show();
        player->play();
        return;
    }
    // After a refusal the card stays open with its message and the button stays off, so the same
    // request is not simply repeated. A call that failed altogether, above, turns it on again.
    confirm_buy_btn->setEnabled(false);
    if (code == 2)
        warning_buy_lbl->setText(m_texts->buy_resource_msg1());
    else if (code == 3)
        warning_buy_lbl->setText(QStringLiteral("ERROR... please contact site admin."));
    else
        warning_buy_lbl->setText(QStringLiteral("ERROR x0000..."));
}

void vipMediaView::closePurchase()
{
    if (buy_warning)
        showPanel(buy_warning, false);
}

void vipMediaView::play()
{
    // The label is hidden only if it carries the connection message; a refusal text from showItem
    // is left alone. m_reload is not cleared here but by the next showItem that loads a video, so
    // replaying a finished one starts from its address each time.
    playBtn->hide();
    if (warning_lbl->text() == m_texts->connProblem_txt())
        warning_lbl->hide();
    // After the end or a failure the file is loaded again from its start.
    if (m_reload)
        player->play(QUrl(m_loaded));
    else
        player->play();
}

void vipMediaView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

// Centres the cards and lays the loading panel over the area below the action bar. It runs after a
// card opens or its text grows as well as on resize, because a card's height depends on its
// wrapped text.
void vipMediaView::placeOverlays()
{
    const int margin = px(20);
    const int w = width() - 2 * margin;
    for (QWidget *panel : {static_cast<QWidget *>(add_comment_cont), static_cast<QWidget *>(vipWarning),
                           static_cast<QWidget *>(connectionWarning), static_cast<QWidget *>(buy_warning)}) {
        if (!panel)
            continue;
        // Activating the layout makes changed texts and shown or hidden buttons count before the
        // height is asked for. totalHeightForWidth gives -1 for a layout whose height does not
        // depend on the width; the size hint is used then.
        panel->layout()->activate();
        const int h = panel->layout()->totalHeightForWidth(w) > 0 ? panel->layout()->totalHeightForWidth(w)
                                                                  : panel->sizeHint().height();
        // A card taller than the page would start above it. With height 800, card 900 and bar 60
        // the centred top is -50, and qMax moves it to 60, just under the bar.
        panel->setGeometry(margin, qMax(actionBar->height(), (height() - h) / 2), w, h);
        if (panel->isVisible())
            panel->raise();
    }
    loadingContainer->setGeometry(0, actionBar->height(), width(), height() - actionBar->height());
    // Raised after the cards, the panel lies above them while it is up, but it lets mouse events
    // through, so their buttons still respond.
    loadingContainer->raise();
}

// The photos page is the shared page with isVideo false; that flag selects the widgets, the
// service calls and the access rules.
vipPhotosView::vipPhotosView(platform::ui::ViewNavigator &navigator, const vipPhotosViewData &data)
    : vipMediaView(navigator, data, false)
{
}

platform::ui::ViewSpec vipPhotosView::spec()
{
    return platform::ui::ViewSpec::of<vipPhotosView>(QStringLiteral("vipPhotosView"));
}

// With isVideo true the shared page gets the player and the purchase card. The flag is fixed for
// the page's lifetime, since the widgets are built from it once.
vipVideosView::vipVideosView(platform::ui::ViewNavigator &navigator, const vipVideosViewData &data)
    : vipMediaView(navigator, data, true)
{
}

platform::ui::ViewSpec vipVideosView::spec()
{
    return platform::ui::ViewSpec::of<vipVideosView>(QStringLiteral("vipVideosView"));
}
