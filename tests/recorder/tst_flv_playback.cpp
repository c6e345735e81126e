// Progressive FLV playback: the incremental reader's framing and bounds, and the player over
// real HTTP from the stand-in (whole, damaged and missing files, loading without starting,
// frames presented by their timestamps on the virtual clock).
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "ClockPump.h"
#include "StandIn.h"
#include "platform/amf/Amf0.h"
#include "platform/core/Services.h"
#include "platform/core/Timers.h"
#include "platform/media/FlvReader.h"
#include "platform/media/FlvTags.h"
#include "platform/media/H264Encoder.h"
#include "platform/media/ProgressivePlayer.h"
#include "platform/media/SpeexCodec.h"
#include "platform/media/TestPattern.h"
#include "platform/media/VideoView.h"
#include "platform/web/StreamingGet.h"

#include <QPointer>

using namespace platform;
using namespace platform::media;

namespace {

constexpr qint64 kCaptureMs = 1798000000000; // a wall-clock time in 2026

// Big-endian, as FLV stores its numbers. The casts keep the low byte of each shift, so anything
// above 24 bits is dropped.
QByteArray be24(quint32 v)
{
    QByteArray b;
    b.append(char(v >> 16)).append(char(v >> 8)).append(char(v));
    return b;
}
QByteArray be32(quint32 v)
{
    return QByteArray(1, char(v >> 24)) + be24(v);
}
// Builds 13 bytes: signature and version, the flags (5 is audio and video), the header size 9, and
// the zero previous-tag size that stands before the first tag. The explicit length 4 belongs to
// the signature literal.
QByteArray header(quint8 flags = 5)
{
    return QByteArray("FLV\x01", 4) + char(flags) + be32(9) + be32(0);
}
// The timestamp is split as FLV wants it: the low 24 bits first, then the top 8 bits in a byte of
// their own. The tag header is 11 bytes, so a 2-byte body ends with the trailer 13. A trailer of 0
// or more replaces the computed one, which lets a test write a wrong size.
QByteArray tag(quint8 type, quint32 ts, const QByteArray &body, qint64 trailer = -1)
{
    return char(type) + be24(quint32(body.size())) + be24(ts & 0xFFFFFF) + char(ts >> 24) + be24(0) + body
        + be32(trailer < 0 ? quint32(11 + body.size()) : quint32(trailer));
}

// A file of the test pattern: the AVC sequence header, then `frames` pictures 100 ms apart
// (frame numbers from 1), with a Speex packet beside each when audio is asked for.
QList<QByteArray> patternTags(int frames, bool audio, quint8 videoCodec = flv::kCodecAvc)
{
    H264Encoder enc;
    H264Settings s;
    s.width = 64;
    s.height = 48;
    s.quality = 80;
    s.bandwidth = 0;
    // An encoder that does not open gives an empty list, so the file is only a header and the
    // counts in the tests fail.
    if (!enc.open(s))
        return {};
    SpeexEncoder speex;
    speex.open();
    QList<QByteArray> tags;
    // The decoder configuration has to come before the first picture, since the pictures cannot be
    // decoded without it.
    tags << tag(9, 0, flv::videoSequenceHeader(enc.decoderConfiguration()));
    for (int n = 1; n <= frames; ++n) {
        QList<EncodedVideo> out;
        // Only picture 1 is asked for as a keyframe. The encoder is given n * 100, but the tag
        // below carries (n - 1) * 100, so playback starts at timestamp 0.
        enc.encode(TestPattern::render(64, 48, {quint32(n), kCaptureMs + n * 100, 0}), n * 100, n == 1, &out);
        for (const auto &v : out) {
            QByteArray body = flv::videoNalus(v.data, v.keyframe);
            // The high four bits hold the frame type and the low four the codec, so 0x17 with
            // codec 2 becomes 0x12. The sequence header above keeps its AVC mark.
            if (videoCodec != flv::kCodecAvc)
                body[0] = char((body[0] & 0xF0) | videoCodec);
            tags << tag(9, quint32((n - 1) * 100), body);
        }
        if (audio) {
            QList<EncodedAudio> packets;
            // Silence of 3200 zero bytes per picture. The packets made from it all carry the
            // timestamp of their picture and follow it in the file.
            speex.encode(QByteArray(640 * 5, 0), (n - 1) * 100, &packets);
            for (const auto &p : packets)
                tags << tag(8, quint32((n - 1) * 100), flv::speexAudio(p.data));
        }
    }
    return tags;
}

QByteArray patternFile(int frames, bool audio = false)
{
    return header() + patternTags(frames, audio).join();
}

// A loopback server that answers every request with the bytes it is given (headers and all),
// for replies larger than a dictated reply of the stand-in can carry, or broken on purpose.
class RawHttp : public QTcpServer
{
public:
    QByteArray reply;
    // When false the connection stays open after the reply, which with an empty reply makes a
    // server that accepts and then says nothing.
    bool close = true;
    // Lets a test see that a client has connected. QPointer turns null if a socket is deleted
    // while still listed.
    QList<QPointer<QTcpSocket>> sockets;
    RawHttp()
    {
        // Without a port argument the system picks a free one, which url() then reads back through
        // serverPort().
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *s = nextPendingConnection();
            sockets << s;
            connect(s, &QTcpSocket::readyRead, s, [this, s] {
                s->readAll();
                s->write(reply);
                // disconnectFromHost closes only after the pending bytes are written, so a large
                // reply still goes out in full.
                if (close)
                    s->disconnectFromHost();
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/take.flv").arg(serverPort())); }
    // A length of 0 or more is announced in place of the real one. ok("FLV", 1000) promises 1000
    // bytes and sends 3, which the client sees as a body cut short.
    static QByteArray ok(const QByteArray &body, qint64 length = -1)
    {
        return "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: "
            + QByteArray::number(length < 0 ? body.size() : length) + "\r\nConnection: close\r\n\r\n" + body;
    }
};

} // namespace

class TestFlvPlayback : public QObject
{
    Q_OBJECT
    testsupport::StandIn standIn;
    VirtualTimers *timers = nullptr;

    // The whole body travels as hex in the query, two digits a byte, so this suits small files
    // only; larger ones go through RawHttp.
    QUrl served(const QByteArray &body, int status = 200)
    {
        QUrl u(standIn.url(QStringLiteral("/test/web/reply")));
        u.setQuery(QStringLiteral("hex=%1&status=%2&type=video/x-flv").arg(QString::fromLatin1(body.toHex())).arg(status));
        return u;
    }
    // stepMs is how far the virtual clock moves between checks. Tests that advance the clock
    // themselves pass 0.
    bool runUntil(const std::function<bool()> &cond, int stepMs = 20)
    {
        return testsupport::pumpUntil(timers, cond, 20000, stepMs);
    }
    // A record of what one player emitted, in order. Each status adds to both codes and
    // descriptions, so an index means the same event in both.
    struct Watch
    {
        QStringList codes;
        QStringList descriptions;
        QStringList playStatus;
        QList<quint32> frames; // pattern frame numbers
    };
    void watch(ProgressivePlayer *p, Watch *w)
    {
        connect(p, &ProgressivePlayer::netStatus, this, [w](const Value &v) {
            w->codes << v.field(QStringLiteral("code")).toText();
            w->descriptions << v.field(QStringLiteral("description")).toText();
        });
        connect(p, &ProgressivePlayer::playStatus, this,
                [w](const Value &v) { w->playStatus << v.field(QStringLiteral("code")).toText(); });
        // The frame number is read back out of the decoded picture, so the list proves both the
        // order and the content. A picture in which no pattern can be read adds nothing.
        connect(p, &ProgressivePlayer::frameDecoded, this, [w](const QImage &img, quint32) {
            if (auto s = TestPattern::read(img))
                w->frames << s->frame;
        });
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(standIn.start(&error), qPrintable(error));
        // The pointer is kept so that the tests can advance the same clock that is provided as the
        // Timers service.
        timers = new VirtualTimers;
        Services::provide<Timers>(timers);
    }
    void cleanupTestCase() { Services::clear(); }

    void readerInPieces_data();
    void readerInPieces();
    void readerDamage_data();
    void readerDamage();
    void readerBounds();
    void metadataThroughAmf0();

    void playerOutcomes_data();
    void playerOutcomes();
    void loadDoesNotStart();
    void framesFollowTheirTimestamps();
    void readerHeldBackByTheBound();
    void streamingGetFailures_data();
    void streamingGetFailures();
    void streamingGetHeldBackDoesNotTimeOut();
};

void TestFlvPlayback::readerInPieces_data()
{
    QTest::addColumn<int>("piece");
    QTest::newRow("one byte at a time") << 1;
    QTest::newRow("odd pieces") << 7;
    // One piece of 1 MiB, more than the small pattern file needs.
    QTest::newRow("whole") << (1 << 20);
}

void TestFlvPlayback::readerInPieces()
{
    QFETCH(int, piece);
    const QByteArray file = patternFile(6, true);
    FlvReader r;
    QList<FlvReader::Tag> tags;
    for (qsizetype at = 0; at < file.size(); at += piece) {
        // The tags are taken after every piece, so a tag must come out whole even if its header,
        // body or trailer was split between appends.
        QVERIFY(r.append(file.mid(at, piece)));
        while (auto t = r.take())
            tags << *t;
    }
    // Tells the reader that no more input follows. Only then can it distinguish a complete file
    // from one that stops inside a tag.
    r.finish();
    QVERIFY(!r.damaged());
    QVERIFY(r.atEnd());
    QCOMPARE(r.held(), 0);
    QCOMPARE(tags.size(), r.tagsRead());
    QCOMPARE(r.videoTags(), 7); // the sequence header and six pictures
    QCOMPARE(r.audioTags(), tags.size() - 7);
    QVERIFY(r.audioTags() >= 6);
    QCOMPARE(r.bytesRead(), file.size());
    QCOMPARE(tags.first().type, FlvReader::kVideo);
    // The sixth picture has timestamp (6 - 1) * 100, and the audio that follows it carries the
    // same one.
    QCOMPARE(tags.last().timestampMs, 500u);
}

void TestFlvPlayback::readerDamage_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("tagsBefore");
    QTest::addColumn<QString>("why");
    // Two sound tags come before most kinds of damage. They must remain available, hence the 2 in
    // those rows.
    const QByteArray two = header() + tag(9, 0, "\x17\x01\0\0\0abc") + tag(8, 10, "\xb2xyz");
    QTest::newRow("empty") << QByteArray() << 0 << "empty file";
    QTest::newRow("not FLV") << QByteArray("<html>not found</html>") << 0 << "not an FLV file";
    QTest::newRow("header cut") << header().left(7) << 0 << "truncated";
    QTest::newRow("absurd header size") << QByteArray("FLV\x01\x05", 5) + be32(0x7FFFFFFF) << 0 << "absurd header size";
    // left(12) applies to the last tag alone and leaves its 11-byte header and a single byte of
    // body.
    QTest::newRow("truncated tag") << two + tag(9, 20, "\x27\x01\0\0\0defgh").left(12) << 2 << "truncated";
    // Type, size and seven zero bytes make just the 11-byte tag header. The size must be refused
    // from the header, without waiting for a body.
    QTest::newRow("absurd tag size") << two + char(9) + be24(FlvReader::kMaxTagSize + 1) + QByteArray(7, 0) << 2
                                     << "absurd tag size";
    // The trailer says 99, so the tag before it is not handed out, and neither is the sound tag
    // that follows.
    QTest::newRow("size mismatch") << two + tag(9, 20, "\x27\x01\0\0\0d", 99) + tag(8, 30, "\xb2q") << 2 << "mismatch";
    QTest::newRow("unknown tag type") << two + tag(7, 20, "zz") << 2 << "unknown tag type";
    // Bit 0x20 of the type byte marks a filtered tag in FLV; the low bits still say video.
    QTest::newRow("encrypted tag") << two + tag(9 | 0x20, 20, "zz") << 2 << "encrypted";
    QTest::newRow("first previous size not 0") << QByteArray("FLV\x01\x05", 5) + be32(9) + be32(15) << 0 << "previous-tag size";
}

void TestFlvPlayback::readerDamage()
{
    QFETCH(QByteArray, file);
    QFETCH(int, tagsBefore);
    QFETCH(QString, why);
    FlvReader r;
    // The result is not checked because it differs by row: an empty or cut file is found out only
    // by finish(), while a wrong signature can be seen at once.
    r.append(file);
    r.finish();
    QVERIFY(r.damaged());
    QVERIFY2(r.error().contains(why), qPrintable(r.error()));
    QCOMPARE(r.queuedTags(), tagsBefore);
    // Nothing after the damage is taken in.
    QVERIFY(!r.append("FLV"));
    QCOMPARE(r.room(), 0);
}

void TestFlvPlayback::readerBounds()
{
    // A tag of the largest size is read; the bound on what is held refuses more input until
    // tags are taken.
    const QByteArray big(FlvReader::kMaxTagSize, 'v');
    FlvReader r;
    QVERIFY(r.append(header()));
    int appended = 0;
    // The timestamps count up from 0, and the loop ends at the first refusal.
    while (r.append(tag(9, quint32(appended), big)))
        ++appended;
    // Each tag adds 15 bytes of framing to its body, so four of them exceed 16 MB even before the
    // header is counted.
    QCOMPARE(appended, 3);             // three of 4 MB fit in 16 MB; a fourth would not
    QVERIFY(r.held() <= FlvReader::kMaxAhead);
    // A refusal for lack of room is not damage. The refused tag must leave no part behind, or the
    // append after take() would be read out of step.
    QVERIFY(!r.damaged());
    QVERIFY(r.take().has_value());
    QVERIFY(r.append(tag(9, 99, big)));
    // Three were queued, one was taken and one added.
    QCOMPARE(r.queuedTags(), 3);
}

void TestFlvPlayback::metadataThroughAmf0()
{
    // onMetaData (string, ECMA array with duration) and a broken script tag, which is skipped.
    const QByteArray meta = amf::encodeAmf0(Value(QStringLiteral("onMetaData")))
        + amf::encodeAmf0(Value::record({{QStringLiteral("duration"), 10.0}, {QStringLiteral("width"), 64}}));
    FlvReader r;
    // 0x02 opens an AMF0 string, whose length needs two bytes, and only one follows. The tag's own
    // framing is correct, so the reader goes on to the video tag.
    r.append(header() + tag(18, 0, meta) + tag(18, 0, "\x02\xff") + tag(9, 0, "\x17\x01\0\0\0a"));
    r.finish();
    QVERIFY2(!r.damaged(), qPrintable(r.error()));
    QCOMPARE(r.metadata().field(QStringLiteral("duration")).doubleValue(), 10.0);
    // The broken script tag is counted as well.
    QCOMPARE(r.scriptTags(), 2);
    QCOMPARE(r.queuedTags(), 1); // script tags are not handed out
}

void TestFlvPlayback::playerOutcomes_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<int>("status");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QString>("why");
    QTest::addColumn<int>("frames");
    // A file with a valid header plays what can be read and ends in Stop, even if damage follows;
    // the reason is then in the last description. Without a valid header, or with an HTTP error,
    // Start is followed by StreamNotFound.
    const QStringList played{QStringLiteral("NetStream.Play.Start"), QStringLiteral("NetStream.Buffer.Full"),
                             QStringLiteral("NetStream.Play.Stop")};
    const QStringList missing{QStringLiteral("NetStream.Play.Start"), QStringLiteral("NetStream.Play.StreamNotFound")};
    const QList<QByteArray> tags = patternTags(5, true);
    const QByteArray whole = header() + tags.join();
    QList<QByteArray> firstThree;
    int videos = 0;
    for (const QByteArray &t : tags) {
        // videos is increased only for video tags. The fifth one is picture 4, so the list ends
        // with the audio of picture 3.
        if (t.at(0) == 9 && ++videos > 4) // the sequence header and three pictures
            break;
        firstThree << t;
    }
    const QByteArray three = header() + firstThree.join();
    QByteArray nextPicture;
    for (const QByteArray &t : tags.mid(firstThree.size()))
        if (t.at(0) == 9) {
            nextPicture = t;
            break;
        }
    QByteArray mismatched = nextPicture;
    // Changes the last byte of the trailer, so the previous-tag size no longer fits while the
    // picture itself is intact.
    mismatched[mismatched.size() - 1] = char(mismatched.at(mismatched.size() - 1) + 1);

    QTest::newRow("whole") << whole << 200 << played << "" << 5;
    QTest::newRow("truncated") << three + nextPicture.left(nextPicture.size() / 2) << 200 << played << "truncated" << 3;
    QTest::newRow("absurd size") << three + char(9) + be24(0xFFFFFF) + QByteArray(7, 0) << 200 << played << "absurd" << 3;
    // An intact copy of picture 4 follows the bad one. It must not be shown either, so the count
    // stays at 3.
    QTest::newRow("size mismatch") << three + mismatched + nextPicture << 200 << played << "mismatch" << 3;
    // The sequence header is still AVC, but the three pictures claim codec 2. They are passed over
    // and the file still plays to its end.
    QTest::newRow("unknown codec") << header() + patternTags(3, false, 2).join() << 200 << played << "" << 0;
    QTest::newRow("empty") << QByteArray() << 200 << missing << "empty" << 0;
    // A header without tags is a valid, empty recording, unlike a file of no bytes.
    QTest::newRow("header only") << header() << 200 << played << "" << 0;
    QTest::newRow("not FLV") << QByteArray("<html>gone</html>") << 200 << missing << "not an FLV" << 0;
    QTest::newRow("HTTP 404") << QByteArray("no such take") << 404 << missing << "404" << 0;
}

void TestFlvPlayback::playerOutcomes()
{
    QFETCH(QByteArray, file);
    QFETCH(int, status);
    QFETCH(QStringList, codes);
    QFETCH(QString, why);
    QFETCH(int, frames);
    ProgressivePlayer player(nullptr, false);
    VideoView view(64, 48);
    player.setView(&view);
    player.setBufferTime(10);
    Watch w;
    watch(&player, &w);
    player.play(served(file, status));
    // Waits for the number of codes, not their values, so that the comparison below can show a
    // wrong sequence.
    QVERIFY2(runUntil([&] { return w.codes.size() >= codes.size(); }), qPrintable(w.codes.join(',')));
    QCOMPARE(w.codes, codes);
    // Rows with an empty reason pass here with any description.
    QVERIFY2(w.descriptions.last().contains(why), qPrintable(w.descriptions.last()));
    QCOMPARE(player.framesDecoded(), frames);
    QCOMPARE(view.framesShown(), frames);
    QList<quint32> expected;
    for (int n = 1; n <= frames; ++n)
        expected << quint32(n);
    QCOMPARE(w.frames, expected);
    if (codes.last() == QLatin1String("NetStream.Play.Stop"))
        QCOMPARE(w.playStatus, QStringList{QStringLiteral("NetStream.Play.Complete")});
    else
        QVERIFY(w.playStatus.isEmpty());
    if (QTest::currentDataTag() == QLatin1String("unknown codec"))
        QVERIFY(player.tagsSkipped() >= 3);
    if (QTest::currentDataTag() == QLatin1String("whole"))
        QVERIFY(player.audioSamplesDecoded() >= 5 * 320);
    // Nothing more comes: the clock runs on with nothing pending from the player.
    timers->advance(60000);
    QTest::qWait(1);
    QCOMPARE(w.codes, codes);
}

void TestFlvPlayback::loadDoesNotStart()
{
    ProgressivePlayer player(nullptr, false);
    Watch w;
    watch(&player, &w);
    player.setBufferTime(10);
    player.load(served(patternFile(4)));
    // Waits until the reader has stopped but is not at its end: the file has arrived and its tags
    // are still waiting to be played.
    QVERIFY(runUntil([&] { return player.reader() && player.reader()->atEnd() == false && player.reader()->stopped(); }));
    QVERIFY(w.codes.isEmpty());
    QCOMPARE(player.framesDecoded(), 0);
    // Without a URL, play() starts what load() has fetched.
    player.play();
    QVERIFY(runUntil([&] { return !w.playStatus.isEmpty(); }));
    QCOMPARE(w.codes, QStringList({QStringLiteral("NetStream.Play.Start"), QStringLiteral("NetStream.Buffer.Full"),
                                   QStringLiteral("NetStream.Play.Stop")}));
    QCOMPARE(w.frames, QList<quint32>({1, 2, 3, 4}));
}

void TestFlvPlayback::framesFollowTheirTimestamps()
{
    ProgressivePlayer player(nullptr, false);
    Watch w;
    watch(&player, &w);
    player.setBufferTime(0);
    player.play(served(patternFile(5)));
    // Step 0 keeps the clock where it is while the file arrives, so the advances below count from
    // the start of playback.
    QVERIFY(runUntil([&] { return w.codes.contains(QStringLiteral("NetStream.Buffer.Full")); }, 0));
    // Pictures 100 ms apart: each shows when the clock reaches its timestamp, not before.
    timers->runDue();
    QCOMPARE(w.frames.size(), 1);
    timers->advance(99);
    QCOMPARE(w.frames.size(), 1);
    timers->advance(1);
    QCOMPARE(w.frames.size(), 2);
    // The clock is now at 350, past pictures 3 and 4 (200 and 300) but short of picture 5 at 400.
    timers->advance(250);
    QCOMPARE(w.frames, QList<quint32>({1, 2, 3, 4}));
    QVERIFY(w.playStatus.isEmpty());
    timers->advance(100);
    QCOMPARE(w.frames.size(), 5);
    QCOMPARE(w.playStatus, QStringList{QStringLiteral("NetStream.Play.Complete")});
    // The clock stands at 450, but the player's time stays at the last timestamp.
    QCOMPARE(player.time(), 400);
}

void TestFlvPlayback::readerHeldBackByTheBound()
{
    // A file larger than the reader's bound is never held whole: the download waits for the
    // picture, and the whole file still plays to its end.
    QByteArray file = header();
    const QByteArray body = "\x27\x01\0\0\0" + QByteArray(3 * 1024 * 1024, 'x'); // pictures that do not decode
    // Eight bodies of 3 MB make about 24 MB, well over the 16 MB that the reader may hold.
    for (int i = 0; i < 8; ++i)
        file += tag(9, quint32(i * 1000), body);
    RawHttp server;
    server.reply = RawHttp::ok(file);
    ProgressivePlayer player(nullptr, false);
    Watch w;
    watch(&player, &w);
    player.setBufferTime(100);
    player.play(server.url());
    qsizetype most = 0;
    QVERIFY(runUntil([&] {
        // Sampled at each check, so most is the highest value seen during playback. Requiring it
        // to be above 0 later shows that the sampling saw data.
        if (player.reader())
            most = qMax(most, player.reader()->held());
        return !w.playStatus.isEmpty();
    }, 100));
    QVERIFY(most <= FlvReader::kMaxAhead);
    QVERIFY(most > 0);
    // Undecodable pictures are still counted as read, so 8 means that the download resumed and
    // reached the last tag.
    QCOMPARE(player.reader()->videoTags(), 8);
}

void TestFlvPlayback::streamingGetFailures_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("close");
    QTest::addColumn<int>("kind");
    using K = web::Failure::Kind;
    // The kind is carried as an int, which QFETCH handles without registering the enum as a
    // metatype.
    QTest::newRow("HTTP 404") << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 3\r\n\r\nno.") << true << int(K::HttpStatus);
    QTest::newRow("body shorter than its length") << RawHttp::ok("FLV", 1000) << true << int(K::Truncated);
    // The connection is accepted and left open with no bytes sent, so only the time-out can end
    // the request.
    QTest::newRow("no answer") << QByteArray() << false << int(K::Timeout);
    QTest::newRow("not HTTP") << QByteArray("garbage\r\n\r\n") << true << int(K::Network);
}

void TestFlvPlayback::streamingGetFailures()
{
    QFETCH(QByteArray, reply);
    QFETCH(bool, close);
    QFETCH(int, kind);
    RawHttp server;
    server.reply = reply;
    server.close = close;
    QNetworkAccessManager manager;
    web::StreamingGet get(&manager, timers, server.url());
    QList<web::Failure> failures;
    int finished = 0;
    connect(&get, &web::StreamingGet::failed, this, [&](const web::Failure &f) { failures << f; });
    connect(&get, &web::StreamingGet::finished, this, [&] { ++finished; });
    get.start();
    if (!close)
        QVERIFY(QTest::qWaitFor([&] { return !server.sockets.isEmpty(); }));
    // Where the server closes, the clock stands still and a time-out cannot hide the real failure.
    // For the silent server it moves a second per check, so the time-out comes quickly.
    QVERIFY(runUntil([&] { return !failures.isEmpty(); }, close ? 0 : 1000));
    QCOMPARE(int(failures.first().kind), kind);
    timers->advance(60000);
    QTest::qWait(1);
    // One request ends once: after the failure neither a second one nor finished may follow, even
    // a virtual minute later.
    QCOMPARE(failures.size(), 1);
    QCOMPARE(finished, 0);
}

void TestFlvPlayback::streamingGetHeldBackDoesNotTimeOut()
{
    // Nobody reads: the reply holds its read buffer and the socket the rest; the time-out does
    // not count that as a stall, and everything arrives once reading starts.
    RawHttp server;
    const QByteArray body(8 * 1024 * 1024, 'b');
    server.reply = RawHttp::ok(body);
    QNetworkAccessManager manager;
    web::StreamingGet get(&manager, timers, server.url());
    get.setTimeoutMs(30000);
    bool failed = false, finished = false;
    connect(&get, &web::StreamingGet::failed, this, [&] { failed = true; });
    connect(&get, &web::StreamingGet::finished, this, [&] { finished = true; });
    get.start();
    // A full read buffer is the point from which the client holds the server back, so the clock
    // must not move before it.
    QVERIFY(QTest::qWaitFor([&] { return get.bytesAvailable() >= web::StreamingGet::kReadBuffer; }));
    // Four times the time-out set above.
    timers->advance(120000);
    QTest::qWait(1);
    QVERIFY(!failed);
    QVERIFY(!finished);
    // Less than the body is available, which shows that the rest really was held back.
    QVERIFY(get.bytesAvailable() < body.size());
    QByteArray got;
    QVERIFY(QTest::qWaitFor([&] {
        // Each read frees buffer space, so more of the body can come in before the next check. The
        // wait also ends on failure, which the check below then reports, instead of running out
        // its 20 seconds.
        got += get.read(1 << 20);
        return get.atEnd() || failed;
    }, 20000));
    QVERIFY(!failed);
    QCOMPARE(got.size(), body.size());
}

// The sockets need a running event loop and the VideoView a GUI application, so this test is run
// with an application object.
QTEST_MAIN(TestFlvPlayback)
#include "tst_flv_playback.moc"
