#include "platform/amf/Amf0.h"

#include "platform/amf/Amf3.h"
#include "platform/amf/AmfDecoders_p.h"

#include <QtEndian>
#include <cstring>

namespace platform::amf {

using platform::Value;

namespace {

enum Marker : quint8 {
    Number = 0x00,
    Boolean = 0x01,
    String = 0x02,
    Object = 0x03,
    MovieClip = 0x04,
    Null = 0x05,
    Undefined = 0x06,
    Reference = 0x07,
    EcmaArray = 0x08,
    ObjectEnd = 0x09,
    StrictArray = 0x0A,
    Date = 0x0B,
    LongString = 0x0C,
    Unsupported = 0x0D,
    RecordSet = 0x0E,
    XmlDocument = 0x0F,
    TypedObject = 0x10,
    AvmPlus = 0x11,
};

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

void Amf0Writer::writeString(const QString &s)
{
    QByteArray utf8 = s.toUtf8();
    if (utf8.size() > 0xFFFF)
        utf8.truncate(0xFFFF); // names only; values above the limit are long strings
    appendU16(m_out, quint16(utf8.size()));
    m_out.append(utf8);
}

void Amf0Writer::writeFields(const Value &v)
{
    for (const auto &f : v.fields()) {
        if (f.first.isEmpty())
            continue; // the empty name is the end marker
        writeString(f.first);
        write(f.second);
    }
    m_out.append("\x00\x00\x09", 3);
}

void Amf0Writer::write(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Undefined:
        m_out.append(char(Undefined));
        return;
    case Value::Type::Null:
        m_out.append(char(Null));
        return;
    case Value::Type::Bool:
        m_out.append(char(Boolean));
        m_out.append(char(v.boolValue() ? 1 : 0));
        return;
    case Value::Type::Int:
    case Value::Type::Double:
        m_out.append(char(Number));
        appendDouble(m_out, v.doubleValue());
        return;
    case Value::Type::Text: {
        const QByteArray utf8 = v.textValue().toUtf8();
        if (utf8.size() > 0xFFFF) {
            m_out.append(char(LongString));
            appendU32(m_out, quint32(utf8.size()));
        } else {
            m_out.append(char(String));
            appendU16(m_out, quint16(utf8.size()));
        }
        m_out.append(utf8);
        return;
    }
    case Value::Type::Date:
        m_out.append(char(Date));
        appendDouble(m_out, v.dateValue());
        appendU16(m_out, 0);
        return;
    case Value::Type::Xml: {
        const QByteArray utf8 = v.textValue().toUtf8();
        m_out.append(char(XmlDocument));
        appendU32(m_out, quint32(utf8.size()));
        m_out.append(utf8);
        return;
    }
    case Value::Type::Bytes:
        writeAmf3(v); // AMF0 has no byte array
        return;
    case Value::Type::Array:
        if (v.fields().isEmpty()) {
            m_out.append(char(StrictArray));
            appendU32(m_out, quint32(v.length()));
            for (const auto &item : v.dense())
                write(item);
        } else {
            m_out.append(char(EcmaArray));
            appendU32(m_out, quint32(v.length() + v.fields().size()));
            for (int i = 0; i < v.length(); ++i) {
                writeString(QString::number(i));
                write(v.dense().at(i));
            }
            writeFields(v);
        }
        return;
    case Value::Type::Object:
        if (v.className().isEmpty()) {
            m_out.append(char(Object));
        } else {
            m_out.append(char(TypedObject));
            writeString(v.className());
        }
        writeFields(v);
        return;
    }
}

void Amf0Writer::writeAmf3(const Value &v)
{
    m_out.append(char(AvmPlus));
    Amf3Writer w;
    w.write(v);
    m_out.append(w.data());
}

QByteArray encodeAmf0(const Value &v)
{
    Amf0Writer w;
    w.write(v);
    return w.take();
}

// ---- decoder ----

namespace detail {

bool Amf0Decoder::readUtf8(qsizetype len, QString &out)
{
    QByteArrayView bytes;
    if (!m_in.take(len, bytes, "string"))
        return false;
    out = QString::fromUtf8(bytes);
    return true;
}

bool Amf0Decoder::readShortString(QString &out)
{
    quint16 len = 0;
    return m_in.u16(len) && readUtf8(len, out);
}

bool Amf0Decoder::readFields(FieldList &fields)
{
    for (;;) {
        QString name;
        if (!readShortString(name))
            return false;
        if (name.isEmpty()) {
            quint8 end = 0;
            if (!m_in.u8(end))
                return false;
            if (end != ObjectEnd) {
                --m_in.pos;
                return m_in.fail(QStringLiteral("empty name without object end"));
            }
            return true;
        }
        Value v;
        if (!readValue(v))
            return false;
        fields.add(name, v);
    }
}

bool Amf0Decoder::readAmf3(Value &out)
{
    if (!m_amf3)
        m_amf3 = std::make_unique<Amf3Decoder>(m_in);
    return m_amf3->readValue(out);
}

bool Amf0Decoder::readValue(Value &out)
{
    quint8 marker = 0;
    if (!m_in.item() || !m_in.u8(marker))
        return false;
    switch (marker) {
    case Number: {
        double d = 0;
        if (!m_in.f64(d))
            return false;
        out = Value(d);
        return true;
    }
    case Boolean: {
        quint8 b = 0;
        if (!m_in.u8(b))
            return false;
        out = Value(b != 0);
        return true;
    }
    case String: {
        QString s;
        if (!readShortString(s))
            return false;
        out = Value(s);
        return true;
    }
    case LongString:
    case XmlDocument: {
        quint32 len = 0;
        QString s;
        if (!m_in.u32(len) || !readUtf8(qsizetype(len), s))
            return false;
        out = marker == XmlDocument ? Value::xml(s) : Value(s);
        return true;
    }
    case Null: out = Value(nullptr); return true;
    case Undefined:
    case Unsupported: out = Value(); return true;
    case Reference: {
        quint16 index = 0;
        return m_in.u16(index) && m_objects.get(m_in, index, out);
    }
    case Date: {
        double ms = 0;
        qint16 tz = 0;
        if (!m_in.f64(ms) || !m_in.s16(tz))
            return false;
        out = Value::date(ms, tz);
        return true;
    }
    case Object:
    case TypedObject:
    case EcmaArray: {
        const qsizetype start = m_in.items;
        QString cls;
        if (marker == TypedObject && !readShortString(cls))
            return false;
        quint32 countHint = 0;
        if (marker == EcmaArray && !m_in.u32(countHint))
            return false; // only a hint: the end marker ends the entries
        const qsizetype slot = m_objects.open(m_in);
        Nest nest(m_in);
        if (!nest.ok())
            return false;
        FieldList fields;
        if (!readFields(fields))
            return false;
        out = marker == EcmaArray ? Value::array() : Value::object(cls);
        fields.into(out);
        m_objects.close(slot, out, m_in.items - start);
        return true;
    }
    case StrictArray: {
        const qsizetype start = m_in.items;
        quint32 count = 0;
        if (!m_in.u32(count) || !m_in.need(qsizetype(count), "strict array"))
            return false;
        const qsizetype slot = m_objects.open(m_in);
        Nest nest(m_in);
        if (!nest.ok())
            return false;
        QList<Value> items;
        items.reserve(qMin<qsizetype>(count, m_in.limits.maxItems));
        for (quint32 i = 0; i < count; ++i) {
            Value v;
            if (!readValue(v))
                return false;
            items.append(std::move(v));
        }
        out = Value::array(items);
        m_objects.close(slot, out, m_in.items - start);
        return true;
    }
    case AvmPlus:
        return readAmf3(out);
    case ObjectEnd:
    case MovieClip:
    case RecordSet:
    default:
        --m_in.pos;
        return m_in.fail(QStringLiteral("unexpected AMF0 marker 0x%1").arg(marker, 2, 16, QLatin1Char('0')));
    }
}

} // namespace detail

// ---- reader ----

Amf0Reader::Amf0Reader(QByteArrayView data, Limits limits)
    : m_in(std::make_unique<detail::Input>(data, limits))
    , m_decoder(std::make_unique<detail::Amf0Decoder>(*m_in))
{
}

Amf0Reader::~Amf0Reader() = default;

bool Amf0Reader::read(Value &out)
{
    return detail::readOne(*m_in, *m_decoder, out);
}

bool Amf0Reader::atEnd() const { return m_in->remaining() == 0; }
qsizetype Amf0Reader::position() const { return m_in->pos; }
QString Amf0Reader::error() const { return m_in->error; }

bool decodeAmf0(QByteArrayView data, Value &out, QString *error, Limits limits)
{
    return detail::decodeWhole<Amf0Reader>(data, out, error, limits);
}

} // namespace platform::amf
