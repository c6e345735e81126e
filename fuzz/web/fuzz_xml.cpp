// Any bytes as an XML reply. A document that parses is walked in full; a smaller depth limit
// may only turn a success into a failure, and both parses must read the same tree.
#include "platform/web/Xml.h"

#include <cstdint>
#include <cstdlib>

namespace {
using platform::web::XmlElement;

constexpr int kShallow = 6;

// Walks every element, returns the depth of the deepest one (the root is 1).
int walk(const XmlElement &e, QString *dump)
{
    if (e.isNull() || e.name().isEmpty())
        std::abort();
    dump->append(QLatin1Char('<')).append(e.name());
    for (const auto &a : e.attributes()) {
        if (!e.hasAttribute(a.first))
            std::abort();
        dump->append(QLatin1Char(' ')).append(a.first).append(QLatin1Char('=')).append(a.second);
    }
    dump->append(QLatin1Char('>'));
    int deepest = 0;
    const QList<XmlElement> children = e.children();
    for (const XmlElement &c : children) {
        if (e.child(c.name()).isNull() || e.children(c.name()).isEmpty())
            std::abort();
        deepest = std::max(deepest, walk(c, dump));
    }
    dump->append(QLatin1Char('/'));
    return deepest + 1;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray doc = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto full = XmlElement::parse(doc, &error);
    if (!full) {
        if (error.isEmpty())
            std::abort();
        if (XmlElement::parse(doc, nullptr, kShallow))
            std::abort();
        return 0;
    }
    if (!error.isEmpty())
        std::abort();
    QString dump;
    const int depth = walk(*full, &dump);
    if (depth > 256)
        std::abort();
    const QString text = full->text();

    QString shallowError;
    const auto shallow = XmlElement::parse(doc, &shallowError, kShallow);
    if (depth <= kShallow) {
        if (!shallow)
            std::abort();
        QString again;
        walk(*shallow, &again);
        if (again != dump || shallow->text() != text)
            std::abort();
    } else if (shallow || shallowError.isEmpty()) {
        std::abort();
    }
    return 0;
}
