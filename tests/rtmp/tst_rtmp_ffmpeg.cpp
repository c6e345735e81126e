// Interop with an independent RTMP implementation: ffmpeg listening as a one-client server.
// Streaming a file, its chunk writer (header compression, its own chunk streams, extended
// timestamps repeated on continuation chunks) feeds our reader; recording, its reader checks
// our writer. The timestamps start past 0xffffff milliseconds so that extended ones occur.

#include "RtmpFixture.h"
#include "TestMain.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <memory>

using namespace platform::rtmp;
using namespace rtmptest;

namespace {

constexpr int kWait = 20000;
constexpr quint32 kOffsetMs = 20000000; // past 0xffffff

struct Tag
{
    quint8 type;
    quint32 ts;
    QByteArray body;
};

QList<Tag> parseFlv(const QByteArray &f)
{
    QList<Tag> out;
    if (f.size() < 13 || !f.startsWith("FLV"))
        return out;
    qsizetype pos = qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(f.constData() + 5)) + 4;
    while (pos + 11 <= f.size()) {
        const auto *h = reinterpret_cast<const uchar *>(f.constData() + pos);
        const quint32 size = (quint32(h[1]) << 16) | (quint32(h[2]) << 8) | h[3];
        const quint32 ts = (quint32(h[7]) << 24) | (quint32(h[4]) << 16) | (quint32(h[5]) << 8) | h[6];
        if (pos + 11 + qsizetype(size) > f.size())
            break;
        out.append(Tag{quint8(h[0] & 0x1f), ts, f.mid(pos + 11, size)});
        pos += 11 + size + 4;
    }
    return out;
}

QList<Tag> videoTags(const QList<Tag> &tags)
{
    QList<Tag> out;
    for (const Tag &t : tags)
        if (t.type == 9)
            out.append(t);
    return out;
}

quint16 freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Connects as soon as ffmpeg listens (its listener takes one client: no probing).
bool connectWhenListening(NetConnection &nc, const QString &url)
{
    StatusLog log(&nc);
    for (int attempt = 0; attempt < 200; ++attempt) {
        log.records.clear();
        nc.connect(url);
        if (!QTest::qWaitFor([&] { return !log.records.isEmpty(); }, kWait))
            return false;
        if (nc.connected())
            return true;
        QTest::qWait(50); // ffmpeg is still starting: a real process, not a timer of ours
    }
    return false;
}

} // namespace

class tst_rtmp_ffmpeg : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void playsWhatFfmpegServes();
    void ffmpegRecordsWhatWePublish();

private:
    QString m_ffmpeg;
    QTemporaryDir m_dir;
    QList<Tag> m_source; // the video tags of a short H.264 file
    QString m_sourcePath;
};

void tst_rtmp_ffmpeg::initTestCase()
{
    m_ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (m_ffmpeg.isEmpty())
        TESTSUPPORT_REQUIRE(QStringLiteral("ffmpeg is not installed (scripts/install-deps installs it)"));
    QVERIFY(m_dir.isValid());
    m_sourcePath = m_dir.filePath(QStringLiteral("source.flv"));
    QProcess p;
    p.start(m_ffmpeg, {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=15",
                       "-t", "2", "-pix_fmt", "yuv420p", "-c:v", "libx264", "-profile:v", "baseline", "-g", "15",
                       "-f", "flv", "-y", m_sourcePath});
    QVERIFY(p.waitForFinished(60000));
    QCOMPARE(p.exitCode(), 0);
    QFile f(m_sourcePath);
    QVERIFY(f.open(QIODevice::ReadOnly));
    m_source = videoTags(parseFlv(f.readAll()));
    QVERIFY(m_source.size() > 10);
    QCOMPARE(int(uchar(m_source.first().body.at(0))), 0x17); // sequence header first
    bool large = false;
    for (const Tag &t : m_source)
        large |= t.body.size() > 4096;
    QVERIFY2(large, "a keyframe larger than one chunk");
}

void tst_rtmp_ffmpeg::playsWhatFfmpegServes()
{
    const quint16 port = freePort();
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(m_ffmpeg, {"-hide_banner", "-loglevel", "error", "-i", m_sourcePath, "-c", "copy", "-output_ts_offset",
                            QString::number(kOffsetMs / 1000), "-f", "flv", "-listen", "1",
                            QStringLiteral("rtmp://127.0.0.1:%1/app/cam").arg(port)});
    QVERIFY(server.waitForStarted());
    NetConnection nc;
    QVERIFY(connectWhenListening(nc, QStringLiteral("rtmp://127.0.0.1:%1/app").arg(port)));
    NetStream ns(&nc);
    MediaLog media(&ns);
    ns.play(QStringLiteral("cam"));
    QTRY_VERIFY_WITH_TIMEOUT(media.video.size() >= m_source.size(), kWait);
    // Every tag arrives unchanged; ffmpeg stamps the sequence header 0, the frames keep the
    // shifted timestamps.
    for (int i = 0; i < m_source.size(); ++i) {
        QVERIFY2(media.video[i].body == m_source[i].body, qPrintable(QStringLiteral("tag %1").arg(i)));
        if (i > 0)
            QCOMPARE(media.video[i].ts, m_source[i].ts + kOffsetMs);
    }
    nc.close();
    QTRY_COMPARE_WITH_TIMEOUT(server.state(), QProcess::NotRunning, kWait);
}

void tst_rtmp_ffmpeg::ffmpegRecordsWhatWePublish()
{
    const quint16 port = freePort();
    const QString out = m_dir.filePath(QStringLiteral("recorded.flv"));
    QProcess server;
    server.setProcessChannelMode(QProcess::MergedChannels);
    server.start(m_ffmpeg, {"-hide_banner", "-loglevel", "error", "-listen", "1", "-i",
                            QStringLiteral("rtmp://127.0.0.1:%1/app/cam").arg(port), "-c", "copy", "-copyts", "-f",
                            "flv", "-y", out});
    QVERIFY(server.waitForStarted());
    NetConnection nc;
    QVERIFY(connectWhenListening(nc, QStringLiteral("rtmp://127.0.0.1:%1/app").arg(port)));
    NetStream ns(&nc);
    StatusLog log(&ns);
    ns.publish(QStringLiteral("cam"));
    QTRY_VERIFY_WITH_TIMEOUT(log.has(QStringLiteral("NetStream.Publish.Start")), kWait);
    ns.send(QStringLiteral("@setDataFrame"), QStringLiteral("onMetaData"),
            Value::record({{QStringLiteral("width"), 320}, {QStringLiteral("height"), 240},
                           {QStringLiteral("videocodecid"), 7}}));
    // The first frame comes 0x1000000 ms after the sequence header: its delta is extended too,
    // and, the frame being larger than a chunk, repeated on its continuation chunk.
    ns.sendVideo(m_source.first().body, kOffsetMs);
    for (int i = 1; i < m_source.size(); ++i)
        ns.sendVideo(m_source[i].body, m_source[i].ts + kOffsetMs + 0x1000000);
    ns.close();
    nc.close();
    // The event loop runs meanwhile: the socket writes what is queued, then closes.
    QTRY_COMPARE_WITH_TIMEOUT(server.state(), QProcess::NotRunning, kWait);
    QVERIFY2(server.exitCode() == 0, server.readAll().constData());

    QFile f(out);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QList<Tag> got = videoTags(parseFlv(f.readAll()));
    QCOMPARE(got.size(), m_source.size());
    for (int i = 0; i < got.size(); ++i) {
        QVERIFY2(got[i].body == m_source[i].body, qPrintable(QStringLiteral("tag %1").arg(i)));
        if (i > 0)
            QCOMPARE(got[i].ts - got[1].ts, m_source[i].ts - m_source[1].ts);
    }
}

QTEST_GUILESS_MAIN(tst_rtmp_ffmpeg)
#include "tst_rtmp_ffmpeg.moc"
