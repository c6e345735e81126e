#pragma once
// Helpers shared by the test executables.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

namespace testsupport {

// A port that scripts/test passed in the environment, or 0 when the server is not running.
inline quint16 envPort(const char *name)
{
    return quint16(qEnvironmentVariableIntValue(name));
}

// Folder for screenshots that tests save (under the build folder).
inline QString screenshotDir()
{
    const QByteArray d = qgetenv("VEMORA_SCREENSHOT_DIR");
    return d.isEmpty() ? QStringLiteral("screenshots") : QString::fromLocal8Bit(d);
}

} // namespace testsupport
