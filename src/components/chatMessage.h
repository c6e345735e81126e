#pragma once
// The chat's peer-group record: what a post carries and how a received one is read.

#include "platform/core/Value.h"

#include <QString>

namespace components {

// One post of the chat's peer group: the sixteen fields every post carries.
struct chatMessage
{
    QString id;
    int val = 0; // the message code
    double time = 0;
    QString value;
    QString userid; // the sender's chat id
    QString touser;
    QString msgSentTo;   // the sender's partner's nickname
    QString msgSentToId; // the sender's partner's chat id
    double msgSentToSex = -1;
    QString username;
    QString sex;
    QString vipstatus; // the sender's member id
    QString ava;
    int isPrivat = 0;
    double vipExpired = 0;
    int language = 38;

    platform::Value toValue() const;
};

namespace chatRecord {

// The value of codes 2, 5, 6, 7 and 16: the marker, then the addressee's and the sender's chat
// ids and the sender's nickname, each after a "-".
inline const QString controlMarker = QStringLiteral("&&&&&uni&-");
struct Control
{
    QString to;
    QString from;
    QString nick; // may hold "-"
};
QString controlValue(const QString &to, const QString &from, const QString &nick);
// A value that holds the marker, split at "-": the second piece is the addressee, the third
// the sender, the rest the nickname. False for any other value.
bool readControl(const QString &value, Control *out);

// A received record's code: a whole number, else -1 (no code of the table).
int code(const platform::Value &record);
// A received field as text; an absent one is "".
QString text(const platform::Value &record, const QString &field);

} // namespace chatRecord
} // namespace components
