// Any bytes as a remoting reply. A packet that decodes stays within what its bytes can say,
// and written again in every body form it must read back with the same version, headers and
// messages: AMF0 and AMF3 bodies as they are, the argument form with a dense array body (any
// other body goes as an array of one). Dates compare by their time: AMF3 carries no zone
// (the AMF0 target compares zones). A packet that does not decode says why.
#include "FuzzChecks.h"
#include "platform/amf/Packet.h"

using namespace platform::amf;
using platform::Value;

namespace {

bool denseOnly(const Value &v)
{
    return v.isArray() && v.fields().isEmpty() && v.className().isEmpty();
}

void requireSamePacket(const Packet &want, const Packet &got, const char *form)
{
    fuzzcheck::require(got.version == want.version, "packet version changed", QString::fromLatin1(form));
    fuzzcheck::require(got.headers.size() == want.headers.size(), "header count changed", QString::fromLatin1(form));
    for (qsizetype i = 0; i < want.headers.size(); ++i) {
        const PacketHeader &a = want.headers.at(i);
        const PacketHeader &b = got.headers.at(i);
        fuzzcheck::require(a.name == b.name && a.mustUnderstand == b.mustUnderstand, "header name or flag changed",
                           a.name + QStringLiteral(" / ") + b.name);
        fuzzcheck::requireSame(a.value, b.value, "header value changed");
    }
    fuzzcheck::require(got.messages.size() == want.messages.size(), "message count changed", QString::fromLatin1(form));
    for (qsizetype i = 0; i < want.messages.size(); ++i) {
        const PacketMessage &a = want.messages.at(i);
        const PacketMessage &b = got.messages.at(i);
        fuzzcheck::require(a.target == b.target && a.response == b.response, "message target or response changed",
                           a.target + QLatin1Char(' ') + a.response + QStringLiteral(" / ") + b.target + QLatin1Char(' ')
                               + b.response);
        fuzzcheck::requireSame(a.body, b.body, form);
    }
}

void roundTrip(Packet p, PacketMessage::Form form, const char *what)
{
    for (auto &m : p.messages) {
        m.form = form;
        if (form == PacketMessage::Form::Arguments && !denseOnly(m.body))
            m.body = Value::array({m.body});
    }
    Packet back;
    QString error;
    fuzzcheck::require(decodePacket(encodePacket(p), back, &error), "written packet does not read back", error);
    requireSamePacket(p, back, what);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const Limits limits = kRemotingLimits;
    Packet p;
    QString error;
    if (!decodePacket(fuzzcheck::view(data, size), p, &error, limits)) {
        fuzzcheck::require(!error.isEmpty(), "a refused packet gives no reason");
        return 0;
    }
    for (const auto &h : p.headers)
        fuzzcheck::requireBounded(h.value, qsizetype(size), limits);
    for (const auto &m : p.messages)
        fuzzcheck::requireBounded(m.body, qsizetype(size), limits);
    roundTrip(p, PacketMessage::Form::Amf0, "AMF0 body changed on the way back");
    roundTrip(p, PacketMessage::Form::Amf3, "AMF3 body changed on the way back");
    roundTrip(p, PacketMessage::Form::Arguments, "argument body changed on the way back");
    return 0;
}
