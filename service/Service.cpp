/*
 * Brings the service up and takes it down. Modules enter a process-wide list as their static
 * objects are built, and start() runs their installers once the database is open. The sample JSON
 * is loaded on each start, also with an existing database, because request handlers read it later.
 * Listening comes last, so no request meets a half-installed service.
 */
#include "Service.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <algorithm>

namespace service {

namespace {
struct ModuleEntry
{
    QString name;
    int priority;
    Module::Install install;
};
std::vector<ModuleEntry> &modules()
{
    // Built at first use, so Module objects in other files can register during static
    // initialization, whatever order those files are initialized in.
    static std::vector<ModuleEntry> m;
    return m;
}
} // namespace

Module::Module(const char *name, int priority, Install install)
{
    modules().push_back({QString::fromUtf8(name), priority, std::move(install)});
}

void Module::installAll(Service &s)
{
    auto list = modules();
    std::sort(list.begin(), list.end(), [](const ModuleEntry &a, const ModuleEntry &b) {
        // The name breaks ties because registration order across files is unspecified: "uploads"
        // (0) comes first, then "translator" before "users-list" (both 30).
        return a.priority != b.priority ? a.priority < b.priority : a.name < b.name;
    });
    for (const auto &m : list)
        m.install(s);
}

Service::Service(const Options &options) : m_options(options) {}

Service::~Service()
{
    // The name is read before the handle is dropped, and the handle dropped before removeDatabase,
    // which needs the connection out of use. The name is empty when no connection was added.
    const QString name = m_db.connectionName();
    m_db.close();
    m_db = QSqlDatabase();
    if (!name.isEmpty())
        QSqlDatabase::removeDatabase(name);
}

QString Service::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

bool Service::openDatabase(QString *error)
{
    QFile f(m_options.sampleDataPath);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read sample data %1").arg(m_options.sampleDataPath);
        return false;
    }
    QJsonParseError pe;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &pe);
    if (pe.error != QJsonParseError::NoError || !doc.isObject()) {
        *error = QStringLiteral("malformed sample data: %1").arg(pe.errorString());
        return false;
    }
    m_sample = doc.object();

    // Must be decided before open(), which creates a missing file. An in-memory database is always
    // fresh; an existing file keeps its rows.
    const bool fresh = m_options.databasePath.isEmpty() || !QFileInfo::exists(m_options.databasePath);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("standin"));
    m_db.setDatabaseName(m_options.databasePath.isEmpty() ? QStringLiteral(":memory:") : m_options.databasePath);
    if (!m_db.open()) {
        *error = m_db.lastError().text();
        return false;
    }
    return fresh ? seed(error) : true;
}

bool Service::seed(QString *error)
{
    QSqlQuery q(m_db);
    const QStringList schema = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS members (id INTEGER PRIMARY KEY, data TEXT NOT NULL)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS languages (code TEXT PRIMARY KEY, name TEXT, texts TEXT)"),
    };
    for (const QString &s : schema) {
        if (!q.exec(s)) {
            *error = q.lastError().text();
            return false;
        }
    }
    // Both tables fill in one transaction, so a failed row, such as a duplicate member id, rolls
    // back all the rows.
    m_db.transaction();
    for (const QJsonValue &m : m_sample.value(QStringLiteral("members")).toArray()) {
        const QJsonObject o = m.toObject();
        q.prepare(QStringLiteral("INSERT INTO members (id, data) VALUES (?, ?)"));
        q.addBindValue(o.value(QStringLiteral("id")).toInt());
        q.addBindValue(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
        if (!q.exec()) {
            *error = q.lastError().text();
            m_db.rollback();
            return false;
        }
    }
    // The object's keys are the language codes and become the primary key; missing texts are
    // stored as an empty object.
    const QJsonObject langs = m_sample.value(QStringLiteral("languages")).toObject();
    for (auto it = langs.begin(); it != langs.end(); ++it) {
        const QJsonObject o = it.value().toObject();
        q.prepare(QStringLiteral("INSERT INTO languages (code, name, texts) VALUES (?, ?, ?)"));
        q.addBindValue(it.key());
        q.addBindValue(o.value(QStringLiteral("name")).toString());
        q.addBindValue(QString::fromUtf8(
            QJsonDocument(o.value(QStringLiteral("texts")).toObject()).toJson(QJsonDocument::Compact)));
        if (!q.exec()) {
            *error = q.lastError().text();
            m_db.rollback();
            return false;
        }
    }
    m_db.commit();
    return true;
}

bool Service::start(QString *error)
{
    if (!openDatabase(error))
        return false;
    // Installers may create tables, so they need the open database.
    Module::installAll(*this);
    m_http.afterRequest([](QHttpServerResponse &&resp) {
        resp.setHeader("Cache-Control", "no-store");
        return std::move(resp);
    });
    // Port 0 lets the system choose; listen() returns the port really used, or 0 on failure.
    m_port = m_http.listen(QHostAddress::LocalHost, m_options.port);
    if (m_port == 0) {
        *error = QStringLiteral("cannot listen on port %1").arg(m_options.port);
        return false;
    }
    return true;
}

} // namespace service
