#pragma once
// Helpers shared by the test executables.

#include <QByteArray>
#include <QString>
#include <QTest>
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

// True when scripts/test started the shared servers (it sets VEMORA_TEST_SERVERS): a test
// that then finds a server or tool missing fails instead of skipping.
inline bool sharedServersExpected()
{
    return !qEnvironmentVariableIsEmpty("VEMORA_TEST_SERVERS");
}

// Why the shared server whose port the variable names cannot be used ("" when something
// accepts connections on 127.0.0.1 at that port).
QString serverProblem(const char *portVariable);

} // namespace testsupport

// In a test function: when `problem` (a text) is not empty, fails under scripts/test and skips
// when the test runs on its own without the shared servers.
#define TESTSUPPORT_REQUIRE(problem)                                                               \
    do {                                                                                           \
        const QString testsupportProblem_ = (problem);                                             \
        if (!testsupportProblem_.isEmpty()) {                                                      \
            if (testsupport::sharedServersExpected())                                              \
                QFAIL(qPrintable(testsupportProblem_));                                            \
            QSKIP(qPrintable(testsupportProblem_));                                                \
        }                                                                                          \
    } while (false)

// The shared server of the port variable must answer.
#define TESTSUPPORT_REQUIRE_SERVER(portVariable) TESTSUPPORT_REQUIRE(testsupport::serverProblem(portVariable))
