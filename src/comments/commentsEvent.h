#pragma once
// The reply event of the comments service: its type, the reply as the client delivered it,
// and the id of the request it answers (0 for a status of the connection itself).

#include "platform/core/Value.h"

#include <QMetaType>
#include <QString>

namespace comments {

class commentsEvent
{
public:
    static inline const QString GET = QStringLiteral("Get");
    static inline const QString ERROR = QStringLiteral("Error");
    static inline const QString ADD = QStringLiteral("Add");

    commentsEvent() = default;
    commentsEvent(const QString &type, const platform::Value &data, int request = 0)
        : type(type), data(data), request(request)
    {
    }

    QString type;
    platform::Value data;
    int request = 0;
};

} // namespace comments

Q_DECLARE_METATYPE(comments::commentsEvent)
