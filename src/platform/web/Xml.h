#pragma once
// XML replies as the client reads them: the root element's attributes and child elements by
// name. A document is parsed completely before anything is read from it; a document that does
// not parse gives no element at all, never a partly read one.

#include "platform/core/Value.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <memory>
#include <optional>

namespace platform::web {

class XmlElement
{
public:
    using Attribute = QPair<QString, QString>;

    XmlElement(); // a null element: no name, no attributes, no children

    bool isNull() const { return !m_node; }
    QString name() const;

    // The attribute's text; an absent attribute reads "" (which reads 0 as a number).
    Value attribute(const QString &name) const;
    bool hasAttribute(const QString &name) const;
    QList<Attribute> attributes() const; // in document order

    // Direct child elements, in document order; with a name, only those of that name.
    QList<XmlElement> children() const;
    QList<XmlElement> children(const QString &name) const;
    // The first direct child of that name, or a null element (whose attributes read "").
    XmlElement child(const QString &name) const;
    // The element's own text and that of its descendants, in document order.
    QString text() const;

    // Parses a whole document; on any error (not well-formed, not closed, nested deeper than
    // maxDepth, no root) gives nothing and *error says where.
    static std::optional<XmlElement> parse(const QByteArray &document, QString *error = nullptr,
                                           int maxDepth = 256);

private:
    struct Node;
    explicit XmlElement(std::shared_ptr<const Node> node) : m_node(std::move(node)) {}
    std::shared_ptr<const Node> m_node;
};

} // namespace platform::web
