// The uploads: their addresses, and the camera photo and video from the menu against the
// real stand-in, through the synthetic camera's capture dialog.

#include "../memberlists/MemberScreens.h"
#include "GatewayCall.h"
#include "StandIn.h"

#include "components/Uploader.h"
#include "platform/media/MediaDevices.h"
#include "platform/media/TestPattern.h"
#include "platform/media/VideoView.h"
#include "platform/ui/DeviceSources.h"
#include "views/chooseSexView.h"
#include "views/returnRecords.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>

using components::mClass;
using components::UploadKind;
using platform::Value;
using platform::ui::Record;
using platform::ui::ViewSpec;
using testsupport::ScreensFixture;

namespace {

class CoverScreen : public QWidget
{
public:
    CoverScreen(platform::ui::ViewNavigator &nav, const Record &) : QWidget(&nav) {}
};

QByteArray httpGet(const QString &url, int *status = nullptr)
{
    QNetworkAccessManager nam;
    QNetworkReply *r = nam.get(QNetworkRequest(QUrl(url)));
    for (int i = 0; i < 500 && !r->isFinished(); ++i)
        QTest::qWait(20);
    if (status)
        *status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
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

bool shown(QWidget *w, QWidget *screen)
{
    return w && w->isVisibleTo(screen);
}

} // namespace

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

private:
    // A menu on the fixture with member 101 signed in and the synthetic cameras as sources.
    chooseSexView *memberMenu(ScreensFixture &f, int cameras);
    // The open capture dialog, once the camera has delivered pictures to it.
    QDialog *captureDialog(ScreensFixture &f);
    testsupport::StandIn m_real;
};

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
    QCOMPARE(url.toString(QUrl::FullyEncoded).replace(QLatin1String("+"), QLatin1String("%20")), address);
}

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

QDialog *tst_uploads::captureDialog(ScreensFixture &f)
{
    QDialog *dialog = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("captureDialog") && w->isVisible())
            dialog = qobject_cast<QDialog *>(w);
    if (!dialog)
        return nullptr;
    auto *preview = dialog->findChild<platform::media::VideoView *>(QStringLiteral("capturePreview"));
    for (int i = 0; i < 200 && preview->framesShown() < 3; ++i) {
        f.timers->advance(100);
        QCoreApplication::processEvents();
    }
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
    QTest::mouseClick(button, Qt::LeftButton);
    if (video) {
        QCOMPARE(button->text(), QStringLiteral("Stop"));
        for (int i = 0; i < 10; ++i) {
            f.timers->advance(100);
            QCoreApplication::processEvents();
        }
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QTRY_VERIFY(!dialog->isVisible() || dialog->isHidden());
    // No notice before the reply.
    QVERIFY(!shown(menu->vipWarning, menu));
    QTRY_VERIFY_WITH_TIMEOUT(shown(menu->vipWarning, menu), 10000);
    QCOMPARE(menu->vipWarning->text(), fails ? c->Texts()->connProblem_txt() : c->Texts()->photo_saved());
    QCOMPARE(menu->vipWarning->palette().color(QPalette::WindowText), QColor(fails ? "#FF0000" : "#ffffff"));
    QCOMPARE(c->vipDetail()->screenshot_num, !fails && !video ? 1.0 : 0.0);
    if (!fails && !video)
        testsupport::saveScreenshot(menu, QStringLiteral("chooseSexView-photoSaved"));

    const Value rows = testsupport::gatewayCall(gateway, list, {Value(101)}).at(0);
    QCOMPARE(rows.length(), before + (fails ? 0 : 1));
    if (!fails) {
        // The stored item carries the synthetic camera's pattern.
        const QString address = rows.at(rows.length() - 1).field(QStringLiteral("resource_fileName")).toText();
        int status = 0;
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
    f.timers->advance(7000);
    QVERIFY(!shown(menu->vipWarning, menu));
    QCOMPARE(menu->vipWarning->text(), c->Texts()->only_vip_text());
}

// Without a camera the camera paths open nothing and upload nothing.
void tst_uploads::cameraWithoutDevice()
{
    ScreensFixture f(m_real.baseUrl());
    chooseSexView *menu = memberMenu(f, 0);
    QVERIFY(menu);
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

QTEST_MAIN(tst_uploads)
#include "tst_uploads.moc"
