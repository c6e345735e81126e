/*
 * Routes POST and GET requests for the chat script to handlers kept in one shared table. Both
 * routes enter dispatch, which gathers the variables, derives the kind from them, counts it and
 * calls the matching handler. A kind has to be registered before its first request, and
 * registering it again replaces the earlier handler.
 */
#include "ChatScript.h"
#include "Service.h"

#include <QHash>
#include <QHttpServerRequest>

namespace service {

namespace {
QHash<QString, ChatScript::Handler> &handlers()
{
    // Built on first use, so registration finds a constructed table whatever the order of static
    // initialisation.
    static QHash<QString, ChatScript::Handler> h;
    return h;
}

QHttpServerResponse dispatch(const QHttpServerRequest &request, Service &s, bool get)
{
    ChatScript::Request r;
    r.vars = requestVariables(request);
    r.kind = ChatScript::kindOf(r.vars);
    r.get = get;
    s.count(QStringLiteral("chat ") + r.kind);
    const auto it = handlers().constFind(r.kind);
    if (it == handlers().constEnd())
        return QHttpServerResponse("application/xml",
                                   xmlReply(QStringLiteral("error"), {{QStringLiteral("message"), QStringLiteral("unknown request")}}),
                                   QHttpServerResponse::StatusCode::BadRequest);
    return (*it)(r, s);
}

Module chatScript("chatscript", 0, [](Service &s) {
    s.http().route(QStringLiteral("/res/pellaro.php"), QHttpServerRequest::Method::Post,
                   [&s](const QHttpServerRequest &request) { return dispatch(request, s, false); });
    s.http().route(QStringLiteral("/res/pellaro.php"), QHttpServerRequest::Method::Get,
                   [&s](const QHttpServerRequest &request) { return dispatch(request, s, true); });
});
} // namespace

void ChatScript::registerKind(const QString &kind, Handler handler)
{
    handlers().insert(kind, std::move(handler));
}

QString ChatScript::kindOf(const FormVariables &vars)
{
    // Without a registered "status" handler the first variable decides even here:
    // "getServers=a&status=1" then gives "getServers".
    if (hasVariable(vars, QStringLiteral("status")) && handlers().contains(QStringLiteral("status")))
        return QStringLiteral("status");
    return vars.isEmpty() ? QString() : vars.first().first;
}

QHttpServerResponse ChatScript::xml(const QByteArray &body)
{
    return QHttpServerResponse("application/xml", body);
}

} // namespace service
