// The recorder: its start parameters and their checks, take names, the debug log, and the
// whole round against nginx and the stand-in with the synthetic camera on the virtual clock:
// record, import, play, save, record again, remove.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QLabel>
#include <QRegularExpression>
#include <QTextEdit>
#include <QtTest>
#include <cmath>

#include "ClockPump.h"
#include "StandIn.h"
#include "TestMain.h"
#include "components/Encrypter.h"
#include "platform/core/Services.h"
#include "platform/core/Timers.h"
#include "platform/media/Camera.h"
#include "platform/media/FlvReader.h"
#include "platform/media/MediaDevices.h"
#include "platform/media/ProgressivePlayer.h"
#include "platform/media/TestPattern.h"
#include "platform/media/VideoView.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/web/Client.h"
#include "snapshot.h"

using namespace platform;
using recorder::snapshot;
using recorder::components::Encrypter;

namespace {

// Shifts each character back by defaultShift + 1 places in the alphabet, so that the recorder's
// own deciphering gives the plain text back. The remainder is taken twice because % keeps the sign
// in C++: with 10 letters and a shift of 3, index 2 gives 2 - 3 - 1 = -2, then -2 + 10 = 8.
QString encipher(const QString &plain)
{
    const QString &a = Encrypter::defaultAlphabet;
    const int n = int(a.size());
    QString out;
    // A character outside the alphabet is dropped and not copied, so a plain text that uses one
    // would come back shorter.
    for (const QChar c : plain)
        if (a.contains(c))
            out += a.at(((int(a.indexOf(c)) - Encrypter::defaultShift - 1) % n + n) % n);
    return out;
}

// The argument is appended as it stands, so it must bring its own separator, as in "|debug=1"; an
// empty one leaves the debug field out altogether. Both addresses point at a local port where the
// tests expect no service, so a window built from these values gets parameters and a connection
// object but never connects.
QString plainValues(const QString &debug)
{
    return QStringLiteral("root=http://127.0.0.1:9/x|serverUrl=rtmp://127.0.0.1:9/recorder|streamId=rec7|vipchat=7") + debug;
}

// The page's callback, which the test can take away.
class SwitchableBridge : public recorder::PageBridge
{
public:
    explicit SwitchableBridge(const QUrl &url) : inner(url) {}
    recorder::CallbackPageBridge inner;
    bool on = true;
    bool available() const override { return on && inner.available(); }
    // Forwards even while the switch is off. The Save step therefore only passes if the recorder
    // asks available() before it calls.
    void call(const QString &f, const QList<Value> &args) override { inner.call(f, args); }
};

// A bridge that records its calls.
class RecordingBridge : public recorder::PageBridge
{
public:
    bool on = true;
    QList<QPair<QString, QList<Value>>> calls;
    bool available() const override { return on; }
    void call(const QString &f, const QList<Value> &args) override { calls.append({f, args}); }
};

// The result of the write is not checked: a picture that cannot be stored does not fail a test.
// The state becomes part of the name, so "idle" gives snapshot-idle.png and a second run
// overwrites it.
void save(const QImage &image, const QString &state)
{
    QDir().mkpath(testsupport::screenshotDir());
    image.save(testsupport::screenshotDir() + QStringLiteral("/snapshot-%1.png").arg(state));
}

} // namespace

class TestSnapshot : public QObject
{
    Q_OBJECT
    VirtualTimers *timers = nullptr;
    media::MediaDevices *devices = nullptr;
    QNetworkAccessManager net;
    testsupport::StandIn standIn;

    QString valuesWithRoot(const QString &root)
    {
        // Debug is switched on here so that callers can wait for logOn() as the sign that the
        // values have been deciphered, and can then read the log.
        return encipher(QStringLiteral("root=%1|serverUrl=rtmp://127.0.0.1:9/recorder|streamId=rec7|vipchat=7|debug=1").arg(root));
    }

    // Fetches and waits, for at most 15 s of real time. On a timeout the body is empty and the
    // status is left as the caller set it. An HTTP error is not a timeout: it still delivers its
    // status, which the check for 404 after a removal relies on.
    QByteArray httpGet(const QString &url, int *status = nullptr)
    {
        QNetworkReply *r = net.get(QNetworkRequest(QUrl(url)));
        if (!QTest::qWaitFor([r] { return r->isFinished(); }, 15000))
            return {};
        if (status)
            *status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray body = r->readAll();
        r->deleteLater();
        return body;
    }
    // The limit counts real milliseconds, not those of the virtual clock, so a condition that
    // needs 15 s of recording can be met well within it or fail by it, depending on how fast the
    // pump runs.
    bool pumpUntil(const std::function<bool()> &cond, int realLimitMs = 30000)
    {
        return testsupport::pumpUntil(timers, cond, realLimitMs);
    }
    // The dialog is a window of its own, so grabbing the recorder leaves it out; it is drawn over
    // the middle of the picture. In a 390 px wide window a 200 px wide dialog starts at (390 -
    // 200) / 2 = 95.
    QImage withDialog(snapshot &w)
    {
        QImage shot = w.grab().toImage();
        if (QMessageBox *box = w.dialog()) {
            const QImage d = box->grab().toImage();
            QPainter p(&shot);
            p.drawImage((shot.width() - d.width()) / 2, (shot.height() - d.height()) / 2, d);
        }
        return shot;
    }

private slots:
    void initTestCase();
    void cleanupTestCase() { Services::clear(); }
    // The synthetic camera is one device for all tests: each starts without loopback.
    void init() { devices->camera(QStringLiteral("0"))->setLoopback(false); }

    void takeNumbers_data();
    void takeNumbers();
    void pageAddressGivesTheValues_data();
    void pageAddressGivesTheValues();
    void decipheredValuesAreChecked_data();
    void decipheredValuesAreChecked();
    void debugSwitch_data();
    void debugSwitch();
    void debugLogIsPlainAndBounded();
    void noTakeHeldDoesNothing();
    void recordNeedsConnectionAndDevices();
    void importNotAccepted_data();
    void importNotAccepted();
    void removeOutcomes_data();
    void removeOutcomes();
    void linkNotWebPlaysNothing_data();
    void linkNotWebPlaysNothing();
    void layout();

    void recordImportPlaySaveRemove();
    void importWaitsAtMostForTheEndOfPublication();
};

void TestSnapshot::initTestCase()
{
    // The clock comes first because the devices are built on it, and both are provided as services
    // before a window exists that could ask for them.
    timers = new VirtualTimers;
    timers->setWallClock(QDateTime::currentDateTimeUtc());
    Services::provide<Timers>(timers);
    devices = new media::MediaDevices(true, timers);
    Services::provide<media::MediaDevices>(devices);
    QString error;
    QVERIFY2(standIn.start(&error), qPrintable(error));
}

void TestSnapshot::takeNumbers_data()
{
    QTest::addColumn<double>("fraction");
    QTest::addColumn<qint64>("number");
    QTest::newRow("0") << 0.0 << qint64(0);
    // The largest double below 1, times 1e11, lies a tiny fraction under 100000000000 and rounds
    // up to it. A take number can thus have 12 digits, one more than 99999999999 would suggest.
    QTest::newRow("largest fraction") << std::nextafter(1.0, 0.0) << qint64(100000000000);
    QTest::newRow("a half") << 0.5 << qint64(50000000000);
    QTest::newRow("smallest step") << 1e-11 << qint64(1);
    // 0.4e-11 times 1e11 is 0.4, which rounds down to 0, while the row above lands on 1.
    QTest::newRow("below a half step") << 0.4e-11 << qint64(0);
}

void TestSnapshot::takeNumbers()
{
    QFETCH(double, fraction);
    QFETCH(qint64, number);
    QCOMPARE(snapshot::takeNumber(fraction), number);
    // Halves go up, in both directions of the number line's positive side.
    QCOMPARE(snapshot::roundHalfUp(2.5), 3);
    QCOMPARE(snapshot::roundHalfUp(0.5), 1);
    QCOMPARE(snapshot::roundHalfUp(2.4999), 2);
    // The number has to be written out in digits because it becomes part of a take name. As a
    // double with QString's default format it would read "1e+11".
    QCOMPARE(QString::number(snapshot::takeNumber(std::nextafter(1.0, 0.0))), QStringLiteral("100000000000"));
}

void TestSnapshot::pageAddressGivesTheValues_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("values");
    QTest::addColumn<QString>("callback");
    // A values text given directly is taken as it stands, without unescaping.
    QTest::newRow("--values") << QStringList{"snapshot", "--values=a|b=c+d"} << "a|b=c+d" << "";
    // In an address %7C and %3D turn into | and =, but the plus sign stays a plus and is not read
    // as a space, since it may be part of the enciphered text. The value ends at the next &.
    QTest::newRow("page address, escaped") << QStringList{"snapshot", "http://h/page?x=1&values=a%7Cb%3Dc+d&y=2"}
                                           << "a|b=c+d" << "";
    QTest::newRow("first values only") << QStringList{"snapshot", "http://h/p?values=one&values=two"} << "one" << "";
    QTest::newRow("no values") << QStringList{"snapshot", "http://h/p?other=1"} << "" << "";
    // The address is found among other options: "recorder_shift=3" belongs to --set and must not
    // be taken for the values, and the callback may follow the address.
    QTest::newRow("callback and settings") << QStringList{"snapshot", "--set", "recorder_shift=3", "https://h/p?values=v",
                                                          "--page-callback=http://h/cb"}
                                           << "v" << "http://h/cb";
}

void TestSnapshot::pageAddressGivesTheValues()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, values);
    QFETCH(QString, callback);
    const snapshot::Start start = snapshot::startArguments(arguments);
    QCOMPARE(start.values, values);
    QCOMPARE(start.pageCallback, callback);
    // The bridge is there only with an http(s) callback.
    QCOMPARE(recorder::CallbackPageBridge(QUrl(callback)).available(), !callback.isEmpty());
    QVERIFY(!recorder::CallbackPageBridge(QUrl(QStringLiteral("ftp://h/cb"))).available());
}

void TestSnapshot::decipheredValuesAreChecked_data()
{
    QTest::addColumn<QString>("plain");
    QTest::addColumn<bool>("read");
    // Each failing row but the empty one spoils a single thing in this good text, so a row that is
    // read after all points at the one check that let it through.
    const QString ok = QStringLiteral("root=https://ex.am|serverUrl=rtmp://m.ex/recorder|streamId=ab_1-2|vipchat=57");
    QTest::newRow("good") << ok << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("root not http") << QString(ok).replace("https://", "ftp://") << false;
    QTest::newRow("root missing") << QString(ok).replace("root=https://ex.am|", "") << false;
    QTest::newRow("server not rtmp") << QString(ok).replace("rtmp://", "http://") << false;
    // The good id shows that letters, digits, the underscore and the hyphen are accepted; the dot
    // is not.
    QTest::newRow("streamId with a dot") << QString(ok).replace("ab_1-2", "ab.1") << false;
    QTest::newRow("vipchat empty") << QString(ok).replace("vipchat=57", "vipchat=") << false;
    // The broken escape sits in a field nobody asks for, and still the whole text is refused.
    QTest::newRow("broken escape") << ok + "|x=%zz" << false;
}

void TestSnapshot::decipheredValuesAreChecked()
{
    QFETCH(QString, plain);
    QFETCH(bool, read);
    const web::Variables params = snapshot::readParams(plain);
    // Refusal is all or nothing: one bad field gives an empty set of parameters, never the
    // remaining good ones. Callers can therefore test isEmpty() alone.
    QCOMPARE(!params.isEmpty(), read);
    if (read)
        QCOMPARE(params.field(QStringLiteral("streamId")).toText(), QStringLiteral("ab_1-2"));
}

void TestSnapshot::debugSwitch_data()
{
    QTest::addColumn<QString>("debug");
    QTest::addColumn<bool>("on");
    QTest::newRow("1") << "|debug=1" << true;
    // The switch is compared as a number, so "1.0" counts as 1, while "yes" is no number equal to
    // 1 and leaves the log off.
    QTest::newRow("1.0") << "|debug=1.0" << true;
    QTest::newRow("0") << "|debug=0" << false;
    QTest::newRow("yes") << "|debug=yes" << false;
    QTest::newRow("missing") << "" << false;
}

void TestSnapshot::debugSwitch()
{
    QFETCH(QString, debug);
    QFETCH(bool, on);
    snapshot w(encipher(plainValues(debug)), Encrypter::defaultAlphabet, devices, nullptr);
    w.show();
    // The values are deciphered only once the event loop runs, not in the constructor. The
    // connection object is the sign that this has happened, and it appears even though its server
    // refuses; logOn() would be no use here, as it stays false in half of the rows.
    QVERIFY(QTest::qWaitFor([&] { return w.connection() != nullptr; }));
    QCOMPARE(w.logOn(), on);
    QCOMPARE(w.debugArea->isVisible(), on);
    QCOMPARE(w.params().field(QStringLiteral("vipchat")).toText(), QStringLiteral("7"));
    if (on) {
        // The log keeps its newest line first, so last() is the oldest one: deciphering is the
        // first thing logged. The & of the values shows as &amp; because log lines are kept as
        // HTML.
        QVERIFY(w.logLines().last().contains(QStringLiteral("decode(): decrypted: root=http://127.0.0.1:9/x&amp;serverUrl=")));
        QVERIFY(w.logLines().last().startsWith(QStringLiteral("<font color='#00DD33'>")));
        // The preview is looked up anew on each pass because it may not exist yet when the wait
        // begins. Its frames follow the virtual clock, so the clock has to be pumped.
        QVERIFY(pumpUntil([&] {
            auto *preview = w.playerRecord->findChild<media::VideoView *>();
            return preview && preview->framesShown() > 0;
        }));
        save(w.grab().toImage(), QStringLiteral("debug"));
    } else {
        QVERIFY(w.logLines().isEmpty());
    }
}

void TestSnapshot::debugLogIsPlainAndBounded()
{
    snapshot w(encipher(plainValues(QStringLiteral("|debug=1"))), Encrypter::defaultAlphabet, devices, nullptr);
    QVERIFY(QTest::qWaitFor([&] { return w.logOn(); }));
    // Text and colour are both hostile to HTML: the markup must come out as visible characters,
    // and a colour that is more than a plain colour value is replaced by black instead of reaching
    // the style.
    w.log(QStringLiteral("<b>bold</b> & <img src=x>"), QStringLiteral("red;background:url(x)"));
    QCOMPARE(w.logLines().first(),
             QStringLiteral("<font color='#000000'>&lt;b&gt;bold&lt;/b&gt; &amp; &lt;img src=x&gt;</font><br>"));
    QVERIFY(w.debugArea->toPlainText().startsWith(QStringLiteral("<b>bold</b> & <img src=x>")));
    w.log(QStringLiteral("green"), QStringLiteral("#00ff00"));
    QCOMPARE(w.logLines().first(), QStringLiteral("<font color='#00ff00'>green</font><br>"));
    for (int i = 0; i < 600; ++i)
        w.log(QStringLiteral("line %1").arg(i));
    QCOMPARE(w.logLines().size(), snapshot::kLogLines);
    QVERIFY(w.logLines().first().contains(QStringLiteral("line 599")));
    // The "<" that opens the closing tag pins the end of the number.
    QVERIFY(w.logLines().last().contains(QStringLiteral("line 100<")));
}

void TestSnapshot::noTakeHeldDoesNothing()
{
    RecordingBridge bridge;
    snapshot w(encipher(plainValues(QStringLiteral("|debug=1"))), Encrypter::defaultAlphabet, devices, &bridge);
    QVERIFY(QTest::qWaitFor([&] { return w.logOn(); }));
    for (const QString &button : {QStringLiteral("Save"), QStringLiteral("Play"), QStringLiteral("Remove")}) {
        // The click lands 10 px from the right edge, in the part of playControl that recControl
        // does not cover.
        QTest::mouseClick(w.playControl, Qt::LeftButton, {}, QPoint(w.playControl->width() - 10, 10));
        QVERIFY(w.dialog());
        QCOMPARE(w.dialog()->windowTitle(), QStringLiteral("What to do?"));
        // The buttons are found by object name, which is the same word as in the list above.
        auto *b = w.dialog()->findChild<QPushButton *>(button);
        QVERIFY(b);
        QCOMPARE(b->width(), 120);
        b->click();
        // Each answer closes the dialog, so the next round has to open a new one.
        QVERIFY(!w.dialog());
        QVERIFY(w.logLines().first().contains(QStringLiteral("no take held")));
    }
    // The bridge is available throughout, so it is the absent take, and not an absent callback,
    // that keeps Save from calling the page.
    QVERIFY(bridge.calls.isEmpty());
    QCOMPARE(w.indicator->text(), QString()); // no request went out: nothing is removing or playing
    QVERIFY(w.recControl->isVisible() || !w.isVisible());
}

void TestSnapshot::recordNeedsConnectionAndDevices()
{
    // The media server of these values refuses: Record only logs.
    snapshot w(encipher(plainValues(QStringLiteral("|debug=1"))), Encrypter::defaultAlphabet, devices, nullptr);
    // Deciphering has to be finished before the click, or the newest log line would not be the one
    // about the connection.
    QVERIFY(QTest::qWaitFor([&] { return w.logOn(); }));
    QTest::mouseClick(w.recControl, Qt::LeftButton);
    QVERIFY(!w.recording());
    QCOMPARE(w.recControl->text(), QStringLiteral("Record"));
    QVERIFY(w.logLines().first().contains(QStringLiteral("not possible: no media-server connection")));

    // No camera at all: the video rectangle says so.
    snapshot none(encipher(plainValues(QString())), Encrypter::defaultAlphabet, nullptr, nullptr);
    // Without the debug field logOn() never turns true, so the label itself is what the test waits
    // for.
    QVERIFY(QTest::qWaitFor([&] { return none.findChild<QLabel *>(QStringLiteral("noCamera")) != nullptr; }));
    QCOMPARE(none.findChild<QLabel *>(QStringLiteral("noCamera"))->text(), QStringLiteral("No camera found"));
}

void TestSnapshot::importNotAccepted_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("logged");
    QTest::newRow("ok=0") << standIn.baseUrl() << "importResponse(): String(event.result): ok=0";
    QTest::newRow("no service") << "http://127.0.0.1:9" << "importFault();";
    QTest::newRow("HTTP error") << standIn.url(QStringLiteral("/nothing")) << "importFault();";
}

void TestSnapshot::importNotAccepted()
{
    QFETCH(QString, root);
    QFETCH(QString, logged);
    snapshot w(valuesWithRoot(root), Encrypter::defaultAlphabet, devices, nullptr);
    QVERIFY(QTest::qWaitFor([&] { return w.logOn(); }));
    // Called directly, with nothing recorded before. The indicator and the locked button are set
    // before the call returns, which is why they can be checked without a wait.
    w.importRecord();
    QCOMPARE(w.indicator->text(), QStringLiteral("importing, please wait..."));
    QVERIFY(!w.recControl->isEnabled());
    QVERIFY(QTest::qWaitFor([&] { return w.indicator->text() != QStringLiteral("importing, please wait..."); }));
    QCOMPARE(w.indicator->text(), QStringLiteral("Import failed"));
    QVERIFY(w.indicator->styleSheet().contains(QStringLiteral("#FF0000")));
    // The button must come back after a failure too, or the user could not try another recording.
    QVERIFY(w.recControl->isEnabled());
    // A failed import leaves an empty code and the id 0, the state in which Save, Play and Remove
    // find no take held.
    QVERIFY(w.takeCode().isEmpty());
    QCOMPARE(w.takeResourceId(), 0.0);
    QVERIFY2(w.logLines().join('\n').contains(logged), qPrintable(w.logLines().join('\n')));
}

void TestSnapshot::removeOutcomes_data()
{
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("indicator");
    QTest::addColumn<QString>("colour");
    // Any reply of the service counts as done, "ok=0" too; a failure of the request does not.
    QTest::newRow("a reply") << standIn.baseUrl() << "Successfully removed" << "#00FF00";
    QTest::newRow("no service") << "http://127.0.0.1:9" << "Remove failed" << "#FF0000";
    QTest::newRow("HTTP error") << standIn.url(QStringLiteral("/nothing")) << "Remove failed" << "#FF0000";
}

void TestSnapshot::removeOutcomes()
{
    QFETCH(QString, root);
    QFETCH(QString, indicator);
    QFETCH(QString, colour);
    snapshot w(valuesWithRoot(root), Encrypter::defaultAlphabet, devices, nullptr);
    QVERIFY(QTest::qWaitFor([&] { return w.logOn(); }));
    // Called directly because the dialog's Remove stops at "no take held" before it sends a
    // request, and no take is held here.
    w.removeRecord();
    QCOMPARE(w.indicator->text(), QStringLiteral("Removing record..."));
    QVERIFY(QTest::qWaitFor([&] { return w.indicator->text() != QStringLiteral("Removing record..."); }));
    QCOMPARE(w.indicator->text(), indicator);
    QVERIFY(w.indicator->styleSheet().contains(colour));
}

void TestSnapshot::linkNotWebPlaysNothing_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::newRow("file") << QByteArray("link=file%3A%2F%2F%2Fetc%2Fpasswd");
    QTest::newRow("script") << QByteArray("link=javascript:alert(1)");
    // A link without a scheme is not completed from the root address; it is refused like the
    // foreign schemes.
    QTest::newRow("relative") << QByteArray("link=media/takes/1");
    QTest::newRow("no link") << QByteArray("error=unknown");
}

void TestSnapshot::linkNotWebPlaysNothing()
{
    QFETCH(QByteArray, reply);
    snapshot w(valuesWithRoot(standIn.baseUrl()), Encrypter::defaultAlphabet, devices, nullptr);
    QVERIFY(QTest::qWaitFor([&] { return w.logOn(); }));
    web::Reply r;
    r.body = reply;
    w.urlHandler(r);
    QVERIFY(!w.playback());
    QVERIFY(w.logLines().first().contains(QStringLiteral("nothing plays")));
    QVERIFY(w.playerRecord->isVisible() || !w.isVisible());
}

void TestSnapshot::layout()
{
    snapshot w(QString(), Encrypter::defaultAlphabet, devices, nullptr);
    w.show();
    QCOMPARE(w.size(), QSize(390, 337));
    QCOMPARE(w.playerRecord->size(), QSize(372, 285));
    // The live preview and the recording view share one rectangle, so whichever is shown fills the
    // same place.
    QCOMPARE(w.previewContainer->geometry(), w.playerRecord->geometry());
    QCOMPARE(w.debugArea->size(), QSize(389, 194));
    QVERIFY(w.indicator->font().bold());
    // "Stop playing" lies under the record button, 4 px further left... its right part shows.
    QCOMPARE(w.recControl->x(), w.playControl->x() - 4);
    QCOMPARE(w.recControl->y(), w.playControl->y());
    QVERIFY(w.playControl->geometry().right() > w.recControl->geometry().right() + 20);
    // childAt gives the topmost child at a point. 5 px inside the right edge that must be
    // playControl, otherwise a user could not reach the button at all beside recControl.
    QWidget *atRightPart = w.childAt(w.playControl->geometry().right() - 5, w.playControl->geometry().center().y());
    QCOMPARE(atRightPart, w.playControl);
    // An empty values text: no parameters, no connection, the preview still starts.
    QVERIFY(QTest::qWaitFor([&] { return w.playerRecord->findChild<media::VideoView *>() != nullptr; }));
    // Checked after the preview exists, so the window has had its chance to start and still made
    // no connection.
    QVERIFY(!w.connection());
    QVERIFY(w.params().isEmpty());
    QVERIFY(pumpUntil([&] { return w.playerRecord->findChild<media::VideoView *>()->framesShown() > 0; }));
    save(w.grab().toImage(), QStringLiteral("idle"));
}

void TestSnapshot::recordImportPlaySaveRemove()
{
    TESTSUPPORT_REQUIRE_SERVER("VEMORA_NGINX_RTMP_PORT");
    const QString rtmpUrl = qEnvironmentVariable("VEMORA_RECORDER_RTMP_URL");
    const QString takes = qEnvironmentVariable("VEMORA_RECORDER_TAKES");
    TESTSUPPORT_REQUIRE(rtmpUrl.isEmpty() || takes.isEmpty()
                            ? QStringLiteral("VEMORA_RECORDER_RTMP_URL and VEMORA_RECORDER_TAKES are not set: nginx-rtmp is "
                                             "started by scripts/test")
                            : QString());
    // The hosting page: the recorder's link and the callback.
    const QString page = QString::fromUtf8(httpGet(standIn.url(QStringLiteral("/recorder?vipchat=101&debug=1"))));
    const auto link = QRegularExpression(QStringLiteral("id=\"recorder\" href=\"([^\"]+)\"")).match(page);
    const auto callback = QRegularExpression(QStringLiteral("rel=\"callback\" href=\"([^\"]+)\"")).match(page);
    QVERIFY2(link.hasMatch() && callback.hasMatch(), qPrintable(page));
    // The address comes out of HTML, where & is written &amp;. It has to be turned back first, or
    // the parameters after the first would carry the wrong names.
    const QString values = snapshot::valuesFromAddress(QString(link.captured(1)).replace(QStringLiteral("&amp;"), QStringLiteral("&")));
    // Declared before the window, which holds a pointer to it, so that it is destroyed after the
    // window.
    SwitchableBridge bridge{QUrl(callback.captured(1))};

    snapshot w(values, Encrypter::defaultAlphabet, devices, &bridge);
    w.show();
    QVERIFY(QTest::qWaitFor([&] { return w.connection() != nullptr; }));
    QCOMPARE(w.params().field(QStringLiteral("serverUrl")).toText(), rtmpUrl);
    QCOMPARE(w.params().field(QStringLiteral("vipchat")).toText(), QStringLiteral("101"));
    const QString streamId = w.params().field(QStringLiteral("streamId")).toText();
    QVERIFY(pumpUntil([&] { return w.connection()->connected(); }));

    // Record: the button is held for 15 s of the clock.
    const qint64 began = timers->elapsed();
    QTest::mouseClick(w.recControl, Qt::LeftButton);
    QVERIFY(w.recording());
    QCOMPARE(w.recControl->text(), QStringLiteral("Stop record"));
    QCOMPARE(w.indicator->text(), QStringLiteral("recording"));
    // One to twelve digits, because the largest take number is 100000000000.
    QVERIFY(QRegularExpression(QStringLiteral("^%1_[0-9]{1,12}$").arg(streamId)).match(w.takeName()).hasMatch());
    QVERIFY(pumpUntil([&] { return w.logLines().first().contains(QStringLiteral("NetStream.Publish.Start")); }));
    // Stops about 100 ms before the button is due, to show that it is still locked; the wait
    // further down then shows that it does not open before kEnableMs.
    QVERIFY(pumpUntil([&] { return timers->elapsed() - began >= 14900; }));
    QVERIFY(!w.recControl->isEnabled());
    // The dialog stays shut while a take is recorded.
    QTest::mouseClick(w.playControl, Qt::LeftButton, {}, QPoint(w.playControl->width() - 10, 10));
    QVERIFY(!w.dialog());
    save(w.grab().toImage(), QStringLiteral("recording"));
    QVERIFY(pumpUntil([&] { return w.recControl->isEnabled(); }));
    QVERIFY(timers->elapsed() - began >= snapshot::kEnableMs);

    // Stop: the server ends the publication, the take is imported.
    const QString first = w.takeName();
    QTest::mouseClick(w.recControl, Qt::LeftButton);
    QCOMPARE(w.indicator->text(), QStringLiteral("importing, please wait..."));
    QVERIFY(!w.recControl->isEnabled());
    // The import waits for the server's end of publication, which is bounded on the virtual clock,
    // so pumping is needed here and a plain qWaitFor would not move that bound.
    QVERIFY2(pumpUntil([&] { return w.indicator->text() != QStringLiteral("importing, please wait..."); }),
             qPrintable(w.logLines().mid(0, 8).join('\n')));
    QCOMPARE(w.indicator->text(), QStringLiteral("Successfully imported"));
    // The import went out after the server had ended the publication.
    const auto lineOf = [&w](const QString &text) {
        for (int i = 0; i < w.logLines().size(); ++i)
            if (w.logLines().at(i).contains(text))
                return i;
        return -1;
    };
    // Greater than 0 and not only found: at least the import line must stand in front of it.
    QVERIFY(lineOf(QStringLiteral("netStreamHandler(): NetStream.Unpublish.Success")) > 0);
    QVERIFY(lineOf(QStringLiteral("importRecord(): vars: uid=")) >= 0);
    QVERIFY(lineOf(QStringLiteral("importRecord(): vars: uid=")) < lineOf(QStringLiteral("netStreamHandler(): NetStream.Unpublish.Success")));
    QVERIFY(w.recControl->isEnabled());
    QVERIFY(w.takeResourceId() > 0);
    QVERIFY(!w.takeCode().isEmpty());
    const QString takeFile = takes + QLatin1Char('/') + first + QStringLiteral(".flv");
    QVERIFY(QFile::exists(takeFile));
    // The recording view goes on showing the camera (as encoded) with no take published.
    const qint64 shown = w.playerRecord->framesShown();
    QVERIFY(pumpUntil([&] { return w.playerRecord->framesShown() > shown + 10; }));
    save(w.grab().toImage(), QStringLiteral("imported"));

    // The recorded file: the reader's tag count is ffprobe's.
    {
        QFile f(takeFile);
        QVERIFY(f.open(QIODevice::ReadOnly));
        media::FlvReader r;
        // The file is fed in pieces of 65536 bytes that end anywhere, so the reader also has to
        // join tags cut in two. finish() tells it that nothing more follows, and only then does
        // damaged() speak for the whole file.
        while (!f.atEnd())
            QVERIFY(r.append(f.read(1 << 16)));
        r.finish();
        QVERIFY2(!r.damaged(), qPrintable(r.error()));
        QProcess probe;
        // Prints one line per packet with its kind, so counting equal lines counts the packets.
        probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
                                                QStringLiteral("packet=codec_type"), QStringLiteral("-of"),
                                                QStringLiteral("csv=p=0"), takeFile});
        QVERIFY(probe.waitForFinished(60000));
        const QStringList kinds = QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
        // Guards the comparison below, which would say little about a file with hardly any video.
        QVERIFY(r.videoTags() > 30);
        // ffprobe turns the one AVC sequence header into the stream's configuration.
        QCOMPARE(kinds.count(QStringLiteral("video")), r.videoTags() - 1);
        QCOMPARE(kinds.count(QStringLiteral("audio")), r.audioTags());
    }

    // Play: frames with rising frame numbers, then the dialog at the end.
    QTest::mouseClick(w.playControl, Qt::LeftButton, {}, QPoint(w.playControl->width() - 10, 10));
    QVERIFY(w.dialog());
    save(withDialog(w), QStringLiteral("dialog"));
    w.dialog()->findChild<QPushButton *>(QStringLiteral("Play"))->click();
    QCOMPARE(w.indicator->text(), QStringLiteral("Playing"));
    QVERIFY(!w.recControl->isVisible());
    // The player does not exist right after the click: the link has to be fetched first, so the
    // signal can only be connected after this wait.
    QVERIFY(pumpUntil([&] { return w.playback() != nullptr; }));
    QList<quint32> frames;
    // The synthetic camera draws its frame number into the picture, and it is read back from the
    // decoded image. A picture that cannot be read is left out, not counted as an error.
    connect(w.playback(), &media::ProgressivePlayer::frameDecoded, this, [&frames](const QImage &img, quint32) {
        if (auto s = media::TestPattern::read(img))
            frames << s->frame;
    });
    // Counting begins after the dialog that started the playback, so the one expected below is the
    // dialog at the end.
    int dialogs = 0;
    connect(&w, &snapshot::dialogOpened, this, [&dialogs] { ++dialogs; });
    int raised = 0;
    // The comparison adds 1 for this message and 0 for others.
    connect(&w, &snapshot::logged, this, [&raised](const QString &m) { raised += m == QLatin1String("onPlayStatus(): null"); });
    QVERIFY(pumpUntil([&] { return frames.size() >= 30; }));
    QVERIFY(!w.dialog());
    QVERIFY(!w.playerRecord->isVisible());
    save(w.grab().toImage(), QStringLiteral("playing"));
    QVERIFY(pumpUntil([&] { return w.dialog() != nullptr; }, 60000));
    QCOMPARE(dialogs, 1);
    QCOMPARE(raised, 1); // the stop status and the play-status callback of one end: once
    QVERIFY(frames.size() > 30);
    // Gaps are allowed, repeats and steps back are not: 12, 13, 15 passes, 12, 12 does not.
    for (int i = 1; i < frames.size(); ++i)
        QVERIFY2(frames[i] > frames[i - 1], qPrintable(QStringLiteral("frame %1 after %2").arg(frames[i]).arg(frames[i - 1])));
    QVERIFY(w.logLines().join('\n').contains(QStringLiteral("NetStream.Play.Stop")));
    QVERIFY(w.recControl->isVisible());

    // Save without the page's callback calls nothing; with it, the page hears the resource id.
    const double savedId = w.takeResourceId();
    // Save closes the dialog even when there is no one to call, so it has to be opened again for
    // the second try. That exactly one call is found below proves that the first try sent nothing.
    bridge.on = false;
    w.dialog()->findChild<QPushButton *>(QStringLiteral("Save"))->click();
    QTest::mouseClick(w.playControl, Qt::LeftButton, {}, QPoint(w.playControl->width() - 10, 10));
    bridge.on = true;
    w.dialog()->findChild<QPushButton *>(QStringLiteral("Save"))->click();
    QJsonArray calls;
    QVERIFY(QTest::qWaitFor([&] {
        calls = QJsonDocument::fromJson(httpGet(standIn.url(QStringLiteral("/test/recorder/page-calls")))).array();
        return !calls.isEmpty();
    }, 10000));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).toObject().value(QStringLiteral("function")).toString(), QStringLiteral("top.videoReady"));
    QCOMPARE(calls.at(0).toObject().value(QStringLiteral("arg")).toString(), QString::number(savedId));

    // Record again: the saved video stays.
    QTest::mouseClick(w.recControl, Qt::LeftButton);
    QVERIFY(w.recording());
    // Starting over discards nothing here, because the take held was saved. The newest log line
    // would otherwise speak of a removal.
    QVERIFY(!w.logLines().first().contains(QStringLiteral("removeRecord")));
    const qint64 again = timers->elapsed();
    // The button is locked for the second take as for the first, so the time alone is not enough
    // before it can be clicked again.
    QVERIFY(pumpUntil([&] { return timers->elapsed() - again >= snapshot::kEnableMs && w.recControl->isEnabled(); }));
    QTest::mouseClick(w.recControl, Qt::LeftButton);
    // The text left from the first import cannot end this wait: the click has already changed it
    // to the importing message.
    QVERIFY(pumpUntil([&] { return w.indicator->text() == QStringLiteral("Successfully imported"); }));
    QVERIFY(w.takeResourceId() != savedId);
    const double secondId = w.takeResourceId();
    QJsonArray videos = QJsonDocument::fromJson(httpGet(standIn.url(QStringLiteral("/test/recorder/videos")))).array();
    // The list keeps removed videos and marks them, so the first take stays at 0 and the second at
    // 1 throughout.
    QCOMPARE(videos.size(), 2);
    QCOMPARE(videos.at(0).toObject().value(QStringLiteral("removed")).toBool(), false);
    QCOMPARE(videos.at(0).toObject().value(QStringLiteral("stored")).toBool(), true);

    // Remove the second take: deleted, its file answers 404, it is no longer held.
    int status = 0;
    // Asked before the removal as well: only a file that answered 200 here makes the 404 below
    // mean that the removal took it away.
    httpGet(standIn.url(QStringLiteral("/media/takes/%1.flv").arg(secondId)), &status);
    QCOMPARE(status, 200);
    QTest::mouseClick(w.playControl, Qt::LeftButton, {}, QPoint(w.playControl->width() - 10, 10));
    w.dialog()->findChild<QPushButton *>(QStringLiteral("Remove"))->click();
    QCOMPARE(w.indicator->text(), QStringLiteral("Removing record..."));
    QVERIFY(pumpUntil([&] { return w.indicator->text() == QStringLiteral("Successfully removed"); }));
    QVERIFY(w.takeCode().isEmpty());
    videos = QJsonDocument::fromJson(httpGet(standIn.url(QStringLiteral("/test/recorder/videos")))).array();
    QCOMPARE(videos.at(1).toObject().value(QStringLiteral("removed")).toBool(), true);
    QCOMPARE(videos.at(1).toObject().value(QStringLiteral("stored")).toBool(), false);
    // The saved video must survive the removal of its neighbour.
    QCOMPARE(videos.at(0).toObject().value(QStringLiteral("removed")).toBool(), false);
    httpGet(standIn.url(QStringLiteral("/media/takes/%1.flv").arg(secondId)), &status);
    QCOMPARE(status, 404);
    // The code of the removed take is looked up the way a player would do it, and the reply must
    // no longer offer a link.
    const QByteArray unknown = httpGet(standIn.url(QStringLiteral("/res/res.php?res=") + videos.at(1).toObject().value("code").toString()));
    QVERIFY(!unknown.contains("link="));
    // Still the single call from Save: neither the second recording nor the removal told the page
    // anything.
    QCOMPARE(QJsonDocument::fromJson(httpGet(standIn.url(QStringLiteral("/test/recorder/page-calls")))).array().size(), 1);
}

void TestSnapshot::importWaitsAtMostForTheEndOfPublication()
{
    // Node-Media-Server answers the end of a publication with no status: the import goes out
    // after the bound, not before.
    TESTSUPPORT_REQUIRE_SERVER("VEMORA_NMS_PORT");
    const QString plain = QStringLiteral("root=%1|serverUrl=rtmp://127.0.0.1:%2/live|streamId=rec8|vipchat=8|debug=1")
                              .arg(standIn.baseUrl())
                              .arg(testsupport::envPort("VEMORA_NMS_PORT"));
    snapshot w(encipher(plain), Encrypter::defaultAlphabet, devices, nullptr);
    QVERIFY(QTest::qWaitFor([&] { return w.connection() != nullptr; }));
    QVERIFY(pumpUntil([&] { return w.connection()->connected(); }));
    QTest::mouseClick(w.recControl, Qt::LeftButton);
    QVERIFY(pumpUntil([&] { return w.recControl->isEnabled(); }));
    QTest::mouseClick(w.recControl, Qt::LeftButton);
    // Read right after the click, which is handled before mouseClick returns, so the wait under
    // test starts at this moment of the virtual clock.
    const qint64 stopped = timers->elapsed();
    const auto imported = [&w] { return w.logLines().join('\n').contains(QStringLiteral("importRecord(): vars: uid=rec8")); };
    // Ends at an early import or 100 ms before the bound, whichever comes first. The check that
    // follows then tells the two apart, and an early import fails at once instead of passing
    // unseen.
    QVERIFY(pumpUntil([&] { return imported() || timers->elapsed() - stopped >= snapshot::kUnpublishWaitMs - 100; }));
    QVERIFY(!imported());
    QCOMPARE(w.indicator->text(), QStringLiteral("importing, please wait..."));
    QVERIFY(pumpUntil(imported));
    // Together with the check above this holds the import to the bound from both sides: not yet
    // 100 ms before it, and sent only once it has passed.
    QVERIFY(timers->elapsed() - stopped >= snapshot::kUnpublishWaitMs);
    QVERIFY(w.logLines().join('\n').contains(QStringLiteral("no end of the publication from the server")));
    // The take is not in the recorder's record folder: the service does not accept it.
    QVERIFY(pumpUntil([&] { return w.indicator->text() == QStringLiteral("Import failed"); }, 20000));
    QVERIFY(w.recControl->isEnabled());
}

QTEST_MAIN(TestSnapshot)
#include "tst_snapshot.moc"
