// Feeds arbitrary bytes to the client protocol: chunk headers of every type, protocol and user
// control, aggregate splitting, command and data decoding. The first input byte picks how the
// rest is cut into reads and (its top bit) whether the server's handshake comes from the input
// too or is done first. Small limits keep the memory bound visible: the reader must never hold
// more than its limit.

#include "platform/rtmp/ClientProtocol.h"

#include <cstdint>
#include <cstdlib>

using namespace platform::rtmp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    ChunkReader::Limits limits;
    limits.maxMessageSize = 256 * 1024;
    limits.maxBuffered = 1024 * 1024;
    limits.maxChunkStreams = 64;

    size_t sent = 0;
    ClientProtocol::Events ev;
    ev.write = [&](const QByteArray &b) { sent += size_t(b.size()); };
    ev.command = [](quint32, const Command &c) { return !c.name.isNull(); };
    ev.data = [](quint32, const QString &, const QList<platform::Value> &, quint32) { return true; };
    ev.media = [](quint8, quint32, const QByteArray &, quint32) { return true; };
    ev.userControl = [](quint16, quint32) { return true; };
    ClientProtocol p(ev, limits);
    p.start();
    if (!(data[0] & 0x80)) {
        // S0, S1, S2.
        p.feed(QByteArray(1, char(3)) + QByteArray(2 * ClientProtocol::kHandshakeSize, '\0'));
        if (!p.isOpen())
            abort();
    }

    const size_t step = 1 + (data[0] & 0x7f) % 97;
    for (size_t i = 1; i < size && !p.failed(); i += step) {
        const size_t n = i + step <= size ? step : size - i;
        p.feed(QByteArrayView(reinterpret_cast<const char *>(data + i), qsizetype(n)));
        if (p.reader().buffered() > limits.maxBuffered + 64)
            abort();
    }
    return 0;
}
