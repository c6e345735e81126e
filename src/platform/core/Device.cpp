/*
 * Holds or releases a screen saver inhibition over the session bus; the cookie from the service is
 * the only state, and non-zero means held.
 */
#include "platform/core/Device.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace platform {

bool Device::setKeepAwake(bool on)
{
    // Each Inhibit call hands out a cookie, and a second one would overwrite the first, which is
    // needed to release it.
    if (on == (m_cookie != 0))
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusInterface saver(QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                         QStringLiteral("org.freedesktop.ScreenSaver"), bus);
    if (!saver.isValid())
        return false;
    if (on) {
        QDBusReply<quint32> r = saver.call(QStringLiteral("Inhibit"), QCoreApplication::applicationName(),
                                           QStringLiteral("video chat"));
        if (!r.isValid())
            return false;
        m_cookie = r.value();
        return true;
    }
    saver.call(QStringLiteral("UnInhibit"), m_cookie);
    m_cookie = 0;
    return true;
}

void Device::quit()
{
    // Released before the event loop is told to end; a failure here does not stop the exit.
    setKeepAwake(false);
    QCoreApplication::exit(0);
}

} // namespace platform
