#pragma once
// Ordered name/value variables: the body of a form request, the query of a GET, and the
// URL-encoded variable replies (name=value&name=value).
//
// Encoding escapes every byte of the UTF-8 text except the unreserved A-Z a-z 0-9 - . _ ~,
// so "+", "&", "=", "%" and blanks always arrive as they were typed (a space goes as %20).
// Decoding is the form decoding of servers: "+" is a space, %XX a byte, the bytes UTF-8.

#include "platform/core/Value.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace platform::web {

class Variables
{
public:
    using Item = QPair<QString, QString>;

    Variables() = default;
    Variables(std::initializer_list<QPair<QString, Value>> items);

    // Appends in order; a value is sent as its script-style text (12 -> "12", true -> "true").
    Variables &add(const QString &name, const Value &value);

    const QList<Item> &items() const { return m_items; }
    int size() const { return int(m_items.size()); }
    bool isEmpty() const { return m_items.isEmpty(); }
    bool has(const QString &name) const;
    // The first value of that name as Text; Undefined when there is none.
    Value field(const QString &name) const;
    QStringList values(const QString &name) const;
    // An object with the variables as fields, in order (the first of duplicate names wins).
    Value toValue() const;

    // name=value&... with every reserved character escaped.
    QByteArray encoded() const;
    // Parses name=value pairs separated by "&". Empty pairs (a doubled or trailing "&") are
    // skipped; a pair without "=" or with a broken %-escape makes the text unreadable: the
    // result is empty and *error says why.
    static Variables decode(const QByteArray &text, QString *error = nullptr);

    // One component, escaped as encoded() does.
    static QByteArray encodeComponent(const QString &text);
    // One component, decoded as decode() does; false on a broken %-escape.
    static bool decodeComponent(const QByteArray &text, QString *out);

    bool operator==(const Variables &o) const { return m_items == o.m_items; }

private:
    QList<Item> m_items;
};

} // namespace platform::web
