#pragma once
// Checks shared by the fuzz targets: a failed check prints what failed and aborts, so that
// libFuzzer keeps the input. Header only; every target includes it from fuzz/.

#include "platform/amf/AmfLimits.h"
#include "platform/core/Value.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fuzzcheck {

[[noreturn]] inline void fail(const char *what, const QString &detail = {})
{
    std::fprintf(stderr, "check failed: %s\n%s\n", what, detail.left(4000).toLocal8Bit().constData());
    std::abort();
}

inline void require(bool ok, const char *what, const QString &detail = {})
{
    if (!ok)
        fail(what, detail);
}

inline QByteArrayView view(const uint8_t *data, size_t size)
{
    return QByteArrayView(reinterpret_cast<const char *>(data), qsizetype(size));
}

enum class Zone { Ignored, Compared };

// Deep equality as a format can say it: an Int and a Double of the same number are the same
// (a writer may carry a large integer as a double), NaN equals NaN, and a date's time zone
// counts where the format carries one.
inline bool same(const platform::Value &a, const platform::Value &b, Zone zone)
{
    using T = platform::Value::Type;
    if (a.isNumber() && b.isNumber()) {
        const double x = a.doubleValue(), y = b.doubleValue();
        return (std::isnan(x) && std::isnan(y)) || x == y;
    }
    if (a.type() != b.type())
        return false;
    switch (a.type()) {
    case T::Date:
        return zone == Zone::Compared ? a.sameAs(b)
                                      : platform::Value::date(a.dateValue()).sameAs(platform::Value::date(b.dateValue()));
    case T::Array:
    case T::Object: {
        if (a.className() != b.className() || a.dense().size() != b.dense().size()
            || a.fields().size() != b.fields().size())
            return false;
        for (qsizetype i = 0; i < a.dense().size(); ++i)
            if (!same(a.dense().at(i), b.dense().at(i), zone))
                return false;
        for (qsizetype i = 0; i < a.fields().size(); ++i)
            if (a.fields().at(i).first != b.fields().at(i).first
                || !same(a.fields().at(i).second, b.fields().at(i).second, zone))
                return false;
        return true;
    }
    default:
        return a.sameAs(b);
    }
}

inline void requireSame(const platform::Value &first, const platform::Value &again, const char *what,
                        Zone zone = Zone::Ignored)
{
    if (!same(first, again, zone))
        fail(what, first.debugString() + QStringLiteral("\n  came back as\n") + again.debugString());
}

// What a decoded value holds: every value counted once per place it appears (references
// repeat their value), and the bytes of texts, names and byte arrays, where a list or text
// that several places share is counted once.
struct Held
{
    qint64 places = 0;  // values, counting each place a shared one appears in
    qint64 placeBytes = 0; // bytes of text and data, counting each place too
    qint64 items = 0;   // values in distinct storage
    qint64 bytes = 0;   // text (2 bytes a character), names and byte arrays in distinct storage
};

namespace detail {
inline bool firstTime(QSet<const void *> &seen, const void *p)
{
    if (!p)
        return true;
    if (seen.contains(p))
        return false;
    seen.insert(p);
    return true;
}

// Stops counting places past `stop`, so that a value repeated without end costs bounded time.
inline void walk(const platform::Value &v, Held &h, QSet<const void *> &seen, bool fresh, qint64 stop)
{
    if (h.places > stop)
        return;
    ++h.places;
    if (fresh)
        ++h.items;
    switch (v.type()) {
    case platform::Value::Type::Text:
    case platform::Value::Type::Xml: {
        const QString t = v.textValue();
        h.placeBytes += 2 * t.size();
        if (fresh && firstTime(seen, t.constData()))
            h.bytes += 2 * t.size();
        break;
    }
    case platform::Value::Type::Bytes: {
        const QByteArray b = v.bytesValue();
        h.placeBytes += b.size();
        if (fresh && firstTime(seen, b.constData()))
            h.bytes += b.size();
        break;
    }
    case platform::Value::Type::Array:
    case platform::Value::Type::Object: {
        const auto &dense = v.dense();
        const auto &fields = v.fields();
        const bool denseFresh = fresh && firstTime(seen, dense.constData());
        const bool fieldsFresh = fresh && firstTime(seen, fields.constData());
        if (fresh)
            h.bytes += 2 * v.className().size();
        h.placeBytes += 2 * v.className().size();
        for (const auto &item : dense)
            walk(item, h, seen, denseFresh, stop);
        for (const auto &f : fields) {
            h.placeBytes += 2 * f.first.size();
            if (fieldsFresh && firstTime(seen, f.first.constData()))
                h.bytes += 2 * f.first.size();
            walk(f.second, h, seen, fieldsFresh, stop);
        }
        break;
    }
    default:
        break;
    }
}
} // namespace detail

inline Held held(const platform::Value &v, qint64 stopPlacesAt)
{
    Held h;
    QSet<const void *> seen;
    detail::walk(v, h, seen, true, stopPlacesAt);
    return h;
}

// The bound on what a decoded value may hold for the input it came from. In distinct storage:
// no more values than input bytes, and no more than 64 bytes of text or data per input byte
// (UTF-8 becomes UTF-16; a dictionary key that is not text is held as its text, and a key of
// a few bytes, a number, a date or a reference to an object, has a text of some 40 characters
// at most). Written out in full, with every repetition: no more values and bytes than the
// decoder's limits.
inline void requireBounded(const platform::Value &v, qsizetype inputBytes, const platform::amf::Limits &limits)
{
    const qint64 maxPlaces = limits.maxItems;
    const qint64 maxPlaceBytes = limits.maxBytes;
    const Held h = held(v, maxPlaces);
    require(h.places <= maxPlaces, "a value repeats its parts more often than the item limit",
            QStringLiteral("%1 places from %2 input bytes").arg(h.places).arg(inputBytes));
    require(h.placeBytes <= maxPlaceBytes, "a value repeats more bytes than the byte limit",
            QStringLiteral("%1 bytes from %2 input bytes").arg(h.placeBytes).arg(inputBytes));
    require(h.items <= inputBytes + 16, "more values than input bytes",
            QStringLiteral("%1 values from %2 input bytes\n").arg(h.items).arg(inputBytes) + v.debugString());
    require(h.bytes <= 64 * inputBytes + 1024, "more text and data than 64 bytes per input byte",
            QStringLiteral("%1 bytes from %2 input bytes\n").arg(h.bytes).arg(inputBytes) + v.debugString());
}

} // namespace fuzzcheck
