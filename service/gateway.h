#pragma once
// The stand-in's remoting gateway: POST /amfphp/gateway.php with a remoting packet. Each
// message names "service.method"; its body is the one parameter of the client's convention,
// the list of the call's arguments, which the method's handler gets. A handler's value is
// the result; throwing GatewayFault answers a fault; an unknown method answers a fault.
//
//   Gateway::registerMethod("pellaro.getStartInfo", [](const Value &args, Service &s) {
//       return Value::array({...});
//   });

#include "platform/core/Value.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace service {

class Service;

struct GatewayFault
{
    QString code;
    QString description;
};

class Gateway
{
public:
    using Handler = std::function<platform::Value(const platform::Value &args, Service &s)>;

    static void registerMethod(const QString &name, Handler handler);
    static bool hasMethod(const QString &name);
    // The handler registered under a name (empty when none), for a module that extends it.
    static Handler handler(const QString &name);

    // The fault body the gateway sends: level, code, description, details.
    static platform::Value faultRecord(const QString &code, const QString &description);

    // Answers a request packet; false (with the reason) when it cannot be read.
    static bool answer(const QByteArray &request, Service &s, QByteArray &reply, QString *error = nullptr);
};

} // namespace service
