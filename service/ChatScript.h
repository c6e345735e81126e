#pragma once
// The chat script "/res/pellaro.php": form requests named by their first variable (set to 1,
// or `getServers`), the partner poll named by its `status` variable. Features register the
// request kinds they answer; an unknown kind gets HTTP 400 with an XML error.

#include "Forms.h"

#include <QByteArray>
#include <QHttpServerResponse>
#include <functional>

namespace service {

class Service;

class ChatScript
{
public:
    struct Request
    {
        QString kind;
        FormVariables vars;
        bool get = false;
    };
    using Handler = std::function<QHttpServerResponse(const Request &, Service &)>;
    static void registerKind(const QString &kind, Handler handler);
    static QString kindOf(const FormVariables &vars);
    static QHttpServerResponse xml(const QByteArray &body);
};

// The media server the chat's streams are published on ("host:port/app"), or "".
QString chatMediaHost();

// True while the chat user with this chat id is registered and polls.
bool chatUserPresent(Service &s, qint64 chatId);

} // namespace service
