// The media pipeline without a network: test pattern, H.264 and Speex round trips, FLV tag
// bodies read back by ffprobe/ffmpeg, devices, previews.
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QAudioDevice>
#include <QCameraDevice>
#include <QJsonArray>
#include <QMediaDevices>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>
#include <cmath>

#include "platform/core/Settings.h"
#include "platform/core/Timers.h"
#include "platform/media/Camera.h"
#include "platform/media/FlvTags.h"
#include "platform/media/H264Encoder.h"
#include "platform/media/MediaDevices.h"
#include "platform/media/StreamPlayer.h"
#include "platform/media/StreamPublisher.h"
#include "platform/rtmp/NetConnection.h"
#include "platform/rtmp/NetStream.h"
#include "platform/media/Microphone.h"
#include "platform/media/SpeexCodec.h"
#include "platform/media/TestPattern.h"
#include "platform/media/VideoDecoder.h"
#include "platform/media/VideoView.h"

#include "../rtmp/ScriptedServer.h"

using namespace platform;
using namespace platform::media;

namespace {

// It has to lie between TestPattern::kEarliestCaptureMs and kLatestCaptureMs, because read()
// refuses a stamp with a time outside that range.
constexpr qint64 kT0 = 1798000000000; // a wall-clock time in 2026

// The stamped time follows from the number, 66 ms a frame: frame 3 carries kT0 + 198. Tests can
// therefore check a decoded picture's time from its number alone.
QImage frameAt(quint32 n, int w = 320, int h = 240, quint8 cam = 0)
{
    return TestPattern::render(w, h, {n, kT0 + n * 66, cam});
}

// Energy of one frequency (Goertzel) relative to the signal's energy.
double toneShare(const QByteArray &pcm, double hz)
{
    const qint16 *s = reinterpret_cast<const qint16 *>(pcm.constData());
    const int n = int(pcm.size() / 2);
    // The samples are taken to be 16 kHz, 16-bit mono. PCM at another rate would be measured at
    // the wrong frequency.
    const double k = 2 * std::cos(2 * M_PI * hz / 16000);
    double p1 = 0, p2 = 0, energy = 0;
    for (int i = 0; i < n; ++i) {
        const double x = s[i] / 32768.0;
        energy += x * x;
        const double p = x + k * p1 - p2;
        p2 = p1;
        p1 = p;
    }
    // For a pure tone of amplitude A over n samples the power is about (A * n / 2) squared and the
    // energy about A * A * n / 2. Dividing by energy * n / 2 then gives about 1 whatever the
    // loudness, and near 0 for a tone at another frequency. Silence has no energy and gives 0
    // instead of a division by zero.
    const double power = p1 * p1 + p2 * p2 - k * p1 * p2;
    return energy > 0 ? power / (energy * n / 2) : 0;
}

QByteArray run(const QString &program, const QStringList &args, bool *ok)
{
    // A program that does not start, runs longer than 60 s, crashes or exits with another code
    // than 0 clears *ok. The end of its error output is then logged. Standard output is returned
    // in either case, so callers check ok before they read it.
    QProcess p;
    p.start(program, args);
    *ok = p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!*ok)
        qWarning() << program << args << p.readAllStandardError().right(2000);
    return p.readAllStandardOutput();
}

} // namespace

// The tests share no members. Where devices are involved, time moves through advance() on a
// VirtualTimers object, which is why exact numbers of frames and samples can be expected. Waits in
// real time are needed just for worker threads, the network and outside programs.
class TestMediaPipeline : public QObject
{
    Q_OBJECT
private slots:
    void patternRoundTrip_data();
    void patternRoundTrip();
    void patternRejectsOtherPictures_data();
    void patternRejectsOtherPictures();
    void patternRefusesRandomStrips();
    void h264RoundTripKeepsFrameOrder_data();
    void h264RoundTripKeepsFrameOrder();
    void h264KeyframesAtStartOnRequestAndInterval_data();
    void h264KeyframesAtStartOnRequestAndInterval();
    void h264ConfigurationIsBaselineLevel21();
    void decoderIgnoresBadInput_data();
    void decoderIgnoresBadInput();
    void decoderRefusesHugePictures();
    void speexRoundTripKeepsTheTone();
    void flvTagBodies_data();
    void flvTagBodies();
    void flvFileReadByFfprobeAndFfmpeg();
    void cameraIndexRule_data();
    void cameraIndexRule();
    void captureFormatChoice_data();
    void captureFormatChoice();
    void syntheticCameraRunsOnTheTimers();
    void syntheticCameraCountFromTheSetting_data();
    void syntheticCameraCountFromTheSetting();
    void deviceListFollowsTheSystem();
    void syntheticMicrophoneToneAndGain_data();
    void syntheticMicrophoneToneAndGain();
    void inputFormatsConvertTo16kMono_data();
    void inputFormatsConvertTo16kMono();
    void speexDecoderIgnoresGarbage_data();
    void speexDecoderIgnoresGarbage();
    void previewShowsRawOrEncodedPicture();
    void playerBehindDropsToTheNextKeyframe();
    void publisherBehindDropsFrames();
    void publisherSendsNoEmptyMedia();
};

void TestMediaPipeline::patternRoundTrip_data()
{
    QTest::addColumn<quint32>("frame");
    QTest::addColumn<qint64>("ms");
    QTest::addColumn<int>("camera");
    QTest::addColumn<QSize>("drawn");
    QTest::addColumn<QSize>("read");
    // The earliest time is still accepted and the latest one is not, so the two extreme rows use
    // kEarliestCaptureMs itself and kLatestCaptureMs - 1.
    QTest::newRow("zero, earliest time") << 0u << TestPattern::kEarliestCaptureMs << 0 << QSize(320, 240)
                                         << QSize(320, 240);
    QTest::newRow("all ones, latest time") << 0xFFFFFFFFu << TestPattern::kLatestCaptureMs - 1 << 255
                                           << QSize(320, 240) << QSize(320, 240);
    QTest::newRow("smallest picture") << 4242u << kT0 << 1 << QSize(64, 48) << QSize(64, 48);
    QTest::newRow("today, front") << 12345u << kT0 << 1 << QSize(320, 240) << QSize(320, 240);
    // The strip is 32 cells wide. At 320 pixels a cell is 10 pixels square, and scaling to 160
    // leaves 5; the row below goes from 5 to 20. The reader has to find the cells from the
    // picture's own width.
    QTest::newRow("scaled down") << 77u << kT0 + 5 << 0 << QSize(320, 240) << QSize(160, 120);
    QTest::newRow("scaled up") << 78u << kT0 + 9 << 1 << QSize(160, 120) << QSize(640, 480);
    QTest::newRow("odd size") << 99u << kT0 << 0 << QSize(352, 288) << QSize(352, 288);
}

void TestMediaPipeline::patternRoundTrip()
{
    QFETCH(quint32, frame);
    QFETCH(qint64, ms);
    QFETCH(int, camera);
    QFETCH(QSize, drawn);
    QFETCH(QSize, read);
    const PatternStamp s{frame, ms, quint8(camera)};
    QImage img = TestPattern::render(drawn.width(), drawn.height(), s);
    QCOMPARE(img.size(), drawn);
    if (read != drawn)
        img = img.scaled(read, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const auto back = TestPattern::read(img);
    QVERIFY(back.has_value());
    QCOMPARE(back->frame, frame);
    QCOMPARE(back->captureMs, ms);
    QCOMPARE(int(back->camera), camera);
}

void TestMediaPipeline::patternRejectsOtherPictures_data()
{
    QTest::addColumn<QImage>("image");
    QImage black(320, 240, QImage::Format_RGB32);
    black.fill(Qt::black);
    QImage white(320, 240, QImage::Format_RGB32);
    white.fill(Qt::white);
    // One cell of the strip (10 pixels square at 320 wide) inverted, in each of its fields.
    const auto flipped = [](int bit) {
        // Each call starts from a fresh valid picture and spoils one cell, so a refusal is due to
        // that cell alone.
        QImage img = frameAt(5);
        // Cells are numbered row by row. Cell 60 is in row 1, column 28, so its square begins at x
        // = 280, y = 10.
        const int x0 = (bit % TestPattern::kCellsPerRow) * 10, y0 = (bit / TestPattern::kCellsPerRow) * 10;
        for (int y = y0; y < y0 + 10; ++y)
            for (int x = x0; x < x0 + 10; ++x)
                img.setPixel(x, y, qGray(img.pixel(x, y)) > 128 ? qRgb(16, 16, 16) : qRgb(235, 235, 235));
        return img;
    };
    // The strip moved down by one row of cells, as a cropped or shifted picture shows it.
    QImage shifted = frameAt(6);
    {
        // The strip is copied out first, because the picture cannot be the source and the target
        // of the same painting. Its 40 pixels are 4 rows of cells at 10 pixels each.
        const QImage top = shifted.copy(0, 0, 320, 40);
        QPainter painter(&shifted);
        painter.drawImage(0, 10, top);
    }
    QTest::newRow("black") << black;
    QTest::newRow("white") << white;
    QTest::newRow("frame cell changed") << flipped(4);
    QTest::newRow("time cell changed") << flipped(60);
    QTest::newRow("camera cell changed") << flipped(87);
    QTest::newRow("tag cell changed") << flipped(90);
    QTest::newRow("checksum cell changed") << flipped(127);
    QTest::newRow("strip shifted") << shifted;
    // Together with the extreme rows of patternRoundTrip_data() this fixes both ends: the start
    // belongs to the accepted range and the end does not.
    QTest::newRow("time before the window") << TestPattern::render(320, 240, {1, TestPattern::kEarliestCaptureMs - 1, 0});
    QTest::newRow("time at the window's end") << TestPattern::render(320, 240, {1, TestPattern::kLatestCaptureMs, 0});
    // The value has 48 bits set, the widest time the strip is given here.
    QTest::newRow("time all ones") << TestPattern::render(320, 240, {1, 0xFFFFFFFFFFFF, 0});
    QTest::newRow("time zero") << TestPattern::render(320, 240, {1, 0, 0});
    QTest::newRow("null") << QImage();
    // At 20 pixels wide there is less than one pixel for each of the 32 cells.
    QTest::newRow("too small") << frameAt(1).scaled(20, 15);
}

void TestMediaPipeline::patternRejectsOtherPictures()
{
    QFETCH(QImage, image);
    QVERIFY(!TestPattern::read(image).has_value());
}

void TestMediaPipeline::patternRefusesRandomStrips()
{
    // Strips of random cells: none may read as a stamp. A check of one byte lets about one in
    // 256 through, which this many pictures would show dozens of times.
    QRandomGenerator random(20261227);
    // 64 by 48 is the smallest size the round trip uses, which keeps 20000 pictures quick to fill.
    // The generator has a fixed seed, so each run sees the same strips.
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(qRgb(128, 128, 128));
    const int cell = 64 / TestPattern::kCellsPerRow;
    int read = 0;
    for (int n = 0; n < 20000; ++n) {
        // These are 32 * 4 = 128 cells, each a random dark or light one, in the same two shades
        // that flipped() uses above.
        for (int bit = 0; bit < TestPattern::kCellsPerRow * TestPattern::kRows; ++bit) {
            const QRgb c = random.bounded(2) ? qRgb(235, 235, 235) : qRgb(16, 16, 16);
            const int x0 = (bit % TestPattern::kCellsPerRow) * cell, y0 = (bit / TestPattern::kCellsPerRow) * cell;
            for (int y = y0; y < y0 + cell; ++y)
                for (int x = x0; x < x0 + cell; ++x)
                    img.setPixel(x, y, c);
        }
        if (TestPattern::read(img))
            ++read;
    }
    QCOMPARE(read, 0);
}

void TestMediaPipeline::h264RoundTripKeepsFrameOrder_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("quality");
    QTest::addColumn<int>("bandwidth");
    QTest::newRow("camera mode, quality 81") << 320 << 240 << 81 << 0;
    QTest::newRow("low quality") << 320 << 240 << 20 << 0;
    // A quality of 0 with a bandwidth set is the opposite of the other rows, which set a quality
    // and leave the bandwidth at 0. The stamp has to stay readable under either kind of rate
    // control.
    QTest::newRow("bandwidth only") << 320 << 240 << 0 << 40000;
    QTest::newRow("preview size") << 160 << 120 << 81 << 0;
}

void TestMediaPipeline::h264RoundTripKeepsFrameOrder()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, quality);
    QFETCH(int, bandwidth);
    H264Encoder enc;
    QString error;
    H264Settings s;
    s.width = width;
    s.height = height;
    s.quality = quality;
    s.bandwidth = bandwidth;
    QVERIFY2(enc.open(s, &error), qPrintable(error));
    VideoDecoder dec;
    // The parameter sets travel apart from the pictures, so the decoder needs them before its
    // first unit.
    QVERIFY(dec.configure(enc.decoderConfiguration()));
    QList<quint32> seen;
    for (quint32 n = 0; n < 40; ++n) {
        QList<EncodedVideo> out;
        QVERIFY(enc.encode(frameAt(n, width, height), qint64(n) * 66, false, &out));
        // One picture in must give one unit out at once. An encoder that held pictures back for
        // reordering would fail here, and a live picture would lag behind.
        QCOMPARE(out.size(), 1); // no frame delay
        QImage pic;
        QVERIFY(dec.decode(out[0].data, out[0].timestampMs, &pic));
        QCOMPARE(pic.size(), QSize(width, height));
        // The compression is lossy, so the pixels are not compared. What must survive is the
        // stamp, and with it the number and the time of each frame.
        const auto stamp = TestPattern::read(pic);
        QVERIFY2(stamp.has_value(), qPrintable(QStringLiteral("frame %1 unreadable").arg(n)));
        seen << stamp->frame;
        QCOMPARE(stamp->captureMs, kT0 + n * 66);
    }
    QList<quint32> expected;
    for (quint32 n = 0; n < 40; ++n)
        expected << n;
    QCOMPARE(seen, expected);
    QCOMPARE(dec.errors(), 0);
}

void TestMediaPipeline::h264KeyframesAtStartOnRequestAndInterval_data()
{
    QTest::addColumn<double>("fps");
    QTest::addColumn<int>("forcedAt");
    // The forced frame falls between two regular keyframes in each row, so that it can only be a
    // keyframe because it was asked for.
    QTest::newRow("15 fps") << 15.0 << 7;
    QTest::newRow("30 fps") << 30.0 << 11;
    QTest::newRow("7.5 fps") << 7.5 << 3;
    QTest::newRow("1 fps") << 1.0 << 1;
}

void TestMediaPipeline::h264KeyframesAtStartOnRequestAndInterval()
{
    QFETCH(double, fps);
    QFETCH(int, forcedAt);
    H264Encoder enc;
    H264Settings s;
    s.fps = fps;
    s.quality = 81;
    QVERIFY(enc.open(s));
    // The step is kept as a fraction and each time is cut down to whole milliseconds, so the error
    // does not add up: at 30 fps the frames fall at 0, 33, 66 and 100.
    const double step = 1000.0 / fps;
    QList<qint64> keyTimes;
    // At 15 fps this makes 107 frames, the last one at 7066 ms. The two added frames carry the run
    // past the 7 s for the fractional rate too: 54 frames at 7.5 fps.
    for (int n = 0; n < int(fps * 7) + 2; ++n) {
        QList<EncodedVideo> out;
        const qint64 t = qint64(n * step);
        QVERIFY(enc.encode(frameAt(quint32(n)), t, n == forcedAt, &out));
        QCOMPARE(out.size(), 1);
        if (n == 0 || n == forcedAt)
            QVERIFY2(out[0].keyframe, qPrintable(QStringLiteral("frame %1 is no keyframe").arg(n)));
        if (out[0].keyframe)
            keyTimes << t;
    }
    QCOMPARE(keyTimes.first(), 0);
    for (int i = 1; i < keyTimes.size(); ++i)
        QVERIFY2(keyTimes[i] - keyTimes[i - 1] <= 2000,
                 qPrintable(QStringLiteral("%1 ms between keyframes").arg(keyTimes[i] - keyTimes[i - 1])));
    // With at most 2 s between them, 7 s need keyframes at about 0, 2, 4 and 6 s. The gap check
    // alone would pass with a single keyframe, because it would then have no pair to compare.
    QVERIFY(keyTimes.size() >= 4); // 7 s of frames
}

void TestMediaPipeline::h264ConfigurationIsBaselineLevel21()
{
    H264Encoder enc;
    QVERIFY(enc.open(H264Settings{}));
    const QByteArray c = enc.decoderConfiguration();
    // The fixed offsets below reach up to byte 8, and the later ones depend on the length read
    // from bytes 6 and 7.
    QVERIFY(c.size() > 11);
    QCOMPARE(quint8(c[0]), quint8(1));   // version
    QCOMPARE(quint8(c[1]), quint8(66));  // Baseline
    QCOMPARE(quint8(c[3]), quint8(21));  // level 2.1
    QCOMPARE(quint8(c[4]), quint8(0xFF)); // 4-byte lengths
    QCOMPARE(quint8(c[5]), quint8(0xE1)); // one SPS
    // The first parameter set starts at byte 8 and is spsLen long. The count of the second kind
    // follows it, then a two-byte length, then the set itself. With a length of 20 these are at
    // 28, 29 and 31. The low five bits of a unit's first byte are its type, 7 and 8 here.
    const int spsLen = quint8(c[6]) << 8 | quint8(c[7]);
    QCOMPARE(quint8(c[8]) & 0x1F, 7);
    QCOMPARE(quint8(c[8 + spsLen]), quint8(1)); // one PPS
    QCOMPARE(quint8(c[11 + spsLen]) & 0x1F, 8);
    // The AVCC units carry 4-byte lengths that add up to the whole unit.
    QList<EncodedVideo> out;
    QVERIFY(enc.encode(frameAt(0), 0, false, &out));
    const QByteArray &d = out[0].data;
    int at = 0;
    // Each round jumps over one length and its unit. The walk ends exactly at the size if the
    // lengths are right; one that is too long carries it past the end, and leftover bytes stop it
    // short.
    while (at + 4 <= d.size()) {
        const quint32 len = quint8(d[at]) << 24 | quint8(d[at + 1]) << 16 | quint8(d[at + 2]) << 8 | quint8(d[at + 3]);
        at += 4 + int(len);
    }
    QCOMPARE(at, int(d.size()));
}

void TestMediaPipeline::decoderIgnoresBadInput_data()
{
    QTest::addColumn<QByteArray>("config");
    QTest::addColumn<QList<QByteArray>>("units");
    H264Encoder enc;
    enc.open(H264Settings{});
    const QByteArray good = enc.decoderConfiguration();
    QList<EncodedVideo> out;
    enc.encode(frameAt(0), 0, true, &out);
    // value(0) gives an empty unit instead of an invalid access if the encoder returned nothing.
    const QByteArray key = out.value(0).data;
    QByteArray garbage(4000, 0);
    for (int i = 0; i < garbage.size(); ++i)
        garbage[i] = char((i * 7919) ^ (i >> 3));
    QByteArray badLength = key;
    // Only the top byte is changed, so the length becomes about 2 billion and still fits a signed
    // 32-bit number.
    badLength[0] = char(0x7F); // a NAL length far past the unit
    QTest::newRow("no configuration") << QByteArray() << QList<QByteArray>{key};
    QTest::newRow("configuration too short") << QByteArray("\x01\x42", 2) << QList<QByteArray>{key};
    QTest::newRow("garbage configuration") << garbage.left(40) << QList<QByteArray>{key};
    // The short units end inside the 4-byte length itself, at 3 bytes and at 1.
    QTest::newRow("garbage units") << good << QList<QByteArray>{garbage, garbage.left(3), QByteArray(1, 0)};
    QTest::newRow("length past the end") << good << QList<QByteArray>{badLength};
    QTest::newRow("truncated keyframe") << good << QList<QByteArray>{key.left(key.size() / 3)};
}

void TestMediaPipeline::decoderIgnoresBadInput()
{
    QFETCH(QByteArray, config);
    QFETCH(QList<QByteArray>, units);
    VideoDecoder dec;
    // The result is not checked, because some rows have a good configuration and others a bad one.
    // Either way the units are passed on, so decode() is also tried without a usable
    // configuration.
    dec.configure(config);
    for (const QByteArray &u : units) {
        QImage pic;
        if (dec.decode(u, 0, &pic)) {
            // whatever comes out of damaged input is no pattern frame
            QVERIFY(!TestPattern::read(pic).has_value());
        }
    }
    // The decoder still works for a good stream afterwards.
    H264Encoder enc;
    QVERIFY(enc.open(H264Settings{}));
    // The same decoder is used again on purpose. Whatever the bad input left in it must be gone
    // after a new configuration, or one damaged stream would spoil the next.
    QVERIFY(dec.configure(enc.decoderConfiguration()));
    QList<EncodedVideo> out;
    QVERIFY(enc.encode(frameAt(9), 0, true, &out));
    QImage pic;
    QVERIFY(dec.decode(out[0].data, 0, &pic));
    QCOMPARE(TestPattern::read(pic)->frame, 9u);
}

void TestMediaPipeline::decoderRefusesHugePictures()
{
    // A stream whose pictures exceed the decoder's bound gives no picture (and allocates none).
    H264Encoder enc;
    H264Settings s;
    s.width = 4096;
    s.height = 4096;
    // The default level, 2.1, is meant for much smaller pictures, so a higher one is set to get a
    // stream of this size at all.
    s.level = QStringLiteral("5.2");
    QVERIFY(enc.open(s));
    QList<EncodedVideo> out;
    QVERIFY(enc.encode(TestPattern::render(4096, 4096, {1, kT0, 0}), 0, true, &out));
    VideoDecoder dec;
    // The result is left unchecked: the refusal may come here or in decode(). What counts is that
    // no picture comes out.
    dec.configure(enc.decoderConfiguration());
    QImage pic;
    QVERIFY(!dec.decode(out[0].data, 0, &pic));
    QVERIFY(pic.isNull());
}

void TestMediaPipeline::speexRoundTripKeepsTheTone()
{
    VirtualTimers timers;
    SyntheticMicrophone mic(&timers);
    SpeexEncoder enc;
    SpeexDecoder dec;
    QString error;
    QVERIFY2(enc.open(&error), qPrintable(error));
    QVERIFY2(dec.open(&error), qPrintable(error));
    // 320 samples are 20 ms at 16 kHz and 640 bytes. The counts below rest on this.
    QCOMPARE(enc.frameSamples(), 320);
    QByteArray in, decoded;
    QList<qint64> stamps;
    // QVERIFY returns from the function it stands in, so a failure in here ends the lambda and not
    // the test. The test is still marked as failed and goes on to the checks below.
    connect(&mic, &Microphone::samples, this, [&](const QByteArray &pcm, qint64 ms) {
        in.append(pcm);
        QList<EncodedAudio> packets;
        enc.encode(pcm, ms, &packets);
        for (const EncodedAudio &p : packets) {
            QVERIFY(!p.data.isEmpty());
            QVERIFY(p.data.size() < 200); // a wideband frame, not raw samples
            stamps << p.timestampMs;
            // Each packet goes into an FLV tag and out again before it is decoded, so the tag
            // functions take part in the round trip.
            decoded.append(dec.decode(flv::parseAudio(flv::speexAudio(p.data))->payload));
        }
    });
    mic.acquire();
    timers.advance(1000);
    // One second is 16000 samples of 2 bytes, which is 50 packets of 20 ms. The decoded sound must
    // have the same length, so no packet may be lost or swallowed at the start.
    QCOMPARE(in.size(), 32000);
    QCOMPARE(stamps.size(), 50);
    for (int i = 1; i < stamps.size(); ++i)
        QCOMPARE(stamps[i] - stamps[i - 1], 20);
    QCOMPARE(decoded.size(), 32000);
    // Past the codec's start-up, the tone dominates and no other tone appears.
    const QByteArray tail = decoded.mid(8000);
    // The first 8000 bytes, a quarter of a second, are left out while the codec settles. The limit
    // of 0.7 is lower than the 0.9 used for uncoded sound, because the coding adds noise.
    QVERIFY2(toneShare(tail, 440) > 0.7, qPrintable(QString::number(toneShare(tail, 440))));
    QVERIFY(toneShare(tail, 1000) < 0.05);
    QCOMPARE(dec.errors(), 0);
    QVERIFY(dec.decode(QByteArray()).isEmpty());
}

void TestMediaPipeline::flvTagBodies_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("expected");
    // The literal is split before "CFG" because C and F are hexadecimal digits and would otherwise
    // be read as part of the escape. The length is given explicitly, since the zero bytes would
    // end a plain C string.
    QTest::newRow("sequence header") << flv::videoSequenceHeader("CFG") << QByteArray("\x17\x00\x00\x00\x00" "CFG", 8);
    QTest::newRow("keyframe") << flv::videoNalus("NAL", true) << QByteArray("\x17\x01\x00\x00\x00" "NAL", 8);
    // The first byte holds the kind of frame in its upper half, 1 for a keyframe and 2 for the
    // others, and the codec, 7, in its lower half. The last three bytes are the time offset: 66 is
    // 0x42.
    QTest::newRow("inter frame, cts 66") << flv::videoNalus("N", false, 66) << QByteArray("\x27\x01\x00\x00\x42" "N", 6);
    // The offset is a signed 24-bit number, so -1 is written as FF FF FF.
    QTest::newRow("negative cts") << flv::videoNalus("", false, -1) << QByteArray("\x27\x01\xFF\xFF\xFF", 5);
    // 0xB2 is the sound format 11 in the upper half and the bits 0010 in the lower: a sample size
    // of 1 and a type of 0, as flvTagBodies() reads them back.
    QTest::newRow("speex") << flv::speexAudio("SPX") << QByteArray("\xB2" "SPX", 4);
}

void TestMediaPipeline::flvTagBodies()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, expected);
    QCOMPARE(body.toHex(), expected.toHex());
    if (body[0] == char(0xB2)) {
        const auto a = flv::parseAudio(body);
        QVERIFY(a);
        QCOMPARE(int(a->soundFormat), 11);
        QCOMPARE(int(a->soundSize), 1);
        QCOMPARE(int(a->soundType), 0);
        QCOMPARE(a->payload, body.mid(1));
    } else {
        const auto v = flv::parseVideo(body);
        QVERIFY(v);
        QCOMPARE(int(v->codec), 7);
        QCOMPARE(v->payload, body.mid(5));
        // Puts the three bytes together and extends the sign by hand: FF FF FF is 16777215, has
        // bit 0x800000 set, and becomes -1 after 0x1000000 is taken off.
        const qint32 cts = (qint32(quint8(body[2])) << 16 | quint8(body[3]) << 8 | quint8(body[4]));
        QCOMPARE(v->compositionTime, cts & 0x800000 ? cts - 0x1000000 : cts);
    }
    // Truncated bodies give nothing.
    QVERIFY(!flv::parseVideo(QByteArray("\x17\x01", 2)));
    QVERIFY(!flv::parseVideo(QByteArray()));
    QVERIFY(!flv::parseAudio(QByteArray()));
}

void TestMediaPipeline::flvFileReadByFfprobeAndFfmpeg()
{
    const QString ffprobe = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    // A machine without these programs fails the test; it is not skipped.
    QVERIFY2(!ffprobe.isEmpty() && !ffmpeg.isEmpty(), "ffmpeg and ffprobe (package ffmpeg) are needed");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("take.flv"));
    flv::FileWriter w(path);
    QVERIFY(w.open(true, true));
    H264Encoder venc;
    H264Settings s;
    s.quality = 81;
    QVERIFY(venc.open(s));
    SpeexEncoder aenc;
    QVERIFY(aenc.open());
    // The configuration goes in before any picture, because a reader cannot decode the pictures
    // without it.
    QVERIFY(w.writeVideo(0, flv::videoSequenceHeader(venc.decoderConfiguration())));
    VirtualTimers timers;
    SyntheticMicrophone mic(&timers);
    const int frames = 45; // 3 s at 15 fps
    qint64 audioMs = 0;
    for (int n = 0; n < frames; ++n) {
        // Whole-number division gives 0, 66, 133, 200 and so on, up to 2933 ms for the last frame.
        // The stamps inside the pictures count 66 ms a frame and drift away from this, so just the
        // frame number is compared later.
        const quint32 t = quint32(n * 1000 / 15);
        QList<EncodedVideo> out;
        QVERIFY(venc.encode(frameAt(quint32(n)), t, false, &out));
        for (const EncodedVideo &e : out)
            QVERIFY(w.writeVideo(quint32(e.timestampMs), flv::videoNalus(e.data, e.keyframe)));
        // The sound catches up with the picture after each frame, so the two kinds of tags are
        // mixed through the file. After the frame at 66 ms the packets for 0, 20, 40 and 60 are
        // written and audioMs stands at 80.
        while (audioMs < t) {
            QByteArray pcm;
            // The connection ends after one signal. An ordinary one would stay behind in each
            // round and write to a pcm that no longer exists. tick() is called directly, so the
            // timers never have to advance here.
            connect(&mic, &Microphone::samples, this, [&](const QByteArray &p, qint64) { pcm = p; },
                    Qt::SingleShotConnection);
            mic.tick();
            QList<EncodedAudio> packets;
            aenc.encode(pcm, audioMs, &packets);
            for (const EncodedAudio &p : packets)
                QVERIFY(w.writeAudio(quint32(p.timestampMs), flv::speexAudio(p.data)));
            audioMs += 20;
        }
    }
    // The file has to be complete on disk before the other programs open it.
    w.close();

    bool ok = false;
    const QByteArray json = run(ffprobe, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_streams"),
                                          QStringLiteral("-of"), QStringLiteral("json"), path}, &ok);
    QVERIFY(ok);
    const QJsonArray streams = QJsonDocument::fromJson(json).object().value(QStringLiteral("streams")).toArray();
    QCOMPARE(streams.size(), 2);
    // The two streams are told apart by their type and not by their place in the list, so their
    // order does not matter.
    QJsonObject video, audio;
    for (const auto &v : streams)
        (v.toObject().value(QStringLiteral("codec_type")).toString() == QStringLiteral("video") ? video : audio) = v.toObject();
    QCOMPARE(video.value(QStringLiteral("codec_name")).toString(), QStringLiteral("h264"));
    QVERIFY(video.value(QStringLiteral("profile")).toString().contains(QStringLiteral("Baseline")));
    QCOMPARE(video.value(QStringLiteral("level")).toInt(), 21);
    QCOMPARE(video.value(QStringLiteral("width")).toInt(), 320);
    QCOMPARE(video.value(QStringLiteral("height")).toInt(), 240);
    QCOMPARE(audio.value(QStringLiteral("codec_name")).toString(), QStringLiteral("speex"));
    QCOMPARE(audio.value(QStringLiteral("sample_rate")).toString(), QStringLiteral("16000"));
    QCOMPARE(audio.value(QStringLiteral("channels")).toInt(), 1);

    // ffmpeg decodes every frame, and the pattern reads back in order.
    const QByteArray raw = run(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                        QStringLiteral("-map"), QStringLiteral("0:v"), QStringLiteral("-f"),
                                        QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("bgra"),
                                        QStringLiteral("-vsync"), QStringLiteral("passthrough"), QStringLiteral("-")},
                               &ok);
    QVERIFY(ok);
    // Four bytes a pixel make 307200 bytes a picture. The frames follow each other without any
    // header, so the size of the output gives their number, and a repeated or lost one would
    // change it.
    const int frameBytes = 320 * 240 * 4;
    QCOMPARE(int(raw.size() / frameBytes), frames);
    for (int n = 0; n < frames; ++n) {
        // The image is a view into raw and copies nothing, so raw has to stay alive and unchanged
        // while pic is read.
        const QImage pic(reinterpret_cast<const uchar *>(raw.constData()) + n * frameBytes, 320, 240,
                         QImage::Format_RGB32);
        const auto stamp = TestPattern::read(pic);
        QVERIFY(stamp);
        QCOMPARE(stamp->frame, quint32(n));
    }
    // And the audio decodes to the tone's length.
    const QByteArray pcm = run(ffmpeg, {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                        QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-f"),
                                        QStringLiteral("s16le"), QStringLiteral("-ac"), QStringLiteral("1"),
                                        QStringLiteral("-ar"), QStringLiteral("16000"), QStringLiteral("-")},
                               &ok);
    QVERIFY(ok);
    // A millisecond is 16 samples of 2 bytes, so the 2940 ms written should give 94080 bytes. Two
    // packets of 640 bytes either way are allowed for the decoder's start and end.
    QVERIFY(qAbs(pcm.size() - audioMs * 32) <= 640 * 2);
    QVERIFY(toneShare(pcm.mid(8000), 440) > 0.7);
}

void TestMediaPipeline::cameraIndexRule_data()
{
    using P = Camera::Position;
    QTest::addColumn<QList<P>>("positions");
    QTest::addColumn<QString>("index");
    QTest::addColumn<int>("expected");
    // Index 0 asks for the back camera and 1 for the front one, wherever they are in the list.
    // Where no camera has the position asked for, the index counts along the list, and -1 says
    // that there is none.
    QTest::newRow("back first: 0") << QList<P>{P::Back, P::Front} << "0" << 0;
    QTest::newRow("back first: 1") << QList<P>{P::Back, P::Front} << "1" << 1;
    QTest::newRow("front listed first: 0 is the back one") << QList<P>{P::Front, P::Back} << "0" << 1;
    QTest::newRow("front listed first: 1 is the front one") << QList<P>{P::Front, P::Back} << "1" << 0;
    QTest::newRow("no positions: list order 0") << QList<P>{P::Unspecified, P::Unspecified} << "0" << 0;
    QTest::newRow("no positions: list order 1") << QList<P>{P::Unspecified, P::Unspecified} << "1" << 1;
    // There is no back camera to find, so index 0 takes the first in the list, although it is a
    // front one.
    QTest::newRow("one front camera: 0 falls to the list") << QList<P>{P::Front} << "0" << 0;
    QTest::newRow("one camera: 1 is missing") << QList<P>{P::Unspecified} << "1" << -1;
    QTest::newRow("third camera by list") << QList<P>{P::Back, P::Front, P::Unspecified} << "2" << 2;
    QTest::newRow("no cameras") << QList<P>{} << "0" << -1;
    QTest::newRow("not a number") << QList<P>{P::Back} << "back" << -1;
    QTest::newRow("negative") << QList<P>{P::Back} << "-1" << -1;
}

void TestMediaPipeline::cameraIndexRule()
{
    QFETCH(QList<Camera::Position>, positions);
    QFETCH(QString, index);
    QFETCH(int, expected);
    QCOMPARE(resolveCameraIndex(positions, index), expected);
}

void TestMediaPipeline::captureFormatChoice_data()
{
    QTest::addColumn<QList<CaptureFormat>>("formats");
    QTest::addColumn<bool>("favourArea");
    QTest::addColumn<int>("expected");
    // The request is 320 by 240 at 15 fps. With the size first, the exact size wins in spite of
    // its 5 fps. With the rate first that entry is out, and 640 by 480 is taken: the smaller 160
    // by 120 also keeps the rate but would lose detail.
    const QList<CaptureFormat> typical{{640, 480, 30}, {320, 240, 5}, {1280, 720, 30}, {160, 120, 30}};
    QTest::newRow("size first: exact size at a low rate") << typical << true << 1;
    QTest::newRow("rate first: the nearest size at the rate") << typical << false << 0;
    QTest::newRow("size first: never smaller when larger exists")
        << QList<CaptureFormat>{{160, 120, 15}, {352, 288, 15}} << true << 1;
    // Both entries are smaller than the request, so the larger of them, 176 by 144, is the best
    // that can be had.
    QTest::newRow("size first: smaller only when nothing is larger")
        << QList<CaptureFormat>{{160, 120, 15}, {176, 144, 15}} << true << 1;
    QTest::newRow("same size: the one that keeps the rate")
        << QList<CaptureFormat>{{320, 240, 10}, {320, 240, 30}} << true << 1;
    QTest::newRow("no formats") << QList<CaptureFormat>{} << true << -1;
    QTest::newRow("broken entries skipped") << QList<CaptureFormat>{{0, 0, 30}, {640, 480, 30}} << true << 1;
}

void TestMediaPipeline::captureFormatChoice()
{
    QFETCH(QList<CaptureFormat>, formats);
    QFETCH(bool, favourArea);
    QFETCH(int, expected);
    QCOMPARE(chooseCaptureFormat(formats, 320, 240, 15, favourArea), expected);
}

void TestMediaPipeline::syntheticCameraRunsOnTheTimers()
{
    VirtualTimers timers;
    // The camera stamps its pictures with this clock. A time outside the range that TestPattern
    // accepts would make each stamp unreadable.
    timers.setWallClock(QDateTime::fromMSecsSinceEpoch(kT0, Qt::UTC));
    MediaDevices devices(true, &timers);
    QCOMPARE(devices.cameraCount(), 2);
    Camera *back = devices.camera(QStringLiteral("0"));
    Camera *front = devices.camera(QStringLiteral("1"));
    QVERIFY(back && front && back != front);
    QCOMPARE(back->position(), Camera::Position::Back);
    QCOMPARE(front->position(), Camera::Position::Front);
    QCOMPARE(devices.camera(QStringLiteral("0")), back); // the same object each time
    QVERIFY(!devices.camera(QStringLiteral("2")));
    QVERIFY(devices.microphone());

    front->setMode(320, 240, 15);
    QList<PatternStamp> stamps;
    connect(front, &Camera::frame, this, [&](const QImage &img, qint64 ms) {
        QCOMPARE(img.size(), QSize(320, 240));
        auto s = TestPattern::read(img);
        QVERIFY(s);
        QCOMPARE(s->captureMs, ms);
        stamps << *s;
    });
    timers.advance(1000);
    QVERIFY(stamps.isEmpty()); // nobody holds the camera
    // The camera runs while someone holds it. The second before this gave no frame and did not use
    // up a number either, so the first stamp below is 0.
    front->acquire();
    timers.advance(1000);
    QCOMPARE(stamps.size(), 15);
    QCOMPARE(stamps.first().frame, 0u);
    QCOMPARE(stamps.last().frame, 14u);
    QCOMPARE(int(stamps.last().camera), 1);
    // The first frame comes one period after acquire(), at about 67 ms, and the fifteenth at 1000
    // ms.
    QCOMPARE(stamps.last().captureMs - stamps.first().captureMs, qint64(1000 - 67));
    front->release();
    timers.advance(1000);
    QCOMPARE(stamps.size(), 15);
}

void TestMediaPipeline::syntheticCameraCountFromTheSetting_data()
{
    QTest::addColumn<QString>("setting"); // "" leaves the default
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("back");
    QTest::addColumn<bool>("front");
    QTest::newRow("default") << "" << 2 << true << true;
    QTest::newRow("two") << "2" << 2 << true << true;
    QTest::newRow("one is the back camera") << "1" << 1 << true << false;
    QTest::newRow("none") << "0" << 0 << false << false;
    // The number is held between 0 and 2. A value that cannot be read as a number leaves the
    // default of 2 and does not mean none.
    QTest::newRow("more than two") << "5" << 2 << true << true;
    QTest::newRow("negative") << "-1" << 0 << false << false;
    QTest::newRow("not a number") << "two" << 2 << true << true;
}

void TestMediaPipeline::syntheticCameraCountFromTheSetting()
{
    QFETCH(QString, setting);
    QFETCH(int, count);
    QFETCH(bool, back);
    QFETCH(bool, front);
    // The first entry takes the place of the program's name, as in a real argument list.
    QStringList args{QStringLiteral("app"), QStringLiteral("--synthetic_camera=true")};
    if (!setting.isEmpty())
        args << QStringLiteral("--synthetic_cameras=") + setting;
    VirtualTimers timers;
    std::unique_ptr<MediaDevices> devices(MediaDevices::fromSettings(Settings::fromArguments(args), &timers));
    QVERIFY(devices->synthetic());
    QCOMPARE(devices->cameraCount(), count);
    Camera *b = devices->camera(QStringLiteral("0"));
    Camera *f = devices->camera(QStringLiteral("1"));
    QCOMPARE(b != nullptr, back);
    QCOMPARE(f != nullptr, front);
    if (b)
        QCOMPARE(b->position(), Camera::Position::Back);
    if (f)
        QCOMPARE(f->position(), Camera::Position::Front);
    // The microphone does not depend on the cameras.
    QVERIFY(devices->microphone());
    // Once the devices were looked at, their number stays.
    devices->setSyntheticCameraCount(count == 0 ? 2 : 0);
    // The number asked for just above differs from the current one in each row, 2 where there was
    // none and 0 otherwise, so a change that got through would be noticed here.
    QCOMPARE(devices->cameraCount(), count);
}

void TestMediaPipeline::deviceListFollowsTheSystem()
{
    VirtualTimers timers;
    MediaDevices devices(false, &timers);
    QVERIFY(!devices.synthetic());
    // The expectation is read from the system itself, so the test holds on a machine with no
    // camera or microphone as well as on one with several.
    const QList<QCameraDevice> inputs = QMediaDevices::videoInputs();
    QCOMPARE(devices.cameraCount(), int(inputs.size()));
    QCOMPARE(devices.cameraNames().size(), inputs.size());
    for (int i = 0; i < inputs.size(); ++i)
        QVERIFY(devices.camera(QString::number(i)));
    // The index is one further than the first free place. With a single front camera, index 1
    // could still find it by its position, as cameraIndexRule_data() shows for 1 meaning the front
    // one.
    QVERIFY(!devices.camera(QString::number(inputs.size() + 1)));
    QCOMPARE(devices.microphone() != nullptr, !QMediaDevices::defaultAudioInput().isNull());
}

void TestMediaPipeline::syntheticMicrophoneToneAndGain_data()
{
    QTest::addColumn<double>("gain");
    QTest::addColumn<int>("peak");
    // The factor is the gain divided by 50, on a tone with a peak of 8000: a gain of 20 gives 0.4
    // and so 3200. Gains over 100 are cut to 100, so 250 doubles the level and no more.
    QTest::newRow("default 50: as captured") << 50.0 << 8000;
    QTest::newRow("20") << 20.0 << 3200;
    QTest::newRow("100: doubled") << 100.0 << 16000;
    QTest::newRow("0: silence") << 0.0 << 0;
    QTest::newRow("above 100 is 100") << 250.0 << 16000;
}

void TestMediaPipeline::syntheticMicrophoneToneAndGain()
{
    QFETCH(double, gain);
    QFETCH(int, peak);
    VirtualTimers timers;
    SyntheticMicrophone mic(&timers);
    mic.setGain(gain);
    QByteArray pcm;
    connect(&mic, &Microphone::samples, this, [&](const QByteArray &p, qint64) { pcm.append(p); });
    mic.acquire();
    timers.advance(200);
    QCOMPARE(pcm.size(), 200 * 32);
    int maxAbs = 0;
    const qint16 *s = reinterpret_cast<const qint16 *>(pcm.constData());
    for (int i = 0; i < pcm.size() / 2; ++i)
        maxAbs = qMax(maxAbs, qAbs(int(s[i])));
    // One percent and one step are allowed, 81 for a peak of 8000, since the samples need not hit
    // the exact top of the wave.
    QVERIFY2(qAbs(maxAbs - peak) <= peak / 100 + 1, qPrintable(QString::number(maxAbs)));
    if (peak)
        QVERIFY(toneShare(pcm, 440) > 0.9);
}

void TestMediaPipeline::inputFormatsConvertTo16kMono_data()
{
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("sampleFormat");
    QTest::addColumn<int>("block"); // bytes handed over at a time
    QTest::newRow("48 kHz stereo float") << 48000 << 2 << int(QAudioFormat::Float) << 4096;
    // Blocks of 1001 bytes cut a 2-byte sample in half at their end. The converter has to keep the
    // odd byte for the next block, or all that follows would be shifted by a byte and turn to
    // noise.
    QTest::newRow("44.1 kHz mono 16-bit, odd blocks") << 44100 << 1 << int(QAudioFormat::Int16) << 1001;
    QTest::newRow("8 kHz mono 8-bit") << 8000 << 1 << int(QAudioFormat::UInt8) << 333;
    QTest::newRow("16 kHz stereo 32-bit") << 16000 << 2 << int(QAudioFormat::Int32) << 4000;
    QTest::newRow("22.05 kHz 6 channels 16-bit") << 22050 << 6 << int(QAudioFormat::Int16) << 1200;
}

void TestMediaPipeline::inputFormatsConvertTo16kMono()
{
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(int, sampleFormat);
    QFETCH(int, block);
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleFormat(QAudioFormat::SampleFormat(sampleFormat));
    // One second of a 440 Hz tone at half scale in every channel.
    QByteArray in;
    for (int i = 0; i < rate; ++i) {
        const double v = 0.5 * std::sin(2 * M_PI * 440 * i / rate);
        for (int c = 0; c < channels; ++c) {
            switch (f.sampleFormat()) {
            case QAudioFormat::Float: {
                const float x = float(v);
                in.append(reinterpret_cast<const char *>(&x), 4);
                break;
            }
            case QAudioFormat::Int16: {
                const qint16 x = qint16(std::lround(v * 32767));
                in.append(reinterpret_cast<const char *>(&x), 2);
                break;
            }
            case QAudioFormat::Int32: {
                const qint32 x = qint32(std::llround(v * 2147483647.0));
                in.append(reinterpret_cast<const char *>(&x), 4);
                break;
            }
            default: {
                // Unsigned 8-bit sound rests at 128 and not at 0, so the wave swings between about
                // 64 and 192.
                const quint8 x = quint8(std::lround(128 + v * 127));
                in.append(char(x));
            }
            }
        }
    }
    AudioConverter conv(f);
    QVERIFY(conv.valid());
    QByteArray out;
    for (qsizetype at = 0; at < in.size(); at += block)
        out.append(conv.convert(in.mid(at, block)));
    // One second in must be one second out at 16000 samples, whatever the input rate. Two samples
    // are allowed for what the resampling holds back at the end.
    QVERIFY2(qAbs(out.size() / 2 - 16000) <= 2, qPrintable(QString::number(out.size() / 2)));
    QVERIFY(toneShare(out, 440) > 0.9);
    int peak = 0;
    const qint16 *s = reinterpret_cast<const qint16 *>(out.constData());
    for (int i = 0; i < out.size() / 2; ++i)
        peak = qMax(peak, qAbs(int(s[i])));
    // Half scale is 16384. All channels carry the same tone, so mixing them must keep that level;
    // adding six of them up without dividing would overdrive it.
    QVERIFY2(qAbs(peak - 16384) < 700, qPrintable(QString::number(peak)));
    // Converted all at once: the same samples.
    AudioConverter whole(f);
    // Equal output means that neither the position in the resampling nor a cut sample is lost
    // between blocks, so the size of the device's blocks cannot be heard.
    QCOMPARE(whole.convert(in), out);
    // A format it cannot read gives nothing.
    QAudioFormat unknown;
    QVERIFY(!AudioConverter(unknown).valid());
    QVERIFY(AudioConverter(unknown).convert(in).isEmpty());
}

void TestMediaPipeline::speexDecoderIgnoresGarbage_data()
{
    QTest::addColumn<QByteArray>("packet");
    QByteArray noise(2000, 0);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char((i * 2654435761u) >> 13);
    QTest::newRow("one byte") << QByteArray(1, char(0xFF));
    QTest::newRow("noise 60 bytes") << noise.left(60);
    QTest::newRow("noise 2000 bytes") << noise;
    QTest::newRow("all ones") << QByteArray(200, char(0xFF));
    QTest::newRow("zeros") << QByteArray(70, 0);
}

void TestMediaPipeline::speexDecoderIgnoresGarbage()
{
    QFETCH(QByteArray, packet);
    SpeexDecoder dec;
    QVERIFY(dec.open());
    // The packet is repeated because the decoder carries its state from one to the next, and
    // damage might show only after several.
    for (int i = 0; i < 20; ++i) {
        const QByteArray pcm = dec.decode(packet);
        // at most the frames that fit in the packet, each 320 samples
        QVERIFY(pcm.size() <= qMax<qsizetype>(640, packet.size() * 640));
        QCOMPARE(pcm.size() % 2, 0);
    }
    // And a good packet still decodes afterwards.
    SpeexEncoder enc;
    QVERIFY(enc.open());
    QList<EncodedAudio> out;
    // 640 zero bytes are exactly one frame of 320 samples, so one packet must come out. The
    // decoder that had the garbage gets it, not a fresh one.
    enc.encode(QByteArray(640, 0), 0, &out);
    QCOMPARE(out.size(), 1);
    QCOMPARE(dec.decode(out[0].data).size(), 640);
}

void TestMediaPipeline::previewShowsRawOrEncodedPicture()
{
    VirtualTimers timers;
    SyntheticCamera cam(QStringLiteral("0"), Camera::Position::Back, &timers);
    cam.setMode(320, 240, 10);
    VideoView view(120, 120);
    QCOMPARE(view.size(), QSize(120, 120));
    view.attachCamera(&cam);
    // Attaching the camera is enough to start it: the view holds it for as long as it shows it.
    QVERIFY(cam.capturing());
    timers.advance(300);
    QCOMPARE(view.framesShown(), 3);
    // At 10 fps, 300 ms give the frames 0, 1 and 2, and the view keeps the newest.
    QCOMPARE(TestPattern::read(view.currentImage())->frame, 2u);

    // Loopback: only what the publisher hands back as encoded is shown.
    cam.setLoopback(true);
    timers.advance(300);
    // The camera goes on producing during these 300 ms, but in loopback the raw frames must not
    // reach the view.
    QCOMPARE(view.framesShown(), 3);
    QImage encoded = frameAt(1234);
    cam.deliverEncoded(encoded, 0);
    QCOMPARE(view.framesShown(), 4);
    QCOMPARE(TestPattern::read(view.currentImage())->frame, 1234u);

    // What the widget paints is the picture.
    VideoView full(320, 240);
    full.showFrame(frameAt(4321));
    // The widget has the size of the picture, so the cells of the strip are painted at their own
    // size and the stamp can be read from what was drawn.
    const auto painted = TestPattern::read(full.grab().toImage());
    QVERIFY(painted);
    QCOMPARE(painted->frame, 4321u);

    view.clear();
    QVERIFY(view.currentImage().isNull());
    // Clearing the view gives the camera up, which stops it because nobody else holds it. The
    // encoded picture sent afterwards must be ignored, so the count stays at 4.
    QVERIFY(!cam.capturing());
    cam.deliverEncoded(encoded, 0);
    QCOMPARE(view.framesShown(), 4);
}

void TestMediaPipeline::playerBehindDropsToTheNextKeyframe()
{
    // The stream's messages are fed straight into the player, faster than it decodes.
    rtmp::NetConnection nc;
    // The stream is never connected. The test raises its videoMessage signal itself, which lets it
    // feed frames as fast as it likes.
    rtmp::NetStream ns(&nc);
    StreamPlayer player(&ns, false);
    QList<quint32> decoded;
    connect(&player, &StreamPlayer::frameDecoded, this, [&](const QImage &img, quint32) {
        auto stamp = TestPattern::read(img);
        QVERIFY(stamp);
        decoded << stamp->frame;
    });
    H264Encoder enc;
    H264Settings s;
    s.quality = 81;
    QVERIFY(enc.open(s));
    // The expected numbers below rest on this interval: keyframes are due at 0, 30, 60 and 90.
    QCOMPARE(enc.keyInterval(), 30);
    emit ns.videoMessage(flv::videoSequenceHeader(enc.decoderConfiguration()), 0);
    QList<int> keyframes;
    auto feed = [&](int from, int to) {
        for (int n = from; n < to; ++n) {
            QList<EncodedVideo> out;
            QVERIFY(enc.encode(frameAt(quint32(n)), n * 66, false, &out));
            if (out[0].keyframe)
                keyframes << n;
            emit ns.videoMessage(flv::videoNalus(out[0].data, out[0].keyframe), quint32(n * 66));
        }
    };
    feed(0, 75); // no event loop meanwhile: the worker's results wait
    QCOMPARE(keyframes.value(0), 0);
    QCOMPARE(player.pendingFrames(), StreamPlayer::kMaxFramesInFlight);
    // 75 frames went in and 30 are on their way, so the other 45 were dropped. The keyframe due at
    // 60 is among them, because there was no room for it either.
    QCOMPARE(player.framesDropped(), 45);
    QVERIFY(QTest::qWaitFor([&] { return player.pendingFrames() == 0; }, 10000));
    // Units up to the next keyframe are still dropped; one comes within the key interval.
    feed(75, 75 + enc.keyInterval() + 5);
    QVERIFY(QTest::qWaitFor([&] { return player.pendingFrames() == 0; }, 10000));
    // Decoding can start again just at a keyframe, since the frames before it build on ones that
    // were dropped. The second feed runs from 75 to 109, so with the regular interval it finds the
    // one at 90, and the frames 0 to 29 and 90 to 109 are expected.
    const auto next = std::find_if(keyframes.cbegin(), keyframes.cend(), [](int n) { return n >= 75; });
    QVERIFY(next != keyframes.cend());
    QList<quint32> expected;
    for (quint32 n = 0; n < 30; ++n)
        expected << n;
    for (int n = *next; n < 75 + enc.keyInterval() + 5; ++n)
        expected << quint32(n);
    QCOMPARE(decoded, expected);
    // A frame decoded after a gap, without the ones it builds on, would give an error or a broken
    // picture. None may get that far.
    QCOMPARE(player.videoErrors(), 0);
}

void TestMediaPipeline::publisherBehindDropsFrames()
{
    // Without a published stream the publisher encodes only for a loopback preview.
    VirtualTimers timers;
    SyntheticCamera cam(QStringLiteral("0"), Camera::Position::Back, &timers);
    cam.setMode(320, 240, 10);
    rtmp::NetConnection nc;
    rtmp::NetStream ns(&nc);
    StreamPublisher pub(&ns);
    pub.attachCamera(&cam);
    QList<quint32> previews;
    connect(&cam, &Camera::encodedFrame, this, [&](const QImage &img, qint64) { previews << TestPattern::read(img)->frame; });
    timers.advance(1000); // nothing to do: neither publishing nor loopback
    QCoreApplication::processEvents();
    QVERIFY(previews.isEmpty());
    QCOMPARE(pub.framesDropped(), 0);
    cam.setLoopback(true);
    // The first second used the numbers 0 to 9, so these ten frames are 10 to 19.
    timers.advance(1000); // ten frames at once, the worker's results not yet taken
    QCOMPARE(pub.framesDropped(), 10 - StreamPublisher::kMaxFramesInFlight);
    QVERIFY(QTest::qWaitFor([&] { return previews.size() == StreamPublisher::kMaxFramesInFlight; }, 10000));
    // The first four frames are kept and the six later ones dropped: a full queue turns new frames
    // away and does not push old ones out.
    QCOMPARE(previews, QList<quint32>({10, 11, 12, 13}));
    QCOMPARE(pub.videoFramesSent(), 0);
    // At the pace of the camera nothing is dropped.
    for (int i = 0; i < 10; ++i) {
        timers.advance(100);
        // Waiting for each preview frees its place in the queue before the next frame comes.
        QVERIFY(QTest::qWaitFor([&] { return previews.size() == StreamPublisher::kMaxFramesInFlight + i + 1; }, 10000));
    }
    QCOMPARE(pub.framesDropped(), 10 - StreamPublisher::kMaxFramesInFlight);
    // These ten frames are 20 to 29, so the last number shows that none was skipped in between.
    QCOMPARE(previews.last(), 29u);
}

void TestMediaPipeline::publisherSendsNoEmptyMedia()
{
    // A camera that hands over an empty picture and a microphone that hands over no samples,
    // between real ones: on the wire every media message carries a tag with a payload.
    rtmptest::ScriptedServer server;
    rtmp::NetConnection nc;
    nc.connect(server.url());
    // The stream gets its id from the server after the connection stands, and publishing needs
    // that id. Both waits run the event loop, which the network traffic depends on.
    QTRY_VERIFY_WITH_TIMEOUT(nc.connected(), 5000);
    rtmp::NetStream ns(&nc);
    QTRY_VERIFY_WITH_TIMEOUT(ns.streamId() != 0, 5000);
    ns.publish(QStringLiteral("cam"));
    QVERIFY(ns.isPublishing());

    VirtualTimers timers;
    timers.setWallClock(QDateTime::fromMSecsSinceEpoch(kT0, Qt::UTC));
    SyntheticCamera cam(QStringLiteral("0"), Camera::Position::Back, &timers);
    cam.setMode(160, 120, 10);
    SyntheticMicrophone mic(&timers);
    StreamPublisher pub(&ns);
    pub.attachCamera(&cam);
    pub.attachAudio(&mic);
    for (int round = 0; round < 3; ++round) {
        // The empty picture and the empty samples are raised by hand just ahead of the real ones,
        // so they pass through the same queue in front of them.
        emit cam.frame(QImage(), kT0 + round * 100);
        emit mic.samples(QByteArray(), kT0 + round * 100);
        timers.advance(100); // one picture of the camera
        // The encoder takes pictures in order: once the real one is out, so is the empty one.
        QTRY_COMPARE_WITH_TIMEOUT(pub.videoFramesSent(), qint64(round + 1), 5000);
    }
    // Nothing was dropped, so the empty pictures did not disappear through a full queue; they went
    // to the encoder and left no message.
    QCOMPARE(pub.framesDropped(), 0);
    QVERIFY(pub.audioFramesSent() > 0);
    // Everything counted as sent has reached the server.
    QTRY_COMPARE_WITH_TIMEOUT(server.messages(8).size(), qsizetype(pub.audioFramesSent()), 5000);
    // Message type 8 is sound and 9 is picture. The extra picture message is the sequence header,
    // which videoFramesSent() does not count.
    QTRY_COMPARE_WITH_TIMEOUT(server.messages(9).size(), qsizetype(1 + pub.videoFramesSent()), 5000);
    // The header has to be the first picture message, for a viewer cannot decode what comes before
    // it.
    const auto header = flv::parseVideo(server.messages(9).first().body);
    QVERIFY(header && header->packetType == flv::AvcPacket::SequenceHeader);
    for (const rtmp::Message &m : server.messages(9).mid(1)) {
        const auto tag = flv::parseVideo(m.body);
        QVERIFY(tag && tag->packetType == flv::AvcPacket::Nalu);
        QVERIFY(!tag->payload.isEmpty());
    }
    for (const rtmp::Message &m : server.messages(8)) {
        const auto tag = flv::parseAudio(m.body);
        QVERIFY(tag && !tag->payload.isEmpty());
    }
}

QTEST_MAIN(TestMediaPipeline)
#include "tst_media_pipeline.moc"
