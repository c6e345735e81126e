#pragma once
// AMF0 encoder and decoder of platform::Value.
//
// Writing: Text -> string (long string above 65535 UTF-8 bytes), Int/Double -> number,
// Bool, Null, Undefined, Array with only a dense part -> strict array, Array with only a
// named part -> ECMA array, Object -> anonymous object (typed object when it has a class
// name), Date -> date with its zone, Xml -> XML document. What AMF0 cannot carry goes in AMF3
// behind the switch: byte arrays, arrays with both a dense and a named part, and objects or
// arrays with a name that is empty (the object end) or longer than 65535 UTF-8 bytes.
// The AMF0 part is written without references.
//
// Reading accepts every marker, references included; the AMF3 switch (0x11) reads one AMF3
// value. One set of AMF3 reference tables serves every switched value of one reader, and of
// one writer, as it does for one message body.

#include "platform/amf/AmfLimits.h"
#include "platform/amf/Amf3.h"
#include "platform/core/Value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <memory>

namespace platform::amf {

class Amf0Writer
{
public:
    void write(const platform::Value &v);
    // 0x11, then the value in AMF3 (with the writer's AMF3 tables).
    void writeAmf3(const platform::Value &v);
    const QByteArray &data() const { return m_out; }
    QByteArray take() { return std::exchange(m_out, QByteArray()); }

private:
    void writeString(const QString &s);   // the u16-length UTF-8 form (keys, class names)
    void writeFields(const platform::Value &v);
    QByteArray m_out;
    Amf3Writer m_amf3;
};

namespace detail {
struct Input;
class Amf0Decoder;
} // namespace detail

// Reads from a view: the data must outlive the reader.
class Amf0Reader
{
public:
    explicit Amf0Reader(QByteArrayView data, Limits limits = {});
    ~Amf0Reader();
    Amf0Reader(const Amf0Reader &) = delete;
    Amf0Reader &operator=(const Amf0Reader &) = delete;

    // Reads the next value; false on any error (and for every read after one).
    bool read(platform::Value &out);
    bool atEnd() const;
    qsizetype position() const;
    QString error() const;

private:
    std::unique_ptr<detail::Input> m_in;
    std::unique_ptr<detail::Amf0Decoder> m_decoder;
};

QByteArray encodeAmf0(const platform::Value &v);
// The whole buffer as one AMF0 value.
bool decodeAmf0(QByteArrayView data, platform::Value &out, QString *error = nullptr, Limits limits = {});

} // namespace platform::amf
