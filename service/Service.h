#pragma once
// The local stand-in of the web service: an HTTP server on loopback over a small SQLite
// database seeded from sample-data.json. Features add themselves as modules.

#include "platform/core/Value.h"

#include <QHash>
#include <QHttpServer>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <vector>

namespace service {

class Service
{
public:
    struct Options
    {
        quint16 port = 0;
        QString databasePath;   // created and seeded when missing
        QString sampleDataPath; // service/sample-data.json
        bool testRoutes = false;
    };

    explicit Service(const Options &options);
    ~Service();
    bool start(QString *error);
    quint16 port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:PORT"

    QHttpServer &http() { return m_http; }
    QSqlDatabase &db() { return m_db; }
    const QJsonObject &sampleData() const { return m_sample; }
    const Options &options() const { return m_options; }

    // Requests seen, by path, for tests that count them ("GET /path").
    void count(const QString &what) { ++m_counts[what]; }
    int counted(const QString &what) const { return m_counts.value(what); }
    // The arguments of the last call of a remoting method, for tests.
    void remember(const QString &method, const platform::Value &args) { m_lastArgs.insert(method, args); }
    platform::Value lastArgs(const QString &method) const { return m_lastArgs.value(method); }

private:
    bool openDatabase(QString *error);
    bool seed(QString *error);
    Options m_options;
    QHttpServer m_http;
    QSqlDatabase m_db;
    QJsonObject m_sample;
    quint16 m_port = 0;
    QHash<QString, int> m_counts;
    QHash<QString, platform::Value> m_lastArgs;
};

// A feature of the stand-in installs its routes and tables through a module. Modules are
// installed in the order of their priority, then of their names.
struct Module
{
    using Install = std::function<void(Service &)>;
    Module(const char *name, int priority, Install install);
    static void installAll(Service &s);
};

} // namespace service
