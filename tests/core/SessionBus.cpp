/*
 * Builds a private home folder and, depending on the requested mode, runs dbus-daemon and
 * gnome-keyring-daemon in it as child processes. start() goes in a fixed order: folders and bus
 * configuration, then this process's environment, then the bus, then the keyring, because a child
 * gets the environment as it stands when it is launched. Problems travel back as text, with an
 * empty string meaning success. A keyring that has started may not have claimed its bus name yet,
 * so a caller polls secretServiceProblem() afterwards.
 */
#include "SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStandardPaths>

namespace testsupport {

namespace {
constexpr int kStartMs = 20000;
const char kSecretsName[] = "org.freedesktop.secrets";

// No service files: nothing is activated on the bus behind the test's back.
const char kBusConfig[] = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

// Asks politely first and kills after 5 s, so one stubborn process can hold up the destructor for
// about 10 s at most.
void stop(QProcess &p)
{
    // A QProcess that was never started is also NotRunning, which covers the modes that launch no
    // child.
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(5000);
    }
}
} // namespace

SessionBus::~SessionBus()
{
    // The keyring is a client of the bus, so it goes first. Both end before m_dir is destroyed and
    // removes the files they use.
    stop(m_keyring);
    stop(m_bus);
}

QString SessionBus::startProcess(QProcess &p, const QString &program, const QStringList &args)
{
    // Looking the program up first gives a missing installation its own message, distinct from a
    // program that is found but fails to start.
    const QString path = QStandardPaths::findExecutable(program);
    if (path.isEmpty())
        return program + QStringLiteral(" is not installed (scripts/install-deps installs it)");
    p.setProgram(path);
    p.setArguments(args);
    // A snapshot taken now, so it holds what start() has set so far. For the keyring that includes
    // the address of the new bus.
    p.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    p.start();
    if (!p.waitForStarted(kStartMs))
        return program + QStringLiteral(" did not start: ") + p.errorString();
    return {};
}

QString SessionBus::start(Secrets secrets)
{
    if (!m_dir.isValid())
        return QStringLiteral("no temporary folder: ") + m_dir.errorString();
    // run lies beside home(), not inside it, so the socket never shows up in homeFiles().
    const QString run = m_dir.filePath(QStringLiteral("run"));
    for (const QString &d : {run, home() + QStringLiteral("/.config"), home() + QStringLiteral("/.local/share"),
                             home() + QStringLiteral("/.cache")}) {
        if (!QDir().mkpath(d))
            return QStringLiteral("cannot make ") + d;
    }
    // XDG_RUNTIME_DIR is expected to be accessible to its owner alone, while mkpath() leaves the
    // mode to the umask.
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString socket = run + QStringLiteral("/bus");
    QFile config(m_dir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly) || config.write(QString::fromLatin1(kBusConfig).arg(socket).toUtf8()) < 0)
        return QStringLiteral("cannot write ") + config.fileName();
    config.close();

    qputenv("HOME", QFile::encodeName(home()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home() + QStringLiteral("/.config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home() + QStringLiteral("/.local/share")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home() + QStringLiteral("/.cache")));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(run));
    // A desktop name would steer the keychain towards that desktop's wallet.
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("DESKTOP_SESSION");
    qunsetenv("GNOME_DESKTOP_SESSION_ID");
    qunsetenv("KDE_FULL_SESSION");

    // The environment already points at the temporary home, so this mode is isolated too; it just
    // launches nothing.
    if (secrets == Secrets::Unreachable) {
        m_address = QStringLiteral("unix:path=") + run + QStringLiteral("/nobody");
        qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLocal8Bit());
        return {};
    }
    // --nofork keeps the daemon as our direct child, so stop() reaches it; --print-address makes
    // it write its address to standard output, which is read below.
    QString problem = startProcess(m_bus, QStringLiteral("dbus-daemon"),
                                   {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                                    QStringLiteral("--print-address")});
    if (!problem.isEmpty())
        return problem;
    // Waits for a whole line, not just some bytes. The wait also fails when the daemon exits
    // early, for example over its configuration, and its error output then becomes the message.
    while (!m_bus.canReadLine()) {
        if (!m_bus.waitForReadyRead(kStartMs))
            return QStringLiteral("dbus-daemon printed no address: ") + QString::fromLocal8Bit(m_bus.readAllStandardError());
    }
    m_address = QString::fromLocal8Bit(m_bus.readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", m_address.toLocal8Bit());

    if (secrets == Secrets::None)
        return {};
    // --foreground keeps this daemon a direct child as well, and --unlock makes it read the
    // keyring password from standard input.
    problem = startProcess(m_keyring, QStringLiteral("gnome-keyring-daemon"),
                           {QStringLiteral("--foreground"), QStringLiteral("--unlock"),
                            QStringLiteral("--components=secrets")});
    if (!problem.isEmpty())
        return problem;
    m_keyring.write("test password");
    // End of input marks the end of the password; without it the daemon would keep waiting.
    // QProcess buffers the write, so the caller must let the event loop run for it to go out.
    m_keyring.closeWriteChannel();
    return {};
}

QString SessionBus::secretServiceProblem() const
{
    if (m_keyring.state() != QProcess::Running)
        return QStringLiteral("the secret service is not running");
    // A connection under its own name leaves QDBusConnection::sessionBus() alone, and repeated
    // polls get the same connection back.
    QDBusConnection bus = QDBusConnection::connectToBus(m_address, QStringLiteral("session-bus-probe"));
    if (!bus.isConnected())
        return QStringLiteral("cannot reach the bus: ") + bus.lastError().message();
    if (!bus.interface()->isServiceRegistered(QString::fromLatin1(kSecretsName)))
        return QStringLiteral("%1 is not on the bus").arg(QString::fromLatin1(kSecretsName));
    return {};
}

QStringList SessionBus::homeFiles() const
{
    QStringList files;
    // Hidden is needed because the XDG folders start with a dot and would be skipped otherwise;
    // System adds entries such as sockets.
    QDirIterator it(home(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(home()).relativeFilePath(it.next());
    return files;
}

} // namespace testsupport
