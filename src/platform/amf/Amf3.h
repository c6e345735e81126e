#pragma once
// AMF3 encoder and decoder of platform::Value.
//
// Writing: Undefined, Null, Bool; Int in -2^28 .. 2^28-1 -> integer (U29), other Ints and
// every Double -> double; Text -> string; Date; Array -> array (named part, then dense part);
// Object without class name -> anonymous dynamic object; Object with a class name -> typed
// sealed object whose fields are its sealed members; Xml -> XML; Bytes -> byte array.
// Repeated non-empty strings and repeated traits are written as references; objects are not.
//
// Reading accepts every marker: XML documents and XML read as Xml, vectors as dense arrays,
// dictionaries as objects keyed by the text of their keys, the externalizable collection
// classes flex.messaging.io.ArrayCollection and ObjectProxy as the value they wrap.
// Reference tables live as long as the reader or writer.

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
    QByteArray m_out;
    QHash<QString, int> m_strings;
    QHash<QString, int> m_traits;          // class name and sealed names -> index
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
