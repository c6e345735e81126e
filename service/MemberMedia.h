#pragma once
// The members' photos, videos and avatars as the stand-in keeps them: generated files under a
// media folder beside the database, served under /media/.

#include "platform/core/Value.h"

#include <QJsonObject>
#include <QString>

class QSqlQuery;

namespace service {

class Service;

namespace media {

// A member's stored record (the members table), empty when there is none.
QJsonObject member(Service &s, qint64 id);
// The address of a member's avatar picture; empty when the member has none (no photo).
QString avatarUrl(Service &s, qint64 id, const QJsonObject &member);
// A comment as the lists show it, from a query row that starts with the comment's id, parent
// id, author and body, with the author's name, sex and avatar.
platform::Value commentRecord(Service &s, const QSqlQuery &q);
// The ids of the videos a member has bought, in the order bought.
platform::Value boughtResources(Service &s, qint64 memberId);

// Adds an uploaded file as the owner's photo (a picture, stored as JPEG in a big and a small
// form) or video (an FLV file, or another format kept as it came, with a JPEG thumbnail); the
// new item's id, or -1 when the owner is no member or a photo does not read as a picture.
qint64 addUpload(Service &s, qint64 owner, bool video, const QByteArray &bytes);

} // namespace media
} // namespace service
