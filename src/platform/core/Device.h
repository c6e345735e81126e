#pragma once
// The device and the process: keeping the screen awake and quitting.

#include <QObject>

namespace platform {

class Device : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Asks the desktop's screen saver (org.freedesktop.ScreenSaver over D-Bus) not to start;
    // false when no screen saver answers.
    virtual bool setKeepAwake(bool on);
    bool keepAwake() const { return m_cookie != 0; }
    virtual void quit();

private:
    quint32 m_cookie = 0;
};

} // namespace platform
