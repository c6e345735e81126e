// Any bytes as a URL-encoded variables reply, trimmed of blanks at both ends as the web client
// hands it to the decoder. What decodes must encode and decode to the same variables; what
// does not decode must say why and give nothing.
#include "platform/web/Variables.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using platform::web::Variables;
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)).trimmed();
    QString error;
    const Variables v = Variables::decode(text, &error);
    if (!error.isEmpty()) {
        if (!v.isEmpty())
            std::abort();
        return 0;
    }
    // Every non-empty pair between "&" is one variable.
    qsizetype pairs = 0;
    for (const QByteArray &p : text.split('&'))
        pairs += p.isEmpty() ? 0 : 1;
    if (v.size() != pairs)
        std::abort();

    QString again;
    const Variables back = Variables::decode(v.encoded(), &again);
    if (!again.isEmpty() || !(back == v))
        std::abort();
    for (const auto &item : v.items()) {
        QString component;
        if (!Variables::decodeComponent(Variables::encodeComponent(item.second), &component) || component != item.second)
            std::abort();
    }
    // As an object: each name once, with its first value (looked up for the first and the
    // last variable only, since lookups are linear).
    const platform::Value obj = v.toValue();
    if (v.isEmpty() != obj.fields().isEmpty() || obj.fields().size() > v.size())
        std::abort();
    if (!v.isEmpty()) {
        for (const auto &item : {v.items().first(), v.items().last()})
            if (!v.has(item.first) || obj.field(item.first).toText() != v.field(item.first).toText())
                std::abort();
        if (obj.fields().first().first != v.items().first().first)
            std::abort();
    }
    return 0;
}
