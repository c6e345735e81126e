/*
 * Turns a platform::Value into AMF0 bytes and back. Writing recurses through write(), which checks
 * each value first and hands it, with everything below it, to the AMF3 writer when AMF0 cannot
 * carry it. Reading recurses through readValue(), which picks a reader by the marker byte; all
 * readers advance one shared input, and a false from any of them ends the whole read. Objects and
 * arrays open their slot in the object table before their contents are read, because references
 * name them by index in that order.
 */
#include "platform/amf/Amf0.h"

#include "platform/amf/Amf3.h"
#include "platform/amf/AmfDecoders_p.h"

#include <QtEndian>
#include <cstring>

namespace platform::amf {

using platform::Value;

namespace {

// Bare names are marker bytes, while names qualified with Value::Type are kinds of value; write()
// uses both side by side.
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

// A name AMF0 can write: not the empty name of the object end, at most 65535 UTF-8 bytes.
bool writableName(const QString &name)
{
    if (name.isEmpty())
        return false;
    // One UTF-16 unit takes at most three UTF-8 bytes, so up to 21845 units fit whatever they are,
    // and only longer names pay for the conversion.
    return name.size() <= 0xFFFF / 3 || name.toUtf8().size() <= 0xFFFF;
}

// Judges this one value, not its children: write() asks again for each child, so a byte array deep
// in an object switches to AMF3 alone.
bool amf0Carries(const Value &v)
{
    if (!v.isStructured())
        return !v.isBytes();
    // Neither AMF0 array form written here has room for both parts, so a mixed array is refused.
    if (v.length() > 0 && !v.fields().isEmpty())
        return false;
    if (!v.className().isEmpty() && !writableName(v.className()))
        return false;
    for (const auto &f : v.fields())
        if (!writableName(f.first))
            return false;
    return true;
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
        writeString(f.first);
        write(f.second);
    }
    // The length is given because the bytes start with zeros, which would end a plain C string at
    // once. They are an empty name and the object end marker.
    m_out.append("\x00\x00\x09", 3);
}

void Amf0Writer::write(const Value &v)
{
    // This must come before any output, since the switch marker takes the place of the AMF0
    // marker.
    if (!amf0Carries(v)) {
        writeAmf3(v);
        return;
    }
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
    // AMF0 has one number type, so an integer is read back as a double.
    case Value::Type::Int:
    case Value::Type::Double:
        m_out.append(char(Number));
        appendDouble(m_out, v.doubleValue());
        return;
    case Value::Type::Text: {
        const QByteArray utf8 = v.textValue().toUtf8();
        // The limit counts bytes, not characters: 30000 characters of three bytes each make 90000
        // bytes and need the long form.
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
        // A negative zone keeps its two's complement form: -60 is written as FF C4.
        appendU16(m_out, quint16(qint16(v.dateTimezone())));
        return;
    case Value::Type::Xml: {
        const QByteArray utf8 = v.textValue().toUtf8();
        m_out.append(char(XmlDocument));
        appendU32(m_out, quint32(utf8.size()));
        m_out.append(utf8);
        return;
    }
    case Value::Type::Bytes:
        return; // behind the switch
    case Value::Type::Array:
        // An empty array also takes this branch and is written as a strict array of length 0.
        if (v.fields().isEmpty()) {
            m_out.append(char(StrictArray));
            appendU32(m_out, quint32(v.length()));
            for (const auto &item : v.dense())
                write(item);
        } else {
            // There are no dense items to lose here, because amf0Carries() has already sent mixed
            // arrays to AMF3.
            m_out.append(char(EcmaArray));
            appendU32(m_out, quint32(v.fields().size()));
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

// Once switched, nested values are written by m_amf3 itself and never return to AMF0.
void Amf0Writer::writeAmf3(const Value &v)
{
    m_out.append(char(AvmPlus));
    m_amf3.write(v);
    m_out.append(m_amf3.take());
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
    return m_in.holdText(out);
}

bool Amf0Decoder::readShortString(QString &out)
{
    quint16 len = 0;
    return m_in.u16(len) && readUtf8(len, out);
}

// Reads name and value pairs until an empty name, which must be followed by the object end marker:
// 00 00 09 closes the list.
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
                // Steps back so that the position is that of the byte that did not fit.
                --m_in.pos;
                return m_in.fail(QStringLiteral("empty name without object end"));
            }
            return true;
        }
        Value v;
        if (!readValue(v))
            return false;
        fields.add(std::move(name), std::move(v));
    }
}

// The AMF3 decoder is made at the first switch and then kept, so later switched values can refer
// to its tables. It shares m_in, so AMF0 reading resumes right behind the AMF3 value.
bool Amf0Decoder::readAmf3(Value &out)
{
    if (!m_amf3)
        m_amf3 = std::make_unique<Amf3Decoder>(m_in);
    return m_amf3->readValue(out);
}

bool Amf0Decoder::readStructured(quint8 marker, Value &out)
{
    const Cost start = m_in.cost;
    QString cls;
    if (marker == TypedObject && !readShortString(cls))
        return false;
    quint32 countHint = 0;
    if (marker == EcmaArray && !m_in.u32(countHint))
        return false; // only a hint: the end marker ends the entries
    // Opened before the fields are read, so the container comes ahead of those nested in it, and
    // closed with the finished value.
    const qsizetype slot = m_objects.open(start);
    Nest nest(m_in);
    if (!nest.ok())
        return false;
    FieldList fields;
    if (!readFields(fields))
        return false;
    // Entries of an ECMA array all go to the named part, even when a name is a number such as "0".
    // For a plain object cls is still empty, which makes it anonymous.
    out = marker == EcmaArray ? Value::array({}, fields.take()) : Value::object(cls, fields.take());
    m_objects.close(slot, m_in, out);
    return true;
}

bool Amf0Decoder::readStrictArray(Value &out)
{
    const Cost start = m_in.cost;
    quint32 count = 0;
    // Each item takes at least its marker byte, so a count beyond the bytes left fails here,
    // before memory is reserved for it.
    if (!m_in.u32(count) || !m_in.need(qsizetype(count), "strict array") || !m_in.expect(count))
        return false;
    const qsizetype slot = m_objects.open(start);
    Nest nest(m_in);
    if (!nest.ok())
        return false;
    QList<Value> items;
    items.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        if (!readValue(items.emplaceBack()))
            return false;
    }
    out = Value::array(std::move(items), {});
    m_objects.close(slot, m_in, out);
    return true;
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
        out = Value(std::move(s));
        return true;
    }
    case LongString:
    case XmlDocument: {
        quint32 len = 0;
        QString s;
        if (!m_in.u32(len) || !readUtf8(qsizetype(len), s))
            return false;
        // A long string becomes the same text value as a short one; the length form is not kept.
        out = marker == XmlDocument ? Value::xml(s) : Value(std::move(s));
        return true;
    }
    case Null: out = Value(nullptr); return true;
    case Undefined:
    case Unsupported: out = Value(); return true;
    // Only objects and arrays open slots in this decoder. Dates and XML do not, unlike in AMF3, so
    // they must not be counted in the index.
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
    case EcmaArray: return readStructured(marker, out);
    case StrictArray: return readStrictArray(out);
    case AvmPlus:
        return readAmf3(out);
    // An object end is valid only after an empty name, where readFields() consumes it itself, so
    // one found here is an error like an unknown marker.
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

// Defined here because the header only declares the detail types, and unique_ptr needs them
// complete to delete them. The decoder is destroyed before the input it refers to.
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
