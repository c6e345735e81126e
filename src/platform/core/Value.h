#pragma once
// A dynamic value as servers send it: what AMF, XML and form replies decode into.
//
// Reading rules:
//  - at(i) reads by position: the dense part of an array, else a named entry whose key is
//    the decimal i (associative arrays with numeric keys), else an object field named i.
//  - field(name) reads a named entry of an object or array; absent gives Undefined.
//  - isSet(): present and neither "" nor the number 0 (nor null, undefined, false, NaN).
//  - toNumber(): script-style number read: "" and blanks give 0, decimal text with optional
//    sign, fraction and exponent surrounded by blanks (space, tab, CR, LF) gives its value,
//    anything else NaN; null 0, undefined NaN, true 1.
//  - strictEquals(): same kind and value, no conversion (ints and doubles are both numbers).
//  - looseEquals(): the comparison of a reply value with a constant: "0" equals 0.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QPair>
#include <QSharedDataPointer>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <memory>

namespace platform {

class Value
{
public:
    enum class Type : quint8 { Undefined, Null, Bool, Int, Double, Text, Date, Array, Object, Bytes, Xml };
    using Field = QPair<QString, Value>;

    Value();                          // Undefined
    Value(bool b);
    Value(int i);
    Value(qint64 i);                  // stored as Int when it fits 32 bits, else Double
    Value(double d);
    Value(const QString &s);
    Value(QString &&s);
    Value(const char *s);
    Value(std::nullptr_t);            // Null

    static Value undefined() { return Value(); }
    static Value null() { return Value(nullptr); }
    static Value date(double msSinceEpoch, int timezoneMinutes = 0);
    static Value bytes(const QByteArray &b);
    static Value xml(const QString &x);
    static Value array(const QList<Value> &dense = {});
    static Value object(const QString &className = {});
    // Containers built whole (decoders): the names must be unique.
    static Value array(QList<Value> &&dense, QList<Field> &&named);
    static Value object(const QString &className, QList<Field> &&fields);
    // Convenience: an object from (name, value) pairs in order.
    static Value record(std::initializer_list<Field> fields, const QString &className = {});

    Type type() const { return m_type; }
    bool isUndefined() const { return m_type == Type::Undefined; }
    bool isNull() const { return m_type == Type::Null; }
    bool isMissing() const { return m_type == Type::Undefined || m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Bool; }
    bool isNumber() const { return m_type == Type::Int || m_type == Type::Double; }
    bool isInt() const { return m_type == Type::Int; }
    bool isText() const { return m_type == Type::Text; }
    bool isDate() const { return m_type == Type::Date; }
    bool isArray() const { return m_type == Type::Array; }
    bool isObject() const { return m_type == Type::Object; }
    bool isBytes() const { return m_type == Type::Bytes; }
    bool isXml() const { return m_type == Type::Xml; }
    // Arrays and objects both hold entries.
    bool isStructured() const { return m_type == Type::Array || m_type == Type::Object; }

    // Raw accessors (defaults when the kind differs).
    bool boolValue() const { return m_type == Type::Bool && m_int != 0; }
    qint64 intValue() const { return m_type == Type::Int ? m_int : 0; }
    double doubleValue() const;        // Int or Double as double, else NaN
    QString textValue() const;         // Text and Xml content, else ""
    QByteArray bytesValue() const;
    double dateValue() const { return m_type == Type::Date ? m_double : 0; } // ms since epoch
    int dateTimezone() const { return m_type == Type::Date ? m_zone : 0; }

    // Containers.
    QString className() const;
    void setClassName(const QString &name);
    int length() const;                             // dense part of an array (0 otherwise)
    const QList<Value> &dense() const;              // dense part (empty for non-arrays)
    const QList<Field> &fields() const;             // named part of an array, fields of an object
    bool has(const QString &name) const;
    Value at(int index) const;                      // by position, see above
    Value field(const QString &name) const;
    Value operator[](int index) const { return at(index); }
    Value operator[](const QString &name) const { return field(name); }
    Value operator[](const char *name) const { return field(QString::fromUtf8(name)); }
    Value &append(const Value &v);                  // to the dense part (a plain value becomes an Array; an Object is left as it is)
    Value &set(const QString &name, const Value &v); // replaces in place or appends
    // Appends a named entry without looking for an existing one (decoders that keep names
    // unique themselves; set() is linear in the number of entries).
    Value &appendField(const QString &name, const Value &v);
    Value &setAt(int index, const Value &v);        // dense part, grows with Undefined
    bool remove(const QString &name);

    // Reading rules.
    bool isSet() const;
    double toNumber() const;
    bool isNumeric() const;                         // toNumber() is not NaN
    qint64 toInteger() const;                       // toNumber() truncated; NaN and infinities give 0
    quint32 toUInt() const;                         // script-style unsigned: modulo 2^32, NaN 0
    int toInt() const;                              // script-style signed 32-bit
    // Script-style text of the value. The text of an array (its items joined, recursively)
    // stops at kMaxJoinedText characters, so a small value that repeats a shared array at
    // every level cannot make it huge.
    QString toText() const;
    static constexpr qsizetype kMaxJoinedText = 1 << 20;
    bool toBool() const;                            // script-style truthiness

    bool strictEquals(const Value &o) const;
    bool looseEquals(const Value &o) const;
    // What the value is by identity: the shared data of an array, object or byte array
    // (copies of a value share it; copy-on-write gives a changed copy its own), or of an XML
    // text; null for every other kind. Writers reference a value they have already written.
    const void *identity() const;

    // Deep equality of structure (for tests and caches): kinds, fields in order, class names,
    // a date's zone.
    bool sameAs(const Value &o) const;
    bool operator==(const Value &o) const { return sameAs(o); }
    bool operator!=(const Value &o) const { return !sameAs(o); }

    // A readable dump for logs and test failures.
    QString debugString(int depth = 0) const;

    // Script-style number to text: integers without a fraction, shortest round-trip otherwise.
    static QString numberToText(double d);
    // Script-style text to number, as toNumber() reads text.
    static double textToNumber(const QString &s);
    // The blank characters that number reads and trims skip: space, tab, CR, LF.
    static bool isBlank(QChar c);
    static QString trimBlanks(const QString &s);

private:
    struct Container;
    // Small: decoders make millions of these. Text and XML keep their text in m_text; arrays,
    // objects and byte arrays their data in the shared container.
    Type m_type = Type::Undefined;
    qint32 m_zone = 0; // a date's time zone
    union {
        qint64 m_int = 0; // Bool, Int
        double m_double;  // Double, Date
    };
    QString m_text;
    std::shared_ptr<Container> m_container; // copy-on-write
    void detach();
    void appendText(QString &out) const;
};

} // namespace platform

Q_DECLARE_METATYPE(platform::Value)
