// Any bytes as a JSON reply: an object or an array, or nothing with a reason. What parses
// must hold the same tree as the document read by Qt, object fields in the order of their names.
#include "platform/web/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {
using platform::Value;

// Walks both trees in step and recurses through array elements and object fields, aborting at the
// first difference in kind, size or content.
void check(const Value &v, const QJsonValue &j)
{
    switch (j.type()) {
    case QJsonValue::Null:
        if (!v.isNull())
            std::abort();
        break;
    case QJsonValue::Bool:
        if (!v.isBool() || v.boolValue() != j.toBool())
            std::abort();
        break;
    case QJsonValue::Double:
        // Exact comparison is meant: both sides read the same digits, so even the last bit of the
        // double must agree.
        if (!v.isNumber() || v.toNumber() != j.toDouble())
            std::abort();
        // A value kept as an integer must have no fraction: 3.0 may be one, 3.5 may not.
        if (v.isInt() && std::trunc(j.toDouble()) != j.toDouble())
            std::abort();
        break;
    case QJsonValue::String:
        if (!v.isText() || v.textValue() != j.toString())
            std::abort();
        break;
    case QJsonValue::Array: {
        const QJsonArray a = j.toArray();
        if (!v.isArray() || v.length() != a.size() || !v.fields().isEmpty())
            std::abort();
        for (qsizetype i = 0; i < a.size(); ++i)
            check(v.at(int(i)), a.at(i));
        break;
    }
    case QJsonValue::Object: {
        const QJsonObject o = j.toObject();
        if (!v.isObject() || v.fields().size() != o.size() || !v.dense().isEmpty())
            std::abort();
        const auto &fields = v.fields();
        for (qsizetype i = 0; i < fields.size(); ++i) {
            // Strictly rising names also rule out duplicates. With equal sizes and each name found
            // in o, the two sets of names are then the same: two different names, both in an o of
            // two, leave none over.
            if (i > 0 && !(fields.at(i - 1).first < fields.at(i).first))
                std::abort();
            if (!o.contains(fields.at(i).first))
                std::abort();
            check(fields.at(i).second, o.value(fields.at(i).first));
        }
        break;
    }
    case QJsonValue::Undefined:
        std::abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // No copy is made: text borrows data, which must stay valid until this call returns.
    const QByteArray text = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const auto v = platform::web::parseJson(text, &error);
    if (!v) {
        if (error.isEmpty())
            std::abort();
        return 0;
    }
    if (!error.isEmpty() || !(v->isObject() || v->isArray()))
        std::abort();
    const QJsonDocument doc = QJsonDocument::fromJson(text);
    // If Qt refuses a text that parseJson took, doc is null and doc.array() is empty, so check()
    // aborts on anything but an empty array.
    check(*v, doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array()));
    return 0;
}
