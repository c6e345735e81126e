// A typical reply (a list of 20 member records of 30 fields) and a large one (2,000 records),
// encoded and decoded in AMF3 as the gateway sends them and in AMF0, and as a whole remoting
// packet. Reports bytes/s and records/s.
//
// Then the decoding of the 2,000-record AMF3 reply side by side with bytearray-node (the npm
// AMF library, pinned by bench/amf/node/package-lock.json; install it once with
// bench/amf/setup): the median time of one decode of the same bytes for each, their ratio,
// and whether both read the same value. --no-compare leaves the comparison out.

#include "platform/amf/Amf0.h"
#include "platform/amf/Amf3.h"
#include "platform/amf/Packet.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using platform::Value;
using namespace platform::amf;

namespace {

// Builds one 30-field record from its index alone, so the same index gives the same record in each
// run. Small moduli make values repeat across records, which matters because AMF3 sends a repeated
// string as a reference. For i = 47: id "100047", birth_year "1962", rating 3.25 + 5 * 0.25 = 4.5.
Value memberRecord(int i)
{
    Value r = Value::object();
    // Ids, years and countries go as text while level, votes and the like stay numbers, so both
    // encodings are exercised in each record.
    r.set("id", QString::number(100000 + i));
    r.set("nick", QStringLiteral("member_%1").arg(i));
    r.set("sex", i % 2);
    r.set("birth_year", QString::number(1960 + i % 45));
    r.set("country", QString::number(1 + i % 230));
    r.set("lang", QStringLiteral("en"));
    r.set("level", i % 6);
    r.set("expired", 0);
    r.set("photo", QStringLiteral("/photos/%1/main_%2.jpg").arg(i % 97).arg(i));
    r.set("approved", i % 3 == 0);
    r.set("online", i % 4 == 0);
    // Steps of a quarter are exact in binary, so the value survives a round trip unchanged; the
    // range is 3.25 to 4.75.
    r.set("rating", 3.25 + (i % 7) * 0.25);
    // The two accented letters take two bytes each in UTF-8 and the emoji four (a surrogate pair
    // in QString), so the string code can't get by on plain ASCII.
    r.set("about", QStringLiteral("Hi, I like music, travel and long walks. Number %1 \u00e9\u00e8 \U0001F600").arg(i));
    r.set("city", QStringLiteral("City %1").arg(i % 50));
    r.set("height", 150 + i % 50);
    r.set("weight", 50 + i % 60);
    r.set("eyes", i % 6);
    r.set("hair", i % 8);
    r.set("orientation", i % 5);
    r.set("smoking", i % 3);
    r.set("drinking", i % 3);
    r.set("children", i % 4);
    r.set("education", i % 7);
    r.set("religion", i % 9);
    r.set("zodiac", i % 12);
    r.set("last_login", Value::date(1.7e12 + i * 1000.0));
    r.set("comments", i % 40);
    r.set("friends", i % 120);
    r.set("votes", 1000 + i);
    r.set("status", QStringLiteral("ok"));
    return r;
}

// A dense array in index order with no named fields; toJson depends on that to write it as a JSON
// array.
Value reply(int records)
{
    Value list = Value::array();
    for (int i = 0; i < records; ++i)
        list.append(memberRecord(i));
    return list;
}

// The value is built once, before the loop, so the timing covers encoding and the release of the
// encoded bytes but not the building of the records.
template<class Encode>
void encodeBench(benchmark::State &state, Encode encode)
{
    const int records = int(state.range(0));
    const Value v = reply(records);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray out = encode(v);
        bytes += out.size();
        // Without this the compiler could drop an encoding whose result nobody reads.
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(bytes);
    // kIsRate divides the total by the measured time: 20 records over 1,000 iterations in half a
    // second show as 40,000 records/s.
    state.counters["records/s"] = benchmark::Counter(double(records) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// The input is encoded once before the loop. The encoder and decoder passed in must be a matching
// pair, or the first iteration fails.
template<class Encode, class Decode>
void decodeBench(benchmark::State &state, Encode encode, Decode decode)
{
    const int records = int(state.range(0));
    const QByteArray wire = encode(reply(records));
    for (auto _ : state) {
        // A fresh value for each iteration, destroyed at the end of the body, so freeing the
        // decoded tree is part of the time here, unlike in compareWithBytearrayNode.
        Value out;
        if (!decode(wire, out)) {
            // SkipWithError only marks the run as failed; the return is what leaves the loop.
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(qint64(wire.size()) * state.iterations());
    state.counters["records/s"] = benchmark::Counter(double(records) * double(state.iterations()), benchmark::Counter::kIsRate);
}

// Wraps the value as the AMF3 body of a single result message, so the packet figures include the
// envelope on top of the body.
QByteArray packetOf(const Value &v)
{
    Packet p;
    p.messages.append({"/1/onResult", "null", v, PacketMessage::Form::Amf3});
    return encodePacket(p);
}

// A packet without messages counts as a failure, which keeps first() off an empty list; out is
// left untouched in that case.
bool packetBody(const QByteArray &wire, Value &out)
{
    Packet p;
    if (!decodePacket(wire, p) || p.messages.isEmpty())
        return false;
    out = p.messages.first().body;
    return true;
}

void BM_Amf3Encode(benchmark::State &s) { encodeBench(s, [](const Value &v) { return encodeAmf3(v); }); }
void BM_Amf3Decode(benchmark::State &s)
{
    decodeBench(s, [](const Value &v) { return encodeAmf3(v); },
                [](const QByteArray &w, Value &out) { return decodeAmf3(w, out); });
}
void BM_Amf0Encode(benchmark::State &s) { encodeBench(s, [](const Value &v) { return encodeAmf0(v); }); }
void BM_Amf0Decode(benchmark::State &s)
{
    decodeBench(s, [](const Value &v) { return encodeAmf0(v); },
                [](const QByteArray &w, Value &out) { return decodeAmf0(w, out); });
}
void BM_PacketEncode(benchmark::State &s) { encodeBench(s, packetOf); }
void BM_PacketDecode(benchmark::State &s) { decodeBench(s, packetOf, packetBody); }

} // namespace

// Each Arg becomes state.range(0), the record count: 20 for the typical reply and 2,000 for the
// large one.
BENCHMARK(BM_Amf3Encode)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Amf3Decode)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Amf0Encode)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Amf0Decode)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PacketEncode)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PacketDecode)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

namespace {

// The value as bytearray-node's side writes it (decode.js): dates as {"date": ms}, byte
// arrays as {"bytes": hex}, objects by field, arrays by item.
QJsonValue toJson(const Value &v)
{
    switch (v.type()) {
    // Undefined and Null become the same JSON null, so the comparison can't tell them apart.
    case Value::Type::Undefined:
    case Value::Type::Null: return QJsonValue::Null;
    case Value::Type::Bool: return v.boolValue();
    // JSON has one number type, so an integer 5 and a double 5.0 compare as equal.
    case Value::Type::Int:
    case Value::Type::Double: return v.doubleValue();
    case Value::Type::Text:
    case Value::Type::Xml: return v.textValue();
    case Value::Type::Date: return QJsonObject{{"date", v.dateValue()}};
    case Value::Type::Bytes: return QJsonObject{{"bytes", QString::fromLatin1(v.bytesValue().toHex())}};
    case Value::Type::Array:
        // An array without named fields, an empty one included, stays a JSON array.
        if (v.fields().isEmpty()) {
            QJsonArray a;
            for (const Value &item : v.dense())
                a.append(toJson(item));
            return a;
        }
        // An array that also has named fields can't be a JSON array; it is written as an object
        // with its dense items under "0", "1" and so on.
        [[fallthrough]];
    case Value::Type::Object: {
        QJsonObject o;
        for (int i = 0; i < v.length(); ++i)
            o.insert(QString::number(i), toJson(v.dense().at(i)));
        for (const auto &f : v.fields())
            o.insert(f.first, toJson(f.second));
        return o;
    }
    }
    return QJsonValue::Null;
}

// Needs at least one sample. For an even count it takes the upper of the two middle values: with
// 50 samples that is t[25], the 26th smallest. The copy leaves the caller's order alone.
double medianMs(std::vector<double> t)
{
    std::sort(t.begin(), t.end());
    return t[t.size() / 2];
}

// Our decoding against bytearray-node's on the same bytes; false when it cannot be run or
// the results differ.
bool compareWithBytearrayNode()
{
    constexpr int kRecords = 2000;
    constexpr int kRuns = 50;
    const QByteArray wire = encodeAmf3(reply(kRecords));

    // Ours: the median of one decode. The value before is freed outside the timing, as
    // node's collector frees its values outside its timing.
    Value decoded;
    std::vector<double> times;
    // 55 decodes in all, the first five untimed in the result. The last decoded value stays in
    // `decoded` for the comparison with node's.
    for (int i = 0; i < kRuns + 5; ++i) {
        decoded = Value();
        QElapsedTimer t;
        t.start();
        if (!decodeAmf3(wire, decoded)) {
            std::printf("bytearray-node comparison: our decode failed\n");
            return false;
        }
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (i >= 5) // warm-up, as decode.js does
            times.push_back(ms);
    }
    const double ours = medianMs(times);

    const QString nodeDir = QStringLiteral(BENCH_AMF_NODE_DIR);
    // Our median is already known here, so it is still printed when the package is absent. The
    // false return then makes the program exit with 1.
    if (!QFile::exists(nodeDir + QStringLiteral("/node_modules/bytearray-node/package.json"))) {
        std::printf("\nAMF3 decode, %d records: ours %.3f ms; bytearray-node is not installed (run bench/amf/setup)\n",
                    kRecords, ours);
        return false;
    }
    // The directory and the file in it are removed when this function returns, after node has
    // finished with them.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("reply.amf"));
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(wire) != wire.size()) {
        std::printf("bytearray-node comparison: cannot write %s\n", qPrintable(file));
        return false;
    }
    // Closing flushes what QFile still buffers; node could otherwise read a truncated reply.
    f.close();
    QProcess node;
    node.setWorkingDirectory(nodeDir);
    node.start(QStringLiteral("node"), {QStringLiteral("decode.js"), file, QString::number(kRuns)});
    // Waits at most five minutes. A node that can't be started, crashes or exits with a nonzero
    // code ends the comparison.
    if (!node.waitForFinished(300000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0) {
        std::printf("bytearray-node comparison: node failed: %s %s\n", qPrintable(node.errorString()),
                    node.readAllStandardError().constData());
        return false;
    }
    // The script's output is its median in milliseconds on the first line and the decoded value as
    // JSON after it. A missing newline is caught below, before either part is used.
    const QByteArray out = node.readAllStandardOutput();
    const qsizetype nl = out.indexOf('\n');
    bool ok = false;
    const double theirs = out.left(nl).trimmed().toDouble(&ok);
    QJsonParseError perr;
    const QJsonDocument theirValue = QJsonDocument::fromJson(out.mid(nl + 1), &perr);
    if (!ok || nl < 0 || perr.error != QJsonParseError::NoError) {
        std::printf("bytearray-node comparison: unreadable output of decode.js\n");
        return false;
    }
    // Objects compare by key whatever order the fields came in. A top-level JSON value other than
    // an array gives an empty array() and so a mismatch.
    const bool same = QJsonValue(theirValue.array()) == toJson(decoded);
    // The ratio is theirs over ours: 30 ms against 10 ms prints 3.0, and a figure below 1 means
    // ours is slower.
    std::printf("\nAMF3 decode of the %d-record reply (%lld bytes), median of %d:\n"
                "  ours            %9.3f ms\n"
                "  bytearray-node  %9.3f ms\n"
                "  ours is %.1f times as fast; both read the same value: %s\n",
                kRecords, qint64(wire.size()), kRuns, ours, theirs, theirs / ours, same ? "yes" : "NO");
    return same;
}

} // namespace

// Takes --no-compare out of the arguments before the benchmark library sees them, since it would
// be reported as unrecognized and end the program. A failed comparison or differing values give
// exit code 1.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool compare = true;
    std::vector<char *> args;
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--no-compare") == 0)
            compare = false;
        else
            args.push_back(argv[i]);
    }
    int n = int(args.size());
    // Initialize removes the flags it knows and lowers n, so what remains beyond the program name
    // is unknown.
    benchmark::Initialize(&n, args.data());
    if (benchmark::ReportUnrecognizedArguments(n, args.data()))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (compare && !compareWithBytearrayNode())
        return 1;
    return 0;
}
