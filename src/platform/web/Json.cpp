/*
 * Converts JSON text into Value trees. parseJson() lets Qt check the whole text, then fromJson()
 * walks the result, calling itself for array elements and object fields. The error text is filled
 * on failure and cleared on success.
 */
#include "platform/web/Json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace platform::web {

Value fromJson(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
        return Value::null();
    case QJsonValue::Bool:
        return Value(v.toBool());
    case QJsonValue::Double: {
        const double d = v.toDouble();
        // Up to 2^53 a double holds every whole number exactly, so the cast loses nothing and
        // cannot overflow. 3.0 becomes the integer 3, while 3.5 and 1e300 stay doubles.
        if (std::trunc(d) == d && std::fabs(d) <= 9007199254740992.0)
            return Value(qint64(d));
        return Value(d);
    }
    case QJsonValue::String:
        return Value(v.toString());
    case QJsonValue::Array: {
        Value a = Value::array();
        for (const QJsonValue &e : v.toArray())
            a.append(fromJson(e));
        return a;
    }
    case QJsonValue::Object: {
        Value o = Value::object();
        const QJsonObject obj = v.toObject();
        for (auto it = obj.begin(); it != obj.end(); ++it)
            o.set(it.key(), fromJson(it.value()));
        return o;
    }
    case QJsonValue::Undefined:
        break;
    }
    return Value();
}

std::optional<Value> parseJson(const QByteArray &text, QString *error)
{
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(text, &pe);
    // A null document is refused as well, so the code below handles just an object or an array.
    if (pe.error != QJsonParseError::NoError || doc.isNull()) {
        if (error)
            *error = QStringLiteral("%1 at offset %2").arg(pe.errorString()).arg(pe.offset);
        return std::nullopt;
    }
    if (error)
        error->clear();
    return doc.isObject() ? fromJson(doc.object()) : fromJson(doc.array());
}

} // namespace platform::web
