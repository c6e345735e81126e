#pragma once
// Internal: the byte cursor and the decoders shared by the AMF0 and AMF3 readers.

#include "platform/amf/AmfLimits.h"
#include "platform/core/Value.h"

#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>
#include <memory>

namespace platform::amf::detail {

// What the values read so far hold (see Limits).
struct Cost
{
    qsizetype items = 0;
    qsizetype bytes = 0;
};

// A read position in a buffer with the budget of one reader. The first error sticks.
struct Input
{
    Input(QByteArrayView d, Limits l) : data(d), limits(l) {}

    QByteArrayView data;
    Limits limits;
    qsizetype pos = 0;
    Cost cost;
    int depth = 0;
    QString error;

    bool failed() const { return !error.isEmpty(); }
    qsizetype remaining() const { return data.size() - pos; }
    bool fail(const QString &why);
    bool need(qsizetype n, const char *what)
    {
        return (n >= 0 && n <= remaining() && !failed()) || needFailed(n, what);
    }
    bool needFailed(qsizetype n, const char *what);
    // One more value held.
    bool item()
    {
        if (++cost.items <= limits.maxItems)
            return !failed();
        return overBudget();
    }
    // Bytes held by text (UTF-16) or a byte array.
    bool hold(qsizetype n)
    {
        cost.bytes += n;
        if (cost.bytes <= limits.maxBytes)
            return true;
        return overBudget();
    }
    bool holdText(const QString &s) { return hold(s.size() * 2); }
    // n more values are coming (each takes at least one item): refused at once if over.
    bool expect(qsizetype n)
    {
        return n <= limits.maxItems - cost.items || fail(QStringLiteral("more than %1 values").arg(limits.maxItems));
    }
    // What a reference repeats.
    bool repeat(const Cost &c);
    bool overBudget();

    bool u8(quint8 &v)
    {
        if (pos >= data.size())
            return needFailed(1, "byte");
        v = quint8(data[pos++]);
        return true;
    }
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
    void reserve(qsizetype n) { m_fields.reserve(n); }
    void add(QString &&name, platform::Value &&v);
    QList<platform::Value::Field> take() { return std::move(m_fields); }

private:
    QList<platform::Value::Field> m_fields;
    QHash<QString, qsizetype> m_index;
};

// The table of complex values that references point to. A slot is open while its value is
// still being read; a reference to an open slot (a value containing itself) is an error.
class ObjectTable
{
public:
    // A new slot for a value whose reading began when the input's cost was `start`.
    qsizetype open(const Cost &start);
    void close(qsizetype slot, const Input &in, const platform::Value &v);
    bool get(Input &in, quint32 index, platform::Value &out);
    qsizetype size() const { return m_slots.size(); }

private:
    struct Slot
    {
        platform::Value value;
        Cost cost; // at the start, then what the value cost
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
    bool readU29(quint32 &v)
    {
        // Most are one byte: counts, small integers, references.
        if (m_in.pos < m_in.data.size()) {
            const quint8 b = quint8(m_in.data[m_in.pos]);
            if (b < 0x80) {
                ++m_in.pos;
                v = b;
                return true;
            }
        }
        return readLongU29(v);
    }
    bool readLongU29(quint32 &v);
    // The string table's entry of the next string; -1 for the empty string (never in the table).
    bool readStringEntry(qsizetype &entry);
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

    // Member names by a number that equal names share, so that repeated names are found
    // without comparing text.
    using KeyIds = QVarLengthArray<int, 32>;
    int keyId(qsizetype entry);
    // Named entries read until the empty name, after the ones already in fields.
    bool readNamed(QList<platform::Value::Field> &fields, KeyIds &ids);
    // Merges repeated names (first place, last value): rare, so only checked for.
    void mergeRepeated(QList<platform::Value::Field> &fields, const KeyIds &ids);

    struct StringEntry
    {
        QString text;
        int keyId = -1;
    };
    struct Traits
    {
        QString className;
        bool externalizable = false;
        bool dynamic = false;
        QStringList sealed;
        QList<int> sealedIds;
        qsizetype dynamicHint = 0; // dynamic members of the last object with these traits
    };

    Input &m_in;
    QList<StringEntry> m_strings;
    ObjectTable m_objects;
    QList<Traits> m_traits;
    QHash<QString, int> m_keyIds;
    QList<quint32> m_marks; // by key id: the check that last saw the name
    quint32 m_check = 0;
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
    bool readStructured(quint8 marker, platform::Value &out);
    bool readStrictArray(platform::Value &out);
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
