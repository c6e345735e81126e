#pragma once
// The remoting packet: the envelope of AMF over HTTP.
//
//   u16 version (0 or 3), u16 header count, headers: name, must-understand, u32 length, value;
//   u16 message count, messages: target URI, response URI, u32 length, value.
//
// Requests target "service.method" and answer to "/N"; replies target "/N/onResult" (a
// result) or "/N/onStatus" (a fault). On reading the length fields are ignored (writers put
// 0, -1 or 1 there). Every header and body has reference tables of its own, AMF0 and AMF3
// alike, in the writer as in the reader: the AMF3 tables are kept across the switched values
// of one body (the arguments of a call share strings, objects and traits). One budget of
// Limits covers the whole packet.

#include "platform/amf/AmfLimits.h"
#include "platform/core/Value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace platform::amf {

struct PacketHeader
{
    QString name;
    bool mustUnderstand = false;
    platform::Value value;
};

struct PacketMessage
{
    // How a body goes on the wire.
    enum class Form {
        Amf0,       // the value in AMF0
        Amf3,       // 0x11 and the value in AMF3
        Arguments,  // the value is an array: a strict array whose items each go as 0x11 + AMF3
    };

    QString target;
    QString response;
    platform::Value body;
    Form form = Form::Amf3;
};

struct Packet
{
    quint16 version = 3;
    QList<PacketHeader> headers;
    QList<PacketMessage> messages;
};

QByteArray encodePacket(const Packet &packet);
// False (with the reason in *error) when the packet is malformed in any way.
bool decodePacket(QByteArrayView data, Packet &out, QString *error = nullptr, Limits limits = kRemotingLimits);

} // namespace platform::amf
