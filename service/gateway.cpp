/*
 * Turns a posted remoting packet into a reply packet with one reply message for each request
 * message, in the same order. A process-wide table maps method names to handlers: modules fill it
 * through registerMethod, and answer() looks up each message's target there while it works through
 * the packet. A method that fails becomes a fault inside the reply, while a packet that cannot be
 * decoded becomes an HTTP 400. The module here also creates and seeds the states table that its
 * own method reads.
 */
#include "gateway.h"

#include "Service.h"
#include "platform/amf/Packet.h"

#include <QHash>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QSqlQuery>
#include <QVariant>
#include <exception>

namespace service {

using platform::Value;
namespace amf = platform::amf;

namespace {

QHash<QString, Gateway::Handler> &methods()
{
    // Built on first use, so registering works whatever order the globals of different files are
    // initialised in.
    static QHash<QString, Gateway::Handler> m;
    return m;
}

QHttpServerResponse gatewayRoute(const QHttpServerRequest &request, Service &s)
{
    QByteArray reply;
    QString error;
    if (!Gateway::answer(request.body(), s, reply, &error))
        return QHttpServerResponse("text/plain", error.toUtf8(), QHttpServerResponse::StatusCode::BadRequest);
    return QHttpServerResponse("application/x-amf", reply);
}

// The states of a country, for "morvessa.getStates".
void installStates(Service &s)
{
    QSqlQuery q(s.db());
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS states (country TEXT, id INTEGER, name TEXT)"));
    // Germany's states were once kept under 38, which is no sample country's id.
    q.exec(QStringLiteral("UPDATE states SET country = '81' WHERE country = '38'"));
    // The table has no unique key, so seeding on each start would double the rows; it happens only
    // when the table is empty.
    q.exec(QStringLiteral("SELECT COUNT(*) FROM states"));
    if (q.next() && q.value(0).toInt() == 0) {
        const struct { const char *country; int id; const char *name; } rows[] = {
            {"223", 1, "Alabama"}, {"223", 2, "Alaska"}, {"223", 5, "California"}, {"223", 33, "New York"},
            {"81", 1, "Bayern"}, {"81", 2, "Berlin"}, {"81", 3, "Hamburg"},
        };
        for (const auto &r : rows) {
            QSqlQuery ins(s.db());
            ins.prepare(QStringLiteral("INSERT INTO states (country, id, name) VALUES (?, ?, ?)"));
            ins.addBindValue(QString::fromUtf8(r.country));
            ins.addBindValue(r.id);
            ins.addBindValue(QString::fromUtf8(r.name));
            ins.exec();
        }
    }
    Gateway::registerMethod(QStringLiteral("morvessa.getStates"), [](const Value &args, Service &s) {
        QSqlQuery q(s.db());
        q.prepare(QStringLiteral("SELECT id, name FROM states WHERE country = ? ORDER BY name"));
        // Countries are stored and compared as text: "81" gives Bayern, Berlin, Hamburg, and a
        // country without rows gives an empty list. Ids leave as text too, 33 as "33".
        q.addBindValue(args.at(0).toText());
        q.exec();
        Value list = Value::array();
        while (q.next())
            list.append(Value::record({{QStringLiteral("id"), q.value(0).toString()},
                                       {QStringLiteral("name"), q.value(1).toString()}}));
        return list;
    });
}

Module gateway("gateway", 0, [](Service &s) {
    // The route keeps a reference to the service, which therefore has to outlive it.
    s.http().route(QStringLiteral("/amfphp/gateway.php"), QHttpServerRequest::Method::Post,
                   [&s](const QHttpServerRequest &request) { return gatewayRoute(request, s); });
    installStates(s);
});

} // namespace

void Gateway::registerMethod(const QString &name, Handler handler)
{
    // A second registration under the same name replaces the first.
    methods().insert(name, std::move(handler));
}

bool Gateway::hasMethod(const QString &name)
{
    return methods().contains(name);
}

Gateway::Handler Gateway::handler(const QString &name)
{
    // Returns a copy, which stays usable after the name is registered again; a module that wraps a
    // handler must fetch it before replacing it.
    return methods().value(name);
}

Value Gateway::faultRecord(const QString &code, const QString &description)
{
    return Value::record({{QStringLiteral("level"), QStringLiteral("error")},
                          {QStringLiteral("code"), code},
                          {QStringLiteral("description"), description},
                          {QStringLiteral("details"), QString()}});
}

bool Gateway::answer(const QByteArray &request, Service &s, QByteArray &reply, QString *error)
{
    amf::Packet in;
    if (!amf::decodePacket(request, in, error))
        return false;
    amf::Packet out;
    // The reply speaks the version of the request, and only version 3 gets AMF3 bodies below.
    out.version = in.version;
    for (const auto &m : std::as_const(in.messages)) {
        // Counted before the lookup, so calls of unknown methods count too.
        s.count(QStringLiteral("remoting ") + m.target);
        amf::PacketMessage r;
        r.response = QStringLiteral("null");
        r.form = in.version == 3 ? amf::PacketMessage::Form::Amf3 : amf::PacketMessage::Form::Amf0;
        // The iterator points into the shared table, so a handler must not register methods while
        // it runs.
        const auto it = methods().constFind(m.target);
        // One try per message: a failing call does not stop the ones after it.
        try {
            if (it == methods().constEnd())
                throw GatewayFault{QStringLiteral("Gateway.Method.Unknown"),
                                   QStringLiteral("no method %1").arg(m.target)};
            // The client's convention: one parameter, the list of the arguments.
            if (!m.body.isArray() || m.body.length() != 1 || !m.body.at(0).isArray())
                throw GatewayFault{QStringLiteral("Gateway.Call.BadArguments"),
                                   QStringLiteral("%1 expects one parameter, the list of its arguments").arg(m.target)};
            // A body of [["81"]] hands the handler ["81"]. The target is set after the call, so
            // "/1" becomes "/1/onResult" only when nothing was thrown.
            r.body = (*it)(m.body.at(0), s);
            r.target = m.response + QStringLiteral("/onResult");
        } catch (const GatewayFault &f) {
            // GatewayFault does not derive from std::exception, so it needs this catch of its own
            // to keep its code.
            r.body = faultRecord(f.code, f.description);
            r.target = m.response + QStringLiteral("/onStatus");
        } catch (const std::exception &e) {
            r.body = faultRecord(QStringLiteral("Gateway.Server.Error"), QString::fromUtf8(e.what()));
            r.target = m.response + QStringLiteral("/onStatus");
        }
        out.messages.append(r);
    }
    reply = amf::encodePacket(out);
    return true;
}

} // namespace service
