#pragma once
// Starts the stand-in service for one test executable: a free loopback port, a fresh
// database in a temporary folder, stopped (SIGTERM, then kill) when the object goes. The
// service also ends when this process ends in any way (a crash, a kill); start it from the
// main thread, whose end is what it watches.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class StandIn
{
public:
    StandIn();
    ~StandIn();
    bool start(QString *error = nullptr);
    void stop();
    bool running() const { return m_process.state() == QProcess::Running; }
    quint16 port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    QString baseUrl() const; // "http://127.0.0.1:PORT"
    QString url(const QString &path) const { return baseUrl() + path; }
    QString output() const { return m_output; }
    // The service's database file.
    QString databasePath() const { return m_dir.filePath(QStringLiteral("standin.sqlite")); }

private:
    QProcess m_process;
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QString m_output;
};

} // namespace testsupport
