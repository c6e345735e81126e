// Chunk stream reader and writer on byte buffers.

#include "platform/rtmp/Chunk.h"

#include <QTest>

using namespace platform::rtmp;

namespace {

// Aggregate order is type, message stream id, timestamp, chunk stream id, body, so {20, 1, 100, 3,
// b10} is a command on stream 1 at time 100 over chunk stream 3.
struct Msg
{
    quint8 type;
    quint32 streamId;
    quint32 timestamp;
    quint32 csid;
    QByteArray body;
    bool operator==(const Msg &o) const
    {
        return type == o.type && streamId == o.streamId && timestamp == o.timestamp && csid == o.csid && body == o.body;
    }
};

// The pattern repeats every 23 bytes, which does not divide the chunk size of 128, so a lost or
// swapped chunk changes the result.
QByteArray body(int n, char seed = 'a')
{
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        b[i] = char(seed + i % 23);
    return b;
}

// Writes the lowest bytes of v, highest first: be(100, 3) gives 00 00 64.
QByteArray be(quint32 v, int bytes)
{
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i)
        out.append(char((v >> (8 * i)) & 0xff));
    return out;
}

// Ids below 64 share the first byte with the type, ids up to 319 take one more byte, and larger
// ones take two, low byte first. Both long forms store the id minus 64: 70 becomes 00 06, and 364
// becomes 01 2c 01 with type 0.
QByteArray basic(int fmt, quint32 csid)
{
    QByteArray b;
    if (csid >= 320) {
        b.append(char((fmt << 6) | 1));
        b.append(char((csid - 64) & 0xff));
        b.append(char(((csid - 64) >> 8) & 0xff));
    } else if (csid >= 64) {
        b.append(char(fmt << 6));
        b.append(char(csid - 64));
    } else {
        b.append(char((fmt << 6) | csid));
    }
    return b;
}

// Type 0 carries everything. A timestamp of 0xffffff or more puts ffffff in the three-byte field
// and its real value in four bytes after the header; the message stream id is the one
// little-endian field.
QByteArray h0(quint32 csid, quint32 ts, quint32 len, quint8 type, quint32 msid)
{
    QByteArray b = basic(0, csid) + be(ts >= 0xffffff ? 0xffffff : ts, 3) + be(len, 3) + char(type);
    for (int i = 0; i < 4; ++i)
        b.append(char((msid >> (8 * i)) & 0xff));
    if (ts >= 0xffffff)
        b += be(ts, 4);
    return b;
}

// Type 1 leaves out the message stream id, which the reader takes from the chunk stream's earlier
// header.
QByteArray h1(quint32 csid, quint32 delta, quint32 len, quint8 type)
{
    QByteArray b = basic(1, csid) + be(delta >= 0xffffff ? 0xffffff : delta, 3) + be(len, 3) + char(type);
    if (delta >= 0xffffff)
        b += be(delta, 4);
    return b;
}

// Type 2 carries only the delta; length and type come from the earlier header as well.
QByteArray h2(quint32 csid, quint32 delta)
{
    QByteArray b = basic(2, csid) + be(delta >= 0xffffff ? 0xffffff : delta, 3);
    if (delta >= 0xffffff)
        b += be(delta, 4);
    return b;
}

// Type 3 has no fields of its own. Where an extended timestamp is to be repeated, the caller
// appends it.
QByteArray h3(quint32 csid)
{
    return basic(3, csid);
}

// Feeds the input in pieces of step bytes and stops at the first refusal, leaving ok false;
// messages completed before that are still returned.
QList<Msg> readAll(const QByteArray &in, int step, bool *ok, QString *error = nullptr,
                   ChunkReader::Limits limits = {}, quint32 chunkSize = 128)
{
    ChunkReader r(limits);
    r.setChunkSize(chunkSize);
    QList<Msg> out;
    *ok = true;
    auto sink = [&](Message &&m) {
        out.append(Msg{m.type, m.streamId, m.timestamp, m.csid, m.body});
        return true;
    };
    for (qsizetype i = 0; i < in.size() && *ok; i += step)
        *ok = r.feed(QByteArrayView(in).sliced(i, qMin<qsizetype>(step, in.size() - i)), sink);
    if (error)
        *error = r.error();
    return out;
}

} // namespace

// Needed for QList<Msg> to travel as a column type in the data tables.
Q_DECLARE_METATYPE(QList<Msg>)

class tst_rtmp_chunks : public QObject
{
    Q_OBJECT
private slots:
    void reads_data();
    void reads();
    void chunkSizeChangeAppliesToTheNextChunk();
    void abortDropsThePartialMessage();
    void rejects_data();
    void rejects();
    void writerRoundTrip_data();
    void writerRoundTrip();
    void writerHeaders();
};

void tst_rtmp_chunks::reads_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<Msg>>("expected");

    const QByteArray b10 = body(10), b20 = body(20, 'k');
    QTest::newRow("type 0, golden bytes")
        << QByteArray::fromHex("03" "000064" "00000a" "14" "01000000") + b10
        << QList<Msg>{{20, 1, 100, 3, b10}};
    // The deltas add up per chunk stream: 1000, then 1000 + 10, then 1010 + 20, and type 3 repeats
    // the 20 to reach 1050.
    QTest::newRow("types 0 1 2 3 with deltas")
        << h0(4, 1000, 10, 8, 1) + b10 + h1(4, 10, 20, 9) + b20 + h2(4, 20) + b20 + h3(4) + b20
        << QList<Msg>{{8, 1, 1000, 4, b10}, {9, 1, 1010, 4, b20}, {9, 1, 1030, 4, b20}, {9, 1, 1050, 4, b20}};
    QTest::newRow("type 3 after type 0 repeats its timestamp as delta")
        << h0(5, 100, 10, 18, 2) + b10 + h3(5) + b10
        << QList<Msg>{{18, 2, 100, 5, b10}, {18, 2, 200, 5, b10}};
    // mid(2) cuts off the header start that basic() built and literal bytes replace it, so this
    // row does not lean on the helper for the id.
    QTest::newRow("two-byte chunk stream id")
        << QByteArray::fromHex("00" "06") + h0(70, 5, 10, 8, 1).mid(2) + b10
        << QList<Msg>{{8, 1, 5, 70, b10}};
    QTest::newRow("three-byte chunk stream id, little-endian")
        << QByteArray::fromHex("01" "2c01") + h0(64 + 0x12c, 5, 10, 8, 1).mid(3) + b10
        << QList<Msg>{{8, 1, 5, 64 + 0x12c, b10}};
    QTest::newRow("message stream id little-endian")
        << QByteArray::fromHex("04" "000000" "00000a" "09" "78563412") + b10
        << QList<Msg>{{9, 0x12345678, 0, 4, b10}};
    const QByteArray b300 = body(300);
    // 300 bytes at the default size of 128 split into 128, 128 and 44.
    QTest::newRow("message over three chunks")
        << h0(6, 7, 300, 9, 1) + b300.left(128) + h3(6) + b300.mid(128, 128) + h3(6) + b300.mid(256)
        << QList<Msg>{{9, 1, 7, 6, b300}};
    QTest::newRow("extended timestamp repeated on continuation chunks")
        << h0(6, 0x01020304, 300, 9, 1) + b300.left(128) + h3(6) + be(0x01020304, 4) + b300.mid(128, 128) + h3(6)
               + be(0x01020304, 4) + b300.mid(256)
        << QList<Msg>{{9, 1, 0x01020304, 6, b300}};
    // Both forms must be read. Here the four bytes after each type 3 header are body letters,
    // which differ from 01 02 03 04.
    QTest::newRow("extended timestamp not repeated on continuation chunks")
        << h0(6, 0x01020304, 300, 9, 1) + b300.left(128) + h3(6) + b300.mid(128, 128) + h3(6) + b300.mid(256)
        << QList<Msg>{{9, 1, 0x01020304, 6, b300}};
    // The delta 0x1000000 is over 0xffffff, so it travels extended, and the type 3 header that
    // starts a new message adds it a second time.
    QTest::newRow("extended delta on type 1, then type 3 repeats it")
        << h0(4, 10, 10, 8, 1) + b10 + h1(4, 0x1000000, 10, 8) + b10 + h3(4) + be(0x1000000, 4) + b10
        << QList<Msg>{{8, 1, 10, 4, b10}, {8, 1, 10 + 0x1000000, 4, b10}, {8, 1, 10 + 0x2000000, 4, b10}};
    // 0xffffff is itself the marker, so this value cannot be sent in the three-byte field alone.
    QTest::newRow("timestamp exactly 0xffffff is extended")
        << h0(4, 0xffffff, 10, 8, 1) + b10
        << QList<Msg>{{8, 1, 0xffffff, 4, b10}};
    // 0xfffffff0 + 0x20 passes 32 bits and leaves 0x10.
    QTest::newRow("timestamps wrap at 32 bits")
        << h0(4, 0xfffffff0, 10, 8, 1) + b10 + h2(4, 0x20) + b10
        << QList<Msg>{{8, 1, 0xfffffff0, 4, b10}, {8, 1, 0x10, 4, b10}};
    // Messages come out in the order they are completed: the short one on chunk stream 6 overtakes
    // the long one begun before it.
    QTest::newRow("interleaved chunk streams")
        << h0(4, 1, 300, 8, 1) + b300.left(128) + h0(6, 2, 10, 9, 1) + b10 + h3(4) + b300.mid(128, 128) + h3(4)
               + b300.mid(256)
        << QList<Msg>{{9, 1, 2, 6, b10}, {8, 1, 1, 4, b300}};
    // With length 0 no body follows, so the message has to be delivered on its header alone.
    QTest::newRow("empty message")
        << h0(3, 0, 0, 20, 0) + h0(3, 0, 10, 20, 0) + b10
        << QList<Msg>{{20, 0, 0, 3, {}}, {20, 0, 0, 3, b10}};
}

void tst_rtmp_chunks::reads()
{
    QFETCH(QByteArray, input);
    QFETCH(QList<Msg>, expected);
    // Whole, byte by byte and in sevens: headers and bodies get split at every position and must
    // give the same messages.
    for (int step : {int(input.size()), 1, 7}) {
        bool ok = false;
        QString error;
        const QList<Msg> got = readAll(input, step, &ok, &error);
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(got.size(), expected.size());
        for (int i = 0; i < got.size(); ++i) {
            QCOMPARE(got[i].type, expected[i].type);
            QCOMPARE(got[i].streamId, expected[i].streamId);
            QCOMPARE(got[i].timestamp, expected[i].timestamp);
            QCOMPARE(got[i].csid, expected[i].csid);
            QCOMPARE(got[i].body, expected[i].body);
        }
    }
}

void tst_rtmp_chunks::chunkSizeChangeAppliesToTheNextChunk()
{
    const QByteArray big = body(300);
    // The 300-byte message follows as one chunk. A reader still at 128 would take body bytes for a
    // chunk header.
    const QByteArray in = h0(2, 0, 4, 1, 0) + be(4096, 4) + h0(6, 0, 300, 9, 1) + big;
    for (int step : {int(in.size()), 1}) {
        ChunkReader r;
        QList<QByteArray> bodies;
        bool ok = true;
        for (qsizetype i = 0; i < in.size() && ok; i += step)
            ok = r.feed(QByteArrayView(in).sliced(i, qMin<qsizetype>(step, in.size() - i)), [&](Message &&m) {
                // Changes the size while feed is still running; with the whole input in one call,
                // the change must act within that call.
                if (m.type == 1)
                    r.setChunkSize(4096);
                bodies.append(m.body);
                return true;
            });
        QVERIFY2(ok, qPrintable(r.error()));
        QCOMPARE(bodies.size(), 2);
        QCOMPARE(bodies[1], big);
    }
}

void tst_rtmp_chunks::abortDropsThePartialMessage()
{
    const QByteArray b300 = body(300), b10 = body(10);
    ChunkReader r;
    QList<QByteArray> bodies;
    auto sink = [&](Message &&m) {
        bodies.append(m.body);
        return true;
    };
    QVERIFY(r.feed(h0(6, 0, 300, 9, 1) + b300.left(128), sink));
    QVERIFY(r.buffered() >= 128);
    // Frees the 128 bytes held for chunk stream 6, which were waiting for 172 more.
    r.abort(6);
    QCOMPARE(r.buffered(), 0);
    // The stream's header state stays: a type 1 header for a new message is accepted.
    QVERIFY(r.feed(h1(6, 5, 10, 9) + b10, sink));
    QCOMPARE(bodies, QList<QByteArray>{b10});
}

void tst_rtmp_chunks::rejects_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("maxMessage");
    QTest::addColumn<int>("maxBuffered");
    QTest::addColumn<int>("maxStreams");
    QTest::addColumn<QString>("error");

    const QByteArray b10 = body(10);
    const int mb = 4 << 20;
    QTest::newRow("type 1 for an unknown chunk stream") << h1(5, 0, 10, 8) + b10 << mb << mb << 16 << "unknown chunk stream";
    QTest::newRow("type 2 for an unknown chunk stream") << h2(5, 0) + b10 << mb << mb << 16 << "unknown chunk stream";
    QTest::newRow("type 3 for an unknown chunk stream") << h3(5) + b10 << mb << mb << 16 << "unknown chunk stream";
    // No body is given: the announced length, 16777215 against a limit of 4194304, is enough for
    // the refusal.
    QTest::newRow("message larger than the limit") << h0(5, 0, 0xffffff, 9, 1) << mb << mb << 16 << "exceeds the limit";
    QTest::newRow("new header inside a message")
        << h0(5, 0, 300, 9, 1) + body(128) + h0(5, 0, 10, 9, 1) + b10 << mb << mb << 16 << "inside a message";
    // Twenty chunk streams, each holding 128 bytes of an unfinished 300. The first row breaks the
    // limit of 16 streams; the second allows 64 but only 1000 bytes, which eight chunks already
    // pass with 1024.
    QByteArray many;
    for (quint32 c = 3; c < 3 + 20; ++c)
        many += h0(c, 0, 300, 9, 1) + body(128);
    QTest::newRow("too many chunk streams") << many << mb << mb << 16 << "too many chunk streams";
    QTest::newRow("partial messages over the buffer limit") << many << mb << 1000 << 64 << "exceed the limit";
}

void tst_rtmp_chunks::rejects()
{
    QFETCH(QByteArray, input);
    QFETCH(int, maxMessage);
    QFETCH(int, maxBuffered);
    QFETCH(int, maxStreams);
    QFETCH(QString, error);
    ChunkReader::Limits limits;
    limits.maxMessageSize = maxMessage;
    limits.maxBuffered = maxBuffered;
    limits.maxChunkStreams = maxStreams;
    for (int step : {int(input.size()), 1}) {
        bool ok = true;
        QString why;
        readAll(input, step, &ok, &why, limits);
        QVERIFY(!ok);
        QVERIFY2(why.contains(error), qPrintable(why));
    }
    // Nothing is held after an error, and nothing more is read.
    ChunkReader r(limits);
    r.feed(input, [](Message &&) { return true; });
    QVERIFY(r.failed());
    QCOMPARE(r.buffered(), 0);
    // The header alone would be a valid empty message, so the refusal shows that a failed reader
    // stays failed.
    QVERIFY(!r.feed(h0(3, 0, 0, 20, 0), [](Message &&) { return true; }));
}

void tst_rtmp_chunks::writerRoundTrip_data()
{
    QTest::addColumn<int>("chunkSize");
    QTest::addColumn<QList<Msg>>("messages");
    // Covers what decides the header form: steady deltas, a new length, time going back, a new
    // message stream id, an empty body, timestamps on both sides of 0xffffff, a delta too large
    // for three bytes, and a chunk stream id over 319.
    const QList<Msg> mixed{
        {20, 0, 0, 3, body(200)},      {8, 1, 0, 4, body(10)},          {8, 1, 20, 4, body(10)},
        {8, 1, 40, 4, body(11)},       {9, 1, 33, 6, body(5000)},       {9, 1, 30, 6, body(50)}, // back in time
        {9, 2, 100, 6, body(50)},      {18, 1, 0, 8, {}},               {9, 1, 0xfffffe, 6, body(300)},
        {9, 1, 0x01000000, 6, body(300)}, {9, 1, 0x01000000 + 0x1000000, 6, body(300)}, {8, 1, 5, 400, body(3)},
    };
    // Size 1 puts a chunk header before every body byte, while 65536 holds each message in a
    // single chunk.
    for (int size : {1, 128, 4096, 65536})
        QTest::addRow("chunk size %d", size) << size << mixed;
}

void tst_rtmp_chunks::writerRoundTrip()
{
    QFETCH(int, chunkSize);
    QFETCH(QList<Msg>, messages);
    ChunkWriter w;
    w.setChunkSize(quint32(chunkSize));
    QByteArray wire;
    for (const Msg &m : messages)
        w.write(Message{m.type, m.streamId, m.timestamp, m.csid, m.body}, wire);
    bool ok = false;
    QString error;
    // The reader is given the writer's chunk size directly, since no message on the wire announces
    // it.
    const QList<Msg> got = readAll(wire, 5, &ok, &error, {}, quint32(chunkSize));
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(got.size(), messages.size());
    for (int i = 0; i < got.size(); ++i)
        QVERIFY2(got[i] == messages[i], qPrintable(QStringLiteral("message %1").arg(i)));
}

void tst_rtmp_chunks::writerHeaders()
{
    // One writer serves all the checks, and each header depends on the message before it, so their
    // order cannot change. The first byte is type times 64 plus chunk stream id: 06, 46, 86 and c6
    // are types 0 to 3 on id 6.
    ChunkWriter w;
    // First message: type 0 with the stream id little-endian.
    QCOMPARE(w.write(Message{9, 1, 10, 6, body(4)}).toHex(),
             QByteArray("06" "00000a" "000004" "09" "01000000") + body(4).toHex());
    // Same length and type: type 2 with the delta.
    QCOMPARE(w.write(Message{9, 1, 30, 6, body(4)}).left(4).toHex(), QByteArray("86" "000014"));
    // Other length: type 1.
    QCOMPARE(w.write(Message{9, 1, 40, 6, body(5)}).left(8).toHex(), QByteArray("46" "00000a" "000005" "09"));
    // Timestamp going back: type 0 again.
    QCOMPARE(w.write(Message{9, 1, 5, 6, body(5)}).left(1).toHex(), QByteArray("06"));
    // Extended timestamp, repeated after each continuation header.
    const QByteArray ext = w.write(Message{9, 3, 0x01000000, 6, body(130)});
    // The header takes 1 + 3 + 3 + 1 + 4 bytes and the extended timestamp 4 more, 16 in all; 0x82
    // is the length 130.
    QCOMPARE(ext.left(16).toHex(), QByteArray("06" "ffffff" "000082" "09" "03000000" "01000000"));
    // After 128 body bytes comes the type 3 header with the timestamp again, then the last two
    // bytes.
    QCOMPARE(ext.mid(16 + 128, 5).toHex(), QByteArray("c6" "01000000"));
}

QTEST_GUILESS_MAIN(tst_rtmp_chunks)
#include "tst_rtmp_chunks.moc"
