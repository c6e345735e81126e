#pragma once
// Internal: the byte cursor and the decoders shared by the AMF0 and AMF3 readers.

#include "platform/amf/AmfLimits.h"
#include "platform/core/Value.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace platform::amf::detail {

// A read position in a buffer with the budget of one decode. The first error sticks.
struct Input
{
    Input(QByteArrayView d, Limits l) : data(d), limits(l) {}

    QByteArrayView data;
    Limits limits;
    qsizetype pos = 0;
    qsizetype items = 0;
    int depth = 0;
    QString error;

    bool failed() const { return !error.isEmpty(); }
    qsizetype remaining() const { return data.size() - pos; }
    bool fail(const QString &why);
    bool need(qsizetype n, const char *what);
    bool item(qsizetype weight = 1);

    bool u8(quint8 &v);
    bool u16(quint16 &v);
    bool s16(qint16 &v);
    bool u32(quint32 &v);
    bool f64(double &v);
    bool take(qsizetype n, QByteArrayView &out, const char *what);
};

// Nesting guard: counts one level for its lifetime.
class Nest
{
public:
    explicit Nest(Input &in) : m_in(in) { ++m_in.depth; }
    ~Nest() { --m_in.depth; }
    bool ok() { return m_in.depth <= m_in.limits.maxDepth || m_in.fail(QStringLiteral("nesting deeper than %1").arg(m_in.limits.maxDepth)); }

private:
    Input &m_in;
};

// Collects the named entries of one container: a repeated name keeps its first place and
// takes the last value, as Value::set does, in linear time.
class FieldList
{
public:
    void add(const QString &name, const platform::Value &v);
    void into(platform::Value &target) const;

private:
    QList<platform::Value::Field> m_fields;
    QHash<QString, qsizetype> m_index;
};

// The table of complex values that references point to. A slot is open while its value is
// still being read; a reference to an open slot (a value containing itself) is an error.
class ObjectTable
{
public:
    qsizetype open(Input &in);
    void close(qsizetype slot, const platform::Value &v, qsizetype weight);
    bool get(Input &in, quint32 index, platform::Value &out);
    qsizetype size() const { return m_slots.size(); }

private:
    struct Slot
    {
        platform::Value value;
        qsizetype weight = 1;
        bool done = false;
    };
    QList<Slot> m_slots;
};

class Amf3Decoder
{
public:
    explicit Amf3Decoder(Input &in) : m_in(in) {}
    bool readValue(platform::Value &out);

private:
    bool readU29(quint32 &v);
    bool readString(QString &out);
    bool readUtf8(quint32 len, QString &out);
    bool readDate(platform::Value &out);
    bool readArray(platform::Value &out);
    bool readObject(platform::Value &out);
    bool readXml(platform::Value &out);
    bool readBytes(platform::Value &out);
    bool readVector(quint8 marker, platform::Value &out);
    bool readDictionary(platform::Value &out);
    // U29 header of a value that the object table holds: true with *inline set, or the
    // referenced value in out.
    bool readHeader(quint32 &header, bool &isInline, platform::Value &out);

    struct Traits
    {
        QString className;
        bool externalizable = false;
        bool dynamic = false;
        QStringList sealed;
    };

    Input &m_in;
    QList<QString> m_strings;
    ObjectTable m_objects;
    QList<Traits> m_traits;
};

class Amf0Decoder
{
public:
    explicit Amf0Decoder(Input &in) : m_in(in) {}
    bool readValue(platform::Value &out);

private:
    bool readShortString(QString &out);
    bool readUtf8(qsizetype len, QString &out);
    bool readFields(FieldList &fields);
    bool readAmf3(platform::Value &out);

    Input &m_in;
    ObjectTable m_objects;
    std::unique_ptr<Amf3Decoder> m_amf3;
};

// One value off the input, for the readers of both formats.
template<class Decoder>
bool readOne(Input &in, Decoder &decoder, Value &out)
{
    if (in.failed())
        return false;
    if (in.remaining() == 0)
        return in.fail(QStringLiteral("no value left to read"));
    in.items = 0;
    Value v;
    if (!decoder.readValue(v))
        return false;
    out = std::move(v);
    return true;
}

// A whole buffer holding exactly one value.
template<class Reader>
bool decodeWhole(QByteArrayView data, Value &out, QString *error, Limits limits)
{
    Reader r(data, limits);
    Value v;
    bool ok = r.read(v);
    QString why = r.error();
    if (ok && !r.atEnd()) {
        ok = false;
        why = QStringLiteral("%1 bytes after the value").arg(data.size() - r.position());
    }
    if (error)
        *error = ok ? QString() : why;
    if (ok)
        out = std::move(v);
    return ok;
}

} // namespace platform::amf::detail
