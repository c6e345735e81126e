// The road into the chat: the start data "morvessa.startMobile" on the gateway and the
// registration "getServers" on the chat script, which hands out chat ids and keeps, per chat
// id, what the partner poll and the users list read. Members' photos are served under
// /photos/<member id>.png.
//
// The start data name the group service from VEMORA_MQTT_URL and the media server from
// VEMORA_STANDIN_MEDIA_URL, else from VEMORA_NMS_PORT (its "live" application); either left
// out when the environment has none.

#include "ChatScript.h"
#include "Service.h"
#include "gateway.h"

#include <QBuffer>
#include <QDateTime>
#include <QHttpServerRequest>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QRandomGenerator>
#include <QSqlQuery>

namespace service {
namespace {

using platform::Value;

QJsonObject chatData(Service &s)
{
    return s.sampleData().value(QStringLiteral("chat")).toObject();
}

// The member of the sample data with the id, or an empty object.
QJsonObject member(Service &s, const QString &id)
{
    bool ok = false;
    const int n = id.toInt(&ok);
    if (!ok)
        return {};
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT data FROM members WHERE id = ?"));
    q.addBindValue(n);
    if (q.exec() && q.next())
        return QJsonDocument::fromJson(q.value(0).toString().toUtf8()).object();
    return {};
}

QString photoAddress(Service &s, const QJsonObject &m)
{
    if (m.isEmpty() || m.value(QStringLiteral("photos")).toInt() <= 0)
        return QString();
    return s.baseUrl() + QStringLiteral("/photos/%1.png").arg(m.value(QStringLiteral("id")).toInt());
}

QString mediaHost()
{
    QString url = qEnvironmentVariable("VEMORA_STANDIN_MEDIA_URL");
    if (url.isEmpty() && qEnvironmentVariableIntValue("VEMORA_NMS_PORT") > 0)
        return QStringLiteral("127.0.0.1:%1/live").arg(qEnvironmentVariableIntValue("VEMORA_NMS_PORT"));
    if (url.startsWith(QLatin1String("rtmp://")))
        url = url.mid(7);
    return url;
}

Value startMobile(const Value &args, Service &s)
{
    s.count(QStringLiteral("startMobile"));
    s.remember(QStringLiteral("morvessa.startMobile"), args);
    const QJsonObject group = s.sampleData().value(QStringLiteral("group")).toObject();
    const QJsonObject chat = chatData(s);
    Value forbidden = Value::array();
    for (const QJsonValue &row : chat.value(QStringLiteral("forbidden_words")).toArray()) {
        const QJsonObject o = row.toObject();
        forbidden.append(Value::record({{"phrase", Value(o.value(QStringLiteral("phrase")).toString())},
                                        {"daemon_say", Value(o.value(QStringLiteral("daemon_say")).toString())},
                                        {"public", Value(o.value(QStringLiteral("public")).toInt())},
                                        {"private", Value(o.value(QStringLiteral("private")).toInt())},
                                        {"im", Value(o.value(QStringLiteral("im")).toInt())},
                                        {"fb", Value(o.value(QStringLiteral("fb")).toInt())}}));
    }
    // A stream id of its own for every start: two clients never publish under one name.
    const QString stream = QStringLiteral("vs%1x%2")
                               .arg(s.counted(QStringLiteral("startMobile")))
                               .arg(QRandomGenerator::global()->bounded(100000, 1000000));
    Value r = Value::array();
    r.setAt(0, Value(qEnvironmentVariable("VEMORA_MQTT_URL")));
    // The group is the stem + "main"; its posting password on the broker is the one handed
    // out as item 3.
    QString stem = group.value(QStringLiteral("name")).toString();
    r.setAt(1, Value(stem));
    r.setAt(2, Value(group.value(QStringLiteral("posting_password")).toString()));
    r.setAt(3, Value(group.value(QStringLiteral("publish_password")).toString()));
    r.setAt(4, Value(stream));
    r.setAt(5, Value(""));
    r.setAt(6, Value(mediaHost()));
    r.setAt(7, forbidden);
    r.setAt(8, Value(""));
    r.setAt(9, Value(chat.value(QStringLiteral("site_id")).toInt()));
    return r;
}

void createTables(Service &s)
{
    QSqlQuery q(s.db());
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS chat_users (chat_id INTEGER PRIMARY KEY AUTOINCREMENT, member_id TEXT, "
                          "nick TEXT, sex TEXT, lang TEXT, stream_id TEXT, level INTEGER, age TEXT, country TEXT, "
                          "state TEXT, site_id TEXT, registered INTEGER)"));
    // Chat ids are whole numbers above 1 and never handed out twice: the first is 2.
    q.exec(QStringLiteral("INSERT INTO sqlite_sequence (name, seq) SELECT 'chat_users', 1 "
                          "WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = 'chat_users')"));
}

QHttpServerResponse registration(const ChatScript::Request &r, Service &s)
{
    const auto var = [&r](const char *name) { return variable(r.vars, QLatin1String(name)); };
    Value logged = Value::object();
    for (const auto &p : r.vars)
        logged.set(p.first, Value(p.second));
    s.remember(QStringLiteral("getServers"), logged);

    const QString stream = var("getServers");
    if (stream.isEmpty())
        return ChatScript::xml(xmlReply(QStringLiteral("servers"), {{QStringLiteral("error"), QStringLiteral("no stream")}}));
    const QJsonObject m = member(s, var("vipchat"));
    const int level = m.isEmpty() ? 0 : m.value(QStringLiteral("level")).toInt();
    QSqlQuery q(s.db());
    // The previous registration of this client gives way to the new one.
    if (!var("myId").isEmpty()) {
        q.prepare(QStringLiteral("DELETE FROM chat_users WHERE chat_id = ? AND stream_id = ?"));
        q.addBindValue(var("myId").toLongLong());
        q.addBindValue(stream);
        q.exec();
    }
    q.prepare(QStringLiteral("INSERT INTO chat_users (member_id, nick, sex, lang, stream_id, level, age, country, "
                             "state, site_id, registered) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(var("vipchat"));
    q.addBindValue(var("myNick"));
    q.addBindValue(var("Iam") == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0"));
    q.addBindValue(m.isEmpty() ? QStringLiteral("en") : m.value(QStringLiteral("lang")).toString());
    q.addBindValue(stream);
    q.addBindValue(level);
    q.addBindValue(var("myAge"));
    q.addBindValue(var("myCountryId"));
    q.addBindValue(var("myStateId"));
    q.addBindValue(var("siteId"));
    q.addBindValue(QDateTime::currentSecsSinceEpoch());
    if (!q.exec())
        return QHttpServerResponse(QByteArrayLiteral("text/plain"), QByteArrayLiteral("registration failed"),
                                   QHttpServerResponse::StatusCode::InternalServerError);
    const qint64 id = q.lastInsertId().toLongLong();
    const QByteArray server = "<server addStatus=\"" + QByteArray::number(id) + "\" userAva=\""
        + xmlEscape(photoAddress(s, m)).toUtf8() + "\" my_member_level=\"" + QByteArray::number(level) + "\"/>";
    return ChatScript::xml("<?xml version=\"1.0\" encoding=\"utf-8\"?><servers>" + server + "</servers>");
}

// A member's photo: a head and shoulders in white on a colour of the member's own.
QHttpServerResponse photo(Service &s, const QString &file)
{
    const QString id = file.endsWith(QLatin1String(".png")) ? file.chopped(4) : QString();
    const QJsonObject m = member(s, id);
    if (m.isEmpty() || m.value(QStringLiteral("photos")).toInt() <= 0)
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    QImage image(160, 160, QImage::Format_RGB32);
    const int n = m.value(QStringLiteral("id")).toInt();
    image.fill(QColor::fromHsv((n * 67) % 360, 120, 210));
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(52, 28, 56, 56));
        p.drawEllipse(QRectF(24, 96, 112, 120));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QHttpServerResponse(QByteArrayLiteral("image/png"), bytes);
}

Module chatStart("chat-start", 20, [](Service &s) {
    createTables(s);
    Gateway::registerMethod(QStringLiteral("morvessa.startMobile"), startMobile);
    ChatScript::registerKind(QStringLiteral("getServers"), registration);
    s.http().route(QStringLiteral("/photos/<arg>"), QHttpServerRequest::Method::Get,
                   [&s](const QString &file) { return photo(s, file); });
#ifdef VEMORA_TEST_ROUTES
    // The registered chat users, oldest first.
    s.http().route(QStringLiteral("/test/chat/users"), QHttpServerRequest::Method::Get, [&s] {
        QJsonArray users;
        QSqlQuery q(s.db());
        if (q.exec(QStringLiteral("SELECT chat_id, member_id, nick, sex, lang, stream_id, level FROM chat_users "
                                  "ORDER BY chat_id")))
            while (q.next())
                users.append(QJsonObject{{"chat_id", q.value(0).toLongLong()}, {"member_id", q.value(1).toString()},
                                         {"nick", q.value(2).toString()}, {"sex", q.value(3).toString()},
                                         {"lang", q.value(4).toString()}, {"stream_id", q.value(5).toString()},
                                         {"level", q.value(6).toInt()}});
        return QHttpServerResponse(QByteArrayLiteral("application/json"), QJsonDocument(users).toJson());
    });
#endif
});

} // namespace

QString chatMediaHost()
{
    return mediaHost();
}

} // namespace service
