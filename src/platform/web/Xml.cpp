/*
 * Parses an XML document into a tree of shared nodes and reads names, attributes, children and
 * text from it. parse() walks the reader's events with a stack of open elements and hands out the
 * root only when the whole document was well-formed. An XmlElement is a light handle on a node, so
 * copies share the tree and a child stays usable after its parent's handle is gone. A null handle
 * answers with empty results, so lookups can be chained.
 */
#include "platform/web/Xml.h"

#include <QXmlStreamReader>
#include <vector>

namespace platform::web {

// Filled only while parse() runs; afterwards handles reach it as const, which lets copies share
// it.
struct XmlElement::Node
{
    QString name;
    QList<Attribute> attributes;
    QList<XmlElement> children;
    // Character data, each run with the number of children that precede it.
    QList<QPair<qsizetype, QString>> runs;
    void appendText(QString *out) const;
};

// Weaves text runs and children together by position: <a>x<b>y</b>z</a> keeps the runs (0, "x")
// and (1, "z") in a, so "x" comes before child 0 and "z" after it, giving "xyz". It recurses once
// per level, so the depth limit of parse() bounds the stack.
void XmlElement::Node::appendText(QString *out) const
{
    qsizetype next = 0;
    for (const auto &run : runs) {
        for (; next < run.first; ++next)
            children.at(next).m_node->appendText(out);
        out->append(run.second);
    }
    // Children behind the last run, or all of them when there is no run.
    for (; next < children.size(); ++next)
        children.at(next).m_node->appendText(out);
}

XmlElement::XmlElement() = default;

QString XmlElement::name() const
{
    return m_node ? m_node->name : QString();
}

Value XmlElement::attribute(const QString &name) const
{
    if (m_node)
        for (const Attribute &a : m_node->attributes)
            if (a.first == name)
                return Value(a.second);
    return Value(QString());
}

// Tells an absent attribute from an empty one, which attribute() reads alike.
bool XmlElement::hasAttribute(const QString &name) const
{
    if (m_node)
        for (const Attribute &a : m_node->attributes)
            if (a.first == name)
                return true;
    return false;
}

QList<XmlElement::Attribute> XmlElement::attributes() const
{
    return m_node ? m_node->attributes : QList<Attribute>();
}

QList<XmlElement> XmlElement::children() const
{
    return m_node ? m_node->children : QList<XmlElement>();
}

QList<XmlElement> XmlElement::children(const QString &name) const
{
    QList<XmlElement> out;
    if (m_node)
        for (const XmlElement &c : m_node->children)
            if (c.name() == name)
                out.append(c);
    return out;
}

XmlElement XmlElement::child(const QString &name) const
{
    if (m_node)
        for (const XmlElement &c : m_node->children)
            if (c.name() == name)
                return c;
    return XmlElement();
}

QString XmlElement::text() const
{
    QString out;
    if (m_node)
        m_node->appendText(&out);
    return out;
}

std::optional<XmlElement> XmlElement::parse(const QByteArray &document, QString *error, int maxDepth)
{
    auto fail = [error](const QString &why) -> std::optional<XmlElement> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    QXmlStreamReader r(document);
    std::shared_ptr<Node> root;
    std::vector<std::shared_ptr<Node>> open; // the path from the root to the current element
    while (!r.atEnd()) {
        switch (r.readNext()) {
        case QXmlStreamReader::StartElement: {
            // Tested before the new element is pushed: with a limit of 256, the element at level
            // 257 finds 256 open and is refused.
            if (int(open.size()) >= maxDepth)
                return fail(QStringLiteral("elements nested deeper than %1 at line %2").arg(maxDepth).arg(r.lineNumber()));
            auto node = std::make_shared<Node>();
            // The qualified name keeps its prefix, so child("item") does not find <x:item>.
            node->name = r.qualifiedName().toString();
            const QXmlStreamAttributes attrs = r.attributes();
            node->attributes.reserve(attrs.size());
            for (const QXmlStreamAttribute &a : attrs)
                node->attributes.append({a.qualifiedName().toString(), a.value().toString()});
            // The parent gets the child while it is still empty; both share the node, so what is
            // parsed later shows up in the tree.
            if (open.empty())
                root = node;
            else
                open.back()->children.append(XmlElement(node));
            open.push_back(std::move(node));
            break;
        }
        case QXmlStreamReader::EndElement:
            if (!open.empty())
                open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty()) {
                Node &n = *open.back();
                // Text can arrive in several pieces, for instance around a comment or CDATA.
                // Pieces with no child between them join one run.
                if (!n.runs.isEmpty() && n.runs.last().first == n.children.size())
                    n.runs.last().second += r.text();
                else
                    n.runs.append({n.children.size(), r.text().toString()});
            }
            break;
        default:
            break;
        }
    }
    // The loop also ends on an error, including a document cut short; the tree built so far is
    // then discarded.
    if (r.hasError())
        return fail(QStringLiteral("%1 at line %2, column %3")
                        .arg(r.errorString())
                        .arg(r.lineNumber())
                        .arg(r.columnNumber()));
    if (!root)
        return fail(QStringLiteral("no root element"));
    if (error)
        error->clear();
    return XmlElement(std::shared_ptr<const Node>(std::move(root)));
}

} // namespace platform::web
