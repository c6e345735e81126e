/*
 * Reads big-endian numbers and runs of bytes from a buffer, and keeps the field lists and object
 * slots that container decoding builds on. The multi-byte reads check the length first and move
 * the position only when the check passes. The first error stays in the input and makes every
 * later length check fail. An object slot is opened with the running cost, closed with the
 * finished value, and can be referenced only after that.
 */
#include "platform/amf/AmfDecoders_p.h"

#include <QtEndian>
#include <cstring>

namespace platform::amf::detail {

// Callers may add errors of their own while they unwind, so only the first text and its byte
// position are kept.
bool Input::fail(const QString &why)
{
    if (error.isEmpty())
        error = QStringLiteral("%1 (at byte %2)").arg(why).arg(pos);
    return false;
}

// Sorts out why the inline check refused: after an earlier error nothing is added, otherwise a
// negative or too large n is reported.
bool Input::needFailed(qsizetype n, const char *what)
{
    if (failed())
        return false;
    if (n < 0 || n > remaining())
        return fail(QStringLiteral("truncated %1: %2 bytes needed, %3 left")
                        .arg(QLatin1String(what)).arg(n).arg(remaining()));
    return true;
}

bool Input::repeat(const Cost &c)
{
    cost.items += c.items;
    cost.bytes += c.bytes;
    return cost.items <= limits.maxItems && cost.bytes <= limits.maxBytes ? !failed() : overBudget();
}

bool Input::overBudget()
{
    if (cost.items > limits.maxItems)
        return fail(QStringLiteral("more than %1 values").arg(limits.maxItems));
    if (cost.bytes > limits.maxBytes)
        return fail(QStringLiteral("more than %1 bytes of values").arg(limits.maxBytes));
    return !failed();
}

bool Input::u16(quint16 &v)
{
    if (!need(2, "16-bit integer"))
        return false;
    v = qFromBigEndian<quint16>(data.data() + pos);
    pos += 2;
    return true;
}

bool Input::s16(qint16 &v)
{
    quint16 u = 0;
    if (!u16(u))
        return false;
    v = qint16(u);
    return true;
}

bool Input::u32(quint32 &v)
{
    if (!need(4, "32-bit integer"))
        return false;
    v = qFromBigEndian<quint32>(data.data() + pos);
    pos += 4;
    return true;
}

bool Input::f64(double &v)
{
    if (!need(8, "number"))
        return false;
    const quint64 bits = qFromBigEndian<quint64>(data.data() + pos);
    std::memcpy(&v, &bits, sizeof v);
    pos += 8;
    return true;
}

bool Input::take(qsizetype n, QByteArrayView &out, const char *what)
{
    if (!need(n, what))
        return false;
    out = data.sliced(pos, n);
    pos += n;
    return true;
}

void FieldList::add(QString &&name, platform::Value &&v)
{
    // Records are small: a scan is quicker than a hash until there are many names.
    constexpr qsizetype kScanLimit = 16;
    if (m_fields.size() < kScanLimit) {
        for (auto &f : m_fields) {
            if (f.first == name) {
                f.second = std::move(v);
                return;
            }
        }
    } else {
        // The index is built once: the 17th add finds it empty and enters the first 16 names.
        // Positions stay valid because fields are only appended or overwritten in place.
        if (m_index.isEmpty())
            for (qsizetype i = 0; i < m_fields.size(); ++i)
                m_index.insert(m_fields.at(i).first, i);
        const auto it = m_index.constFind(name);
        if (it != m_index.constEnd()) {
            m_fields[*it].second = std::move(v);
            return;
        }
        m_index.insert(name, m_fields.size());
    }
    m_fields.emplaceBack(std::move(name), std::move(v));
}

qsizetype ObjectTable::open(const Cost &start)
{
    m_slots.append(Slot{platform::Value(), start, false});
    return m_slots.size() - 1;
}

void ObjectTable::close(qsizetype slot, const Input &in, const platform::Value &v)
{
    Slot &s = m_slots[slot];
    s.value = v;
    // Turns the totals at the start into a difference: opened at 5 items and closed at 9, the
    // value costs 4, and each reference to it adds 4 more. The minimum of 1 keeps a reference from
    // being free.
    s.cost.items = qMax<qsizetype>(1, in.cost.items - s.cost.items);
    s.cost.bytes = in.cost.bytes - s.cost.bytes;
    s.done = true;
}

bool ObjectTable::get(Input &in, quint32 index, platform::Value &out)
{
    if (qsizetype(index) >= m_slots.size())
        return in.fail(QStringLiteral("object reference %1 out of range (%2 objects)").arg(index).arg(m_slots.size()));
    const Slot &s = m_slots.at(index);
    if (!s.done)
        return in.fail(QStringLiteral("object reference %1 to a value that contains it").arg(index));
    // A reference repeats the whole value: it costs what the value cost.
    if (!in.repeat(s.cost))
        return false;
    out = s.value;
    return true;
}

} // namespace platform::amf::detail
