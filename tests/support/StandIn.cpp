/*
 * Runs the service as a child process and learns its address from what the child prints. start()
 * asks for port 0, then reads standard output until the line naming the chosen port appears, and
 * baseUrl() is built from that number. When the line does not come, start() ends the child through
 * the same stop() that the destructor uses.
 */
#include "StandIn.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QRegularExpression>

namespace testsupport {

StandIn::StandIn() = default;

StandIn::~StandIn()
{
    stop();
}

QString StandIn::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

bool StandIn::start(QString *error)
{
    m_output.clear();
    m_process.setProgram(QStringLiteral(VEMORA_SERVICE_PATH));
    m_process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--db"), databasePath(),
                            QStringLiteral("--parent-pid"),
                            QString::number(QCoreApplication::applicationPid())});
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start();
    if (!m_process.waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("stand-in did not start: ") + m_process.errorString();
        return false;
    }
    static const QRegularExpression re(QStringLiteral("listening on http://127\\.0\\.0\\.1:(\\d+)"));
    // Twenty seconds in all, spent in waits of 200 ms, so a child that exits early is noticed at
    // the next state check.
    QDeadlineTimer deadline(20000);
    while (!deadline.hasExpired()) {
        if (m_process.state() != QProcess::Running)
            break;
        m_process.waitForReadyRead(200);
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        const auto m = re.match(m_output);
        if (m.hasMatch()) {
            m_port = quint16(m.captured(1).toUInt());
            return true;
        }
    }
    if (error)
        *error = QStringLiteral("stand-in did not answer: ") + m_output
            + QString::fromUtf8(m_process.readAllStandardError());
    stop();
    return false;
}

void StandIn::stop()
{
    // Makes a repeated call harmless, such as the destructor's after an explicit stop().
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

} // namespace testsupport
