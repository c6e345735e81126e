/*
 * Turns a platform::Value into AMF3 bytes and back. Strings, traits and objects are each numbered
 * in order of first appearance, and a repeat is written as an index instead of its content. Writer
 * and decoder must therefore add table entries at exactly the same points, also for values that
 * are never referred to, or every later index is off. The tables live as long as the writer or
 * decoder, so values written by one writer have to be read in the same order by one decoder. In
 * the decoder, readValue() picks a reader by marker, and containers call it again for their
 * contents.
 */
#include "platform/amf/Amf3.h"

#include "platform/amf/AmfDecoders_p.h"

#include <QtEndian>
#include <cmath>
#include <cstring>

namespace platform::amf {

using platform::Value;

namespace {

// The writer never emits XmlDoc, the vectors or Dictionary. They are only read, and become XML,
// arrays and objects.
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

// The range of a signed 29-bit integer, -268435456 to 268435455; kMaxU29 masks the same 29 bits
// without a sign.
constexpr qint64 kMinInt = -(qint64(1) << 28);
constexpr qint64 kMaxInt = (qint64(1) << 28) - 1;
constexpr quint32 kMaxU29 = (quint32(1) << 29) - 1;
// The longest text of a dictionary key that is not text: characters per byte of the key, and
// a few more (the text of a number, a date or "[object Object]" fits in those).
constexpr qsizetype kMaxKeyTextPerByte = 16;
constexpr qsizetype kMaxKeyTextSlack = 32;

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
    // Bits above the 29th are dropped. The rest goes out in groups of seven, highest first, with
    // the top bit of a byte saying that another follows: 300 becomes 82 2C.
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
        // The fourth byte carries eight bits and no continuation flag, so the shifts are 22, 15
        // and 8 here: 7 + 7 + 7 + 8 makes 29.
        out.append(char((v >> 22) | 0x80));
        out.append(char(((v >> 15) & 0x7F) | 0x80));
        out.append(char(((v >> 8) & 0x7F) | 0x80));
        out.append(char(v & 0xFF));
    }
}

// The low bit set means that the content follows, and the rest is the byte length: 5 bytes give
// the header 0B. Nothing is added to the string table here, which is why XML and byte arrays can
// use it too.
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
        // A clear low bit marks a reference: the string at index 3 is written as 06.
        appendU29(m_out, quint32(*it) << 1);
        return;
    }
    // The size before the insertion is the new index, so the first string gets 0. The empty string
    // returned above and takes no index, as in readStringEntry().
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
        // -1 is masked to 1FFFFFFF and written as FF FF FF FF. A value outside the range is
        // written as a double and is read back as one.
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
        // A date is always written in full, but the decoder still opens a slot for it, so it has
        // to be counted. Without this, later object references would point one too low. The time
        // zone is not written.
        ++m_slots;
        m_out.append(char(0x01));
        appendDouble(m_out, v.dateValue());
        return;
    case Value::Type::Xml:
        m_out.append(char(Xml));
        if (!writeReference(v))
            writeUtf8Inline(v.textValue().toUtf8());
        return;
    case Value::Type::Bytes:
        m_out.append(char(ByteArray));
        if (!writeReference(v))
            writeUtf8Inline(v.bytesValue());
        return;
    case Value::Type::Array: {
        m_out.append(char(Array));
        if (writeReference(v))
            return;
        // The header holds only the dense count. The named part comes first and has no count, so
        // it needs an empty name as its end, even when there are no named fields.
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
    case Value::Type::Object:
        m_out.append(char(Object));
        if (!writeReference(v))
            writeObject(v);
        return;
    }
}

// Returns true when an index was written and the value is done. On false the value has taken the
// next slot, and the caller must write its content inline.
bool Amf3Writer::writeReference(const Value &v)
{
    if (const void *id = v.identity()) {
        const auto it = m_objects.constFind(id);
        // The same data: a container by its pointer; a byte array or text could share the
        // start of a longer one, so its size must match too.
        if (it != m_objects.constEnd() && it->value.type() == v.type()
            && it->value.bytesValue().size() == v.bytesValue().size()
            && it->value.textValue().size() == v.textValue().size()) {
            appendU29(m_out, quint32(it->slot) << 1);
            return true;
        }
        // The slot is recorded before the content is written, so the values nested inside get
        // higher numbers. An entry with the same pointer but another type or size is replaced.
        m_objects.insert(id, Written{m_slots, v});
    }
    // Values without an identity cannot be found again but still take a slot, as they do in the
    // decoder.
    ++m_slots;
    return false;
}

// Writes the object header together with the traits. The key stands for class name, field names
// and their order, and must be equal only when all of these are.
void Amf3Writer::writeTraits(const QString &key, const Value &v, bool dynamic)
{
    const auto it = m_traits.constFind(key);
    if (it != m_traits.constEnd()) {
        // The low bits 01 mean an inline object with known traits: index 2 is written as 09.
        appendU29(m_out, quint32(*it) << 2 | 0x01);
        return;
    }
    m_traits.insert(key, int(m_traits.size()));
    if (dynamic) {
        // The bits 1011 mean inline object, inline traits, not externalizable and dynamic, with a
        // sealed count of zero above them. The empty class name follows.
        m_out.append(char(0x0B));
        writeString(QString());
        return;
    }
    // Three sealed fields give the header 33. Their names are written only this once; later
    // objects with these traits write just the values.
    appendU29(m_out, quint32(v.fields().size()) << 4 | 0x03);
    writeString(v.className());
    for (const auto &f : v.fields())
        writeString(f.first);
}

// Writes the part after the marker of an object that is not a reference. writeReference() must
// have run first, so that the object has its slot before its members take theirs.
void Amf3Writer::writeObject(const Value &v)
{
    const QString cls = v.className();
    bool emptyName = false;
    // An empty name among dynamic members would be read as their end, so an anonymous object that
    // has one needs sealed members instead.
    if (cls.isEmpty())
        for (const auto &f : v.fields())
            emptyName = emptyName || f.first.isEmpty();
    if (cls.isEmpty() && !emptyName) {
        // Anonymous: dynamic traits with no sealed members, the one traits key that is empty.
        writeTraits(QString(), v, true);
        for (const auto &f : v.fields()) {
            writeString(f.first);
            write(f.second);
        }
        // The empty name that ends the dynamic members.
        m_out.append(char(0x01));
        return;
    }
    // Typed, or anonymous with a member named "": every field is a sealed member; equal
    // traits are referenced. The key gives each name with its length, so no two differ.
    QString key = QString::number(v.fields().size()) + QLatin1Char(':') + QString::number(cls.size())
                  + QLatin1Char(':') + cls;
    // Class "A" with the one field "id" gives "1:1:A2:id". Field order is part of the key because
    // sealed values are matched to names by position alone.
    for (const auto &f : v.fields())
        key += QString::number(f.first.size()) + QLatin1Char(':') + f.first;
    writeTraits(key, v, false);
    for (const auto &f : v.fields())
        write(f.second);
}

QByteArray encodeAmf3(const Value &v)
{
    Amf3Writer w;
    w.write(v);
    return w.take();
}

// ---- decoder ----

namespace detail {

// Builds the number from seven bits per byte until a byte has its top bit clear, so 81 00 gives
// 128. A fourth byte is taken whole, with all eight bits, as appendU29() writes it.
bool Amf3Decoder::readLongU29(quint32 &v)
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
    return m_in.holdText(out);
}

// Yields a table index instead of the text, so that keyId() can keep its result with the entry.
// The index is -1 for the empty string, which has no entry.
bool Amf3Decoder::readStringEntry(qsizetype &entry)
{
    quint32 h = 0;
    if (!readU29(h))
        return false;
    if (!(h & 1)) {
        const quint32 index = h >> 1;
        if (qsizetype(index) >= m_strings.size())
            return m_in.fail(QStringLiteral("string reference %1 out of range (%2 strings)").arg(index).arg(m_strings.size()));
        entry = index;
        // A reference of a byte or two can stand for a long text, so each use is passed to
        // holdText() again, not just the first.
        return m_in.holdText(m_strings.at(index).text);
    }
    const quint32 len = h >> 1;
    if (len == 0) {
        entry = -1;
        return true;
    }
    QString text;
    if (!readUtf8(len, text))
        return false;
    // The -1 means that no key id has been given yet; keyId() fills it in when the string is first
    // used as a name.
    m_strings.append(StringEntry{std::move(text), -1});
    entry = m_strings.size() - 1;
    return true;
}

bool Amf3Decoder::readString(QString &out)
{
    qsizetype entry = -1;
    if (!readStringEntry(entry))
        return false;
    if (entry < 0)
        out.clear();
    else
        out = m_strings.at(entry).text;
    return true;
}

// Gives equal names equal numbers, so that repeats can be found without comparing text. Two
// entries may hold the same text if it was sent inline twice, so the number is looked up by text
// once and then kept in the entry.
int Amf3Decoder::keyId(qsizetype entry)
{
    StringEntry &e = m_strings[entry];
    if (e.keyId < 0) {
        const auto it = m_keyIds.constFind(e.text);
        if (it != m_keyIds.constEnd()) {
            e.keyId = *it;
        } else {
            e.keyId = int(m_keyIds.size());
            m_keyIds.insert(e.text, e.keyId);
        }
    }
    return e.keyId;
}

// Appends to both lists in step, one id for each field, until the empty name. The lists may
// already hold the sealed members of an object.
bool Amf3Decoder::readNamed(QList<Value::Field> &fields, KeyIds &ids)
{
    for (;;) {
        qsizetype entry = -1;
        if (!readStringEntry(entry))
            return false;
        if (entry < 0)
            return true;
        ids.append(keyId(entry));
        Value v;
        if (!readValue(v))
            return false;
        // The name is fetched by index only now, because reading the value may have added strings
        // and moved the table.
        fields.emplaceBack(m_strings.at(entry).text, std::move(v));
    }
}

// Finds out whether a name occurs twice and rebuilds the list only if so. A mark equal to m_check
// means "seen in this pass", so the marks need no clearing between calls: with ids 4, 7, 4 the
// third finds the mark of the first.
void Amf3Decoder::mergeRepeated(QList<Value::Field> &fields, const KeyIds &ids)
{
    if (fields.size() < 2)
        return;
    if (++m_check == 0) { // wrapped: forget every earlier check
        m_marks.fill(0);
        m_check = 1;
    }
    // Ids are below the size of m_keyIds, so this makes room for all of them. New marks are 0,
    // which m_check never is during a pass.
    if (m_marks.size() < m_keyIds.size())
        m_marks.resize(m_keyIds.size());
    bool repeated = false;
    for (const int id : ids) {
        if (m_marks.at(id) == m_check) {
            repeated = true;
            break;
        }
        m_marks[id] = m_check;
    }
    if (!repeated)
        return;
    FieldList merged;
    merged.reserve(fields.size());
    for (auto &f : fields)
        merged.add(std::move(f.first), std::move(f.second));
    fields = merged.take();
}

// Has three outcomes: false on an error, true with isInline false when out already holds the
// referenced object, and true with isInline true when the content still has to be read.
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
    const Cost start = m_in.cost;
    quint32 h = 0;
    bool isInline = false;
    // Covers both an error and a resolved reference: the result is true only for the latter, and
    // out is then complete. The other readers of referable values start in the same way.
    if (!readHeader(h, isInline, out) || !isInline)
        return !m_in.failed();
    const qsizetype slot = m_objects.open(start);
    double ms = 0;
    if (!m_in.f64(ms))
        return false;
    out = Value::date(ms);
    m_objects.close(slot, m_in, out);
    return true;
}

bool Amf3Decoder::readXml(Value &out)
{
    const Cost start = m_in.cost;
    quint32 h = 0;
    bool isInline = false;
    if (!readHeader(h, isInline, out) || !isInline)
        return !m_in.failed();
    const qsizetype slot = m_objects.open(start); // empty XML takes a slot too
    QString text;
    if (!readUtf8(h >> 1, text))
        return false;
    out = Value::xml(text);
    m_objects.close(slot, m_in, out);
    return true;
}

bool Amf3Decoder::readBytes(Value &out)
{
    const Cost start = m_in.cost;
    quint32 h = 0;
    bool isInline = false;
    if (!readHeader(h, isInline, out) || !isInline)
        return !m_in.failed();
    const qsizetype slot = m_objects.open(start);
    QByteArrayView bytes;
    // hold() is asked before the bytes are copied, so a refusal costs no allocation.
    if (!m_in.take(qsizetype(h >> 1), bytes, "byte array") || !m_in.hold(bytes.size()))
        return false;
    out = Value::bytes(bytes.toByteArray());
    m_objects.close(slot, m_in, out);
    return true;
}

bool Amf3Decoder::readArray(Value &out)
{
    const Cost start = m_in.cost;
    quint32 h = 0;
    bool isInline = false;
    if (!readHeader(h, isInline, out) || !isInline)
        return !m_in.failed();
    const quint32 count = h >> 1;
    if (!m_in.need(qsizetype(count), "array") || !m_in.expect(count)) // every item takes a byte
        return false;
    const qsizetype slot = m_objects.open(start);
    Nest nest(m_in);
    if (!nest.ok())
        return false;
    QList<Value::Field> named;
    KeyIds ids;
    if (!readNamed(named, ids))
        return false;
    mergeRepeated(named, ids);
    // Checked again because the named part has used up bytes: a count of 100 passes with 150 bytes
    // left, but not after 80 of them went to names and values.
    if (!m_in.need(qsizetype(count), "array"))
        return false;
    QList<Value> dense;
    dense.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        if (!readValue(dense.emplaceBack()))
            return false;
    }
    out = Value::array(std::move(dense), std::move(named));
    m_objects.close(slot, m_in, out);
    return true;
}

// The low header bits tell the cases apart: bit 0 inline object, bit 1 inline traits, bit 2
// externalizable, bit 3 dynamic, and the sealed count above. The traits are settled first, then
// the object takes its slot, then the sealed values and any dynamic members are read.
bool Amf3Decoder::readObject(Value &out)
{
    const Cost start = m_in.cost;
    quint32 h = 0;
    bool isInline = false;
    if (!readHeader(h, isInline, out) || !isInline)
        return !m_in.failed();
    qsizetype traitsIndex = 0;
    if ((h & 3) == 1) {
        const quint32 index = h >> 2;
        if (qsizetype(index) >= m_traits.size())
            return m_in.fail(QStringLiteral("traits reference %1 out of range (%2 traits)").arg(index).arg(m_traits.size()));
        traitsIndex = index;
    } else {
        Traits traits;
        traits.externalizable = h & 4;
        traits.dynamic = h & 8;
        const quint32 sealedCount = h >> 4;
        if (!readString(traits.className))
            return false;
        // Each name takes at least one byte, so a count beyond the input fails before the lists
        // are reserved.
        if (!m_in.need(qsizetype(sealedCount), "traits") || !m_in.expect(sealedCount))
            return false;
        traitsIndex = m_traits.size();
        m_traits.append(traits); // registered before its member names
        traits.sealed.reserve(sealedCount);
        traits.sealedIds.reserve(sealedCount);
        for (quint32 i = 0; i < sealedCount; ++i) {
            qsizetype entry = -1;
            if (!readStringEntry(entry))
                return false;
            traits.sealed.append(entry < 0 ? QString() : m_strings.at(entry).text);
            if (entry < 0) {
                // The empty name is never in the string table: it gets an id of its own.
                const auto it = m_keyIds.constFind(QString());
                traits.sealedIds.append(it != m_keyIds.constEnd() ? *it : int(m_keyIds.size()));
                if (it == m_keyIds.constEnd())
                    m_keyIds.insert(QString(), traits.sealedIds.last());
            } else {
                traits.sealedIds.append(keyId(entry));
            }
        }
        m_traits[traitsIndex] = std::move(traits);
    }
    // A copy: reading the members may add traits and move the table.
    const Traits traits = m_traits.at(traitsIndex);
    const qsizetype slot = m_objects.open(start);
    Nest nest(m_in);
    // The class name is counted for each object, also when its traits are only a reference of a
    // few bytes.
    if (!nest.ok() || !m_in.holdText(traits.className))
        return false;
    if (traits.externalizable) {
        // The collection classes write their source value; nothing else can be skipped.
        if (traits.className != QLatin1String("flex.messaging.io.ArrayCollection")
            && traits.className != QLatin1String("flex.messaging.io.ObjectProxy"))
            return m_in.fail(QStringLiteral("externalizable class \"%1\" cannot be read").arg(traits.className));
        Value inner;
        if (!readValue(inner))
            return false;
        // The wrapper disappears and its inner value takes its place. The wrapper keeps a slot of
        // its own, so a reference to it yields the inner value as well.
        out = inner;
        m_objects.close(slot, m_in, out);
        return true;
    }
    // Needed for referenced traits too: a short header can name traits with many members when
    // hardly any bytes are left.
    if (!m_in.need(traits.sealed.size(), "object"))
        return false;
    QList<Value::Field> fields;
    fields.reserve(traits.sealed.size() + traits.dynamicHint);
    // Starts with the ids of the sealed members, so that a dynamic member repeating a sealed name
    // is found by mergeRepeated().
    KeyIds ids(traits.sealedIds.cbegin(), traits.sealedIds.cend());
    for (const QString &name : traits.sealed) {
        if (!m_in.holdText(name))
            return false;
        Value v;
        if (!readValue(v))
            return false;
        fields.emplaceBack(name, std::move(v));
    }
    if (traits.dynamic) {
        // Dynamic members are appended behind the sealed ones, so the difference in size below is
        // their number.
        if (!readNamed(fields, ids))
            return false;
        // Records of one list have the same members: room for as many next time.
        m_traits[traitsIndex].dynamicHint = qMin<qsizetype>(fields.size() - traits.sealed.size(), 1024);
    }
    mergeRepeated(fields, ids);
    out = Value::object(traits.className, std::move(fields));
    m_objects.close(slot, m_in, out);
    return true;
}

// A number as the format carries it: an integer within U29's range, a double otherwise.
static Value vectorNumber(qint64 i)
{
    // 7 stays an integer, while 4294967295 from an unsigned vector becomes a double.
    return i >= kMinInt && i <= kMaxInt ? Value(int(i)) : Value(double(i));
}

// Reads any of the four vector kinds into a plain dense array. The fixed flag and the type name
// have to be read to reach the items, but are not kept.
bool Amf3Decoder::readVector(quint8 marker, Value &out)
{
    const Cost start = m_in.cost;
    quint32 h = 0;
    bool isInline = false;
    if (!readHeader(h, isInline, out) || !isInline)
        return !m_in.failed();
    const quint32 count = h >> 1;
    quint8 fixed = 0;
    if (!m_in.u8(fixed))
        return false;
    // The fewest bytes one item can take: numbers have a set width without markers, an object has
    // at least its marker.
    const qsizetype width = marker == VectorDouble ? 8 : marker == VectorObject ? 1 : 4;
    if (!m_in.need(qsizetype(count) * width, "vector") || !m_in.expect(count))
        return false;
    const qsizetype slot = m_objects.open(start);
    Nest nest(m_in);
    if (!nest.ok())
        return false;
    QString typeName;
    if (marker == VectorObject && !readString(typeName))
        return false;
    QList<Value> items;
    items.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        Value &v = items.emplaceBack();
        if (marker == VectorObject) {
            if (!readValue(v))
                return false;
        } else if (marker == VectorDouble) {
            double d = 0;
            // Numbers here bypass readValue(), which counts items otherwise, so each is counted by
            // hand.
            if (!m_in.f64(d) || !m_in.item())
                return false;
            v = Value(d);
        } else {
            quint32 u = 0;
            if (!m_in.u32(u) || !m_in.item())
                return false;
            // The same four bytes FF FF FF FF are -1 in a signed vector and 4294967295 in an
            // unsigned one.
            v = vectorNumber(marker == VectorInt ? qint64(qint32(u)) : qint64(u));
        }
    }
    out = Value::array(std::move(items), {});
    m_objects.close(slot, m_in, out);
    return true;
}

// The result is an anonymous object whose field names are the keys as text, so the type of a key
// is lost. The weak keys flag is read and dropped.
bool Amf3Decoder::readDictionary(Value &out)
{
    const Cost start = m_in.cost;
    quint32 h = 0;
    bool isInline = false;
    if (!readHeader(h, isInline, out) || !isInline)
        return !m_in.failed();
    const quint32 count = h >> 1;
    quint8 weakKeys = 0;
    // Each entry is two values of at least one byte each, hence twice the count.
    if (!m_in.u8(weakKeys) || !m_in.need(qsizetype(count) * 2, "dictionary") || !m_in.expect(qsizetype(count) * 2))
        return false;
    const qsizetype slot = m_objects.open(start);
    Nest nest(m_in);
    if (!nest.ok())
        return false;
    FieldList fields;
    for (quint32 i = 0; i < count; ++i) {
        Value key, v;
        // Remembered to measure how many bytes the key takes in the input; the limit on its text
        // grows with that.
        const qsizetype keyAt = m_in.pos;
        if (!readValue(key))
            return false;
        const qsizetype keyBytes = m_in.pos - keyAt;
        if (!readValue(v))
            return false;
        // A key that is not text is held as its text. A number, a date or a reference to an
        // object has a short one; a key that would grow far past its own bytes (the joined
        // text of an array it refers to) is refused, so that what a message holds stays
        // in proportion to its size.
        QString name = key.toText();
        // A key of 2 bytes may have a text of up to 16 * 2 + 32 = 64 characters. Text keys are
        // exempt here and below, since readStringEntry() has already passed them to holdText().
        if (!key.isText() && name.size() > kMaxKeyTextPerByte * keyBytes + kMaxKeyTextSlack)
            return m_in.fail(QStringLiteral("dictionary key of %1 bytes with a text of more than %2 characters")
                                 .arg(keyBytes)
                                 .arg(kMaxKeyTextPerByte * keyBytes + kMaxKeyTextSlack));
        if (!key.isText() && !m_in.holdText(name))
            return false;
        fields.add(std::move(name), std::move(v));
    }
    out = Value::object(QString(), fields.take());
    m_objects.close(slot, m_in, out);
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
        // Bit 28 is the sign of the 29-bit number, so 2^29 is subtracted when it is set: 1FFFFFFF
        // gives -1 and 10000000 gives -268435456.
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
        qsizetype entry = -1;
        if (!readStringEntry(entry))
            return false;
        out = entry < 0 ? Value(QString()) : Value(m_strings.at(entry).text);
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
        // Steps back to the marker, so that the position is that of the unknown byte.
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

// Placed where the decoder's header is included, so that the members' types are complete when they
// are deleted.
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
