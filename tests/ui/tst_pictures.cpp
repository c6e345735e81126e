// The picture loader against the stand-in: good pictures, broken and oversized ones, addresses
// it must not fetch, and loads that end with their owner.
#include "StandIn.h"

#include "platform/core/Services.h"
#include "platform/core/Timers.h"
#include "platform/ui/PictureLoader.h"
#include "platform/web/Client.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

using namespace platform;
using platform::ui::PictureLoader;

namespace {

// Encodes a picture of one solid colour in memory, so that a test can sample any pixel of it and
// can use the byte count as a limit.
QByteArray picture(QSize size, QColor colour, const char *format)
{
    // A QImage made from a size alone holds uninitialised pixels, so the fill has to come before
    // the save.
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// What watch() has recorded from a loader's ready signals. It is shared with the connected lambda,
// so it can be read even after the loader is gone.
struct Outcome
{
    // A count rather than a flag, so that a second delivery for the same load shows up.
    int readies = 0;
    // From the latest signal: true when the picture came from the address, false when the fallback
    // was delivered.
    bool fromAddress = false;
    QImage image;
};

} // namespace

class tst_pictures : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void servedPictures_data();
    void servedPictures();
    void gifScreenRefusedBeforeDecoding();
    void addressesNotFetched_data();
    void addressesNotFetched();
    void unreachableServerGivesTheFallback();
    void ownerThatGoesCancelsTheLoad();
    void newLoadSilencesThePreviousOne();
    void showsThePictureInItsLabel();

private:
    // An address at which the stand-in answers with the status, type and bytes given.
    QString served(int status, const QByteArray &type, const QByteArray &body) const;
    // Call this before load(): a refused address emits ready inside load() itself, and a later
    // connection would miss it.
    std::shared_ptr<Outcome> watch(PictureLoader *loader);
    int heldCount();

    testsupport::StandIn m_standIn;
    // Holds the fallback file and removes it when the test object goes.
    QTemporaryDir m_dir;
    QString m_fallback; // a magenta picture that no served one resembles
    // Open requests are counted by looking for QNetworkReply children of this manager.
    QNetworkAccessManager *m_nam = nullptr;
    // Time here moves only when a test calls advance(), so request time-outs can be reached
    // without waiting.
    VirtualTimers *m_timers = nullptr;
};

void tst_pictures::initTestCase()
{
    QString error;
    QVERIFY2(m_standIn.start(&error), qPrintable(error));
    m_fallback = m_dir.filePath(QStringLiteral("fallback.png"));
    // Large enough to contain the pixel (2, 2) that servedPictures() samples, and unlike any
    // served picture in size as well as in colour.
    QImage fallback(QSize(4, 4), QImage::Format_RGB32);
    fallback.fill(Qt::magenta);
    QVERIFY(fallback.save(m_fallback));
}

// Runs before each test function and each data row, so replies left by one row cannot be counted
// in the next.
void tst_pictures::init()
{
    m_nam = new QNetworkAccessManager;
    Services::provide<QNetworkAccessManager>(m_nam);
    m_timers = new VirtualTimers;
    Services::provide<Timers>(m_timers);
}

// Runs after each row, also after a failed one. The pointers are reset along with the registry so
// that nothing uses them before init() sets new ones.
void tst_pictures::cleanup()
{
    Services::clear();
    m_nam = nullptr;
    m_timers = nullptr;
}

// Carries the wanted reply in the address itself. The body travels as hex because raw picture
// bytes would not survive in a query: the letters GIF become 474946, and an empty body becomes an
// empty value.
QString tst_pictures::served(int status, const QByteArray &type, const QByteArray &body) const
{
    return web::Client::withQuery(QUrl(m_standIn.url(QStringLiteral("/test/web/reply"))),
                                  {{"status", status}, {"type", QString::fromLatin1(type)},
                                   {"hex", QString::fromLatin1(body.toHex())}})
        .toString();
}

std::shared_ptr<Outcome> tst_pictures::watch(PictureLoader *loader)
{
    auto o = std::make_shared<Outcome>();
    // The loader is also the context object, so the connection ends with it. The lambda keeps its
    // own share of the outcome.
    connect(loader, &PictureLoader::ready, loader, [o](const QImage &image, bool fromAddress) {
        ++o->readies;
        o->fromAddress = fromAddress;
        o->image = image;
    });
    return o;
}

int tst_pictures::heldCount()
{
    web::Client client;
    // Any parsed answer ends the wait, since toInt() gives 0 for text that is not a number. Only a
    // missing reply leaves -1.
    int count = -1;
    client.get(QUrl(m_standIn.url(QStringLiteral("/test/web/held"))), {}, web::Format::Text)
        ->onReply(this, [&count](const web::Reply &r) { count = r.text().toInt(); });
    (void)QTest::qWaitFor([&] { return count >= 0; }, 10000);
    return count;
}

void tst_pictures::servedPictures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("maxBytes"); // 0: the default limits
    QTest::addColumn<int>("maxSide");
    QTest::addColumn<QColor>("expected"); // invalid: the fallback

    const QByteArray png = picture(QSize(64, 48), Qt::green, "PNG");
    const QByteArray jpeg = picture(QSize(40, 40), Qt::blue, "JPEG");
    // One pixel over the 64 cap in width and far under it in height, so a check of only one side
    // or of the area would let it through.
    const QByteArray wide = picture(QSize(65, 8), Qt::green, "PNG");
    // A default QColor is invalid, which servedPictures() reads as "expect the fallback".
    const QColor fallback;
    QTest::newRow("png") << 200 << QByteArray("image/png") << png << qint64(0) << 0 << QColor(Qt::green);
    QTest::newRow("jpeg") << 200 << QByteArray("image/jpeg") << jpeg << qint64(0) << 0 << QColor(Qt::blue);
    QTest::newRow("type header ignored") << 200 << QByteArray("text/plain") << png << qint64(0) << 0
                                         << QColor(Qt::green);
    QTest::newRow("error status with a picture") << 404 << QByteArray("image/png") << png << qint64(0) << 0 << fallback;
    QTest::newRow("server error") << 500 << QByteArray("text/html") << QByteArray("<b>oops</b>") << qint64(0) << 0
                                  << fallback;
    QTest::newRow("empty body") << 200 << QByteArray("image/png") << QByteArray() << qint64(0) << 0 << fallback;
    // Starts with a GIF signature but has no picture behind it, so recognising the format is not
    // enough to pass.
    QTest::newRow("not a picture") << 200 << QByteArray("image/png") << QByteArray("GIF89a but not really")
                                   << qint64(0) << 0 << fallback;
    // The first half still begins with the PNG signature. The damage only shows when the data is
    // read.
    QTest::newRow("truncated png") << 200 << QByteArray("image/png") << png.left(png.size() / 2) << qint64(0) << 0
                                   << fallback;
    QTest::newRow("svg refused") << 200 << QByteArray("image/svg+xml")
                                 << QByteArray("<svg xmlns='http://www.w3.org/2000/svg' width='8' height='8'/>")
                                 << qint64(0) << 0 << fallback;
    // This row and the next fix the byte limit as inclusive: a body of exactly maxBytes is
    // accepted, one byte more is refused.
    QTest::newRow("bytes at the cap") << 200 << QByteArray("image/png") << png << qint64(png.size()) << 0
                                      << QColor(Qt::green);
    QTest::newRow("bytes over the cap") << 200 << QByteArray("image/png") << png << qint64(png.size() - 1) << 0
                                        << fallback;
    // The 64 x 48 picture touches the cap with its wider side and is still accepted.
    QTest::newRow("sides at the cap") << 200 << QByteArray("image/png") << png << qint64(0) << 64 << QColor(Qt::green);
    // A GIF whose logical screen (12418 x 2562) is far larger than its one 2 x 2 frame.
    QTest::newRow("gif screen over the cap")
        << 200 << QByteArray("image/gif")
        << QByteArray::fromBase64("R0lGODlhgjACCoAAAAAAAP///yH5BAgAAAAALAAAAAACAAIAAAICRAA7") << qint64(0) << 0
        << fallback;
    QTest::newRow("one side over the cap") << 200 << QByteArray("image/png") << wide << qint64(0) << 64 << fallback;
}

void tst_pictures::servedPictures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, body);
    QFETCH(qint64, maxBytes);
    QFETCH(int, maxSide);
    QFETCH(QColor, expected);

    PictureLoader::Limits limits;
    // Zero leaves the loader's own default limit in place, and the same goes for maxSide.
    if (maxBytes)
        limits.maxBytes = maxBytes;
    if (maxSide)
        limits.maxSize = QSize(maxSide, maxSide);
    QObject owner;
    // The owner lives on the stack, so the loader goes with it even when a failed check returns
    // early.
    auto *loader = new PictureLoader(&owner, limits);
    auto o = watch(loader);
    loader->load(served(status, type, body), m_fallback);
    QVERIFY(loader->isLoading());
    QTRY_VERIFY_WITH_TIMEOUT(o->readies > 0, 15000);
    // One more pass of the event loop lets a wrong second delivery arrive before the count is
    // compared.
    QCoreApplication::processEvents();
    QCOMPARE(o->readies, 1);
    QVERIFY(!loader->isLoading());
    // The validity of the expected colour decides the origin flag, isFallback() and the pixel
    // check together.
    QCOMPARE(o->fromAddress, expected.isValid());
    QCOMPARE(loader->isFallback(), !expected.isValid());
    QVERIFY(!o->image.isNull());
    const QColor shown = o->image.pixelColor(2, 2);
    // The channel differences are summed. Blue decoded as (0, 0, 254) differs by 1 and passes,
    // while the magenta fallback in its place would differ by 255 in red alone and fail.
    if (expected.isValid()) {
        // JPEG is lossy: near the colour is enough.
        QVERIFY2(qAbs(shown.red() - expected.red()) + qAbs(shown.green() - expected.green())
                         + qAbs(shown.blue() - expected.blue()) < 30,
                 qPrintable(shown.name()));
    } else {
        QCOMPARE(shown, QColor(Qt::magenta));
        QCOMPARE(o->image.size(), QSize(4, 4));
    }
}

void tst_pictures::gifScreenRefusedBeforeDecoding()
{
    // One 2 x 2 frame on a 12418 x 2562 logical screen, which the decoder would allocate
    // whole: the header check refuses it before any pixel is decoded.
    const QByteArray gif = QByteArray::fromBase64("R0lGODlhgjACCoAAAAAAAP///yH5BAgAAAAALAAAAAACAAIAAAICRAA7");
    QString why;
    QVERIFY(ui::decodePicture(gif, ui::PictureLimits(), &why).isNull());
    // The reason must name the screen size. A null image alone could also come from a decoder that
    // tried and failed.
    QVERIFY2(why.contains(QLatin1String("12418 x 2562")), qPrintable(why));
    // Within the cap the same frame is read.
    QImage small = ui::decodePicture(gif.left(6) + QByteArray::fromHex("02000200") + gif.mid(10), ui::PictureLimits(), &why);
    QVERIFY2(!small.isNull(), qPrintable(why));
    // In a GIF the six signature bytes are followed by the screen width and height, two bytes
    // each, low byte first. The splice replaces just those four, and 02 00 02 00 reads as 2 x 2,
    // so the frame data is the same as in the refused picture.
    QCOMPARE(small.size(), QSize(2, 2));
}

void tst_pictures::addressesNotFetched_data()
{
    QTest::addColumn<QString>("address");
    QTest::newRow("empty") << QString();
    QTest::newRow("relative") << QStringLiteral("photos/1.png");
    QTest::newRow("file") << QStringLiteral("file:///etc/hostname");
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/a.png");
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)");
    QTest::newRow("data") << QStringLiteral("data:image/png;base64,AAAA");
    // The scheme is allowed, but three slashes leave the host empty.
    QTest::newRow("http without host") << QStringLiteral("http:///a.png");
    // The prefix ":/" is a Qt resource path. One that does not exist ends in the fallback like a
    // refused address.
    QTest::newRow("missing own picture") << QStringLiteral(":/pictures/no-such.png");
}

void tst_pictures::addressesNotFetched()
{
    QFETCH(QString, address);
    QObject owner;
    auto *loader = new PictureLoader(&owner);
    auto o = watch(loader);
    // No event loop runs between this call and the checks, so the fallback has to be delivered
    // before load() returns.
    loader->load(address, m_fallback);
    // Decided at once, without a request.
    QCOMPARE(o->readies, 1);
    QVERIFY(!loader->isLoading());
    QVERIFY(!o->fromAddress);
    QCOMPARE(o->image.pixelColor(0, 0), QColor(Qt::magenta));
    QVERIFY(m_nam->findChildren<QNetworkReply *>().isEmpty());
}

void tst_pictures::unreachableServerGivesTheFallback()
{
    // Port 0 lets the system pick a free port. Closing the server then leaves an address where
    // nothing listens. The port is read first because a closed server reports 0.
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    QObject owner;
    auto *loader = new PictureLoader(&owner);
    auto o = watch(loader);
    loader->load(QStringLiteral("http://127.0.0.1:%1/a.png").arg(port), m_fallback);
    QTRY_VERIFY_WITH_TIMEOUT(o->readies > 0, 15000);
    QVERIFY(!o->fromAddress);
    QCOMPARE(o->image.pixelColor(0, 0), QColor(Qt::magenta));
}

void tst_pictures::ownerThatGoesCancelsTheLoad()
{
    const int before = heldCount();
    auto *owner = new QObject;
    auto *loader = new PictureLoader(owner);
    int readies = 0;
    connect(loader, &PictureLoader::ready, this, [&readies] { ++readies; });
    loader->load(m_standIn.url(QStringLiteral("/test/web/hold")), m_fallback);
    // Waits until the request has reached the server, so the deletion below hits a load that is
    // really in flight.
    QTRY_VERIFY_WITH_TIMEOUT(heldCount() > before, 10000);
    QCOMPARE(m_nam->findChildren<QNetworkReply *>().size(), 1);

    // The loader goes with its owner, so neither pointer may be used from here on.
    delete owner;
    // The request is aborted and its network reply released; nothing is delivered.
    QTRY_VERIFY_WITH_TIMEOUT(m_nam->findChildren<QNetworkReply *>().isEmpty(), 10000);
    m_timers->advance(120000); // a request still alive would time out now
    QCoreApplication::processEvents();
    QCOMPARE(readies, 0);
}

void tst_pictures::newLoadSilencesThePreviousOne()
{
    QObject owner;
    auto *loader = new PictureLoader(&owner);
    auto o = watch(loader);
    loader->load(m_standIn.url(QStringLiteral("/test/web/hold")), m_fallback);
    QVERIFY(loader->isLoading());
    loader->load(served(200, "image/png", picture(QSize(8, 8), Qt::green, "PNG")), m_fallback);
    QTRY_VERIFY_WITH_TIMEOUT(o->readies > 0, 15000);
    // Waits for both replies to go, the silenced one and the finished one, so that no late signal
    // can follow the count below.
    QTRY_COMPARE_WITH_TIMEOUT(m_nam->findChildren<QNetworkReply *>().size(), 0, 10000);
    QCOMPARE(o->readies, 1);
    QVERIFY(o->fromAddress);
    QCOMPARE(o->image.pixelColor(1, 1), QColor(Qt::green));

    // cancel() silences a load too.
    loader->load(m_standIn.url(QStringLiteral("/test/web/hold")), m_fallback);
    loader->cancel();
    QVERIFY(!loader->isLoading());
    QTRY_COMPARE_WITH_TIMEOUT(m_nam->findChildren<QNetworkReply *>().size(), 0, 10000);
    // Still the one delivery from before: a cancelled load does not deliver the fallback either.
    QCOMPARE(o->readies, 1);
}

void tst_pictures::showsThePictureInItsLabel()
{
    QLabel label;
    auto *loader = new PictureLoader(&label);
    loader->showIn(&label, QSize(50, 50));
    auto o = watch(loader);
    loader->load(served(200, "image/png", picture(QSize(100, 80), Qt::green, "PNG")), m_fallback);
    QTRY_VERIFY_WITH_TIMEOUT(o->readies > 0, 15000);
    // The picture is scaled to fit with its proportions kept: 100 x 80 into 50 x 50 takes the
    // factor 0.5 and gives 50 x 40.
    QCOMPARE(label.pixmap().size(), QSize(50, 40));
    QCOMPARE(label.pixmap().toImage().pixelColor(10, 10), QColor(Qt::green));

    loader->load(QStringLiteral("ftp://x/a.png"), m_fallback);
    // The refused address updates the label within load(), so no wait is needed. The square 4 x 4
    // fallback is scaled up to fill the whole box.
    QCOMPARE(label.pixmap().size(), QSize(50, 50));
    QCOMPARE(label.pixmap().toImage().pixelColor(10, 10), QColor(Qt::magenta));
}

// Labels need a QApplication, which this macro creates. The moc file is included because the
// Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_pictures)
#include "tst_pictures.moc"
