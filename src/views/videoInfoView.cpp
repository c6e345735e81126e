/*
 * Shows the rules for a member's own photo or video, then either closes with a choice for the main
 * menu or uploads a picked file. The isVideo flag decides the title, the upload caption, the kind
 * of picker and which choice the agreement returns. Upload progress comes back through the
 * request's callbacks into percentIndicator and indicatorVisibility, and their change signals
 * redraw the progress row. The upload button follows the busy flag of the controller's uploader.
 * Each way out goes through leave, which hands back makePhotoVideo.
 */
#include "views/videoInfoView.h"

#include "components/mClass.h"
#include "components/Uploader.h"
#include "platform/core/Services.h"
#include "platform/ui/ActionBar.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/ui/Density.h"
#include "platform/ui/DeviceSources.h"
#include "views/returnRecords.h"
#include "views/viewKit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

using platform::ui::px;
using Text = components::textClass::Text;

platform::ui::ViewSpec videoInfoView::spec()
{
    return platform::ui::ViewSpec::of<videoInfoView>(QStringLiteral("videoInfoView"), platform::ui::WhenCovered::KeepAlive);
}

int videoInfoView::percentOf(qint64 sent, qint64 total)
{
    if (total <= 0 || sent <= 0)
        return 0;
    // Capping sent at total keeps the result at 100 or below, and the division cuts: 199 of 200
    // gives 99. The product is formed in 64 bits, since a large file times 100 would overflow an
    // int.
    return int(qMin<qint64>(sent, total) * 100 / total);
}

// The list is built on the first call and lives until the program ends, so the returned reference
// stays valid. Its numbers also name the labels and vary the drawing in forbiddenPicture.
const QList<int> &videoInfoView::forbiddenNumbers()
{
    static const QList<int> numbers{1, 2, 3, 4, 6, 7, 8, 9};
    return numbers;
}

// An example of a picture that may not be uploaded: a figure on a tinted card, struck through.
QPixmap videoInfoView::forbiddenPicture(int number, int size)
{
    static const QColor tints[] = {"#f4d6c6", "#d6e4f4", "#e4f4d6", "#f4ecd6", "#ead6f4", "#d6f4ee", "#f4d6e2", "#dcdcdc", "#f0e0c8"};
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // The remainder keeps the index within the nine tints; number 9 takes the first one.
    p.setBrush(tints[number % 9]);
    p.drawRoundedRect(QRectF(0, 0, size, size), size * 0.08, size * 0.08);
    // The figure: a head and shoulders, turned a little for each example.
    p.save();
    // With the origin moved to the middle, the figure turns about the card's centre. Number 1 is
    // turned by -24 degrees and number 9 by 24.
    p.translate(size / 2.0, size / 2.0);
    p.rotate((number - 5) * 6);
    p.setBrush(QColor("#7a6a60"));
    p.drawEllipse(QPointF(0, -size * 0.14), size * 0.12, size * 0.12);
    QPainterPath body;
    body.addRoundedRect(QRectF(-size * 0.22, size * 0.02, size * 0.44, size * 0.3), size * 0.1, size * 0.1);
    p.drawPath(body);
    // Back to the unturned coordinates, so that the ring and the bar sit alike on each example.
    p.restore();
    QPen pen(QColor("#d62020"), size * 0.07);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const QRectF ring(size * 0.12, size * 0.12, size * 0.76, size * 0.76);
    p.drawEllipse(ring);
    // Each end lies 0.27 of the size away in both directions, about 0.38 along the diagonal, which
    // is the ring's radius, so the bar just reaches the ring.
    p.drawLine(QLineF(ring.center() + QPointF(-size * 0.27, -size * 0.27), ring.center() + QPointF(size * 0.27, size * 0.27)));
    return pm;
}

// The initializers rely on the declaration order in the header: m_controller has to be set before
// m_texts reads from it. The widgets get this screen or one of its children as parent and are
// deleted with it.
videoInfoView::videoInfoView(platform::ui::ViewNavigator &navigator, const videoInfoViewData &data)
    : QWidget(&navigator), isVideo(data.isVideo), m_navigator(&navigator),
      m_controller(components::mClass::getInstance()), m_texts(m_controller->Texts())
{
    setObjectName(QStringLiteral("videoInfoView"));
    views::paintScreenBackground(this);

    actionBar = new platform::ui::ActionBar(this);
    backBtn = views::addBackButton(actionBar);
    // Reused inside the lambda below, so that a change of the texts refreshes the bar as well as
    // the rules.
    const auto title = [this] { actionBar->setTitle(isVideo ? m_texts->record_video_txt() : m_texts->make_photo_text()); };
    title();

    QFrame *card = views::makeCard(this, QStringLiteral("rulesCard"));
    make_photo_top_text = views::makeLabel(card, QStringLiteral("make_photo_top_text"), 18);
    const auto texts = [this, title] {
        title();
        make_photo_top_text->setText(components::textClass::cleanPhotoRulesText(m_texts->make_photo_top_text()));
    };
    // With the screen as context the connection ends when the screen is deleted. The direct call
    // after it fills in the first texts, as the signal reports only later changes.
    connect(m_texts, &components::textClass::propertyChange, this, texts);
    texts();
    card->layout()->addWidget(make_photo_top_text);
    auto *grid = new QGridLayout;
    grid->setSpacing(px(8));
    const int side = px(96);
    for (int i = 0; i < forbiddenNumbers().size(); ++i) {
        const int n = forbiddenNumbers().at(i);
        auto *pic = new QLabel(card);
        pic->setObjectName(QStringLiteral("forbiddenPhoto%1").arg(n));
        pic->setFixedSize(side, side);
        pic->setPixmap(forbiddenPicture(n, side));
        forbiddenPhotos << pic;
        // Placed by list position and not by picture number, which leaves no gap for the absent
        // fifth: number 6 has index 4 and opens the second row.
        grid->addWidget(pic, i / 4, i % 4, Qt::AlignCenter);
    }
    // Relies on makeCard installing a QVBoxLayout, because a plain QLayout has no addLayout.
    static_cast<QVBoxLayout *>(card->layout())->addLayout(grid);

    agreeBtn = views::makeButton(this, QStringLiteral("agreeBtn"), views::ButtonKind::Primary);
    views::bindCaption(m_texts, Text::user_register_agree, agreeBtn);
    uploadBtn = views::makeButton(this, QStringLiteral("uploadBtn"), views::ButtonKind::Secondary);
    views::bindCaption(m_texts, isVideo ? Text::upload_video_txt : Text::upload_photo_txt, uploadBtn);

    busyIndicator = new platform::ui::BusyIndicator(this);
    busyIndicator->setObjectName(QStringLiteral("busyIndicator"));
    percentLabel = views::makeLabel(this, QStringLiteral("percentLabel"), 20, true);
    percentLabel->setAlignment(Qt::AlignCenter);
    auto *progress = new QHBoxLayout;
    progress->addStretch(1);
    progress->addWidget(busyIndicator);
    progress->addWidget(percentLabel);
    progress->addStretch(1);
    // Serves both observables, so it reads their current values instead of expecting one
    // particular change.
    const auto showProgress = [this] {
        busyIndicator->setVisible(indicatorVisibility());
        busyIndicator->setRunning(indicatorVisibility());
        if (indicatorVisibility()) {
            // Takes away the red that uploadFailed may have left.
            percentLabel->setStyleSheet(QString());
            percentLabel->setText(QString::number(percentIndicator()) + QLatin1Char('%'));
        }
        // With the indicator off, a label that still has text stays visible; this keeps the
        // failure notice on screen.
        percentLabel->setVisible(indicatorVisibility() || !percentLabel->text().isEmpty());
    };
    connect(&indicatorVisibility, &platform::ObservableBase::changed, this, showProgress);
    connect(&percentIndicator, &platform::ObservableBase::changed, this, showProgress);
    // Nothing has triggered showProgress yet, and child widgets would otherwise appear together
    // with the screen.
    busyIndicator->hide();
    percentLabel->hide();

    QVBoxLayout *root = views::makeScreenLayout(this, actionBar);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(px(16), px(16), px(16), px(16));
    body->setSpacing(px(12));
    body->addWidget(card);
    body->addWidget(agreeBtn);
    body->addWidget(uploadBtn);
    body->addLayout(progress);
    body->addStretch(1);
    root->addLayout(body, 1);

    connect(backBtn, &QPushButton::clicked, this, &videoInfoView::leave);
    connect(agreeBtn, &QPushButton::clicked, this, &videoInfoView::agreeClick);
    connect(uploadBtn, &QPushButton::clicked, this, [this] {
        if (isVideo) {
            browseVideo();
            return;
        }
        // Without this service, or on a device without a gallery, the click does nothing.
        auto *sources = platform::Services::tryGet<platform::ui::DeviceSources>();
        if (sources && sources->hasGallery())
            sources->pickImage(this, this, [this](const QStringList &paths) { selectCompleteHandler(paths.first()); });
    });
    // The uploader belongs to the controller and not to this screen, so an upload started
    // elsewhere disables the button too.
    connect(&m_controller->uploader()->busy, &platform::ObservableBase::changed, this, &videoInfoView::updateUploadButton);
    updateUploadButton();
}

void videoInfoView::updateUploadButton()
{
    // Uploads are a member's, one at a time.
    uploadBtn->setEnabled(m_controller->hasMemberRights() && !m_controller->uploader()->busy());
}

void videoInfoView::agreeClick()
{
    if (isVideo)
        openVideoView();
    else
        openPhotoView();
}

void videoInfoView::openPhotoView()
{
    // Has to be set before leave, which copies it into the returned record.
    makePhotoVideo = 1;
    leave();
}

void videoInfoView::openVideoView()
{
    makePhotoVideo = 2;
    leave();
}

// Shared by the back button and both agreement paths. After the back button makePhotoVideo is
// still 0, which means that no camera screen follows.
void videoInfoView::leave()
{
    m_navigator->pop(platform::ui::Record::of(videoInfoViewReturn{makePhotoVideo}));
}

void videoInfoView::browseVideo()
{
    auto *sources = platform::Services::tryGet<platform::ui::DeviceSources>();
    if (sources && sources->hasFilePicker())
        sources->pickFiles(this, QStringLiteral("Video Files (*.mp4 *.avi)"), this,
                           [this](const QStringList &paths) { onFileSelected(paths); });
}

void videoInfoView::selectCompleteHandler(const QString &path)
{
    upload(int(components::UploadKind::GalleryPhoto), path);
}

void videoInfoView::onFileSelected(const QStringList &paths)
{
    // Only the first picked file goes.
    if (!paths.isEmpty())
        upload(int(components::UploadKind::VideoFile), paths.first());
}

void videoInfoView::upload(int kind, const QString &path)
{
    // Asked again here because the picker answers some time after the button was enabled.
    if (!m_controller->hasMemberRights())
        return;
    platform::web::Request *r =
        m_controller->uploader()->start(m_controller->siteURL, components::UploadKind(kind), m_controller->vipchat, path);
    // No request was started, so there is nothing to follow and the progress row stays as it is.
    if (!r)
        return;
    // Removes the notice of an earlier failure before the new upload reports.
    percentLabel->clear();
    r->onUploadProgress(this, [this](qint64 sent, qint64 total) { onUploadProgress(sent, total); });
    // The member's photo counts from a 2xx reply, also when the screen is gone by then.
    components::mClass *c = m_controller;
    // Captures only the controller and none of the screen's members, since this may run after the
    // screen is deleted. The member's details can be absent by then, hence the test.
    r->onReply(c, [c](const platform::web::Reply &) {
        if (const components::vipDetailPtr d = c->vipDetail())
            d->screenshot_num = 1;
    });
    r->onReply(this, [this](const platform::web::Reply &) { uploadCompleteHandler(); });
    r->onFailure(this, [this](const platform::web::Failure &) { uploadFailed(); });
}

void videoInfoView::onUploadProgress(qint64 sent, qint64 total)
{
    // The number is set before the row is switched on, so the row does not open with the
    // percentage of an earlier upload.
    percentIndicator = percentOf(sent, total);
    indicatorVisibility = true;
}

void videoInfoView::uploadCompleteHandler()
{
    indicatorVisibility = false;
    // When the flag drops, the last percentage is still in the label and showProgress would keep
    // it visible, so it is emptied and hidden here.
    percentLabel->clear();
    percentLabel->hide();
}

void videoInfoView::uploadFailed()
{
    // The notice stands in place of the percentage.
    indicatorVisibility = false;
    // Comes after the flag is lowered, because showProgress overwrites the style and text while
    // the flag is on.
    percentLabel->setStyleSheet(QStringLiteral("color: #FF0000;"));
    percentLabel->setText(m_texts->connProblem_txt());
    // A failure before the first progress report finds the flag already false, so showing the
    // label cannot be left to showProgress.
    percentLabel->show();
}
