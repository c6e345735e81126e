// A typical reply (a list of 20 member records of 30 fields) and a large one (2,000 records),
// encoded and decoded in AMF3 as the gateway sends them and in AMF0, and as a whole remoting
// packet. Reports bytes/s and records/s.

#include "platform/amf/Amf0.h"
#include "platform/amf/Amf3.h"
#include "platform/amf/Packet.h"

#include <benchmark/benchmark.h>

using platform::Value;
using namespace platform::amf;

namespace {

Value memberRecord(int i)
{
    Value r = Value::object();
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
    r.set("rating", 3.25 + (i % 7) * 0.25);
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

Value reply(int records)
{
    Value list = Value::array();
    for (int i = 0; i < records; ++i)
        list.append(memberRecord(i));
    return list;
}

template<class Encode>
void encodeBench(benchmark::State &state, Encode encode)
{
    const int records = int(state.range(0));
    const Value v = reply(records);
    qint64 bytes = 0;
    for (auto _ : state) {
        const QByteArray out = encode(v);
        bytes += out.size();
        benchmark::DoNotOptimize(out.constData());
    }
    state.SetBytesProcessed(bytes);
    state.counters["records/s"] = benchmark::Counter(double(records) * double(state.iterations()), benchmark::Counter::kIsRate);
}

template<class Encode, class Decode>
void decodeBench(benchmark::State &state, Encode encode, Decode decode)
{
    const int records = int(state.range(0));
    const QByteArray wire = encode(reply(records));
    for (auto _ : state) {
        Value out;
        if (!decode(wire, out)) {
            state.SkipWithError("decode failed");
            return;
        }
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(qint64(wire.size()) * state.iterations());
    state.counters["records/s"] = benchmark::Counter(double(records) * double(state.iterations()), benchmark::Counter::kIsRate);
}

QByteArray packetOf(const Value &v)
{
    Packet p;
    p.messages.append({"/1/onResult", "null", v, PacketMessage::Form::Amf3});
    return encodePacket(p);
}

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

BENCHMARK(BM_Amf3Encode)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Amf3Decode)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Amf0Encode)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Amf0Decode)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PacketEncode)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PacketDecode)->Arg(20)->Arg(2000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
