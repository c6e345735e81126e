#pragma once
// The event that carries a remoting reply: type "Call" or "Error" and one data value.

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
};

Q_DECLARE_METATYPE(AMFEvent)
