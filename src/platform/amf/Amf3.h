#pragma once
// AMF3 encoder and decoder of platform::Value.
//
// Writing: Undefined, Null, Bool; Int in -2^28 .. 2^28-1 -> integer (U29), other Ints and
// every Double -> double; Text -> string; Date; Array -> array (named part, then dense part);
// Object without class name -> anonymous dynamic object (sealed when it has a field named "",
// which would end the dynamic members); Object with a class name -> typed sealed object whose
// fields are its sealed members; Xml -> XML; Bytes -> byte array. Repeated non-empty strings
// and repeated traits are written as references, and so is an array, object, byte array or
// XML that is the same by identity (Value::identity) as one written before.
// What the format cannot carry: a date's zone (dates are UTC), an array's named entry "" (the
// empty name ends the named part; no decoder makes one). Ints outside -2^28 .. 2^28-1 are
// written as doubles and read back as such.
//
// Reading accepts every marker: XML documents and XML read as Xml, vectors as dense arrays,
// dictionaries as objects keyed by the text of their keys, the externalizable collection
// classes flex.messaging.io.ArrayCollection and ObjectProxy as the value they wrap.
// Reference tables live as long as the reader or writer: one of each per message body.

#include "platform/amf/AmfLimits.h"
#include "platform/core/Value.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <memory>

namespace platform::amf {

class Amf3Writer
{
public:
    void write(const platform::Value &v);
    const QByteArray &data() const { return m_out; }
    QByteArray take() { return std::exchange(m_out, QByteArray()); }

    // U29 as the format writes it (value must be within 0 .. 2^29-1).
    static void appendU29(QByteArray &out, quint32 v);

private:
    void writeString(const QString &s);   // U29S form with references
    void writeUtf8Inline(const QByteArray &utf8);
    // A reference when v was written before (true), else v takes the next object slot.
    bool writeReference(const platform::Value &v);
    void writeObject(const platform::Value &v);
    void writeTraits(const QString &key, const platform::Value &v, bool dynamic);
    QByteArray m_out;
    QHash<QString, int> m_strings;
    QHash<QString, int> m_traits;          // class name and sealed names -> index
    struct Written
    {
        int slot;
        platform::Value value;             // keeps the data that the identity points at
    };
    QHash<const void *, Written> m_objects; // identity -> object slot
    int m_slots = 0;                        // object slots taken, as a reader counts them
};

namespace detail {
struct Input;
class Amf3Decoder;
} // namespace detail

// Reads from a view: the data must outlive the reader.
class Amf3Reader
{
public:
    explicit Amf3Reader(QByteArrayView data, Limits limits = {});
    ~Amf3Reader();
    Amf3Reader(const Amf3Reader &) = delete;
    Amf3Reader &operator=(const Amf3Reader &) = delete;

    bool read(platform::Value &out);
    bool atEnd() const;
    qsizetype position() const;
    QString error() const;

private:
    std::unique_ptr<detail::Input> m_in;
    std::unique_ptr<detail::Amf3Decoder> m_decoder;
};

QByteArray encodeAmf3(const platform::Value &v);
// The whole buffer as one AMF3 value.
bool decodeAmf3(QByteArrayView data, platform::Value &out, QString *error = nullptr, Limits limits = {});

} // namespace platform::amf
