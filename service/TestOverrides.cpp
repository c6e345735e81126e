// Test routes: make a remoting method answer a given value or fault, and read back the
// arguments that a method was last called with.
//   POST /test/override   {"method": "pellaro.getStartInfo", "result": <json>}   or "fault": "CODE",
//                         or "items": {"0": <json>, "8": <json>} for an array with absent items;
//                         with "times": N only the next N calls, later ones as before
//   GET  /test/lastcall/<method>   the arguments as JSON (null when never called)

#ifdef VEMORA_TEST_ROUTES

#include "Service.h"
#include "gateway.h"
#include "platform/web/Json.h"

#include <QHttpServerRequest>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

namespace service {
namespace {

using platform::Value;

// Turns a remoting value into JSON by recursion, so nested arrays and objects convert at any
// depth.
QJsonValue toJson(const Value &v)
{
    switch (v.type()) {
    case Value::Type::Bool: return v.boolValue();
    case Value::Type::Int:
    case Value::Type::Double: return v.doubleValue();
    case Value::Type::Text:
    case Value::Type::Xml: return v.textValue();
    case Value::Type::Array:
        // A JSON array has no room for named fields, so an array that has them falls through and
        // becomes an object: elements a and b with a field x give {"0": a, "1": b, "x": ...}.
        if (v.fields().isEmpty()) {
            QJsonArray a;
            for (const Value &e : v.dense())
                a.append(toJson(e));
            return a;
        }
        [[fallthrough]];
    case Value::Type::Object: {
        QJsonObject o;
        for (int i = 0; i < v.length(); ++i)
            o.insert(QString::number(i), toJson(v.at(i)));
        // Fields go in after the indexes, so a field named like an index replaces that entry.
        for (const auto &f : v.fields())
            o.insert(f.first, toJson(f.second));
        return o;
    }
    default: return QJsonValue::Null;
    }
}

// Overrides are registered when the request arrives, not at installation, so they replace whatever
// handler the method has at that moment.
Module testOverrides("test-overrides", 90, [](Service &s) {
    s.http().route(QStringLiteral("/test/override"), QHttpServerRequest::Method::Post, [&s](const QHttpServerRequest &r) {
        // A body that is not a JSON object reads as an empty one and ends in the "no method"
        // reply.
        const QJsonObject o = QJsonDocument::fromJson(r.body()).object();
        const QString method = o.value(QStringLiteral("method")).toString();
        if (method.isEmpty())
            return QHttpServerResponse("text/plain", "no method", QHttpServerResponse::StatusCode::BadRequest);
        const int times = o.value(QStringLiteral("times")).toInt(0);
        // Without a positive "times" the answer replaces the handler for good; otherwise it wraps
        // the handler registered so far, which may itself be an earlier override.
        const auto register_ = [&](Gateway::Handler answer) {
            if (times <= 0)
                return Gateway::registerMethod(method, std::move(answer));
            // The counter is shared through a pointer because the lambda cannot change its own
            // captures, and copies of the handler must draw on one count.
            auto left = std::make_shared<int>(times);
            Gateway::registerMethod(method, [left, answer, before = Gateway::handler(method)](const Value &args,
                                                                                           Service &svc) -> Value {
                // With times 2 the count goes 2, 1, 0 and the third call reaches the earlier
                // handler. If there was none, the override goes on answering.
                if (*left > 0 || !before) {
                    --*left;
                    return answer(args, svc);
                }
                return before(args, svc);
            });
        };
        if (o.contains(QStringLiteral("fault"))) {
            const QString code = o.value(QStringLiteral("fault")).toString();
            register_([method, code](const Value &args, Service &svc) -> Value {
                // Recorded before the throw, so a faulted call still shows in the last arguments
                // and the counts.
                svc.remember(method, args);
                svc.count(QStringLiteral("call ") + method);
                throw GatewayFault{code, QStringLiteral("fault answered by the test")};
            });
        } else {
            Value result;
            if (o.contains(QStringLiteral("items"))) {
                result = Value::array();
                const QJsonObject items = o.value(QStringLiteral("items")).toObject();
                // Only the given indexes are set: with "0" and "8", the items 1 to 7 stay absent.
                for (auto it = items.begin(); it != items.end(); ++it)
                    result.setAt(it.key().toInt(), platform::web::fromJson(it.value()));
            } else {
                result = platform::web::fromJson(o.value(QStringLiteral("result")));
            }
            register_([method, result](const Value &args, Service &svc) {
                svc.remember(method, args);
                svc.count(QStringLiteral("call ") + method);
                return result;
            });
        }
        return QHttpServerResponse("text/plain", "ok");
    });
    s.http().route(QStringLiteral("/test/lastcall/<arg>"), QHttpServerRequest::Method::Get, [&s](const QString &method) {
        const QJsonValue j = toJson(s.lastArgs(method));
        // A JSON document needs an array or object at its top, so the arguments come as the single
        // element of an array, and null as [null].
        QJsonArray wrap{j};
        return QHttpServerResponse("application/json", QJsonDocument(wrap).toJson(QJsonDocument::Compact));
    });
});

} // namespace
} // namespace service

#endif
