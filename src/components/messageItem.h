#pragma once
// One row of the inbox (mode 0) or of a thread (mode 1), built from the message rows of the
// member service, and the builders of both lists. Times are Unix seconds read in the
// device's time zone, or in the given one.

#include "components/ItemListModel.h"
#include "platform/core/Value.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QTimeZone>
#include <optional>

namespace components {

struct messageItem
{
    int mode = 0;
    QString user_id;        // inbox: the other member's id
    QString label;          // inbox: nickname; thread: the sender's name
    platform::Value is_read; // 0 while unread
    QString creation_date;
    QString ava;            // inbox: picture address or no-photo picture
    QString user_sex;       // inbox: "1" female
    QString comment;        // preview (inbox) or whole text (thread)

    bool unread() const { return is_read.looseEquals(platform::Value(0)); }
    // The placeholder of an empty list carries only its text.
    static messageItem placeholder();
};

namespace messages {

inline const QString noMessages = QStringLiteral("No messages.");

// "YYYY-M-D HH:MM:SS"; "" when the time is no number.
QString dateText(double seconds, const std::optional<QTimeZone> &zone = std::nullopt);
// Every carriage return and line feed as one blank.
QString flatten(const QString &body);
// The first 60 UTF-16 units (59 where the 60th would split a surrogate pair), flattened,
// then "...".
QString preview(const QString &body);

struct NoPhoto
{
    QString male;   // nophoto_big
    QString female; // nophoto_female_big
};
// The inbox: unread rows on top (the last of the reply first), read rows after them in
// reply order; the placeholder when there are none.
QList<messageItem> inboxItems(const platform::Value &rows, const NoPhoto &noPhoto,
                              const std::optional<QTimeZone> &zone = std::nullopt);
// A thread in reply order: the own messages labelled you, the partner's partnerName.
QList<messageItem> threadItems(const platform::Value &rows, const QString &ownId, const QString &you,
                               const QString &partnerName, const std::optional<QTimeZone> &zone = std::nullopt);

} // namespace messages

using messagesModel = ItemListModel<messageItem>;

} // namespace components

Q_DECLARE_METATYPE(components::messageItem)
