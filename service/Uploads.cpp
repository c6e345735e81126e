// The upload scripts: "/res/snapshotCatcher.php" (photos) and "/res/recorder.php" (videos).
// Each multipart upload is stored under the uploads folder beside the database and recorded
// with its query keys; a malformed body or a missing file gets HTTP 400. A member's upload
// also becomes one of the member's photos or videos.

#include "Forms.h"
#include "MemberMedia.h"
#include "Service.h"

#include <QDir>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QSqlError>
#include <QSqlQuery>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace service {
namespace {

QString uploadsDir(Service &s)
{
    const QString db = s.options().databasePath;
    const QString base = db.isEmpty() ? QDir::tempPath() : QFileInfo(db).absolutePath();
    QDir().mkpath(base + QStringLiteral("/uploads"));
    return base + QStringLiteral("/uploads");
}

int g_failNext = 0; // test route: uploads still to answer HTTP 500

QHttpServerResponse receive(const QHttpServerRequest &request, Service &s, const QString &script)
{
    if (g_failNext > 0) {
        --g_failNext;
        s.count(QStringLiteral("upload failed ") + script);
        return QHttpServerResponse("text/plain", "failed", QHttpServerResponse::StatusCode::InternalServerError);
    }
    const FormVariables query = parseForm(request.url().query(QUrl::FullyEncoded).toUtf8());
    QList<MultipartPart> parts;
    if (!parseMultipart(request.value("Content-Type"), request.body(), &parts))
        return QHttpServerResponse("text/plain", "malformed upload", QHttpServerResponse::StatusCode::BadRequest);
    const MultipartPart *file = nullptr;
    for (const auto &p : parts)
        if (!p.fileName.isEmpty() && (!file || p.name == QLatin1String("file")))
            file = &p;
    if (!file)
        return QHttpServerResponse("text/plain", "no file", QHttpServerResponse::StatusCode::BadRequest);

    // The stored name is ours; the sender's file name is only recorded.
    const QString stored = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QFile out(uploadsDir(s) + QLatin1Char('/') + stored);
    if (!out.open(QIODevice::WriteOnly) || out.write(file->data) != file->data.size())
        return QHttpServerResponse("text/plain", "cannot store", QHttpServerResponse::StatusCode::InternalServerError);
    out.close();

    QSqlQuery q(s.db());
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS uploads (id INTEGER PRIMARY KEY, script TEXT, vipchat TEXT, "
                          "field TEXT, file_name TEXT, stored TEXT, size INTEGER, query TEXT)"));
    q.prepare(QStringLiteral("INSERT INTO uploads (script, vipchat, field, file_name, stored, size, query) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(script);
    q.addBindValue(variable(query, QStringLiteral("vipchat")));
    q.addBindValue(file->name);
    q.addBindValue(file->fileName);
    q.addBindValue(stored);
    q.addBindValue(file->data.size());
    q.addBindValue(request.url().query());
    if (!q.exec())
        return QHttpServerResponse("text/plain", q.lastError().text().toUtf8(),
                                   QHttpServerResponse::StatusCode::InternalServerError);
    // A member's upload becomes one of the member's photos or videos.
    if (media::addUpload(s, variable(query, QStringLiteral("vipchat")).toLongLong(), script == QLatin1String("recorder"),
                         file->data) > 0)
        s.count(QStringLiteral("upload stored ") + script);
    s.count(QStringLiteral("upload ") + script);
    return QHttpServerResponse("text/plain", "OK");
}

Module uploads("uploads", 0, [](Service &s) {
    for (const QString &script : {QStringLiteral("snapshotCatcher"), QStringLiteral("recorder")}) {
        s.http().route(QStringLiteral("/res/%1.php").arg(script), QHttpServerRequest::Method::Post,
                       [&s, script](const QHttpServerRequest &request) { return receive(request, s, script); });
    }
#ifdef VEMORA_TEST_ROUTES
    // The next N uploads answer HTTP 500 and store nothing.
    s.http().route(QStringLiteral("/test/uploads/fail/<arg>"), QHttpServerRequest::Method::Post, [](int n) {
        g_failNext = qMax(0, n);
        return QHttpServerResponse("text/plain", "OK");
    });
    // What was uploaded, for tests: the records and the stored sizes.
    s.http().route(QStringLiteral("/test/uploads"), QHttpServerRequest::Method::Get, [&s] {
        QJsonArray rows;
        QSqlQuery q(s.db());
        if (q.exec(QStringLiteral("SELECT script, vipchat, field, file_name, stored, size, query FROM uploads ORDER BY id"))) {
            while (q.next()) {
                const QFileInfo stored(uploadsDir(s) + QLatin1Char('/') + q.value(4).toString());
                rows.append(QJsonObject{{"script", q.value(0).toString()}, {"vipchat", q.value(1).toString()},
                                        {"field", q.value(2).toString()}, {"file_name", q.value(3).toString()},
                                        {"size", q.value(5).toInt()}, {"stored_size", qint64(stored.size())},
                                        {"query", q.value(6).toString()}});
            }
        }
        return QHttpServerResponse("application/json", QJsonDocument(rows).toJson(QJsonDocument::Compact));
    });
#endif
});

} // namespace
} // namespace service
