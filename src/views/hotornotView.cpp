/*
 * Shows one picture or video at a time, and a vote on it is also the request for the next.
 * call_raiting sends the current item, its rating sum and the filters; onRating stores the reply
 * in m_reply and the curr_ members, and after revealMs reveal shows or withholds the item before
 * show_info fills the owner card and releases the vote lock. Comments, purchase, friend request
 * and profile work on whichever item those members describe. Cards that lie over the screen are
 * outside the layout, so placeOverlays must run after one is shown or changes its text.
 */
#include "views/hotornotView.h"

#include "comments/commentsList.h"
#include "components/userInfo.h"
#include "platform/media/ProgressivePlayer.h"
#include "platform/media/VideoView.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/Density.h"
#include "platform/ui/PictureLoader.h"
#include "platform/ui/PopUpList.h"
#include "platform/ui/RowList.h"
#include "views/messageList.h"
#include "views/vipInfoView.h"
#include "views/viewKit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QStandardItemModel>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

using platform::Value;
using platform::ui::px;
using Text = components::textClass::Text;

namespace {

// What each vote button adds to the rating sum, in the order of voteIds in the constructor. The
// object names do not give the points: rb_4 adds 5 and rb_6 adds 7.
constexpr int votePoints[] = {1, 3, 5, 7, 10};

// A whole number from 0 up to 2^53, as sums and counts are.
bool whole(double v)
{
    // Up to 2^53 a double holds every whole number exactly, so the cast to quint64 loses nothing.
    // NaN fails the first comparison and gives false.
    return v >= 0 && v <= 9007199254740992.0 && std::floor(v) == v;
}

// The text format is fixed to plain text because these lines show what members typed: a nickname
// such as <b>x</b> appears as written instead of being taken for markup.
QLabel *cardLine(QWidget *parent, const char *id)
{
    QLabel *l = views::makeLabel(parent, QLatin1String(id), 16);
    l->setTextFormat(Qt::PlainText);
    return l;
}

// A card that starts hidden and disabled and that the caller does not add to the root layout. Its
// geometry comes from placeOverlays.
QFrame *overlayCard(QWidget *parent, const char *id)
{
    QFrame *card = views::makeCard(parent, QLatin1String(id));
    card->hide();
    card->setEnabled(false);
    return card;
}

// Visibility and the enabled state change together, so isEnabled can stand for "this card is
// open"; the comments retry in onComments tests comments_container that way.
void showEnabled(QWidget *w, bool on)
{
    w->setVisible(on);
    w->setEnabled(on);
}

} // namespace

platform::ui::ViewSpec hotornotView::spec()
{
    return platform::ui::ViewSpec::of<hotornotView>(QStringLiteral("hotornotView"), platform::ui::WhenCovered::Rebuild);
}

// ---- rules ------------------------------------------------------------------------------------

QString hotornotView::average(quint64 rating, quint64 votes)
{
    // Hundredths of rating / votes, the nearer one; of two equally near, the larger.
    const quint64 hundredths = (200 * rating + votes) / (2 * votes);
    // The remainder is padded to two digits: 205 hundredths give 2.05, where an unpadded remainder
    // would give 2.5. As an example of the rounding, 7 points over 3 votes are (1400 + 3) / 6 =
    // 233, shown as 2.33.
    return QStringLiteral("%1.%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0'));
}

// Gives the mean with two decimals, or an empty string when there is none to show, which
// ratingLine turns into a plain 0. Only an exact mean of zero counts as none: 1 point over 1000
// votes still gives 0.00.
QString hotornotView::meanText(const Value &rating, const Value &votes)
{
    const double r = rating.toNumber(), v = votes.toNumber();
    const double mean = r / v;
    // Written as !(v > 0) so that a vote count that is not a number is caught along with zero and
    // negatives. mean != mean is true only for NaN, which a rating that is not a number leads to.
    if (!(v > 0) || mean != mean || mean == 0 || std::isinf(mean))
        return {};
    // Whole values are rounded in integers, free of binary fractions. Here v is at least 1, so
    // average does not divide by zero, and the limits keep 200 * r + v within 64 bits.
    if (whole(r) && whole(v) && r <= 4.0e16 && v <= 4.0e16)
        return average(quint64(r), quint64(v));
    // Fractional or negative ratings end here. Adding 0.5 before floor rounds halves upwards: a
    // mean of 1.256 becomes 126.1, then 126, and is shown as 1.26.
    return QString::number(std::floor(mean * 100 + 0.5) / 100, 'f', 2);
}

// Builds the sentence from three translated pieces with the mean after the first and the vote
// count after the second. The count is shown even when the mean is replaced by 0.
QString hotornotView::ratingLine(components::textClass *texts, const Value &rating, const Value &votes)
{
    const QString count = Value::numberToText(votes.toNumber());
    const QString shown = meanText(rating, votes);
    if (!shown.isEmpty())
        return texts->hon_rating_text1() + QLatin1Char(' ') + shown + QLatin1Char(' ') + texts->hon_rating_text2()
            + QLatin1Char(' ') + count + QLatin1Char(' ') + texts->hon_rating_text3();
    return texts->hon_rating_text1() + QStringLiteral(" 0 ") + texts->hon_rating_text2() + QLatin1Char(' ') + count
        + QLatin1Char(' ') + texts->hon_rating_text3();
}

// Turns the address of a small picture into that of the big one by changing every "small" in the
// path, so /small/a_small.jpg becomes /big/a_big.jpg. Host and query are left alone, even if they
// contain the word.
QString hotornotView::bigPicture(const QString &address)
{
    QUrl url(address);
    // An address without a scheme, such as a relative path, is handed back unchanged, including
    // any "small" in it.
    if (!url.isValid() || url.scheme().isEmpty())
        return address;
    url.setPath(url.path().replace(QStringLiteral("small"), QStringLiteral("big")));
    return url.toString();
}

// Decides from the item's category whether this member may see it: 2 is open to everyone, 1 needs
// a member id, and 3 needs a member id and expired equal to 0. Member 12 with expired 1 therefore
// sees category 1 but not 3. Another category gives Nothing, for which reveal shows neither the
// item nor a warning.
hotornotView::Reveal hotornotView::revealRule(int category, quint32 vipId, int expired)
{
    switch (category) {
    case 2: return Reveal::Show;
    case 1: return vipId > 0 ? Reveal::Show : Reveal::Withhold;
    case 3: return vipId > 0 && expired == 0 ? Reveal::Show : Reveal::Withhold;
    default: return Reveal::Nothing;
    }
}

// Chooses what fills the item area; the order of the tests matters. A price of 0 is settled first,
// so a free video plays even for id 0. At price 5, member 7 gets PlayVideo if the item is bought
// and OfferVideo if not, while id 0 gets VideoRefused.
hotornotView::Showing hotornotView::showingOf(bool video, quint32 price, quint32 vipId, bool bought)
{
    if (video && price == 0)
        return Showing::PlayVideo;
    if (video && vipId > 1)
        return bought ? Showing::PlayVideo : Showing::OfferVideo;
    if (video && vipId == 0)
        return Showing::VideoRefused;
    return Showing::Picture;
}

// ---- building -------------------------------------------------------------------------------

hotornotView::hotornotView(platform::ui::ViewNavigator &navigator, const components::hotornotViewData &data)
    : QWidget(&navigator), Texts(data.Texts), m_navigator(&navigator), m_data(data), m_AMF(data.AMF)
{
    setObjectName(QStringLiteral("hotornotView"));
    views::paintScreenBackground(this);
    // The id is kept as an unsigned number, and 0 is treated as no member by the rules above and
    // by the friend button.
    vip_id = Value(data.vip_id).toUInt();
    vipExpired = data.vipExpired;
    isVideo = data.isVideo;
    commentsArray = new comments::commentsModel(this);

    actionBar = new platform::ui::ActionBar(this);
    menu_btn = views::makeButton(actionBar, QStringLiteral("menu_btn"), views::ButtonKind::Flat);
    menu_btn->setText(QStringLiteral("\u2039"));
    actionBar->addNavigation(menu_btn);
    Texts->watch(isVideo ? Text::watch_videos_txt : Text::watch_photos_text, actionBar,
                 [this](const QString &t) { actionBar->setTitle(t); });
    // Builds one filter menu: a model of choices, a call-out in the action bar and a caption
    // showing the choice. The model is returned through the pointer argument because the view
    // keeps it in a member, and the call-out is the return value.
    const auto callOut = [this](const char *id, const char *group, QStandardItemModel **model,
                                const QList<QPair<Text, QString>> &choices, const QStringList &ids) {
        *model = new QStandardItemModel(this);
        // ids is read with the same index as choices, so both lists must have the same length.
        for (int i = 0; i < choices.size(); ++i) {
            auto *item = new QStandardItem;
            // This value, not the visible text, is what filterClosed reads back, so a change of
            // language does not alter the filter.
            item->setData(choices.at(i).second, platform::ui::DataRole);
            item->setData(ids.at(i), Qt::UserRole + 7);
            (*model)->appendRow(item);
            // The lambda keeps a bare pointer to the item. The item belongs to the model and the
            // model to this view, so the rows must not be removed while the view is watching the
            // texts.
            Texts->watch(choices.at(i).first, this, [item](const QString &t) { item->setText(t); });
        }
        auto *c = new platform::ui::CallOut(actionBar);
        c->setObjectName(QLatin1String(id));
        c->setToolButtonStyle(Qt::ToolButtonTextOnly);
        c->setStyleSheet(QStringLiteral("QToolButton { color: white; background: rgba(255,255,255,30); border: none;"
                                        " border-radius: %1px; padding: %2px %3px; }")
                             .arg(px(8))
                             .arg(px(6))
                             .arg(px(10)));
        c->setModel(*model);
        c->list()->setObjectName(QLatin1String(group));
        c->list()->setRadioChoices(true);
        c->setText((*model)->item(0)->text() + QStringLiteral(" \u25BE"));
        actionBar->addAction(c);
        return c;
    };
    // The values go to the server as text in curr_sex. 0 for male and 1 for female match the
    // user_sex codes that show_info reads.
    myCB = callOut("myCB", "radiogroup1", &m_sexes,
                   {{Text::hon_showall, QStringLiteral("all")}, {Text::male_txt, QStringLiteral("0")},
                    {Text::female_txt, QStringLiteral("1")}},
                   {QStringLiteral("all_chk"), QStringLiteral("male_chk"), QStringLiteral("female_chk")});
    // The values are the category numbers that revealRule tests: 2 for non-adult, 1 for adult and
    // 3 for private.
    myCB2 = callOut("myCB2", "radiogroup2", &m_categories,
                    {{Text::resource_category_nonadult, QStringLiteral("2")},
                     {Text::resource_category_adult, QStringLiteral("1")},
                     {Text::resource_category_private, QStringLiteral("3")}},
                    {QStringLiteral("resource_category_nonadult"), QStringLiteral("resource_category_adult"),
                     QStringLiteral("resource_category_private")});
    radiogroup1 = myCB->list();
    radiogroup2 = myCB2->list();

    raitingLabel = views::makeLabel(this, QStringLiteral("raitingLabel"), 20, true);
    raitingLabel->setAlignment(Qt::AlignCenter);

    // Picture, video, play button, busy sign and warning share this area as children without a
    // layout, which lets them lie on top of each other; placeOverlays gives them their places.
    img_container = new QWidget(this);
    img_container->setObjectName(QStringLiteral("img_container"));
    img_container->setMinimumHeight(px(300));
    main_img = new QLabel(img_container);
    main_img->setObjectName(QStringLiteral("main_img"));
    main_img->setAlignment(Qt::AlignCenter);
    m_picture = new platform::ui::PictureLoader(this);
    main_vid = new platform::media::VideoView(320, 240, img_container);
    main_vid->setObjectName(QStringLiteral("main_vid"));
    player = new platform::media::ProgressivePlayer(this, false);
    player->setView(main_vid);
    player->setBufferTime(1);
    playBtn = views::makeButton(img_container, QStringLiteral("playBtn"), views::ButtonKind::Primary);
    playBtn->setText(QStringLiteral("\u25B6"));
    playBtn->setFixedSize(px(72), px(72));
    loader_img = new platform::ui::BusyIndicator(img_container);
    loader_img->setObjectName(QStringLiteral("loader_img"));
    warning_lbl = views::makeLabel(img_container, QStringLiteral("warning_lbl"), 20, true);
    warning_lbl->setAlignment(Qt::AlignCenter);
    {
        // The palette is copied, changed and set back, so the red applies to this label alone.
        QPalette p = warning_lbl->palette();
        p.setColor(QPalette::WindowText, QColor(0xc6, 0x28, 0x28));
        warning_lbl->setPalette(p);
    }
    warning_lbl->hide();

    rb_container = new QWidget(this);
    rb_container->setObjectName(QStringLiteral("rb_container"));
    auto *votes = new QHBoxLayout(rb_container);
    votes->setContentsMargins(px(10), 0, px(10), 0);
    const char *voteIds[] = {"rb_1", "rb_3", "rb_4", "rb_6", "rb_10"};
    for (int i = 0; i < 5; ++i) {
        QPushButton *b = views::makeButton(rb_container, QLatin1String(voteIds[i]), views::ButtonKind::Secondary);
        b->setText(QString::number(votePoints[i]));
        votes->addWidget(b);
        voteButtons << b;
        // Copied into the loop body so that each button's lambda holds its own number of points.
        const int points = votePoints[i];
        connect(b, &QPushButton::clicked, this, [this, points] { set_raiting(points); });
    }
    rb_container->hide();

    info_container = views::makeCard(this, QStringLiteral("info_container"));
    auto *grid = new QGridLayout;
    u_nickname = cardLine(info_container, "u_nickname");
    u_age = cardLine(info_container, "u_age");
    u_language = cardLine(info_container, "u_language");
    u_sex = cardLine(info_container, "u_sex");
    u_country = cardLine(info_container, "u_country");
    u_photos = cardLine(info_container, "u_photos");
    u_videos = cardLine(info_container, "u_videos");
    grid->addWidget(u_nickname, 0, 0, 1, 2);
    grid->addWidget(u_age, 1, 0);
    grid->addWidget(u_sex, 1, 1);
    grid->addWidget(u_language, 2, 0);
    grid->addWidget(u_country, 2, 1);
    grid->addWidget(u_photos, 3, 0);
    grid->addWidget(u_videos, 3, 1);
    // The cast is unchecked and relies on makeCard having given the card a QVBoxLayout. It is
    // needed because QLayout itself offers no addLayout.
    static_cast<QVBoxLayout *>(info_container->layout())->addLayout(grid);
    auto *buttons = new QGridLayout;
    friend_btn = views::makeButton(info_container, QStringLiteral("friend_btn"), views::ButtonKind::Secondary);
    views::bindCaption(Texts, Text::vip_user_add_to_friends, friend_btn);
    contact_btn = views::makeButton(info_container, QStringLiteral("contact_btn"), views::ButtonKind::Secondary);
    contact_btn->setText(QStringLiteral("\u2691"));
    comments_btn = views::makeButton(info_container, QStringLiteral("comments_btn"), views::ButtonKind::Secondary);
    profile_btn = views::makeButton(info_container, QStringLiteral("profile_btn"), views::ButtonKind::Secondary);
    views::bindCaption(Texts, Text::profile_txt, profile_btn);
    buttons->addWidget(friend_btn, 0, 0);
    buttons->addWidget(comments_btn, 0, 1);
    buttons->addWidget(profile_btn, 1, 0);
    buttons->addWidget(contact_btn, 1, 1);
    for (QPushButton *b : {friend_btn, comments_btn, profile_btn, contact_btn}) {
        QFont f = b->font();
        f.setPixelSize(px(18));
        b->setFont(f);
        b->setMinimumHeight(px(48));
        b->setMaximumHeight(px(48));
    }
    static_cast<QVBoxLayout *>(info_container->layout())->addLayout(buttons);

    reportContainer = overlayCard(this, "reportContainer");
    {
        QLabel *l = views::makeLabel(reportContainer, QStringLiteral("reportText"), 18);
        views::bindCaption(Texts, Text::popup_warning, l);
        reportCloseBtn = views::makeButton(reportContainer, QStringLiteral("reportCloseBtn"), views::ButtonKind::Primary);
        views::bindCaption(Texts, Text::Close, reportCloseBtn);
        reportContainer->layout()->addWidget(l);
        reportContainer->layout()->addWidget(reportCloseBtn);
    }

    comments_container = overlayCard(this, "comments_container");
    {
        QLabel *title = views::makeLabel(comments_container, QStringLiteral("comments_title"), 20, true);
        views::bindCaption(Texts, Text::comments_text, title);
        comments_list = new platform::ui::RowList(comments_container);
        comments_list->setObjectName(QStringLiteral("comments_list"));
        comments_list->setRowFactory([](QWidget *parent) { return new comments::commentsList(parent); });
        comments_list->setModel(commentsArray);
        comments_loader_img = new platform::ui::BusyIndicator(comments_container);
        comments_loader_img->setObjectName(QStringLiteral("comments_loader_img"));
        comments_loader_img->hide();
        auto *row = new QHBoxLayout;
        add_comment_btn = views::makeButton(comments_container, QStringLiteral("add_comment_btn"), views::ButtonKind::Primary);
        views::bindCaption(Texts, Text::add_commnent_txt, add_comment_btn);
        comments_close_btn = views::makeButton(comments_container, QStringLiteral("comments_close_btn"), views::ButtonKind::Secondary);
        views::bindCaption(Texts, Text::Close, comments_close_btn);
        row->addWidget(add_comment_btn);
        row->addWidget(comments_close_btn);
        auto *l = static_cast<QVBoxLayout *>(comments_container->layout());
        l->addWidget(title);
        l->addWidget(comments_loader_img, 0, Qt::AlignHCenter);
        l->addWidget(comments_list, 1);
        l->addLayout(row);
        // Stays off until open_comments has checked the member id.
        add_comment_btn->setEnabled(false);
    }

    {
        const views::TextForm form = views::makeTextForm(this, Texts, QStringLiteral("comment_send_btn"), Text::add_commnent_txt,
                                                         QStringLiteral("comment_cancel_btn"), Text::Cancel);
        add_comment_cont = form.card;
        comment_area = form.area;
        comment_warning = form.warning;
        comment_send_btn = form.send;
        comment_cancel_btn = form.close;
    }

    buy_warning = overlayCard(this, "buy_warning");
    {
        warning_buy_lbl = views::makeLabel(buy_warning, QStringLiteral("warning_buy_lbl"), 18);
        buy_btn = views::makeButton(buy_warning, QStringLiteral("buy_btn"), views::ButtonKind::Primary);
        views::bindCaption(Texts, Text::buy_resource_btn, buy_btn);
        // Holds the second step of a purchase. offerPurchase hides it and buy_btn brings it up, so
        // paying takes two separate presses.
        buy_group = new QWidget(buy_warning);
        buy_group->setObjectName(QStringLiteral("buy_group"));
        auto *g = new QHBoxLayout(buy_group);
        g->setContentsMargins(0, 0, 0, 0);
        confirm_buy_btn = views::makeButton(buy_group, QStringLiteral("confirm_buy_btn"), views::ButtonKind::Primary);
        views::bindCaption(Texts, Text::Confirm, confirm_buy_btn);
        g->addWidget(confirm_buy_btn);
        buy_close_btn = views::makeButton(buy_warning, QStringLiteral("buy_close_btn"), views::ButtonKind::Secondary);
        views::bindCaption(Texts, Text::Close, buy_close_btn);
        buy_warning->layout()->addWidget(warning_buy_lbl);
        buy_warning->layout()->addWidget(buy_btn);
        buy_warning->layout()->addWidget(buy_group);
        buy_warning->layout()->addWidget(buy_close_btn);
    }

    // Only the permanent parts go into this layout. The report, comments, comment form and
    // purchase cards are left out so that they can cover the screen without pushing the rest
    // aside.
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(px(8));
    root->addWidget(actionBar);
    root->addWidget(raitingLabel);
    // The item area is the only row with a stretch factor, so it takes the height the other rows
    // leave over.
    root->addWidget(img_container, 1);
    root->addWidget(rb_container);
    auto *card = new QHBoxLayout;
    card->setContentsMargins(px(10), 0, px(10), px(10));
    card->addWidget(info_container);
    root->addLayout(card);

    connect(menu_btn, &QPushButton::clicked, this, [this] { m_navigator->pop(); });
    connect(myCB, &platform::ui::CallOut::closed, this, [this] { filterClosed(myCB, radiogroup1, true); });
    connect(myCB2, &platform::ui::CallOut::closed, this, [this] { filterClosed(myCB2, radiogroup2, false); });
    connect(friend_btn, &QPushButton::clicked, this, &hotornotView::addFriend);
    // The button is off while the report card is open, and closing the card is what turns it on
    // again.
    connect(contact_btn, &QPushButton::clicked, this, [this] {
        showEnabled(reportContainer, true);
        contact_btn->setEnabled(false);
        placeOverlays();
    });
    connect(reportCloseBtn, &QPushButton::clicked, this, [this] {
        showEnabled(reportContainer, false);
        contact_btn->setEnabled(true);
    });
    connect(comments_btn, &QPushButton::clicked, this, &hotornotView::open_comments);
    connect(comments_close_btn, &QPushButton::clicked, this, &hotornotView::close_comments);
    connect(add_comment_btn, &QPushButton::clicked, this, [this] {
        showEnabled(add_comment_cont, true);
        placeOverlays();
    });
    connect(comment_send_btn, &QPushButton::clicked, this, &hotornotView::sendComment);
    connect(profile_btn, &QPushButton::clicked, this, &hotornotView::openProfile);
    connect(comment_cancel_btn, &QPushButton::clicked, this, &hotornotView::closeAddForm);
    // Replaces the offer by the question with the price and reveals the confirm button. Confirm is
    // turned on here because a refused purchase leaves it off, so pressing Buy again allows
    // another try. The new text and the extra row change the card's height, hence placeOverlays.
    connect(buy_btn, &QPushButton::clicked, this, [this] {
        warning_buy_lbl->setText(Texts->buy_resource_msg() + QLatin1Char(' ') + QString::number(videoPrice)
                                 + QLatin1Char(' ') + Texts->credits_text());
        buy_group->show();
        confirm_buy_btn->setEnabled(true);
        placeOverlays();
    });
    connect(confirm_buy_btn, &QPushButton::clicked, this, &hotornotView::confirmPurchase);
    connect(buy_close_btn, &QPushButton::clicked, this, [this] { showEnabled(buy_warning, false); });
    connect(playBtn, &QPushButton::clicked, this, [this] {
        showEnabled(playBtn, false);
        player->play(QUrl(vidSource));
    });
    // A video that has played to its end offers to play again.
    connect(player, &platform::media::ProgressivePlayer::playStatus, this, [this](const Value &info) {
        if (isVideo && info.field(QStringLiteral("code")).toText() == QLatin1String("NetStream.Play.Complete")) {
            showEnabled(playBtn, true);
            placeOverlays();
        }
    });

    // Start: the loading state, the first request, the vote row and the item area.
    hide_img(0);
    // The first request uses the same call as a vote, with the initial values of curr_id and
    // curr_raiting. The loading state is set before it.
    call_raiting();
    rb_container->show();
    img_container->show();
}

// Runs before the base class deletes the child widgets, so an open comments client is closed while
// the view's widgets still exist.
hotornotView::~hotornotView()
{
    if (comment)
        comment->Close();
}

void hotornotView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeOverlays();
}

// Places everything that has no layout. The children of img_container use that widget's own
// coordinates, starting at 0,0, while the cards use those of the whole view. It can be called at
// any time, and is called after a card is shown as well as on resize.
void hotornotView::placeOverlays()
{
    const QRect area = img_container->rect();
    main_img->setGeometry(area);
    main_vid->setGeometry(area.adjusted(px(10), 0, -px(10), 0));
    playBtn->move(area.center() - QPoint(playBtn->width() / 2, playBtn->height() / 2));
    loader_img->setGeometry(area.center().x() - px(40), area.center().y() - px(40), px(80), px(80));
    warning_lbl->setGeometry(area.adjusted(px(20), 0, -px(20), 0));
    // The last one raised lies on top, so the warning covers the busy sign, which covers the play
    // button, and all three lie over picture and video.
    playBtn->raise();
    loader_img->raise();
    warning_lbl->raise();
    m_picture->showIn(main_img, area.size());
    const int margin = px(14);
    // The cards keep clear of the action bar. With a bar 56 high and a margin of 14 they start at
    // y = 70 and end 14 above the bottom edge.
    const QRect r = rect().adjusted(margin, actionBar->height() + margin, -margin, -margin);
    comments_container->setGeometry(r);
    // These two take only the height their contents ask for and are centred in what remains: a
    // hint of 200 in an area of 600 starts 200 below its top.
    for (QWidget *card : {reportContainer, buy_warning}) {
        const int h = card->sizeHint().height();
        card->setGeometry(r.left(), r.top() + (r.height() - h) / 2, r.width(), h);
    }
    // The add form stands over the foot of the comments panel.
    const int h = add_comment_cont->sizeHint().height();
    add_comment_cont->setGeometry(r.left(), r.bottom() - h, r.width(), h);
    // The panel is raised before the smaller cards; the other way round it would cover the form
    // for adding a comment.
    comments_container->raise();
    for (QWidget *card : {reportContainer, buy_warning, add_comment_cont})
        card->raise();
}

// ---- rating ----------------------------------------------------------------------------------

void hotornotView::call_raiting()
{
    // The order is fixed by the server call and by the retry in onRating, which replaces entries 2
    // and 3 by index. The list is kept in a member so that a retry repeats the same vote. A video
    // request carries a fifth entry.
    m_lastRequest = {Value(qint64(curr_id)), Value(qint64(curr_raiting)), Value(curr_sex), Value(qint64(res_category))};
    if (isVideo)
        m_lastRequest << Value(1);
    AMFCall *client = m_AMF.get();
    if (!client)
        return;
    m_ratingReply.expect(client, client->Call(QStringLiteral("hotornot.hot_raiting"), m_lastRequest),
                         [this](const AMFEvent &e) { onRating(e); });
}

// Takes the reply to a vote. A usable one replaces the current item, while anything else leaves
// the item as it is and schedules the same request again.
void hotornotView::onRating(const AMFEvent &event)
{
    const Value &r = event.data;
    if (event.type != AMFEvent::CALL || !r.isStructured()) {
        // A failure, a fault or a reply of another kind: the same request again, later.
        raitingLabel->setText(Texts->connProblem());
        // Cancelling first keeps at most one retry waiting.
        views::timers()->cancel(m_retry);
        m_retry = views::timers()->once(retryMs, this, [this] {
            m_retry = 0;
            // Same item and sum; the filters as they are now.
            m_lastRequest[2] = Value(curr_sex);
            m_lastRequest[3] = Value(qint64(res_category));
            AMFCall *client = m_AMF.get();
            if (client)
                m_ratingReply.expect(client, client->Call(QStringLiteral("hotornot.hot_raiting"), m_lastRequest),
                                     [this](const AMFEvent &e) { onRating(e); });
        });
        return;
    }
    // Kept because reveal and showResource run later and still need the rating and the owner's sex
    // from it.
    m_reply = r;
    // From here on votes, comments and purchases refer to the new item.
    curr_id = r.field(QStringLiteral("resource_id")).toUInt();
    const QString file = r.field(QStringLiteral("resource_fileName")).toText();
    if (isVideo) {
        // The reply gives a video's name without its ending. For a video, img holds the owner's
        // picture, which openProfile passes on.
        vidSource = file + QStringLiteral(".flv");
        img = r.field(QStringLiteral("vip_ava")).toText();
    } else {
        img = bigPicture(file);
    }
    videoPrice = r.field(QStringLiteral("resource_price")).toUInt();
    curr_raiting = r.field(QStringLiteral("resource_rating")).toUInt();
    curr_owner_id = r.field(QStringLiteral("owner_id")).toUInt();
    numPhotos = r.field(QStringLiteral("photosCount")).toText();
    numVideos = r.field(QStringLiteral("videosCount")).toText();
    const Value votes = r.field(QStringLiteral("resource_voted_sum"));
    const int category = int(r.field(QStringLiteral("resource_category")).toNumber());
    // Reveal first, the owner card after it.
    views::timers()->once(revealMs, this, [this, votes, category] { reveal(votes, category); });
    // r refers to data inside the event, which need not outlive this call. Capturing it by value
    // copies the Value itself, so the timer reads its own copy.
    views::timers()->once(revealMs, this, [this, r] { show_info(r); });
}

// Puts the screen into the loading state between two items; a mode other than 0 does nothing. The
// warning label is not touched, so set_raiting hides it separately.
void hotornotView::hide_img(int mode)
{
    if (mode != 0)
        return;
    main_img->hide();
    main_vid->hide();
    player->stop();
    raitingLabel->setText(Texts->loading_txt() + QStringLiteral("..."));
    loader_img->show();
    info_container->hide();
    for (QPushButton *b : {contact_btn, comments_btn, profile_btn, friend_btn})
        b->hide();
    // Off until show_info knows the next owner, since whether a friend request is possible depends
    // on who that is.
    friend_btn->setEnabled(false);
    showEnabled(buy_warning, false);
    showEnabled(playBtn, false);
}

// Ends the loading state and applies the category rule. The rating comes from m_reply and the vote
// count from the argument, both belonging to the same reply.
void hotornotView::reveal(const Value &votes, int category)
{
    loader_img->hide();
    raitingLabel->setText(ratingLine(Texts, m_reply.field(QStringLiteral("resource_rating")), votes));
    switch (revealRule(category, vip_id, vipExpired)) {
    case Reveal::Show:
        // Hidden before showResource, not after, because showResource puts the warning back for a
        // refused video.
        warning_lbl->hide();
        showResource(true);
        break;
    case Reveal::Withhold:
        // Called with false so that the picture or video is hidden and a player is stopped before
        // the warning takes the place.
        showResource(false);
        warning_lbl->setText(Texts->vipWarning2());
        warning_lbl->show();
        break;
    case Reveal::Nothing:
        break;
    }
    placeOverlays();
}

// Shows or hides the current item in the form showingOf picks. The same choice is made for hiding,
// so the widget that would have shown the item is the one switched off.
void hotornotView::showResource(bool show)
{
    const bool bought = components::mClass::getInstance()->checkBoughtResource(curr_id);
    switch (showingOf(isVideo, videoPrice, vip_id, bought)) {
    case Showing::PlayVideo:
        main_vid->setVisible(show);
        if (show)
            player->play(QUrl(vidSource));
        else
            player->stop();
        break;
    case Showing::OfferVideo:
        main_vid->setVisible(show);
        player->stop();
        // Clears the view after stopping, so the area does not keep a frame of an earlier video
        // behind the offer.
        main_vid->clear();
        if (show)
            offerPurchase();
        break;
    case Showing::VideoRefused:
        main_vid->hide();
        warning_lbl->setText(Texts->vipWarning2());
        warning_lbl->show();
        break;
    case Showing::Picture:
        main_img->setVisible(show);
        if (show) {
            // A picture that does not load gives the no-photo picture of the owner's sex.
            const QString fallback = m_reply.field(QStringLiteral("user_sex")).looseEquals(Value(1))
                ? components::userInfo::femalePicture
                : components::userInfo::malePicture;
            // A path starting with ":/" is a picture built into the program as a Qt resource, so
            // it serves as its own fallback.
            m_picture->load(img, img.startsWith(QLatin1String(":/")) ? img : fallback);
        }
        break;
    }
}

// Fills the owner card from the reply and makes the screen ready for the next vote.
void hotornotView::show_info(const Value &r)
{
    const auto field = [&](const char *name) {
        const Value v = r.field(QLatin1String(name));
        // A missing field gives an empty text, so the line shows its caption alone.
        return v.isMissing() ? QString() : v.toText();
    };
    u_nickname->setText(Texts->meeting_col1() + QStringLiteral(": ") + field("user_nickname"));
    // Used as a year of birth: 1990 seen in 2024 gives 34, whatever the day of the birthday.
    const double born = r.field(QStringLiteral("user_birthday")).toNumber();
    u_age->setText(Texts->vip_user_col3() + QStringLiteral(": ")
                   + Value::numberToText(views::timers()->now().date().year() - born));
    u_language->setText(Texts->lang_txt() + QLatin1Char(' ') + field("language_name"));
    const Value sex = r.field(QStringLiteral("user_sex"));
    if (sex.looseEquals(Value(0)))
        u_sex->setText(Texts->sex_txt() + QLatin1Char(' ') + Texts->male_txt());
    else if (sex.looseEquals(Value(1)))
        u_sex->setText(Texts->sex_txt() + QLatin1Char(' ') + Texts->female_txt());
    u_country->setText(Texts->country_txt() + QLatin1Char(' ') + field("country"));
    // Shown on the comments button, and also what open_comments uses to decide whether to ask the
    // server at all.
    comNumber = r.field(QStringLiteral("COUNT")).toUInt();
    u_photos->setText(Texts->photo_txt() + QStringLiteral(": ") + numPhotos);
    u_videos->setText(Texts->video_txt() + QStringLiteral(": ") + numVideos);
    info_container->show();
    friend_btn->show();
    // A friend request needs a member id and an owner other than the member: member 7 looking at
    // an item of owner 7 finds the button off.
    friend_btn->setEnabled(vip_id > 0 && vip_id != curr_owner_id);
    showEnabled(contact_btn, true);
    showEnabled(comments_btn, true);
    comments_btn->setText(Texts->comments_text() + QStringLiteral(" (") + QString::number(comNumber) + QLatin1Char(')'));
    profile_btn->show();
    // Released last, once the new item's data is in place, so a vote cannot be counted for an item
    // whose card is not yet filled.
    lock = false;
}

// Adds the points to the item's sum and sends it, which also asks for the next item. The lock
// drops further presses until show_info has run, so a double press counts once.
void hotornotView::set_raiting(int points)
{
    if (lock)
        return;
    // Must come before call_raiting, which copies the sum into the request: a sum of 40 and a vote
    // of 7 send 47. A retry sends the stored 47 and does not add again.
    curr_raiting += quint32(points);
    call_raiting();
    hide_img(0);
    warning_lbl->hide();
    lock = true;
}

// Runs when a filter menu closes. It only stores the choice and sends nothing, so the item on
// screen stays and the filter takes effect with the next vote or retry.
void hotornotView::filterClosed(platform::ui::CallOut *callOut, platform::ui::PopUpList *group, bool sex)
{
    // Nothing is selected, so caption and filter stay as they were.
    if (group->selectedRow() < 0)
        return;
    callOut->setText(group->selectedLabel() + QStringLiteral(" \u25BE"));
    const QString value = group->selectedData().toString();
    if (sex)
        curr_sex = value;
    else
        res_category = Value(value).toUInt();
}

void hotornotView::addFriend()
{
    // Not turned on again when the request ends; show_info decides anew for the next item.
    friend_btn->setEnabled(false);
    // A client of its own for this one request: it goes once the request has ended, and its
    // reply is not read.
    auto *client = new AMFCall(m_data.conn_url, components::mClass::getInstance());
    AMFCallRef held = AMFCall::share(client);
    client->Call(QStringLiteral("hotornot.addFriend"), Value(qint64(vip_id)), Value(qint64(curr_owner_id)));
}

// ---- comments --------------------------------------------------------------------------------

void hotornotView::open_comments()
{
    if (comment)
        comment->Close();
    comment = new comments::commentsClass(m_data.conn_url, this);
    connect(comment, &comments::commentsClass::reply, this, &hotornotView::onComments);
    showEnabled(comments_container, true);
    add_comment_btn->setEnabled(vip_id > 1);
    placeOverlays();
    if (comNumber == 0) {
        comments::commentItem placeholder;
        placeholder.comment = Texts->no_comments_txt();
        commentsArray->setItems({placeholder});
        return;
    }
    comments_list->hide();
    comments_loader_img->show();
    get_comments();
}

void hotornotView::get_comments()
{
    // The number of this request is remembered and onComments accepts only a reply that carries
    // it, so a later call makes the reply to an earlier one count for nothing.
    if (comment)
        m_listRequest = comment->Get(curr_id);
}

// Receives the replies to both kinds of comment request and tells them apart by request number. A
// stored 0 means that none is awaited, so a reply numbered 0 is ignored, as is one that matches
// neither.
void hotornotView::onComments(const comments::commentsEvent &e)
{
    if (e.request != 0 && e.request == m_listRequest) {
        m_listRequest = 0;
        if (e.type == comments::commentsEvent::ERROR) {
            // On an error the list comes back with the rows it had, and there is no retry; only
            // the connection failure below leads to one.
            comments_loader_img->hide();
            comments_list->show();
        } else if (e.data.isStructured()) {
            commentsArray->setItems(comments::onCommentsResult(e.data));
            comments_loader_img->hide();
            comments_list->show();
        } else if (e.data.isText() && e.data.textValue() == QLatin1String("NetConnection.Call.Failed")) {
            // A new client and the list again later, while the panel is open.
            comment->Close();
            views::timers()->cancel(m_commentsRetry);
            m_commentsRetry = views::timers()->once(retryMs, this, [this] {
                m_commentsRetry = 0;
                // Enabled means open here; a closed panel needs no new client.
                if (!comments_container->isEnabled())
                    return;
                comment = new comments::commentsClass(m_data.conn_url, this);
                connect(comment, &comments::commentsClass::reply, this, &hotornotView::onComments);
                get_comments();
            });
        }
        return;
    }
    if (e.request != 0 && e.request == m_addRequest) {
        m_addRequest = 0;
        // Given back before the answer is examined, so the member can send again after a refusal
        // or an error.
        comment_send_btn->setEnabled(true);
        if (e.type == comments::commentsEvent::ERROR) {
            comment_warning->setText(QStringLiteral("Error"));
            comment_warning->show();
        } else if (e.data.isText() && e.data.textValue() == QLatin1String("ok")) {
            closeAddForm();
            // The list is fetched again so that the new comment appears in it. The count is raised
            // locally, from 4 to 5 for instance, because the panel's reply does not update it.
            get_comments();
            ++comNumber;
            comments_btn->setText(Texts->comments_text() + QStringLiteral(" (") + QString::number(comNumber)
                                  + QLatin1Char(')'));
        } else {
            // Any other answer is taken as the server's reason and shown in the form, which stays
            // open with the text in it.
            comment_warning->setText(e.data.isMissing() ? QString() : e.data.toText());
            comment_warning->show();
        }
    }
}

void hotornotView::sendComment()
{
    const QString text = Value::trimBlanks(comment_area->toPlainText());
    // The trimmed text is put back into the field, so the member sees exactly what is measured
    // against minimumComment and sent. Blanks alone count as length 0.
    comment_area->setPlainText(text);
    if (text.size() < minimumComment) {
        comment_warning->setText(Texts->add_comment_warning());
        comment_warning->show();
        return;
    }
    if (!comment)
        return;
    // Off until the reply arrives, so a second press cannot post the comment twice.
    comment_send_btn->setEnabled(false);
    m_addRequest = comment->add_comment(curr_id, text, vip_id);
}

// Used after Cancel, after a posted comment and when the whole panel closes. Clearing text and
// warning makes the form start empty the next time.
void hotornotView::closeAddForm()
{
    showEnabled(add_comment_cont, false);
    comment_area->clear();
    comment_warning->hide();
}

void hotornotView::close_comments()
{
    if (comment)
        comment->Close();
    comment = nullptr;
    // With both numbers at 0 a reply that still arrives matches nothing and cannot fill the closed
    // panel.
    m_listRequest = m_addRequest = 0;
    views::timers()->cancel(m_commentsRetry);
    m_commentsRetry = 0;
    commentsArray->setItems({});
    showEnabled(comments_container, false);
    closeAddForm();
    // A comment may still be on its way, with the button off. Its reply is no longer accepted, so
    // the button has to be turned on here.
    comment_send_btn->setEnabled(true);
    add_comment_btn->setEnabled(false);
}

// ---- purchase -------------------------------------------------------------------------------

void hotornotView::offerPurchase()
{
    warning_buy_lbl->setText(Texts->buy_resource_text() + QLatin1Char(' ') + QString::number(videoPrice) + QLatin1Char(' ')
                             + Texts->credits_text());
    showEnabled(buy_btn, true);
    buy_group->hide();
    showEnabled(buy_warning, true);
    placeOverlays();
}

void hotornotView::confirmPurchase()
{
    AMFCall *client = m_AMF.get();
    if (!client)
        return;
    // Off while the purchase is on its way, so one confirmation sends one request.
    confirm_buy_btn->setEnabled(false);
    m_buyReply.expect(client, client->Call(QStringLiteral("pellaro.buyVideo"), Value(qint64(vip_id)), Value(qint64(curr_id))),
                      [this](const AMFEvent &e) { onPurchase(e); });
}

// A reply of 1 means bought; 2, 3 and anything else only change the text on the card. The card
// stays open in those cases so that the reason can be read.
void hotornotView::onPurchase(const AMFEvent &event)
{
    if (event.type != AMFEvent::CALL) {
        confirm_buy_btn->setEnabled(true); // a fault changes nothing
        return;
    }
    const Value &r = event.data;
    if (r.looseEquals(Value(1))) {
        const components::vipDetailPtr d = components::mClass::getInstance()->vipDetail();
        if (d) {
            // The record may not have a list yet, so an array is created before the first append.
            if (!d->bought_resources.isStructured())
                d->bought_resources = Value::array();
            d->bought_resources.append(Value(qint64(curr_id)));
        }
        showEnabled(buy_warning, false);
        showEnabled(playBtn, false);
        // The video area is already visible, since showResource shows it before making the offer,
        // so starting the player is enough.
        player->play(QUrl(vidSource));
        return;
    }
    if (r.looseEquals(Value(2)))
        warning_buy_lbl->setText(Texts->buy_resource_msg1());
    else if (r.looseEquals(Value(3)))
        warning_buy_lbl->setText(QStringLiteral("ERROR... please contact site admin."));
    else
        warning_buy_lbl->setText(QStringLiteral("ERROR x0000..."));
    // After a refusal Confirm stays off; pressing Buy asks the question again and turns it on.
    confirm_buy_btn->setEnabled(false);
}


// ---- the owner's profile ----------------------------------------------------------------------

void hotornotView::openProfile()
{
    vipInfoViewData d;
    d.vipId = QString::number(curr_owner_id);
    d.Texts = Texts;
    d.AMF = m_AMF;
    d.myVipId = QString::number(vip_id);
    // For a picture this is the big version of the item on screen, for a video the owner's own
    // picture.
    d.img = img;
    d.vipPaymentsNum = m_data.vipPaymentsNum;
    d.vipExpired = m_data.vipExpired;
    d.hotornot = true;
    m_navigator->push(vipInfoView::spec(), platform::ui::Record::of(d));
}
