// Any bytes as a remoting reply.
#include "platform/amf/Packet.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using namespace platform::amf;
    Packet p;
    QString error;
    if (decodePacket(QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size)), p, &error)) {
        Packet back;
        for (auto &m : p.messages)
            m.form = PacketMessage::Form::Amf0;
        if (!decodePacket(encodePacket(p), back) || back.messages.size() != p.messages.size())
            std::abort();
    } else if (error.isEmpty()) {
        std::abort();
    }
    return 0;
}
