#include "platform/amf/Amf3.h"

#include "platform/amf/AmfDecoders_p.h"

#include <QtEndian>
#include <cmath>
#include <cstring>

namespace platform::amf {

using platform::Value;

namespace {

enum Marker : quint8 {
    Undefined = 0x00,
    Null = 0x01,
    False = 0x02,
    True = 0x03,
    Integer = 0x04,
    Double = 0x05,
    String = 0x06,
    XmlDoc = 0x07,
    Date = 0x08,
    Array = 0x09,
    Object = 0x0A,
    Xml = 0x0B,
    ByteArray = 0x0C,
    VectorInt = 0x0D,
    VectorUInt = 0x0E,
    VectorDouble = 0x0F,
    VectorObject = 0x10,
    Dictionary = 0x11,
};

constexpr qint64 kMinInt = -(qint64(1) << 28);
constexpr qint64 kMaxInt = (qint64(1) << 28) - 1;
constexpr quint32 kMaxU29 = (quint32(1) << 29) - 1;

void appendDouble(QByteArray &out, double d)
{
    quint64 bits = 0;
    std::memcpy(&bits, &d, sizeof bits);
    char b[8];
    qToBigEndian(bits, b);
    out.append(b, 8);
}

} // namespace

// ---- writer ----

void Amf3Writer::appendU29(QByteArray &out, quint32 v)
{
    v &= kMaxU29;
    if (v < 0x80) {
        out.append(char(v));
    } else if (v < 0x4000) {
        out.append(char((v >> 7) | 0x80));
        out.append(char(v & 0x7F));
    } else if (v < 0x200000) {
        out.append(char((v >> 14) | 0x80));
        out.append(char(((v >> 7) & 0x7F) | 0x80));
        out.append(char(v & 0x7F));
    } else {
        out.append(char((v >> 22) | 0x80));
        out.append(char(((v >> 15) & 0x7F) | 0x80));
        out.append(char(((v >> 8) & 0x7F) | 0x80));
        out.append(char(v & 0xFF));
    }
}

void Amf3Writer::writeUtf8Inline(const QByteArray &utf8)
{
    appendU29(m_out, quint32(utf8.size()) << 1 | 1);
    m_out.append(utf8);
}

void Amf3Writer::writeString(const QString &s)
{
    if (s.isEmpty()) {
        m_out.append(char(0x01)); // the empty string is never a reference
        return;
    }
    const auto it = m_strings.constFind(s);
    if (it != m_strings.constEnd()) {
        appendU29(m_out, quint32(*it) << 1);
        return;
    }
    m_strings.insert(s, int(m_strings.size()));
    writeUtf8Inline(s.toUtf8());
}

void Amf3Writer::write(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Undefined:
        m_out.append(char(Undefined));
        return;
    case Value::Type::Null:
        m_out.append(char(Null));
        return;
    case Value::Type::Bool:
        m_out.append(char(v.boolValue() ? True : False));
        return;
    case Value::Type::Int: {
        const qint64 i = v.intValue();
        if (i >= kMinInt && i <= kMaxInt) {
            m_out.append(char(Integer));
            appendU29(m_out, quint32(i) & kMaxU29);
        } else {
            m_out.append(char(Double));
            appendDouble(m_out, double(i));
        }
        return;
    }
    case Value::Type::Double:
        m_out.append(char(Double));
        appendDouble(m_out, v.doubleValue());
        return;
    case Value::Type::Text:
        m_out.append(char(String));
        writeString(v.textValue());
        return;
    case Value::Type::Date:
        m_out.append(char(Date));
        m_out.append(char(0x01));
        appendDouble(m_out, v.dateValue());
        return;
    case Value::Type::Xml:
        m_out.append(char(Xml));
        writeUtf8Inline(v.textValue().toUtf8());
        return;
    case Value::Type::Bytes:
        m_out.append(char(ByteArray));
        writeUtf8Inline(v.bytesValue());
        return;
    case Value::Type::Array: {
        m_out.append(char(Array));
        appendU29(m_out, quint32(v.length()) << 1 | 1);
        for (const auto &f : v.fields()) {
            if (f.first.isEmpty())
                continue; // the empty name ends the named part
            writeString(f.first);
            write(f.second);
        }
        m_out.append(char(0x01));
        for (const auto &item : v.dense())
            write(item);
        return;
    }
    case Value::Type::Object: {
        m_out.append(char(Object));
        const QString cls = v.className();
        if (cls.isEmpty()) {
            // Anonymous: dynamic traits with no sealed members (the one traits key that is
            // empty: typed keys start with the class name).
            const QString key;
            const auto it = m_traits.constFind(key);
            if (it != m_traits.constEnd()) {
                appendU29(m_out, quint32(*it) << 2 | 0x01);
            } else {
                m_traits.insert(key, int(m_traits.size()));
                m_out.append(char(0x0B));
                writeString(QString());
            }
            for (const auto &f : v.fields()) {
                if (f.first.isEmpty())
                    continue;
                writeString(f.first);
                write(f.second);
            }
            m_out.append(char(0x01));
        } else {
            // Typed: every field is a sealed member; equal traits are referenced.
            QString key = cls;
            for (const auto &f : v.fields())
                key += QChar(0) + f.first;
            const auto it = m_traits.constFind(key);
            if (it != m_traits.constEnd()) {
                appendU29(m_out, quint32(*it) << 2 | 0x01);
            } else {
                m_traits.insert(key, int(m_traits.size()));
                appendU29(m_out, quint32(v.fields().size()) << 4 | 0x03);
                writeString(cls);
                for (const auto &f : v.fields())
                    writeString(f.first);
            }
            for (const auto &f : v.fields())
                write(f.second);
        }
        return;
    }
    }
}

QByteArray encodeAmf3(const Value &v)
{
    Amf3Writer w;
    w.write(v);
    return w.take();
}

// ---- decoder ----

namespace detail {

bool Amf3Decoder::readU29(quint32 &v)
{
    v = 0;
    for (int i = 0; i < 4; ++i) {
        quint8 b = 0;
        if (!m_in.u8(b))
            return false;
        if (i == 3) {
            v = (v << 8) | b;
            return true;
        }
        v = (v << 7) | (b & 0x7F);
        if (!(b & 0x80))
            return true;
    }
    return true;
}

bool Amf3Decoder::readUtf8(quint32 len, QString &out)
{
    QByteArrayView bytes;
    if (!m_in.take(qsizetype(len), bytes, "string"))
        return false;
    out = QString::fromUtf8(bytes);
    return true;
}

bool Amf3Decoder::readString(QString &out)
{
    quint32 h = 0;
    if (!readU29(h))
        return false;
    if (!(h & 1)) {
        const quint32 index = h >> 1;
        if (qsizetype(index) >= m_strings.size())
            return m_in.fail(QStringLiteral("string reference %1 out of range (%2 strings)").arg(index).arg(m_strings.size()));
        out = m_strings.at(index);
        return true;
    }
    const quint32 len = h >> 1;
    if (len == 0) {
        out.clear();
        return true;
    }
    if (!readUtf8(len, out))
        return false;
    m_strings.append(out);
    return true;
}

bool Amf3Decoder::readHeader(quint32 &header, bool &isInline, Value &out)
{
    if (!readU29(header))
        return false;
    isInline = header & 1;
    if (!isInline)
        return m_objects.get(m_in, header >> 1, out);
    return true;
}

bool Amf3Decoder::readDate(Value &out)
{
    quint32 h = 0;
    bool isInline = false;
    if (!readHeader(h, isInline, out) || !isInline)
        return !m_in.failed();
    const qsizetype slot = m_objects.open(m_in);
    double ms = 0;
    if (!m_in.f64(ms))
        return false;
    out = Value::date(ms);
    m_objects.close(slot, out, 1);
    return true;
}

bool Amf3Decoder::readXml(Value &out)
{
    quint32 h = 0;
    bool isInline = false;
    if (!readHeader(h, isInline, out) || !isInline)
        return !m_in.failed();
    const qsizetype slot = m_objects.open(m_in); // empty XML takes a slot too
    QString text;
    if (!readUtf8(h >> 1, text))
        return false;
    out = Value::xml(text);
    m_objects.close(slot, out, 1);
    return true;
}

bool Amf3Decoder::readBytes(Value &out)
{
    quint32 h = 0;
    bool isInline = false;
    if (!readHeader(h, isInline, out) || !isInline)
        return !m_in.failed();
    const qsizetype slot = m_objects.open(m_in);
    QByteArrayView bytes;
    if (!m_in.take(qsizetype(h >> 1), bytes, "byte array"))
        return false;
    out = Value::bytes(bytes.toByteArray());
    m_objects.close(slot, out, 1);
    return true;
}

bool Amf3Decoder::readArray(Value &out)
{
    const qsizetype start = m_in.items;
    quint32 h = 0;
    bool isInline = false;
    if (!readHeader(h, isInline, out) || !isInline)
        return !m_in.failed();
    const quint32 count = h >> 1;
    if (!m_in.need(qsizetype(count), "array")) // every item takes at least one byte
        return false;
    const qsizetype slot = m_objects.open(m_in);
    Nest nest(m_in);
    if (!nest.ok())
        return false;
    FieldList named;
    for (;;) {
        QString key;
        if (!readString(key))
            return false;
        if (key.isEmpty())
            break;
        Value v;
        if (!readValue(v))
            return false;
        named.add(key, v);
    }
    if (!m_in.need(qsizetype(count), "array"))
        return false;
    QList<Value> dense;
    dense.reserve(qMin<qsizetype>(count, m_in.limits.maxItems));
    for (quint32 i = 0; i < count; ++i) {
        Value v;
        if (!readValue(v))
            return false;
        dense.append(std::move(v));
    }
    out = Value::array(dense);
    named.into(out);
    m_objects.close(slot, out, m_in.items - start);
    return true;
}

bool Amf3Decoder::readObject(Value &out)
{
    const qsizetype start = m_in.items;
    quint32 h = 0;
    bool isInline = false;
    if (!readHeader(h, isInline, out) || !isInline)
        return !m_in.failed();
    Traits traits;
    if ((h & 3) == 1) {
        const quint32 index = h >> 2;
        if (qsizetype(index) >= m_traits.size())
            return m_in.fail(QStringLiteral("traits reference %1 out of range (%2 traits)").arg(index).arg(m_traits.size()));
        traits = m_traits.at(index);
    } else {
        traits.externalizable = h & 4;
        traits.dynamic = h & 8;
        const quint32 sealedCount = h >> 4;
        if (!readString(traits.className))
            return false;
        if (!m_in.need(qsizetype(sealedCount), "traits"))
            return false;
        const qsizetype traitsSlot = m_traits.size();
        m_traits.append(traits); // registered before its member names
        for (quint32 i = 0; i < sealedCount; ++i) {
            QString name;
            if (!readString(name))
                return false;
            traits.sealed.append(name);
        }
        m_traits[traitsSlot] = traits;
    }
    const qsizetype slot = m_objects.open(m_in);
    Nest nest(m_in);
    if (!nest.ok())
        return false;
    if (traits.externalizable) {
        // The collection classes write their source value; nothing else can be skipped.
        if (traits.className != QLatin1String("flex.messaging.io.ArrayCollection")
            && traits.className != QLatin1String("flex.messaging.io.ObjectProxy"))
            return m_in.fail(QStringLiteral("externalizable class \"%1\" cannot be read").arg(traits.className));
        Value inner;
        if (!readValue(inner))
            return false;
        out = inner;
        m_objects.close(slot, out, m_in.items - start);
        return true;
    }
    if (!m_in.need(traits.sealed.size(), "object"))
        return false;
    FieldList fields;
    for (const QString &name : std::as_const(traits.sealed)) {
        Value v;
        if (!readValue(v))
            return false;
        fields.add(name, v);
    }
    if (traits.dynamic) {
        for (;;) {
            QString key;
            if (!readString(key))
                return false;
            if (key.isEmpty())
                break;
            Value v;
            if (!readValue(v))
                return false;
            fields.add(key, v);
        }
    }
    out = Value::object(traits.className);
    fields.into(out);
    m_objects.close(slot, out, m_in.items - start);
    return true;
}

bool Amf3Decoder::readVector(quint8 marker, Value &out)
{
    const qsizetype start = m_in.items;
    quint32 h = 0;
    bool isInline = false;
    if (!readHeader(h, isInline, out) || !isInline)
        return !m_in.failed();
    const quint32 count = h >> 1;
    quint8 fixed = 0;
    if (!m_in.u8(fixed))
        return false;
    const qsizetype width = marker == VectorDouble ? 8 : marker == VectorObject ? 1 : 4;
    if (!m_in.need(qsizetype(count) * width, "vector"))
        return false;
    const qsizetype slot = m_objects.open(m_in);
    Nest nest(m_in);
    if (!nest.ok())
        return false;
    QString typeName;
    if (marker == VectorObject && !readString(typeName))
        return false;
    QList<Value> items;
    items.reserve(qMin<qsizetype>(count, m_in.limits.maxItems));
    for (quint32 i = 0; i < count; ++i) {
        Value v;
        if (marker == VectorObject) {
            if (!readValue(v))
                return false;
        } else if (marker == VectorDouble) {
            double d = 0;
            if (!m_in.f64(d) || !m_in.item())
                return false;
            v = Value(d);
        } else {
            quint32 u = 0;
            if (!m_in.u32(u) || !m_in.item())
                return false;
            v = marker == VectorInt ? Value(qint32(u)) : Value(qint64(u));
        }
        items.append(std::move(v));
    }
    out = Value::array(items);
    m_objects.close(slot, out, m_in.items - start);
    return true;
}

bool Amf3Decoder::readDictionary(Value &out)
{
    const qsizetype start = m_in.items;
    quint32 h = 0;
    bool isInline = false;
    if (!readHeader(h, isInline, out) || !isInline)
        return !m_in.failed();
    const quint32 count = h >> 1;
    quint8 weakKeys = 0;
    if (!m_in.u8(weakKeys) || !m_in.need(qsizetype(count) * 2, "dictionary"))
        return false;
    const qsizetype slot = m_objects.open(m_in);
    Nest nest(m_in);
    if (!nest.ok())
        return false;
    FieldList fields;
    for (quint32 i = 0; i < count; ++i) {
        Value key, v;
        if (!readValue(key) || !readValue(v))
            return false;
        fields.add(key.toText(), v);
    }
    out = Value::object();
    fields.into(out);
    m_objects.close(slot, out, m_in.items - start);
    return true;
}

bool Amf3Decoder::readValue(Value &out)
{
    quint8 marker = 0;
    if (!m_in.item() || !m_in.u8(marker))
        return false;
    switch (marker) {
    case Undefined: out = Value(); return true;
    case Null: out = Value(nullptr); return true;
    case False: out = Value(false); return true;
    case True: out = Value(true); return true;
    case Integer: {
        quint32 u = 0;
        if (!readU29(u))
            return false;
        out = Value(int(u & 0x10000000 ? qint32(u) - 0x20000000 : qint32(u)));
        return true;
    }
    case Double: {
        double d = 0;
        if (!m_in.f64(d))
            return false;
        out = Value(d);
        return true;
    }
    case String: {
        QString s;
        if (!readString(s))
            return false;
        out = Value(s);
        return true;
    }
    case XmlDoc:
    case Xml: return readXml(out);
    case Date: return readDate(out);
    case Array: return readArray(out);
    case Object: return readObject(out);
    case ByteArray: return readBytes(out);
    case VectorInt:
    case VectorUInt:
    case VectorDouble:
    case VectorObject: return readVector(marker, out);
    case Dictionary: return readDictionary(out);
    default:
        --m_in.pos;
        return m_in.fail(QStringLiteral("unknown AMF3 marker 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
    }
}

} // namespace detail

// ---- reader ----

Amf3Reader::Amf3Reader(QByteArrayView data, Limits limits)
    : m_in(std::make_unique<detail::Input>(data, limits))
    , m_decoder(std::make_unique<detail::Amf3Decoder>(*m_in))
{
}

Amf3Reader::~Amf3Reader() = default;

bool Amf3Reader::read(Value &out)
{
    return detail::readOne(*m_in, *m_decoder, out);
}

bool Amf3Reader::atEnd() const { return m_in->remaining() == 0; }
qsizetype Amf3Reader::position() const { return m_in->pos; }
QString Amf3Reader::error() const { return m_in->error; }

bool decodeAmf3(QByteArrayView data, Value &out, QString *error, Limits limits)
{
    return detail::decodeWhole<Amf3Reader>(data, out, error, limits);
}

} // namespace platform::amf
