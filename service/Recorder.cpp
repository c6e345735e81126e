// The recorder's side of the web service: the hosting page, the page's callback, the take
// import and removal, the playback link and the imported takes' files.
//   GET  /recorder?vipchat=M[&debug=1]   the page: the recorder's link (its enciphered
//                                        values) and the callback address
//   POST /recorder/page-call             a call of the page's script (function, arg), stored
//   POST /res/recordImport.php           uid, vipchat, import=1, fileName -> ok=<id>&enc=<code> | ok=0
//   POST /res/recordRemove.php           uid, recordDelete -> ok=1 | ok=0
//   GET  /res/res.php?res=CODE           link=<base>/media/takes/<id>
//   GET  /media/takes/<id>.flv           the take; 404 once removed
// The media server's recorder application and its record folder come from the environment:
// VEMORA_RECORDER_RTMP_URL and VEMORA_RECORDER_TAKES.

#include "Forms.h"
#include "Service.h"
#include "platform/media/FlvReader.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QUrl>
#include <memory>

namespace service {
namespace {

// Takes a recorded video from the hosting page to a playable file. The page hands the recorder its
// settings as an enciphered link. The import waits until the media server's file is complete,
// copies it to the store and returns an id and a random code. That code is then the key for the
// playback link and for removal, while the file itself is served by id. The `recorded_videos`
// table ties these steps together, and its `removed` flag hides a take from all of them.
constexpr int kImportWaitMs = 5000;
// With 5000 ms in steps of 100 ms there are 50 waits, so an incomplete take is looked at 51 times,
// counting the first immediate look, before the import gives up.
constexpr int kImportPollMs = 100;

// The order of characters in the alphabet and the shift together are the key. Both have to match
// what the recorder uses to decrypt.
struct Cipher
{
    QString alphabet;
    int shift = 0;
};

// Missing sample data gives an empty alphabet, with which encrypt() returns an empty string.
Cipher cipherOf(const Service &s)
{
    const QJsonObject r = s.sampleData().value(QStringLiteral("recorder")).toObject();
    return {r.value(QStringLiteral("alphabet")).toString(), r.value(QStringLiteral("shift")).toInt()};
}

// The page's enciphering: A[k] -> A[(k - s - 1) mod n], the inverse of the recorder's decrypt.
QString encrypt(const QString &plain, const Cipher &c)
{
    const int n = int(c.alphabet.size());
    QString out;
    for (const QChar ch : plain) {
        const int k = int(c.alphabet.indexOf(ch));
        // A character that the alphabet lacks is dropped without notice. The test also keeps an
        // empty alphabet away from the modulo below.
        if (k < 0 || n == 0)
            continue;
        // In C++ the remainder of a negative number is negative, hence the added n. With n = 10
        // and shift 3, k = 1 gives -3, which becomes 7; k = 9 gives 5 directly.
        out += c.alphabet.at(((k - c.shift - 1) % n + n) % n);
    }
    return out;
}

// Accepts 1 to 64 letters, digits, underscores and hyphens. That excludes the "|" and "=" which
// separate the fields in page(), and the slash and dot that would matter in a file name.
bool plainId(const QString &s)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    return re.match(s).hasMatch();
}

// The store lies beside the database file, or under the temporary folder when no database path is
// set. The folder is created on demand, so callers can write to it at once.
QString storeDir(const Service &s)
{
    const QString db = s.options().databasePath;
    const QString base = db.isEmpty() ? QDir::tempPath() : QFileInfo(db).absolutePath();
    const QString dir = base + QStringLiteral("/media/takes");
    QDir().mkpath(dir);
    return dir;
}

// Empty when the variable is not set, in which case import() refuses.
QString takesDir()
{
    return qEnvironmentVariable("VEMORA_RECORDER_TAKES");
}

// A take is whole when it reads as an FLV file to its last byte, with at least one tag.
bool wholeFlv(const QString &path)
{
    QFile f(path);
    // A file beyond the size bound counts as not whole, as does one that is missing or cannot be
    // opened.
    if (!f.open(QIODevice::ReadOnly) || f.size() > platform::media::FlvReader::kMaxAhead * 16)
        return false;
    platform::media::FlvReader r;
    // Reads in pieces of 65536 bytes and takes out the finished tags after each one. The tags
    // themselves are thrown away, since only whether they parse matters here.
    while (!f.atEnd() && !r.stopped()) {
        if (!r.append(f.read(1 << 16)))
            return false;
        while (r.take()) {
        }
    }
    // Tells the reader that no more bytes will come, so this must stand before the damage test. An
    // empty file gets this far too, and fails because it has no tags.
    r.finish();
    return !r.damaged() && r.tagsRead() > 0;
}

QHttpServerResponse variablesReply(const QString &text)
{
    return QHttpServerResponse("text/plain", text.toUtf8());
}

void ensureTables(Service &s)
{
    QSqlQuery q(s.db());
    // `code` is the handle given to clients, and UNIQUE makes the insert fail if one is ever drawn
    // twice. A removed take keeps its row with `removed` set to 1.
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS recorded_videos (id INTEGER PRIMARY KEY, vipchat TEXT, uid TEXT, "
                          "code TEXT UNIQUE, file_name TEXT, stored TEXT, removed INTEGER DEFAULT 0)"));
    q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS recorder_page_calls (id INTEGER PRIMARY KEY, function TEXT, arg TEXT)"));
}

// Draws 16 hexadecimal digits, 64 bits, from the system's random generator.
QString newCode()
{
    QString code;
    for (int i = 0; i < 16; ++i)
        code += QLatin1Char("0123456789abcdef"[QRandomGenerator::system()->bounded(16)]);
    return code;
}

// Stores a whole take as a video of vipchat; the reply text.
QString importTake(Service &s, const QString &uid, const QString &vipchat, const QString &fileName, const QString &path)
{
    QSqlQuery q(s.db());
    // The row comes before the file because its id names the file: take 7 is stored as 7.flv.
    // Until the copy is done the stored path stays empty.
    q.prepare(QStringLiteral("INSERT INTO recorded_videos (vipchat, uid, code, file_name, stored) VALUES (?, ?, ?, ?, '')"));
    const QString code = newCode();
    q.addBindValue(vipchat);
    q.addBindValue(uid);
    q.addBindValue(code);
    q.addBindValue(fileName);
    if (!q.exec())
        return QStringLiteral("ok=0");
    const qint64 id = q.lastInsertId().toLongLong();
    const QString stored = storeDir(s) + QStringLiteral("/%1.flv").arg(id);
    // QFile::copy does not overwrite, so a file left under this number would make the import fail.
    // That can happen, since SQLite may give the id of a deleted last row out again.
    QFile::remove(stored);
    if (!QFile::copy(path, stored)) {
        // Without the file the row would describe a video that cannot be played, so it is taken
        // back before the refusal.
        QSqlQuery del(s.db());
        del.prepare(QStringLiteral("DELETE FROM recorded_videos WHERE id = ?"));
        del.addBindValue(id);
        del.exec();
        return QStringLiteral("ok=0");
    }
    QSqlQuery up(s.db());
    up.prepare(QStringLiteral("UPDATE recorded_videos SET stored = ? WHERE id = ?"));
    up.addBindValue(stored);
    up.addBindValue(id);
    up.exec();
    s.count(QStringLiteral("recorder import"));
    return QStringLiteral("ok=%1&enc=%2").arg(id).arg(code);
}

// Checks the request, then replies either at once or from a timer while the take is still being
// written. The responder is moved in because the reply may come long after this function has
// returned.
void import(Service &s, const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    const FormVariables vars = requestVariables(request);
    const QString uid = variable(vars, QStringLiteral("uid"));
    const QString vipchat = variable(vars, QStringLiteral("vipchat"));
    const QString fileName = variable(vars, QStringLiteral("fileName"));
    // The name must be the uid, an underscore, 1 to 12 digits and .flv: for uid "ab",
    // "ab_1712.flv" fits. The uid is escaped so that its characters are matched literally.
    const QRegularExpression take(QStringLiteral("^%1_[0-9]{1,12}\\.flv$").arg(QRegularExpression::escape(uid)));
    const QString dir = takesDir();
    // Since the name has to begin with the uid, the plainId test on the uid also keeps path
    // separators out of the file name that is joined to the folder below.
    if (!plainId(uid) || !plainId(vipchat) || variable(vars, QStringLiteral("import")) != QLatin1String("1")
        || !take.match(fileName).hasMatch() || dir.isEmpty()) {
        responder.write("ok=0", "text/plain");
        return;
    }
    const QString path = dir + QLatin1Char('/') + fileName;
    // The media server may still be writing the file: wait while it grows, within a bound.
    auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
    // The timer has no parent, so the final branch of the check has to delete it.
    auto *timer = new QTimer;
    // The count is shared because connect() stores its own copy of the lambda: the direct first
    // call and the later timer calls must use up the same allowance. The responder is shared for
    // the same reason, as it can only be moved and not copied.
    auto waited = std::make_shared<int>(0);
    // Ends in one of three ways: whole, and imported; not yet whole, and tried again later; or out
    // of time, and refused. The request's values are captured by copy because they must outlive
    // import().
    const auto check = [&s, held, timer, waited, uid, vipchat, fileName, path] {
        if (wholeFlv(path)) {
            held->write(importTake(s, uid, vipchat, fileName, path).toUtf8(), "text/plain");
        } else if (*waited < kImportWaitMs) {
            *waited += kImportPollMs;
            // Starts the next wait and returns before the cleanup, so the timer lives on and the
            // responder stays unanswered for now.
            timer->start(kImportPollMs);
            return;
        } else {
            held->write("ok=0", "text/plain");
        }
        // The check may be running inside the timer's own signal, so the timer is deleted later
        // from the event loop and not on the spot. That also releases the lambda's copy held by
        // the connection.
        timer->deleteLater();
    };
    timer->setSingleShot(true);
    QObject::connect(timer, &QTimer::timeout, timer, check);
    // The first look happens at once, so a finished take is answered without delay. It has to
    // follow the setup above, because it may start the timer.
    check();
}

QHttpServerResponse removeTake(Service &s, const QHttpServerRequest &request)
{
    const FormVariables vars = requestVariables(request);
    const QString uid = variable(vars, QStringLiteral("uid"));
    const QString code = variable(vars, QStringLiteral("recordDelete"));
    s.count(QStringLiteral("recorder remove"));
    QSqlQuery q(s.db());
    // The request's `uid` is compared with the `vipchat` column here, not with the stored uid. A
    // take already removed is not found, so a second removal answers ok=0.
    q.prepare(QStringLiteral("SELECT id, stored FROM recorded_videos WHERE code = ? AND vipchat = ? AND removed = 0"));
    q.addBindValue(code);
    q.addBindValue(uid);
    if (code.isEmpty() || !q.exec() || !q.next())
        return variablesReply(QStringLiteral("ok=0"));
    const qint64 id = q.value(0).toLongLong();
    QFile::remove(q.value(1).toString());
    QSqlQuery up(s.db());
    // The row stays and is only flagged; link() and takeFile() both skip flagged rows.
    up.prepare(QStringLiteral("UPDATE recorded_videos SET removed = 1 WHERE id = ?"));
    up.addBindValue(id);
    up.exec();
    return variablesReply(QStringLiteral("ok=1"));
}

QHttpServerResponse link(Service &s, const QHttpServerRequest &request)
{
    const QString code = variable(requestVariables(request), QStringLiteral("res"));
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT id FROM recorded_videos WHERE code = ? AND removed = 0"));
    q.addBindValue(code);
    if (code.isEmpty() || !q.exec() || !q.next())
        return variablesReply(QStringLiteral("error=unknown"));
    // The address ends in the bare id, whereas takeFile() answers only to a name ending in .flv,
    // so the extension has to be added by whoever plays it.
    const QString address = s.baseUrl() + QStringLiteral("/media/takes/") + q.value(0).toString();
    return variablesReply(QStringLiteral("link=") + QString::fromLatin1(QUrl::toPercentEncoding(address)));
}

QHttpServerResponse takeFile(Service &s, const QString &name)
{
    // 18 digits always fit into a qint64, so the conversion below cannot overflow.
    static const QRegularExpression re(QStringLiteral("^([0-9]{1,18})\\.flv$"));
    const auto m = re.match(name);
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("SELECT stored FROM recorded_videos WHERE id = ? AND removed = 0"));
    // For a name that does not match, the capture is empty and 0 is bound; the hasMatch() test
    // below then refuses before the query runs.
    q.addBindValue(m.captured(1).toLongLong());
    if (!m.hasMatch() || !q.exec() || !q.next())
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    QFile f(q.value(0).toString());
    // A row whose file has gone from the disk gives 404, the same as an unknown or removed take.
    if (!f.open(QIODevice::ReadOnly))
        return QHttpServerResponse(QHttpServerResponse::StatusCode::NotFound);
    return QHttpServerResponse("video/x-flv", f.readAll());
}

// toHtmlEscaped covers the angle brackets, the ampersand and the double quote; the single quote is
// added here so that the text also fits attributes in single quotes.
QString htmlEscape(const QString &s)
{
    return s.toHtmlEscaped().replace(QLatin1Char('\''), QStringLiteral("&#39;"));
}

QHttpServerResponse page(Service &s, const QHttpServerRequest &request)
{
    const FormVariables vars = requestVariables(request);
    const QString vipchat = variable(vars, QStringLiteral("vipchat"));
    if (!plainId(vipchat))
        return QHttpServerResponse("text/plain", "vipchat?", QHttpServerResponse::StatusCode::BadRequest);
    // A debug value that is not a plain id is replaced by "0" below instead of being refused, so
    // it cannot bring an extra "|" field into the text.
    const QString debug = variable(vars, QStringLiteral("debug"), QStringLiteral("0"));
    const QString plain = QStringLiteral("root=%1|serverUrl=%2|streamId=%3|vipchat=%4|debug=%5")
                              .arg(s.baseUrl(), qEnvironmentVariable("VEMORA_RECORDER_RTMP_URL"),
                                   QStringLiteral("rec") + vipchat, vipchat, plainId(debug) ? debug : QStringLiteral("0"));
    // Enciphering comes first and percent-encoding second, because the enciphered text may hold
    // characters that are not allowed in a link. encrypt() drops what its alphabet lacks, so the
    // separators and the characters of both addresses must be in it to reach the recorder.
    const QString values = QString::fromLatin1(QUrl::toPercentEncoding(encrypt(plain, cipherOf(s))));
    const QString recorder = s.baseUrl() + QStringLiteral("/recorder/embed?values=") + values;
    const QString callback = s.baseUrl() + QStringLiteral("/recorder/page-call");
    // Both addresses go in through a single arg() call, which does not look again at text it has
    // just inserted. The link is full of percent codes such as %3D, and chained calls could take
    // their digits for place markers.
    const QString html = QStringLiteral("<!DOCTYPE html><html><head><title>Record a video</title>"
                                        "<link rel=\"callback\" href=\"%2\"></head><body>"
                                        "<p><a id=\"recorder\" href=\"%1\">Open the recorder</a></p></body></html>")
                             .arg(htmlEscape(recorder), htmlEscape(callback));
    return QHttpServerResponse("text/html", html.toUtf8());
}

// Adds one row per call; the rising ids keep the order in which the calls arrived.
QHttpServerResponse pageCall(Service &s, const QHttpServerRequest &request)
{
    const FormVariables vars = requestVariables(request);
    QSqlQuery q(s.db());
    q.prepare(QStringLiteral("INSERT INTO recorder_page_calls (function, arg) VALUES (?, ?)"));
    q.addBindValue(variable(vars, QStringLiteral("function")));
    q.addBindValue(variable(vars, QStringLiteral("arg")));
    if (!q.exec())
        return QHttpServerResponse("text/plain", q.lastError().text().toUtf8(), QHttpServerResponse::StatusCode::InternalServerError);
    return QHttpServerResponse("text/plain", "ok");
}

Module recorder("recorder", 0, [](Service &s) {
    // The tables must exist before the first request reaches a route.
    ensureTables(s);
    auto &http = s.http();
    http.route(QStringLiteral("/recorder"), QHttpServerRequest::Method::Get,
               [&s](const QHttpServerRequest &r) { return page(s, r); });
    http.route(QStringLiteral("/recorder/page-call"), QHttpServerRequest::Method::Post,
               [&s](const QHttpServerRequest &r) { return pageCall(s, r); });
    // The only route here that takes a responder instead of returning a response, because import()
    // may answer seconds later from its timer.
    http.route(QStringLiteral("/res/recordImport.php"), QHttpServerRequest::Method::Post,
               [&s](const QHttpServerRequest &r, QHttpServerResponder &&responder) { import(s, r, std::move(responder)); });
    http.route(QStringLiteral("/res/recordRemove.php"), QHttpServerRequest::Method::Post,
               [&s](const QHttpServerRequest &r) { return removeTake(s, r); });
    http.route(QStringLiteral("/res/res.php"), QHttpServerRequest::Method::Get,
               [&s](const QHttpServerRequest &r) { return link(s, r); });
    http.route(QStringLiteral("/media/takes/<arg>"), QHttpServerRequest::Method::Get,
               [&s](const QString &name) { return takeFile(s, name); });
#ifdef VEMORA_TEST_ROUTES
    // The page calls received, in order.
    http.route(QStringLiteral("/test/recorder/page-calls"), [&s] {
        QJsonArray rows;
        QSqlQuery q(s.db());
        if (q.exec(QStringLiteral("SELECT function, arg FROM recorder_page_calls ORDER BY id")))
            while (q.next())
                rows.append(QJsonObject{{QStringLiteral("function"), q.value(0).toString()},
                                        {QStringLiteral("arg"), q.value(1).toString()}});
        return QHttpServerResponse("application/json", QJsonDocument(rows).toJson(QJsonDocument::Compact));
    });
    // The imported takes: id, owner, code, whether removed and whether the stored file exists.
    http.route(QStringLiteral("/test/recorder/videos"), [&s] {
        QJsonArray rows;
        QSqlQuery q(s.db());
        // Removed takes are listed too. `stored` is looked up on the disk, so it can show whether
        // a removal really deleted the file.
        if (q.exec(QStringLiteral("SELECT id, vipchat, code, file_name, removed, stored FROM recorded_videos ORDER BY id")))
            while (q.next())
                rows.append(QJsonObject{{QStringLiteral("id"), q.value(0).toLongLong()},
                                        {QStringLiteral("vipchat"), q.value(1).toString()},
                                        {QStringLiteral("code"), q.value(2).toString()},
                                        {QStringLiteral("fileName"), q.value(3).toString()},
                                        {QStringLiteral("removed"), q.value(4).toInt() != 0},
                                        {QStringLiteral("stored"), QFile::exists(q.value(5).toString())}});
        return QHttpServerResponse("application/json", QJsonDocument(rows).toJson(QJsonDocument::Compact));
    });
#endif
});

} // namespace
} // namespace service
