/*
 * Implements a script-like dynamic value, from undefined and numbers to text, dates, bytes, arrays
 * and objects, with conversions and comparisons between them. Scalars sit in plain members; bytes,
 * arrays and objects live in a Container that copies share, and the mutators call detach() first
 * so that a write does not reach the other copies. Loose comparison is built on toNumber() and
 * toText(). An array can hold a dense part and named fields at once.
 */
#include "platform/core/Value.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>
#include <cmath>
#include <limits>

namespace platform {

// The storage that copies of a Value share. Objects keep their content in fields, while arrays may
// use both lists. Fields stay in insertion order, which sameAs() and debugString() depend on.
struct Value::Container
{
    QString className;
    QList<Value> dense;
    QList<Field> fields;
    QByteArray bytes;
};

namespace {
// Shared empties let dense() and fields() return a reference for values that have no list.
const QList<Value> &emptyDense()
{
    static const QList<Value> e;
    return e;
}
const QList<Value::Field> &emptyFields()
{
    static const QList<Value::Field> e;
    return e;
}
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

Value::Value() = default;
Value::Value(bool b) : m_type(Type::Bool), m_int(b ? 1 : 0) {}
Value::Value(int i) : m_type(Type::Int), m_int(i) {}
Value::Value(qint64 i)
{
    // An integer that fits 32 bits stays Int; 3000000000 becomes a Double, which holds every whole
    // number only up to 2^53.
    if (i >= std::numeric_limits<qint32>::min() && i <= std::numeric_limits<qint32>::max()) {
        m_type = Type::Int;
        m_int = i;
    } else {
        m_type = Type::Double;
        m_double = double(i);
    }
}
Value::Value(double d) : m_type(Type::Double), m_double(d) {}
Value::Value(const QString &s) : m_type(Type::Text), m_text(s) {}
Value::Value(QString &&s) : m_type(Type::Text), m_text(std::move(s)) {}
Value::Value(const char *s) : m_type(Type::Text), m_text(QString::fromUtf8(s)) {}
Value::Value(std::nullptr_t) : m_type(Type::Null) {}

Value Value::date(double ms, int tz)
{
    Value v;
    v.m_type = Type::Date;
    v.m_double = ms;
    v.m_zone = tz;
    return v;
}

// The container is made even for empty input, since bytesValue() and toText() use it without a
// null check.
Value Value::bytes(const QByteArray &b)
{
    Value v;
    v.m_type = Type::Bytes;
    v.m_container = std::make_shared<Container>();
    v.m_container->bytes = b;
    return v;
}

Value Value::xml(const QString &x)
{
    Value v;
    v.m_type = Type::Xml;
    v.m_text = x;
    return v;
}

Value Value::array(const QList<Value> &dense)
{
    Value v;
    v.m_type = Type::Array;
    v.m_container = std::make_shared<Container>();
    v.m_container->dense = dense;
    return v;
}

Value Value::object(const QString &className)
{
    Value v;
    v.m_type = Type::Object;
    v.m_container = std::make_shared<Container>();
    v.m_container->className = className;
    return v;
}

Value Value::array(QList<Value> &&dense, QList<Field> &&named)
{
    Value v;
    v.m_type = Type::Array;
    v.m_container = std::make_shared<Container>();
    v.m_container->dense = std::move(dense);
    v.m_container->fields = std::move(named);
    return v;
}

Value Value::object(const QString &className, QList<Field> &&fields)
{
    Value v;
    v.m_type = Type::Object;
    v.m_container = std::make_shared<Container>();
    v.m_container->className = className;
    v.m_container->fields = std::move(fields);
    return v;
}

Value Value::record(std::initializer_list<Field> fields, const QString &className)
{
    // Fields are appended as given, without merging equal names. The container is new and
    // unshared, so no detach is needed.
    Value v = object(className);
    for (const auto &f : fields)
        v.m_container->fields.append(f);
    return v;
}

// Gives this value a container of its own before a write. The copy is one level deep: nested
// arrays and objects stay shared until they are written themselves. The writer's identity()
// changes with the copy, so two arrays that were strictly equal through a shared container stop
// being so.
void Value::detach()
{
    if (!m_container)
        m_container = std::make_shared<Container>();
    else if (m_container.use_count() > 1)
        m_container = std::make_shared<Container>(*m_container);
}

double Value::doubleValue() const
{
    if (m_type == Type::Int)
        return double(m_int);
    if (m_type == Type::Double)
        return m_double;
    return kNaN;
}

QString Value::textValue() const
{
    return (m_type == Type::Text || m_type == Type::Xml) ? m_text : QString();
}

QByteArray Value::bytesValue() const
{
    return m_type == Type::Bytes ? m_container->bytes : QByteArray();
}

QString Value::className() const
{
    return m_container ? m_container->className : QString();
}

void Value::setClassName(const QString &name)
{
    if (!isStructured())
        return;
    detach();
    m_container->className = name;
}

int Value::length() const
{
    return (m_type == Type::Array && m_container) ? int(m_container->dense.size()) : 0;
}

const QList<Value> &Value::dense() const
{
    return (m_type == Type::Array && m_container) ? m_container->dense : emptyDense();
}

const QList<Value::Field> &Value::fields() const
{
    return (isStructured() && m_container) ? m_container->fields : emptyFields();
}

bool Value::has(const QString &name) const
{
    for (const auto &f : fields())
        if (f.first == name)
            return true;
    return false;
}

Value Value::at(int index) const
{
    if (!isStructured() || index < 0)
        return Value();
    if (m_type == Type::Array && index < length())
        return m_container->dense.at(index);
    // Past the dense part, and for objects, the index is looked up as a field name: at(7) asks for
    // "7".
    return field(QString::number(index));
}

Value Value::field(const QString &name) const
{
    for (const auto &f : fields())
        if (f.first == name)
            return f.second;
    // A dense array also answers its numeric keys by name ("0" is position 0).
    if (m_type == Type::Array && m_container) {
        bool ok = false;
        // The round trip through QString::number accepts only the plain form, so "1" finds
        // position 1 while "01" and "+1" find nothing.
        const int i = name.toInt(&ok, 10);
        if (ok && i >= 0 && i < m_container->dense.size() && QString::number(i) == name)
            return m_container->dense.at(i);
    }
    return Value();
}

Value &Value::append(const Value &v)
{
    if (m_type == Type::Object)
        return *this; // an object has no dense part
    if (m_type != Type::Array)
        *this = array();
    detach();
    m_container->dense.append(v);
    return *this;
}

Value &Value::set(const QString &name, const Value &v)
{
    if (!isStructured())
        *this = object();
    detach();
    // An existing name keeps its place in the order; a new one goes last.
    for (auto &f : m_container->fields) {
        if (f.first == name) {
            f.second = v;
            return *this;
        }
    }
    m_container->fields.append(Field(name, v));
    return *this;
}

// Appends without looking for the name, which spares the search that set() makes. Equal names can
// then stand in the list together, and field(), set() and remove() act on the first.
Value &Value::appendField(const QString &name, const Value &v)
{
    if (!isStructured())
        *this = object();
    detach();
    m_container->fields.append(Field(name, v));
    return *this;
}

Value &Value::setAt(int index, const Value &v)
{
    if (index < 0)
        return *this;
    // An object is replaced by an array as well, unlike in append(), which leaves objects alone.
    if (m_type != Type::Array)
        *this = array();
    detach();
    // Gaps are filled with default values: setAt(3, v) on an array of length 1 fills positions 1
    // and 2 and gives length 4.
    while (m_container->dense.size() <= index)
        m_container->dense.append(Value());
    m_container->dense[index] = v;
    return *this;
}

// Removes the first field of that name; the dense part is not touched, even for a numeric name. A
// shared container is copied even when nothing is found.
bool Value::remove(const QString &name)
{
    if (!isStructured())
        return false;
    detach();
    for (int i = 0; i < m_container->fields.size(); ++i) {
        if (m_container->fields.at(i).first == name) {
            m_container->fields.removeAt(i);
            return true;
        }
    }
    return false;
}

// Only these four characters count. QString::trimmed() strips more, such as the no-break space, so
// the two are not interchangeable.
bool Value::isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n';
}

QString Value::trimBlanks(const QString &s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s.at(b)))
        ++b;
    while (e > b && isBlank(s.at(e - 1)))
        --e;
    return s.mid(b, e - b);
}

// Reads blank text as 0 and malformed text as NaN. The grammar is checked by hand before
// from_chars converts, because from_chars would also take "inf" or "nan" and would stop after the
// 12 of "12px" without an error.
double Value::textToNumber(const QString &s)
{
    const QString t = trimBlanks(s);
    if (t.isEmpty())
        return 0;
    // Only decimal forms: [sign] digits [. digits] [e [sign] digits], or "Infinity".
    QByteArray a = t.toLatin1();
    // toLatin1() may drop characters it cannot hold, which changes the size, or put '?' in their
    // place, which fails the scan below.
    if (t.size() != a.size())
        return kNaN;
    const char *p = a.constData();
    const char *end = p + a.size();
    bool neg = false;
    const char *q = p;
    if (q < end && (*q == '+' || *q == '-')) {
        neg = *q == '-';
        ++q;
    }
    if (end - q == 8 && std::string_view(q, 8) == "Infinity")
        return neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    const char *r = q;
    // Counted on both sides of the point, so "5." and ".5" pass while "." and "e5" do not.
    int digits = 0;
    while (r < end && *r >= '0' && *r <= '9') {
        ++r;
        ++digits;
    }
    if (r < end && *r == '.') {
        ++r;
        while (r < end && *r >= '0' && *r <= '9') {
            ++r;
            ++digits;
        }
    }
    if (digits == 0)
        return kNaN;
    if (r < end && (*r == 'e' || *r == 'E')) {
        const char *x = r + 1;
        if (x < end && (*x == '+' || *x == '-'))
            ++x;
        const char *y = x;
        while (y < end && *y >= '0' && *y <= '9')
            ++y;
        // An exponent needs a digit: "1e" and "1e+" are NaN.
        if (y == x)
            return kNaN;
        r = y;
    }
    if (r != end)
        return kNaN;
    double out = 0;
    // from_chars takes no leading '+'.
    const auto res = std::from_chars(q, end, out, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        // Too large or too small: infinities and zero as a script would read them.
        bool big = false;
        for (const char *c = q; c < end && *c != 'e' && *c != 'E'; ++c)
            if (*c >= '1' && *c <= '9') { big = true; break; }
        const char *e = std::find_if(q, end, [](char c) { return c == 'e' || c == 'E'; });
        if (big && e != end && e + 1 < end && e[1] == '-')
            out = 0;
        else if (big)
            out = std::numeric_limits<double>::infinity();
    } else if (res.ec != std::errc() || res.ptr != end) {
        return kNaN;
    }
    // The sign was skipped before the conversion and is put back here; "-0" gives negative zero.
    return neg ? -out : out;
}

QString Value::numberToText(double d)
{
    if (std::isnan(d))
        return QStringLiteral("NaN");
    if (std::isinf(d))
        return d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    // Also catches negative zero, which is written without its sign.
    if (d == 0)
        return QStringLiteral("0");
    // Whole numbers below 1e21 are written out in full; at most 21 digits and a sign fit the
    // buffer.
    if (std::fabs(d) < 1e21 && d == std::trunc(d)) {
        char buf[32];
        const auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed, 0);
        return QString::fromLatin1(buf, res.ptr - buf);
    }
    char buf[64];
    // Shortest digits that read back the same value, laid out as a script does.
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const auto epos = sci.find('e');
    std::string mant = sci.substr(0, epos);
    // The exponent text carries its sign and may have a leading zero, as in "1.5e-07"; stoi takes
    // both.
    const int exp = std::stoi(sci.substr(epos + 1));
    const bool neg = mant[0] == '-';
    if (neg)
        mant.erase(0, 1);
    std::string digitsOnly;
    for (char c : mant)
        if (c != '.')
            digitsOnly += c;
    // k counts the digits and n is where the decimal point falls among them. For 123.456 the
    // digits are 123456 and exp is 2, so n is 3 and the point goes after the third digit.
    const int k = int(digitsOnly.size());
    const int n = exp + 1;
    std::string out;
    if (k <= n && n <= 21) {
        out = digitsOnly + std::string(n - k, '0');
    } else if (0 < n && n <= 21) {
        out = digitsOnly.substr(0, n) + "." + digitsOnly.substr(n);
    } else if (-6 < n && n <= 0) {
        // 0.00015 has the digits 15 and n = -3, so three zeros follow "0.". 0.000001 (n = -5) is
        // still written this way; a tenth of it (n = -6) takes an exponent.
        out = "0." + std::string(-n, '0') + digitsOnly;
    } else {
        out = digitsOnly.substr(0, 1);
        if (k > 1)
            out += "." + digitsOnly.substr(1);
        // n - 1 is exp again, now written without padding: "1.5e-7" and "1e+21".
        out += (n - 1 >= 0 ? "e+" : "e-") + std::to_string(std::abs(n - 1));
    }
    return QString::fromLatin1((neg ? "-" : "") + out);
}

double Value::toNumber() const
{
    switch (m_type) {
    case Type::Undefined: return kNaN;
    case Type::Null: return 0;
    case Type::Bool: return double(m_int);
    case Type::Int: return double(m_int);
    case Type::Double: return m_double;
    case Type::Text: return textToNumber(m_text);
    case Type::Xml: return textToNumber(m_text);
    case Type::Date: return m_double;
    case Type::Array: {
        // A script reads [] as 0 and [x] as x.
        if (length() == 0 && fields().isEmpty())
            return 0;
        // The element is read through its text, so [5] and ["5"] are 5, while [true] becomes
        // "true" and so NaN. A named field also makes the array NaN.
        if (length() == 1 && fields().isEmpty())
            return textToNumber(m_container->dense.at(0).toText());
        return kNaN;
    }
    case Type::Object:
    case Type::Bytes: return kNaN;
    }
    return kNaN;
}

bool Value::isNumeric() const
{
    return !std::isnan(toNumber());
}

qint64 Value::toInteger() const
{
    const double d = toNumber();
    if (std::isnan(d) || std::isinf(d))
        return 0;
    // The bound lies just under 2^63, about 9.22e18; casting a double beyond the range of qint64
    // is undefined.
    if (d >= 9.2e18 || d <= -9.2e18)
        return 0;
    return qint64(std::trunc(d));
}

quint32 Value::toUInt() const
{
    const double d = toNumber();
    if (std::isnan(d) || std::isinf(d))
        return 0;
    const double t = std::trunc(d);
    // The result wraps modulo 2^32, so 4294967297 gives 1. fmod keeps the sign of its first
    // operand, so a negative remainder is moved up: -1 becomes 4294967295.
    double m = std::fmod(t, 4294967296.0);
    if (m < 0)
        m += 4294967296.0;
    return quint32(m);
}

// Takes the wrapped 32 bits as signed, so 3000000000 gives -1294967296.
int Value::toInt() const
{
    return qint32(toUInt());
}

QString Value::toText() const
{
    switch (m_type) {
    case Type::Undefined: return QStringLiteral("undefined");
    case Type::Null: return QStringLiteral("null");
    case Type::Bool: return m_int ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Int: return QString::number(m_int);
    case Type::Double: return numberToText(m_double);
    case Type::Text:
    case Type::Xml: return m_text;
    case Type::Date: return numberToText(m_double);
    case Type::Array: {
        QString out;
        appendText(out);
        return out;
    }
    case Type::Object: return QStringLiteral("[object Object]");
    case Type::Bytes: return QString::fromUtf8(m_container->bytes);
    }
    return QString();
}

void Value::appendText(QString &out) const
{
    // Stops as soon as the text is full: an array repeating itself at every level is cut
    // short without being walked.
    if (out.size() >= kMaxJoinedText)
        return;
    if (m_type != Type::Array) {
        // A missing element adds nothing but still gets its comma. The cut keeps out within
        // kMaxJoinedText.
        if (!isMissing())
            out += toText().left(kMaxJoinedText - out.size());
        return;
    }
    bool first = true;
    for (const auto &v : dense()) {
        if (out.size() >= kMaxJoinedText)
            return;
        if (!first)
            out += QLatin1Char(',');
        first = false;
        // Nested arrays write into the same out, so [1,[2,3]] reads "1,2,3" and the size limit
        // holds for the whole tree.
        v.appendText(out);
    }
}

// Gives a pointer that is equal for copies sharing storage and null for plain values. It is good
// only while such a value lives unchanged: detach() moves a shared one to new storage, and a freed
// address can be used again.
const void *Value::identity() const
{
    switch (m_type) {
    case Type::Array:
    case Type::Object: return m_container.get();
    case Type::Bytes: return m_container.get();
    case Type::Xml: return m_text.isEmpty() ? nullptr : m_text.constData();
    default: return nullptr;
    }
}

bool Value::toBool() const
{
    switch (m_type) {
    case Type::Undefined:
    case Type::Null: return false;
    case Type::Bool:
    case Type::Int: return m_int != 0;
    case Type::Double: return !(m_double == 0 || std::isnan(m_double));
    // Only the length counts, so "0" and "false" are true.
    case Type::Text: return !m_text.isEmpty();
    default: return true;
    }
}

// Gives the same answers as toBool() type by type, but from its own table, so a change to one does
// not reach the other.
bool Value::isSet() const
{
    switch (m_type) {
    case Type::Undefined:
    case Type::Null: return false;
    case Type::Bool: return m_int != 0;
    case Type::Int: return m_int != 0;
    case Type::Double: return !(m_double == 0 || std::isnan(m_double));
    case Type::Text: return !m_text.isEmpty();
    default: return true;
    }
}

bool Value::strictEquals(const Value &o) const
{
    // Int and Double count as one number type, so 1 equals 1.0; NaN equals nothing, itself
    // included.
    if (isNumber() && o.isNumber())
        return doubleValue() == o.doubleValue();
    if (m_type != o.m_type)
        return false;
    switch (m_type) {
    case Type::Undefined:
    case Type::Null: return true;
    case Type::Bool: return m_int == o.m_int;
    case Type::Text:
    case Type::Xml: return m_text == o.m_text;
    // The zone is not compared here, though sameAs() does compare it.
    case Type::Date: return m_double == o.m_double;
    case Type::Bytes: return m_container->bytes == o.m_container->bytes;
    case Type::Array:
    case Type::Object: return m_container == o.m_container; // identity, as a script compares
    default: return false;
    }
}

bool Value::looseEquals(const Value &o) const
{
    if (m_type == o.m_type || (isNumber() && o.isNumber()))
        return strictEquals(o);
    if (isMissing() && o.isMissing())
        return true;
    // A missing value equals only another missing one. Without this step null would equal 0, since
    // toNumber() reads it as 0.
    if (isMissing() || o.isMissing())
        return false;
    // A structured value against a plain one compares its text form.
    if (isStructured() && !o.isStructured())
        return Value(toText()).looseEquals(o);
    // The replacement is text, so the next call no longer sees a structured value and the
    // recursion ends. "1,2" against [1,2] becomes a comparison of equal texts.
    if (o.isStructured() && !isStructured())
        return looseEquals(Value(o.toText()));
    if (isStructured() && o.isStructured())
        return false;
    if ((isText() || isXml()) && (o.isText() || o.isXml()))
        return textValue() == o.textValue();
    // Everything else compares as numbers ("0" equals 0, true equals 1).
    const double a = toNumber(), b = o.toNumber();
    // NaN on either side makes this false, so "abc" equals no number.
    return a == b;
}

// Compares content in depth, where strictEquals() compares arrays and objects by container. It is
// stricter on type, as Int 1 and Double 1.0 differ, yet NaN matches NaN, so a copy is the same as
// its source.
bool Value::sameAs(const Value &o) const
{
    if (m_type != o.m_type)
        return false;
    switch (m_type) {
    case Type::Undefined:
    case Type::Null: return true;
    case Type::Bool:
    case Type::Int: return m_int == o.m_int;
    case Type::Double: return (std::isnan(m_double) && std::isnan(o.m_double)) || m_double == o.m_double;
    case Type::Date: return ((std::isnan(m_double) && std::isnan(o.m_double)) || m_double == o.m_double) && m_zone == o.m_zone;
    case Type::Text:
    case Type::Xml: return m_text == o.m_text;
    case Type::Bytes: return m_container->bytes == o.m_container->bytes;
    case Type::Array:
    case Type::Object: {
        if (m_container == o.m_container)
            return true;
        if (className() != o.className() || dense().size() != o.dense().size()
            || fields().size() != o.fields().size())
            return false;
        for (int i = 0; i < dense().size(); ++i)
            if (!dense().at(i).sameAs(o.dense().at(i)))
                return false;
        // Fields are compared by position, so {a:1,b:2} and {b:2,a:1} differ.
        for (int i = 0; i < fields().size(); ++i)
            if (fields().at(i).first != o.fields().at(i).first
                || !fields().at(i).second.sameAs(o.fields().at(i).second))
                return false;
        return true;
    }
    }
    return false;
}

QString Value::debugString(int depth) const
{
    // Bounds the recursion: counting from depth 0, values down to level 32 are written and deeper
    // ones show as dots.
    if (depth > 32)
        return QStringLiteral("...");
    switch (m_type) {
    case Type::Undefined: return QStringLiteral("undefined");
    case Type::Null: return QStringLiteral("null");
    case Type::Bool: return toText();
    case Type::Int: return toText();
    // The suffix tells a Double from an Int of the same value, which toText() writes alike: 1d and
    // 1.
    case Type::Double: return toText() + QStringLiteral("d");
    case Type::Text: return QLatin1Char('"') + m_text + QLatin1Char('"');
    case Type::Xml: return QStringLiteral("xml(") + m_text + QLatin1Char(')');
    case Type::Date: return QStringLiteral("date(") + numberToText(m_double) + QLatin1Char(')');
    case Type::Bytes: return QStringLiteral("bytes(") + QString::fromLatin1(m_container->bytes.toHex()) + QLatin1Char(')');
    case Type::Array:
    case Type::Object: {
        QStringList parts;
        for (const auto &v : dense())
            parts << v.debugString(depth + 1);
        for (const auto &f : fields())
            parts << f.first + QLatin1Char(':') + f.second.debugString(depth + 1);
        const QString cls = className().isEmpty() ? QString() : className();
        return m_type == Type::Array ? QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']')
                                     : cls + QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    }
    return QString();
}

} // namespace platform
