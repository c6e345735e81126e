// The uploads: their addresses, and the camera photo and video from the menu against the
// real stand-in, through the synthetic camera's capture dialog.

#include "../memberlists/MemberScreens.h"
#include "GatewayCall.h"
#include "StandIn.h"

#include "components/Uploader.h"
#include "platform/media/MediaDevices.h"
#include "platform/media/ProgressivePlayer.h"
#include "platform/media/TestPattern.h"
#include "platform/media/VideoView.h"
#include "platform/ui/BusyIndicator.h"
#include "platform/web/Xml.h"
#include "platform/ui/DeviceSources.h"
#include "views/chooseSexView.h"
#include "views/videoInfoView.h"
#include "views/returnRecords.h"
#include "views/vipListView.h"
#include "views/vipMediaView.h"
#include "ClockPump.h"

#include <QApplication>
#include <QDialog>
#include <QJsonDocument>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>

using components::mClass;
using components::UploadKind;
using platform::Value;
using platform::ui::Record;
using platform::ui::ViewSpec;
using testsupport::ScreensFixture;

namespace {

// An empty screen that tests push over the menu so that popping it hands a return record to the
// menu, just as leaving the rules screen would. This lets a test choose the agreed value itself
// without clicking through the rules. The record it is pushed with is ignored.
class CoverScreen : public QWidget
{
public:
    CoverScreen(platform::ui::ViewNavigator &nav, const Record &) : QWidget(&nav) {}
};

// Blocks until the reply is finished or about 10 s have passed (500 rounds of 20 ms). A time-out
// or network error is not reported by itself: the body is whatever arrived, and the status is 0
// when no HTTP status came. Callers that care must pass status and compare it.
QByteArray httpGet(const QString &url, int *status = nullptr)
{
    QNetworkAccessManager nam;
    QNetworkReply *r = nam.get(QNetworkRequest(QUrl(url)));
    // The request runs in this thread's event loop, so the wait has to be qWait, which keeps
    // processing events. A plain sleep would leave the reply unfinished.
    for (int i = 0; i < 500 && !r->isFinished(); ++i)
        QTest::qWait(20);
    if (status)
        *status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The body is copied out before the function returns, because the reply belongs to the local
    // manager and is destroyed with it.
    const QByteArray body = r->readAll();
    r->deleteLater();
    return body;
}

void httpPost(const QString &url)
{
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(url)};
    req.setHeader(QNetworkRequest::ContentTypeHeader, "text/plain");
    QNetworkReply *r = nam.post(req, QByteArray());
    QTRY_VERIFY_WITH_TIMEOUT(r->isFinished(), 10000);
    r->deleteLater();
}

// Sources that answer at once with given files and count what was asked.
class FakeSources : public platform::ui::DeviceSources
{
public:
    // What the pickers deliver. pickImage hands over the first entry only, pickFiles the whole
    // list. Set it before the click that opens the picker, since the answer comes within that
    // call.
    QStringList files;
    // The filter passed to the latest pickFiles call.
    QString filter;
    int images = 0, pickedFiles = 0, stills = 0, videos = 0;
    bool hasGallery() const override { return true; }
    void pickImage(QWidget *, QObject *, Picked picked) override
    {
        ++images;
        // mid(0, 1) gives an empty list when no files are set, where first() would assert. The
        // callback runs before pickImage returns, so the screen has already dealt with the pick
        // when the click returns to the test.
        picked(files.mid(0, 1));
    }
    bool hasFilePicker() const override { return true; }
    void pickFiles(QWidget *, const QString &f, QObject *, Picked picked) override
    {
        ++pickedFiles;
        filter = f;
        picked(files);
    }
    bool hasCamera() const override { return true; }
    // The two capture calls are counted and their callbacks dropped. A test can therefore see that
    // the camera was asked for without an upload following from it.
    void captureStill(QWidget *, QObject *, Picked) override { ++stills; }
    void captureVideo(QWidget *, QObject *, Picked) override { ++videos; }
};

QJsonArray uploadsOf(const testsupport::StandIn &s)
{
    return QJsonDocument::fromJson(httpGet(s.url(QStringLiteral("/test/uploads")))).array();
}

// Uses isVisibleTo and not isVisible, so the answer depends on the widget and its parents up to
// the screen, not on whether the window itself is on display. A null widget counts as not shown.
bool shown(QWidget *w, QWidget *screen)
{
    return w && w->isVisibleTo(screen);
}

} // namespace

// Qt Test runs the private slots in the order they are declared and calls a slot once for each row
// its _data partner adds. Most tests build their own ScreensFixture, so the controller and timers
// start afresh, while the server behind them is shared and keeps what earlier tests stored.
class tst_uploads : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void addresses_data();
    void addresses();

    void cameraUpload_data();
    void cameraUpload();
    void cameraWithoutDevice();

    void percentages_data();
    void percentages();
    void rulesScreen_data();
    void rulesScreen();
    void galleryUpload_data();
    void galleryUpload();
    void firstVideoFileOnly();
    void uploadNeedsMember();
    void cameraNeedsMember_data();
    void cameraNeedsMember();

    void standInProfileEdit_data();
    void standInProfileEdit();

    void storedForms_data();
    void storedForms();
    void cameraVideoPlayed();

private:
    // The menu with member 101 (or a guest) and fake sources; the rules screen opened from it.
    videoInfoView *openRules(ScreensFixture &f, FakeSources *sources, bool video, bool member = true);
    // A menu on the fixture with member 101 signed in and the synthetic cameras as sources.
    chooseSexView *memberMenu(ScreensFixture &f, int cameras);
    // The open capture dialog, once the camera has delivered pictures to it.
    QDialog *captureDialog(ScreensFixture &f);
    // Records a second of the camera in the capture dialog the menu opens, and waits for the
    // notice that follows the upload's reply.
    bool recordCameraVideo(ScreensFixture &f, chooseSexView *menu);
    // Started once in initTestCase and used by most tests. Uploads pile up in it, so expected
    // counts are relative ones: a test reads the length before acting and expects it plus 0 or 1.
    testsupport::StandIn m_real;
};

// A failure here makes Qt Test skip the remaining test functions, so they need not check again
// that the server is running.
void tst_uploads::initTestCase()
{
    QString error;
    QVERIFY2(m_real.start(&error), qPrintable(error));
}

void tst_uploads::addresses_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("vipchat");
    QTest::addColumn<QString>("address");
    const QString site = QStringLiteral("http://h.example/");
    QTest::newRow("camera photo") << int(UploadKind::CameraPhoto) << site << "101"
                                  << "http://h.example/res/snapshotCatcher.php?mobile=1&name=123456789&vipchat=101";
    QTest::newRow("camera video") << int(UploadKind::CameraVideo) << site << "101"
                                  << "http://h.example/res/recorder.php?video_mobile=1&name=123456789&vipchat=101";
    QTest::newRow("gallery photo")
        << int(UploadKind::GalleryPhoto) << site << "101"
        << "http://h.example/res/snapshotCatcher.php?mobile=1&uploaded=1&name=123456789&vipchat=101";
    QTest::newRow("video file") << int(UploadKind::VideoFile) << site << "101"
                                << "http://h.example/res/recorder.php?upload_video_mobile=1&name=123456789&vipchat=101";
    // Two rules in one row. A base without a closing slash gets one before res/. In the value, the
    // plus becomes %2B, the ampersand %26, the equals sign %3D and the space %20, so that "1+0&a=b
    // c" stays a single parameter.
    QTest::newRow("reserved characters escaped, base without slash")
        << int(UploadKind::CameraPhoto) << "http://h.example/site" << "1+0&a=b c"
        << "http://h.example/site/res/snapshotCatcher.php?mobile=1&name=123456789&vipchat=1%2B0%26a%3Db%20c";
}

void tst_uploads::addresses()
{
    QFETCH(int, kind);
    QFETCH(QString, site);
    QFETCH(QString, vipchat);
    QFETCH(QString, address);
    const QUrl url = components::Uploader::address(site, UploadKind(kind), QStringLiteral("123456789"), vipchat);
    // A space may be written as a plus or as %20 in a query, so both are brought to %20 before
    // comparing. A plus that belongs to the value must already be %2B: left bare, it would turn
    // into %20 here and the row would fail.
    QCOMPARE(url.toString(QUrl::FullyEncoded).replace(QLatin1String("+"), QLatin1String("%20")), address);
}

// The services are provided before the menu is pushed, so they are in place when it is built and
// used. The cameras run on the fixture's timers, which means pictures come only as a test advances
// those timers. Returns null if the menu is not the top screen, which callers must check.
chooseSexView *tst_uploads::memberMenu(ScreensFixture &f, int cameras)
{
    auto *devices = new platform::media::MediaDevices(true, f.timers);
    devices->setSyntheticCameraCount(cameras);
    platform::Services::provide<platform::media::MediaDevices>(devices);
    platform::Services::provide<platform::ui::DeviceSources>(new platform::ui::DesktopDeviceSources(devices));
    f.nav->push(chooseSexView::spec(), Record::of(Value::array({Value("x")})));
    f.settle();
    testsupport::signInAs(f.controller(), QStringLiteral("101"));
    return qobject_cast<chooseSexView *>(f.nav->top());
}

// Looks for the dialog by object name among the visible top-level widgets, since the menu opens it
// and gives the test no pointer. Returns null if no such dialog is open or the camera delivered
// too few pictures.
QDialog *tst_uploads::captureDialog(ScreensFixture &f)
{
    QDialog *dialog = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("captureDialog") && w->isVisible())
            dialog = qobject_cast<QDialog *>(w);
    if (!dialog)
        return nullptr;
    auto *preview = dialog->findChild<platform::media::VideoView *>(QStringLiteral("capturePreview"));
    // Advances at most 200 × 100 ms = 20 s of fixture time and stops at the third picture. That
    // takes next to no real time, and processEvents lets queued deliveries reach the preview
    // between steps.
    for (int i = 0; i < 200 && preview->framesShown() < 3; ++i) {
        f.timers->advance(100);
        QCoreApplication::processEvents();
    }
    // Asked again because the loop also ends when its rounds are used up.
    return preview->framesShown() >= 3 ? dialog : nullptr;
}

void tst_uploads::cameraUpload_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("fails");
    QTest::newRow("photo") << false << false;
    QTest::newRow("photo, HTTP 500") << false << true;
    QTest::newRow("video") << true << false;
    QTest::newRow("video, HTTP 500") << true << true;
}

// The capture dialog's picture is uploaded; only a 2xx reply shows photo_saved (and, for a
// photo, counts the member's photo); a failure shows connProblem_txt in red. Either notice
// goes 7000 ms later.
void tst_uploads::cameraUpload()
{
    QFETCH(bool, video);
    QFETCH(bool, fails);
    ScreensFixture f(m_real.baseUrl());
    chooseSexView *menu = memberMenu(f, 2);
    QVERIFY(menu);
    mClass *c = f.controller();
    const QString gateway = m_real.url(QStringLiteral("/amfphp/gateway.php"));
    const QString list = video ? QStringLiteral("morvessa.getVipVideos") : QStringLiteral("morvessa.getVipImages");
    const int before = testsupport::gatewayCall(gateway, list, {Value(101)}).at(0).length();
    // The failure has to be armed before the capture, because the upload starts by itself once the
    // capture is finished. The following row expects to be stored again, so one armed failure must
    // be used up by one upload.
    if (fails)
        httpPost(m_real.url(QStringLiteral("/test/uploads/fail/1")));

    // Agreeing on the upload rules opens the camera.
    f.nav->push(ViewSpec::of<CoverScreen>(QStringLiteral("cover")));
    f.settle();
    f.nav->pop(Record::of(videoInfoViewReturn{video ? 2 : 1}));
    f.settle();
    QDialog *dialog = captureDialog(f);
    QVERIFY(dialog);
    auto *button = dialog->findChild<QPushButton *>(QStringLiteral("captureButton"));
    // For a photo this single click takes the picture. For a video it starts the recording and
    // turns the same button into Stop, so a second click is needed to end it.
    QTest::mouseClick(button, Qt::LeftButton);
    if (video) {
        QCOMPARE(button->text(), QStringLiteral("Stop"));
        // 10 × 100 ms make one second of recording in fixture time. Without these steps the
        // synthetic camera would deliver nothing between start and stop.
        for (int i = 0; i < 10; ++i) {
            f.timers->advance(100);
            QCoreApplication::processEvents();
        }
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QTRY_VERIFY(!dialog->isVisible() || dialog->isHidden());
    // No notice before the reply.
    QVERIFY(!shown(menu->vipWarning, menu));
    // The reply comes over a real connection, so this waits in real time. The fixture's timers
    // stand still meanwhile, so the notice cannot run out its 7000 ms before it is looked at.
    QTRY_VERIFY_WITH_TIMEOUT(shown(menu->vipWarning, menu), 10000);
    QCOMPARE(menu->vipWarning->text(), fails ? c->Texts()->connProblem_txt() : c->Texts()->photo_saved());
    QCOMPARE(menu->vipWarning->palette().color(QPalette::WindowText), QColor(fails ? "#FF0000" : "#ffffff"));
    // The fixture is new in each row, so the counter starts at 0. Only a stored photo raises it to
    // 1: a camera video leaves it at 0 even when it is stored.
    QCOMPARE(c->vipDetail()->screenshot_num, !fails && !video ? 1.0 : 0.0);
    if (!fails && !video)
        testsupport::saveScreenshot(menu, QStringLiteral("chooseSexView-photoSaved"));

    const Value rows = testsupport::gatewayCall(gateway, list, {Value(101)}).at(0);
    QCOMPARE(rows.length(), before + (fails ? 0 : 1));
    if (!fails) {
        // The stored item carries the synthetic camera's pattern.
        const QString address = rows.at(rows.length() - 1).field(QStringLiteral("resource_fileName")).toText();
        int status = 0;
        // Videos are listed without their file extension, so .flv has to be added to fetch one. A
        // photo's address is already complete.
        const QByteArray bytes = httpGet(video ? address + QStringLiteral(".flv") : address, &status);
        QCOMPARE(status, 200);
        if (video) {
            QVERIFY(bytes.startsWith("FLV"));
        } else {
            QImage picture;
            QVERIFY(picture.loadFromData(bytes, "JPEG"));
            QVERIFY(platform::media::TestPattern::read(picture).has_value());
        }
    }
    // Moves exactly to the end of the notice. The label is shared with the member warning, so it
    // must also get that text back; otherwise a later warning would show the words of the last
    // upload.
    f.timers->advance(7000);
    QVERIFY(!shown(menu->vipWarning, menu));
    QCOMPARE(menu->vipWarning->text(), c->Texts()->only_vip_text());
}

// Without a camera the camera paths open nothing and upload nothing.
void tst_uploads::cameraWithoutDevice()
{
    // Zero synthetic cameras, with both ways in tried: makePhotos called on the controller, and
    // the menu's return from the rules with 2 for video.
    ScreensFixture f(m_real.baseUrl());
    chooseSexView *menu = memberMenu(f, 0);
    QVERIFY(menu);
    // The raw log is kept and compared byte for byte at the end, so an added entry shows up
    // whatever its content.
    const QByteArray before = httpGet(m_real.url(QStringLiteral("/test/uploads")));
    f.controller()->makePhotos();
    f.nav->push(ViewSpec::of<CoverScreen>(QStringLiteral("cover")));
    f.settle();
    f.nav->pop(Record::of(videoInfoViewReturn{2}));
    f.settle();
    for (QWidget *w : QApplication::topLevelWidgets())
        QVERIFY(w->objectName() != QLatin1String("captureDialog"));
    QVERIFY(!f.controller()->uploader()->busy());
    QCOMPARE(httpGet(m_real.url(QStringLiteral("/test/uploads"))), before);
    QVERIFY(!shown(menu->vipWarning, menu));
}

// The percentage is cut and not rounded: 999 of 1000 is 99.9 and gives 99, so 100 appears only
// when everything is sent. A total of 0 or -1 gives 0 and must not be divided by. In the last row
// the byte counts themselves exceed 32 bits, so the sum has to be done in 64 bits.
void tst_uploads::percentages_data()
{
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("percent");
    QTest::newRow("999 of 1000 is cut") << qint64(999) << qint64(1000) << 99;
    QTest::newRow("all sent") << qint64(1000) << qint64(1000) << 100;
    QTest::newRow("nothing sent") << qint64(0) << qint64(1000) << 0;
    QTest::newRow("total 0") << qint64(0) << qint64(0) << 0;
    QTest::newRow("total -1 (unknown)") << qint64(500) << qint64(-1) << 0;
    QTest::newRow("large file, no overflow") << qint64(5000000000) << qint64(10000000000) << 50;
}

void tst_uploads::percentages()
{
    QFETCH(qint64, sent);
    QFETCH(qint64, total);
    QFETCH(int, percent);
    QCOMPARE(videoInfoView::percentOf(sent, total), percent);
}

// Goes the way a user does, by clicking the menu's photo or video button. The sources are handed
// to the services, and the caller keeps the pointer to read the counters. With member false nobody
// is signed in, and the rules still open. Returns null if either the menu or the rules screen is
// not on top when expected.
videoInfoView *tst_uploads::openRules(ScreensFixture &f, FakeSources *sources, bool video, bool member)
{
    platform::Services::provide<platform::ui::DeviceSources>(sources);
    f.nav->push(chooseSexView::spec(), Record::of(Value::array({Value("x")})));
    f.settle();
    if (member)
        testsupport::signInAs(f.controller(), QStringLiteral("101"));
    auto *menu = qobject_cast<chooseSexView *>(f.nav->top());
    if (!menu)
        return nullptr;
    QTest::mouseClick(video ? menu->videoUploadButton : menu->photoUploadButton, Qt::LeftButton);
    f.settle();
    return qobject_cast<videoInfoView *>(f.nav->top());
}

void tst_uploads::rulesScreen_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<bool>("agree");
    QTest::newRow("photo, agreed") << false << true;
    QTest::newRow("photo, back") << false << false;
    QTest::newRow("video, agreed") << true << true;
    QTest::newRow("video, back") << true << false;
}

// Agreeing hands back 1 (photo) or 2 (video) and the menu opens the camera for it; back hands
// back 0 and nothing opens.
void tst_uploads::rulesScreen()
{
    QFETCH(bool, video);
    QFETCH(bool, agree);
    ScreensFixture f(m_real.baseUrl());
    auto *sources = new FakeSources;
    videoInfoView *rules = openRules(f, sources, video);
    QVERIFY(rules);
    const auto *texts = f.controller()->Texts();
    QCOMPARE(rules->uploadBtn->text(), video ? texts->upload_video_txt() : texts->upload_photo_txt());
    QVERIFY(rules->uploadBtn->isEnabled());
    // The number of pictures and the absent name forbiddenPhoto5 are separate checks: eight labels
    // must exist, and none of them may go by that name. The loop after them catches a label whose
    // picture did not load.
    QCOMPARE(rules->forbiddenPhotos.size(), 8);
    QVERIFY(!rules->findChild<QLabel *>(QStringLiteral("forbiddenPhoto5")));
    for (QLabel *pic : rules->forbiddenPhotos)
        QVERIFY(!pic->pixmap().isNull());
    QVERIFY(!shown(rules->busyIndicator, rules));
    if (agree)
        testsupport::saveScreenshot(f.nav, video ? QStringLiteral("videoInfoView-video") : QStringLiteral("videoInfoView-photo"));
    QTest::mouseClick(agree ? rules->agreeBtn : rules->backBtn, Qt::LeftButton);
    f.settle();
    QVERIFY(qobject_cast<chooseSexView *>(f.nav->top()));
    // Both counters are checked in each row, so opening the wrong camera fails as well as opening
    // none. For "photo, agreed" stills must be 1 and videos 0; for the two back rows both stay 0.
    QCOMPARE(sources->stills, agree && !video ? 1 : 0);
    QCOMPARE(sources->videos, agree && video ? 1 : 0);
}

void tst_uploads::galleryUpload_data()
{
    QTest::addColumn<bool>("fails");
    QTest::newRow("stored") << false;
    QTest::newRow("HTTP 500") << true;
}

// A picked image goes up with its progress shown from the first report on; a 2xx reply
// counts the member's photo and hides the indicator, a failure shows connProblem_txt in its
// place and counts nothing.
void tst_uploads::galleryUpload()
{
    QFETCH(bool, fails);
    // Removes the picture when it is destroyed, so it has to outlive the upload that reads the
    // file. Being declared before the fixture, it is destroyed after it.
    QTemporaryDir dir;
    // Noise does not compress: the picture is large enough for several progress reports.
    QImage noise(900, 900, QImage::Format_RGB32);
    // The alpha byte is forced to 0xff, as Format_RGB32 expects. At 900 × 900 there are 810,000
    // random pixels of three colour bytes, so the PNG comes to more than 2 MB.
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, QRandomGenerator::global()->generate() | 0xff000000u);
    const QString path = dir.filePath(QStringLiteral("noise.png"));
    QVERIFY(noise.save(path, "PNG"));
    ScreensFixture f(m_real.baseUrl());
    auto *sources = new FakeSources;
    sources->files = {path};
    videoInfoView *rules = openRules(f, sources, false);
    QVERIFY(rules);
    const QString gateway = m_real.url(QStringLiteral("/amfphp/gateway.php"));
    const int before = testsupport::gatewayCall(gateway, QStringLiteral("morvessa.getVipImages"), {Value(101)}).at(0).length();
    if (fails)
        httpPost(m_real.url(QStringLiteral("/test/uploads/fail/1")));

    // The values are collected in the order they are reported. The connection is made before the
    // click, so that the first report cannot be missed.
    QList<int> percents;
    bool shownAtFirstReport = false;
    connect(&rules->percentIndicator, &platform::ObservableBase::changed, rules, [&] {
        percents << rules->percentIndicator();
        if (percents.size() == 1)
            testsupport::saveScreenshot(f.nav, QStringLiteral("videoInfoView-progress"));
    });
    // The percentage and the visibility may change in either order at the first report. The list
    // is still empty if the visibility comes first and holds one value if it comes second, hence
    // <= 1. An indicator that appears only at the second report leaves the flag false.
    connect(&rules->indicatorVisibility, &platform::ObservableBase::changed, rules, [&] {
        if (rules->indicatorVisibility() && percents.size() <= 1)
            shownAtFirstReport = true;
    });
    // The fake source answers within the click, so by the next line the file is picked and the
    // button is already locked, while progress is still to come.
    QTest::mouseClick(rules->uploadBtn, Qt::LeftButton);
    QCOMPARE(sources->images, 1);
    QVERIFY(!shown(rules->busyIndicator, rules)); // not before the first report
    QVERIFY(!rules->uploadBtn->isEnabled());      // one upload at a time
    QTRY_VERIFY_WITH_TIMEOUT(!f.controller()->uploader()->busy(), 15000);
    QVERIFY(shownAtFirstReport);
    QVERIFY(percents.size() >= 2);
    // Progress may repeat a value but must not go back. The last value is 100 in the failing row
    // too, because the whole body is sent before the server answers with 500.
    QVERIFY(std::is_sorted(percents.begin(), percents.end()));
    QCOMPARE(percents.last(), 100);
    QVERIFY(!shown(rules->busyIndicator, rules));
    QVERIFY(rules->uploadBtn->isEnabled());
    // The label is visible after the upload only if it failed, where it carries the error text.
    // After success both it and the indicator are gone.
    QCOMPARE(shown(rules->percentLabel, rules), fails);
    if (fails)
        QCOMPARE(rules->percentLabel->text(), f.controller()->Texts()->connProblem_txt());
    QCOMPARE(f.controller()->vipDetail()->screenshot_num, fails ? 0.0 : 1.0);
    const QJsonObject last = uploadsOf(m_real).last().toObject();
    QCOMPARE(testsupport::gatewayCall(gateway, QStringLiteral("morvessa.getVipImages"), {Value(101)}).at(0).length(),
             before + (fails ? 0 : 1));
    if (!fails) {
        QCOMPARE(last.value("query").toString(), QStringLiteral("mobile=1&uploaded=1&name=100000001&vipchat=101"));
        QCOMPARE(last.value("field").toString(), QStringLiteral("file"));
        // The stored size equals the file's size, which shows that a picked image is sent as it is
        // and not encoded again.
        QCOMPARE(last.value("size").toInt(), int(QFileInfo(path).size()));
    }
}

// Of three picked video files only the first goes up, under the uploader's default field.
void tst_uploads::firstVideoFileOnly()
{
    QTemporaryDir dir;
    QStringList files;
    // Each file holds 20000 copies of the first letter of its name, so none is a real video. Only
    // names and addresses matter here. Leaving the loop body closes the file, which writes out its
    // data before the upload reads it.
    for (const char *name : {"first.mp4", "second.avi", "third.mp4"}) {
        QFile out(dir.filePath(QLatin1String(name)));
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(QByteArray(20000, name[0]));
        files << out.fileName();
    }
    ScreensFixture f(m_real.baseUrl());
    auto *sources = new FakeSources;
    sources->files = files;
    videoInfoView *rules = openRules(f, sources, true);
    QVERIFY(rules);
    const int before = int(uploadsOf(m_real).size());
    QTest::mouseClick(rules->uploadBtn, Qt::LeftButton);
    // The filter limits the choice in the picker only. The fake ignores it and hands over all
    // three files, which leaves the choice of the first to the screen.
    QCOMPARE(sources->filter, QStringLiteral("Video Files (*.mp4 *.avi)"));
    QTRY_VERIFY_WITH_TIMEOUT(!f.controller()->uploader()->busy(), 15000);
    const QJsonArray rows = uploadsOf(m_real);
    QCOMPARE(int(rows.size()), before + 1);
    const QJsonObject row = rows.last().toObject();
    QCOMPARE(row.value("file_name").toString(), QStringLiteral("first.mp4"));
    QCOMPARE(row.value("field").toString(), platform::web::Multipart::defaultFileField());
    QCOMPARE(row.value("query").toString(), QStringLiteral("upload_video_mobile=1&name=100000001&vipchat=101"));
    // A video file sent from the rules screen raises the member's counter, unlike a video recorded
    // with the camera, which leaves it at 0 in cameraUpload.
    QCOMPARE(f.controller()->vipDetail()->screenshot_num, 1.0);
}

// A guest's upload button is disabled: nothing is picked or sent.
void tst_uploads::uploadNeedsMember()
{
    ScreensFixture f(m_real.baseUrl());
    auto *sources = new FakeSources;
    // The last argument leaves the fixture without a signed-in member, so the rules open for a
    // guest.
    videoInfoView *rules = openRules(f, sources, false, false);
    QVERIFY(rules);
    QVERIFY(!rules->uploadBtn->isEnabled());
    QTest::mouseClick(rules->uploadBtn, Qt::LeftButton);
    QCOMPARE(sources->images, 0);
}

void tst_uploads::cameraNeedsMember_data()
{
    QTest::addColumn<int>("agreed");
    QTest::newRow("photo") << 1;
    QTest::newRow("video") << 2;
}

// A guest who agrees gets the member warning for 7000 ms; no camera opens.
void tst_uploads::cameraNeedsMember()
{
    QFETCH(int, agreed);
    ScreensFixture f(m_real.baseUrl());
    auto *sources = new FakeSources;
    // The menu's video button is used for 2 and the photo button for 1, so that agreeing hands
    // back the value named in the row.
    videoInfoView *rules = openRules(f, sources, agreed == 2, false);
    QVERIFY(rules);
    QTest::mouseClick(rules->agreeBtn, Qt::LeftButton);
    f.settle();
    auto *menu = qobject_cast<chooseSexView *>(f.nav->top());
    QVERIFY(menu);
    // The sum is 0 only if neither camera was asked for, so one check serves both rows.
    QCOMPARE(sources->stills + sources->videos, 0);
    QVERIFY(shown(menu->vipWarning, menu));
    QCOMPARE(menu->vipWarning->text(), f.controller()->Texts()->only_vip_text());
    f.timers->advance(7000);
    QVERIFY(!shown(menu->vipWarning, menu));
}

// The first row leaves both password fields empty and is still accepted, so an empty pair does not
// block the other changes. A password counts only when the two fields agree: "s3cret" twice
// passes, "a" and "b" are refused.
void tst_uploads::standInProfileEdit_data()
{
    QTest::addColumn<QString>("nick");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("pass");
    QTest::addColumn<QString>("retype");
    QTest::addColumn<bool>("edited");
    QTest::newRow("saved") << "Anna B" << "anna.b@example.test" << "" << "" << true;
    QTest::newRow("new password, both alike") << "Anna B" << "anna.b@example.test" << "s3cret" << "s3cret" << true;
    QTest::newRow("blank nickname") << "   " << "anna@example.test" << "" << "" << false;
    QTest::newRow("e-mail without @") << "Anna" << "anna.example.test" << "" << "" << false;
    QTest::newRow("passwords differ") << "Anna" << "anna@example.test" << "a" << "b" << false;
}

// The chat script's profile form: saved values reach the member's profile, refusals change
// nothing, each reply carries a message; the form arrives as sent, in order.
void tst_uploads::standInProfileEdit()
{
    QFETCH(QString, nick);
    QFETCH(QString, email);
    QFETCH(QString, pass);
    QFETCH(QString, retype);
    QFETCH(bool, edited);
    // Each row gets a server of its own instead of the shared one. An accepted form changes member
    // 101, and the refusal rows expect the starting values "Anna" and "Boston", which an earlier
    // row would have overwritten.
    testsupport::StandIn standIn;
    QString error;
    QVERIFY2(standIn.start(&error), qPrintable(error));
    // Some values are chosen to need escaping. In "Köln & Bonn" and "a+b = c" the ampersand and
    // equals sign would split the form and the plus would turn into a space if they were sent
    // bare, and the ö tests the text encoding.
    platform::web::Variables form{{"profileEdit", 1}, {"id", "101"}, {"nick", nick}, {"email", email},
                                  {"oldemail", "anna@example.test"}, {"newpass", pass}, {"retypepass", retype},
                                  {"city", "Köln & Bonn"}, {"age", "1990"}, {"lang", "de"}, {"sexorientation", "2"},
                                  {"country", "81"}, {"state", "2"}, {"about", "a+b = c"}, {"user_sex", "1"}};
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(standIn.url(QStringLiteral("/res/pellaro.php")))};
    req.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    QNetworkReply *r = nam.post(req, form.encoded());
    QTRY_VERIFY_WITH_TIMEOUT(r->isFinished(), 10000);
    QString xmlError;
    // A reply that is not well-formed XML gives no root, and xmlError then says why in the failure
    // message.
    const auto root = platform::web::XmlElement::parse(r->readAll(), &xmlError);
    r->deleteLater();
    QVERIFY2(root, qPrintable(xmlError));
    const auto res = root->child(QStringLiteral("res"));
    QCOMPARE(res.attribute(QStringLiteral("edited")).toText(), edited ? QStringLiteral("1") : QStringLiteral("0"));
    QVERIFY(!res.attribute(QStringLiteral("resMsg")).toText().isEmpty());

    // The log gives the last call as an array whose first item is the form, itself a list of name
    // and value pairs.
    const QJsonArray got =
        QJsonDocument::fromJson(httpGet(standIn.url(QStringLiteral("/test/lastcall/profileEdit")))).array().at(0).toArray();
    QCOMPARE(int(got.size()), form.size());
    // Compared by position and not by name, so a field that moved fails just like one that was
    // lost or altered.
    for (int i = 0; i < form.size(); ++i) {
        QCOMPARE(got.at(i).toArray().at(0).toString(), form.items().at(i).first);
        QCOMPARE(got.at(i).toArray().at(1).toString(), form.items().at(i).second);
    }
    // The profile is read back through the gateway, as the screens would get it, and addressed by
    // position: 0 is the nickname, 3 the city and 4 the text about the member.
    const Value profile = testsupport::gatewayCall(standIn.url(QStringLiteral("/amfphp/gateway.php")),
                                                   QStringLiteral("morvessa.getVipInfo"), {Value(101)})
                              .at(0);
    QCOMPARE(profile.at(0).toText(), edited ? nick : QStringLiteral("Anna"));
    QCOMPARE(profile.at(3).toText(), edited ? QStringLiteral("Köln & Bonn") : QStringLiteral("Boston"));
    QCOMPARE(profile.at(4).toText(), edited ? QStringLiteral("a+b = c")
                                            : QStringLiteral("I love photography, hiking and long talks over coffee."));
}

// Takes the same steps as the video rows of cameraUpload. False means that no capture dialog
// delivered pictures or that no notice came within 10 s. True only says that a notice appeared,
// and a failed upload shows one too, so the caller has to check its text.
bool tst_uploads::recordCameraVideo(ScreensFixture &f, chooseSexView *menu)
{
    f.nav->push(ViewSpec::of<CoverScreen>(QStringLiteral("cover")));
    f.settle();
    f.nav->pop(Record::of(videoInfoViewReturn{2}));
    f.settle();
    QDialog *dialog = captureDialog(f);
    if (!dialog)
        return false;
    auto *button = dialog->findChild<QPushButton *>(QStringLiteral("captureButton"));
    QTest::mouseClick(button, Qt::LeftButton);
    for (int i = 0; i < 10; ++i) {
        f.timers->advance(100);
        QCoreApplication::processEvents();
    }
    QTest::mouseClick(button, Qt::LeftButton);
    return QTest::qWaitFor([&] { return shown(menu->vipWarning, menu); }, 10000);
}

// The big form fits in 960 × 960 and the small one in 240 × 184, keeping the proportions. 1600 ×
// 1200 is limited by its width: 0.6 gives 960 × 720 and 0.15 gives 240 × 180. 600 × 1200 is
// limited by its height: 480 × 960 and 92 × 184. A picture that already fits, such as 200 × 100,
// is not enlarged.
void tst_uploads::storedForms_data()
{
    QTest::addColumn<bool>("video");
    QTest::addColumn<QSize>("picture"); // the photo uploaded; none: a video file that is no FLV
    QTest::addColumn<QSize>("big");
    QTest::addColumn<QSize>("small");   // of the photo, or the video's thumbnail
    QTest::newRow("large photo") << false << QSize(1600, 1200) << QSize(960, 720) << QSize(240, 180);
    QTest::newRow("tall photo") << false << QSize(600, 1200) << QSize(480, 960) << QSize(92, 184);
    QTest::newRow("photo smaller than the small form") << false << QSize(200, 100) << QSize(200, 100) << QSize(200, 100);
    QTest::newRow("video file, not FLV") << true << QSize() << QSize() << QSize(240, 184);
}

// An uploaded photo is kept in a big and a smaller form (the own list shows the small one); a
// video that is no FLV gets a drawn thumbnail. Each is a JPEG the stand-in serves.
void tst_uploads::storedForms()
{
    QFETCH(bool, video);
    QFETCH(QSize, picture);
    QFETCH(QSize, big);
    QFETCH(QSize, small);
    QTemporaryDir dir;
    QString path;
    if (video) {
        path = dir.filePath(QStringLiteral("clip.avi"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        // 5004 bytes that begin with RIFF and not with FLV, so no picture can be taken from the
        // file and the thumbnail has to be drawn.
        out.write(QByteArray("RIFF") + QByteArray(5000, 'a'));
    } else {
        QImage img(picture, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        path = dir.filePath(QStringLiteral("picture.png"));
        QVERIFY(img.save(path, "PNG"));
    }
    ScreensFixture f(m_real.baseUrl());
    testsupport::signInAs(f.controller(), QStringLiteral("101"));
    bool replied = false;
    // The uploader is called directly and no screen is opened, because only what the server makes
    // of the file matters. The signed-in member is still needed for the request.
    platform::web::Request *r = f.controller()->uploader()->start(
        m_real.baseUrl(), video ? UploadKind::VideoFile : UploadKind::GalleryPhoto, QStringLiteral("101"), path);
    QVERIFY(r);
    // Set by a reply of either kind. Whether the file was really stored is decided by the fetches
    // further down.
    r->onReply(this, [&](const platform::web::Reply &) { replied = true; });
    QTRY_VERIFY_WITH_TIMEOUT(replied, 15000);

    const QString gateway = m_real.url(QStringLiteral("/amfphp/gateway.php"));
    const Value own = testsupport::gatewayCall(
        gateway, video ? QStringLiteral("video_hotornot.get_user_photos") : QStringLiteral("hotornot.get_user_photos"),
        {Value(101)});
    QVERIFY(own.length() > 0);
    const QString id = own.at(own.length() - 1).field(QStringLiteral("resource_id")).toText();
    const QString listed = own.at(own.length() - 1).field(QStringLiteral("resource_fileName")).toText();
    // Gives a null image if the status is not 200 or the data cannot be read, so the size
    // comparison after it fails. The raw bytes are handed out as well, because the two forms are
    // also compared by weight.
    const auto jpeg = [](const QString &url, QByteArray *bytes) {
        int status = 0;
        *bytes = httpGet(url, &status);
        QImage img;
        return status == 200 && img.loadFromData(*bytes, "JPEG") ? img : QImage();
    };
    QByteArray smallBytes, bigBytes;
    if (video) {
        const QImage thumb = jpeg(m_real.url(QStringLiteral("/media/tumb/%1.jpg").arg(id)), &smallBytes);
        QCOMPARE(thumb.size(), small);
        // A video has no big and small form, only the thumbnail, so its remaining columns are
        // empty and the photo checks do not apply.
        return;
    }
    QCOMPARE(listed, m_real.url(QStringLiteral("/media/small/%1.jpg").arg(id)));
    const QImage smallForm = jpeg(listed, &smallBytes);
    const QImage bigForm = jpeg(m_real.url(QStringLiteral("/media/photos/%1.jpg").arg(id)), &bigBytes);
    QCOMPARE(bigForm.size(), big);
    QCOMPARE(smallForm.size(), small);
    // Skipped when the photo was too small to be reduced: both forms then have the same
    // dimensions, and neither has to be lighter.
    if (small != big)
        QVERIFY(smallBytes.size() < bigBytes.size());
}

// A camera video is stored as it was recorded, listed with a thumbnail of its first picture,
// and plays in the member's videos with the camera's numbered frames.
void tst_uploads::cameraVideoPlayed()
{
    ScreensFixture f(m_real.baseUrl());
    chooseSexView *menu = memberMenu(f, 2);
    QVERIFY(menu);
    QVERIFY(recordCameraVideo(f, menu));
    // Needed because recordCameraVideo is content with any notice, including the one for a failed
    // upload.
    QCOMPARE(menu->vipWarning->text(), f.controller()->Texts()->photo_saved());
    const Value rows = testsupport::gatewayCall(m_real.url(QStringLiteral("/amfphp/gateway.php")),
                                                QStringLiteral("morvessa.getVipVideos"), {Value(101)})
                           .at(0);
    QVERIFY(rows.length() > 0);
    const QString id = rows.at(rows.length() - 1).field(QStringLiteral("resource_id")).toText();
    int status = 0;
    QImage thumb;
    QVERIFY(thumb.loadFromData(httpGet(m_real.url(QStringLiteral("/media/tumb/%1.jpg").arg(id)), &status), "JPEG"));
    QCOMPARE(status, 200);


    vipMediaViewData d;
    // Viewer and owner are the same member, so the screen shows the member's own videos.
    d.userVipId = d.myVipId = 101;
    d.Texts = f.controller()->Texts();
    d.AMF = AMFCall::share(new AMFCall(m_real.url(QStringLiteral("/amfphp/gateway.php"))));
    d.photosCount = quint32(rows.length());
    d.nophoto_big = vipListView::nophoto_big;
    d.nophoto_female_big = vipListView::nophoto_female_big;
    f.nav->push(vipVideosView::spec(), Record::of(d));
    f.settle();
    auto *v = qobject_cast<vipMediaView *>(f.nav->top());
    QVERIFY(v);
    const QString address = QStringLiteral("/media/videos/%1.flv").arg(id);
    QVERIFY(QTest::qWaitFor([v] { return !v->busy(); }, 10000));
    // The new video's place among the stored ones depends on what earlier tests uploaded, so the
    // screen is stepped forward until the address fits. The disabled next button ends the search
    // at the last item, and the check after the loop then reports the address reached. The screen
    // must have stopped being busy before its address is read.
    while (!v->loadedAddress().endsWith(address) && v->nextBtn->isEnabled()) {
        v->nextItem();
        QVERIFY(QTest::qWaitFor([v] { return !v->busy(); }, 10000));
    }
    QVERIFY2(v->loadedAddress().endsWith(address), qPrintable(v->loadedAddress()));
    QList<quint32> frames;
    QImage firstPicture;
    // Connected before playing starts, so that the very first decoded picture is kept for the
    // comparison with the thumbnail. Pictures whose pattern cannot be read are left out of the
    // list of frame numbers.
    connect(v->player, &platform::media::ProgressivePlayer::frameDecoded, v, [&](const QImage &img) {
        if (firstPicture.isNull())
            firstPicture = img;
        if (const auto stamp = platform::media::TestPattern::read(img))
            frames << stamp->frame;
    });
    QTest::mouseClick(v->playBtn, Qt::LeftButton);
    QVERIFY(testsupport::pumpUntil(f.timers, [v] { return v->player->ended(); }));
    QVERIFY2(frames.size() >= 5, qPrintable(QString::number(frames.size())));
    // Repeated numbers are allowed, backward steps are not. The next check rules out a video that
    // shows one frozen picture throughout.
    QVERIFY(std::is_sorted(frames.begin(), frames.end()));
    QVERIFY(frames.last() > frames.first());
    // The thumbnail is the video's first picture, made smaller.
    const QImage expected = firstPicture.scaled(thumb.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
    const QImage got = thumb.convertToFormat(QImage::Format_RGB32);
    // Adds up how far red, green and blue differ over all pixels. An exact match cannot be asked
    // for, since JPEG loses detail and the server may scale by another method.
    qint64 difference = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x) {
            const QRgb a = got.pixel(x, y), b = expected.pixel(x, y);
            difference += qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
        }
    // The mean difference per colour channel on a scale of 0 to 255. A picture of 240 × 184 has
    // 132,480 channel values, so the limit of 12 allows a sum just below 1,589,760.
    const double perChannel = double(difference) / (3.0 * got.width() * got.height());
    QVERIFY2(perChannel < 12, qPrintable(QString::number(perChannel)));
}

// Supplies main with a QApplication, which the widgets need. The moc file is included below it
// because the Q_OBJECT class is declared in a source file and not in a header.
QTEST_MAIN(tst_uploads)
#include "tst_uploads.moc"
