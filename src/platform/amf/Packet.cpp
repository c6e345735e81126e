/*
 * Turns a packet into bytes and back. Encoding builds each header value and body in a buffer of
 * its own, because its length goes in front of it. Decoding runs one cursor through the packet in
 * wire order, with a new AMF0 decoder for each value, so reference tables start empty each time
 * while the cost adds up in the shared input. The result reaches the caller only when the last
 * message ends exactly at the end of the data.
 */
#include "platform/amf/Packet.h"

#include "platform/amf/Amf0.h"
#include "platform/amf/AmfDecoders_p.h"

#include <QtEndian>

namespace platform::amf {

using platform::Value;

namespace {

void appendU16(QByteArray &out, quint16 v)
{
    char b[2];
    qToBigEndian(v, b);
    out.append(b, 2);
}

void appendU32(QByteArray &out, quint32 v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

void appendUtf(QByteArray &out, const QString &s)
{
    QByteArray utf8 = s.toUtf8();
    // The prefix has 16 bits, so the text is limited to 65535 bytes, counted in UTF-8 and not in
    // characters. The prefix is taken after the cut and matches what follows.
    if (utf8.size() > 0xFFFF)
        utf8.truncate(0xFFFF);
    appendU16(out, quint16(utf8.size()));
    out.append(utf8);
}

QByteArray encodeBody(const PacketMessage &m)
{
    Amf0Writer w;
    switch (m.form) {
    case PacketMessage::Form::Amf0:
        w.write(m.body);
        break;
    case PacketMessage::Form::Amf3:
        w.writeAmf3(m.body);
        break;
    case PacketMessage::Form::Arguments: {
        // The array's marker and count are written by hand, so three arguments start with 0A 00 00
        // 00 03. The items go through the one writer, which lets later arguments refer to strings
        // and objects of earlier ones.
        QByteArray out(1, char(0x0A));
        appendU32(out, quint32(m.body.length()));
        for (const auto &item : m.body.dense())
            w.writeAmf3(item);
        return out + w.data();
    }
    }
    return w.take();
}

bool readUtf(detail::Input &in, QString &out)
{
    quint16 len = 0;
    QByteArrayView bytes;
    if (!in.u16(len) || !in.take(len, bytes, "name"))
        return false;
    out = QString::fromUtf8(bytes);
    return true;
}

// One header or body value, with reference tables of its own; the budget is the packet's.
bool readValue(detail::Input &in, Value &out, const char *what)
{
    detail::Amf0Decoder decoder(in);
    if (!detail::readOne(in, decoder, out)) {
        // Set directly, since fail() would keep the existing text and drop the prefix that tells a
        // header from a body.
        in.error = QStringLiteral("%1: %2").arg(QLatin1String(what), in.error);
        return false;
    }
    return true;
}

} // namespace

QByteArray encodePacket(const Packet &packet)
{
    QByteArray out;
    appendU16(out, packet.version);
    appendU16(out, quint16(packet.headers.size()));
    for (const auto &h : packet.headers) {
        appendUtf(out, h.name);
        out.append(char(h.mustUnderstand ? 1 : 0));
        const QByteArray value = encodeAmf0(h.value);
        appendU32(out, quint32(value.size()));
        out.append(value);
    }
    appendU16(out, quint16(packet.messages.size()));
    for (const auto &m : packet.messages) {
        appendUtf(out, m.target);
        appendUtf(out, m.response);
        const QByteArray body = encodeBody(m);
        appendU32(out, quint32(body.size()));
        out.append(body);
    }
    return out;
}

bool decodePacket(QByteArrayView data, Packet &out, QString *error, Limits limits)
{
    detail::Input in(data, limits);
    Packet p;
    quint16 count = 0;
    // Every exit goes through here: it checks for leftover bytes, sets or clears the error text,
    // and moves the packet out only on success, so a failed decode leaves out as it was.
    auto done = [&](bool ok) {
        if (ok && in.remaining() > 0)
            ok = in.fail(QStringLiteral("%1 bytes after the last message").arg(in.remaining()));
        if (error)
            *error = ok ? QString() : in.error;
        if (ok)
            out = std::move(p);
        return ok;
    };
    if (!in.u16(p.version))
        return done(false);
    if (p.version != 0 && p.version != 1 && p.version != 3)
        return done(in.fail(QStringLiteral("unknown packet version %1").arg(p.version)));
    if (!in.u16(count))
        return done(false);
    for (int i = 0; i < count; ++i) {
        PacketHeader h;
        quint8 must = 0;
        quint32 length = 0; // not trusted
        // The operands follow the wire order and the first failure stops the chain. The length is
        // read only to step over its four bytes; decoding the value finds its end. Nothing is
        // reserved from the count, so a large count on short data ends at the first missing entry.
        if (!readUtf(in, h.name) || !in.u8(must) || !in.u32(length) || !readValue(in, h.value, "header"))
            return done(false);
        h.mustUnderstand = must != 0;
        p.headers.append(h);
    }
    if (!in.u16(count))
        return done(false);
    for (int i = 0; i < count; ++i) {
        PacketMessage m;
        quint32 length = 0; // not trusted
        if (!readUtf(in, m.target) || !readUtf(in, m.response) || !in.u32(length) || !readValue(in, m.body, "body"))
            return done(false);
        // Replaces the default Amf3, so encoding a decoded packet again writes its bodies through
        // Amf0Writer::write.
        m.form = PacketMessage::Form::Amf0;
        p.messages.append(m);
    }
    return done(true);
}

} // namespace platform::amf
