#pragma once
// A private D-Bus session bus in a temporary home, optionally with an unlocked secret service
// on it. start() points this process's environment (HOME, XDG dirs, DBUS_SESSION_BUS_ADDRESS)
// at them; it must run before the first D-Bus or keychain call of the process.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class SessionBus
{
public:
    // Service: an unlocked secret service on the bus. None: a bus with no secret service.
    // Unreachable: no bus at all; the address names a socket nothing listens on.
    enum class Secrets { Service, None, Unreachable };
    SessionBus() = default;
    SessionBus(const SessionBus &) = delete;
    SessionBus &operator=(const SessionBus &) = delete;
    ~SessionBus();

    // "" when the bus (and the secret service, when asked for) started; else why not.
    QString start(Secrets secrets);
    // Why the secret service is not (yet) registered on the bus; "" once it is.
    QString secretServiceProblem() const;
    // The temporary HOME; XDG_CONFIG_HOME, XDG_DATA_HOME and XDG_CACHE_HOME lie inside it.
    QString home() const { return m_dir.filePath(QStringLiteral("home")); }
    // Every file under home(), relative to it.
    QStringList homeFiles() const;

private:
    QString startProcess(QProcess &p, const QString &program, const QStringList &args);

    QTemporaryDir m_dir;
    QString m_address;
    QProcess m_bus;
    QProcess m_keyring;
};

} // namespace testsupport
