#pragma once
// The event that carries a remoting reply: type "Call" or "Error", one data value, and the
// id of the call it ends (0 when it ends none).

#include "platform/core/Value.h"

#include <QMetaType>
#include <QString>

class AMFEvent
{
public:
    static inline const QString CALL = QStringLiteral("Call");
    static inline const QString ERROR = QStringLiteral("Error");

    AMFEvent() = default;
    AMFEvent(const QString &type, const platform::Value &data = {}, bool bubbles = false, bool cancelable = false)
        : type(type), data(data), bubbles(bubbles), cancelable(cancelable)
    {
    }

    QString type;
    platform::Value data;
    bool bubbles = false;
    bool cancelable = false;
    int callId = 0;
};

Q_DECLARE_METATYPE(AMFEvent)
