/*
 * Checks a shared server in three steps (variable set, number in range, connection accepted) and
 * returns the first failure as a text.
 */
#include "TestMain.h"

#include <QTcpSocket>

namespace testsupport {

QString serverProblem(const char *portVariable)
{
    const QString name = QString::fromLatin1(portVariable);
    const QByteArray raw = qgetenv(portVariable);
    if (raw.isEmpty())
        return name + QStringLiteral(" is not set: the shared servers run under scripts/test");
    bool ok = false;
    const uint port = raw.toUInt(&ok);
    // The range is checked before the cast to quint16, which would turn 65537 into port 1.
    if (!ok || port == 0 || port > 65535)
        return name + QStringLiteral(" is not a port: ") + QString::fromLocal8Bit(raw);
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
    if (!socket.waitForConnected(10000))
        return QStringLiteral("nothing answers on 127.0.0.1:%1 (%2): %3").arg(port).arg(name, socket.errorString());
    socket.abort();
    return {};
}

} // namespace testsupport
