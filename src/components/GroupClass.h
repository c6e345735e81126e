#pragma once
// The chat's peer group. Status events are passed on in record form: the event's info is the
// status record (its `code`, and for "NetGroup.Posting.Notify" the posted record in
// `message`).

#include "platform/core/Value.h"

#include <QObject>
#include <QPointer>
#include <QString>

namespace platform::group {
class GroupConnection;
class NetGroup;
} // namespace platform::group

namespace components {

class GroupClass : public QObject
{
    Q_OBJECT
public:
    explicit GroupClass(QObject *parent = nullptr);
    ~GroupClass() override;

    // The group spec string with authorizations that the group was joined with.
    QString groupSpec;

    // Joins the group of that name on the connector's connection `nc`, with multicast,
    // object replication, posting, routing and the server channel enabled.
    // The connector is anything with a public connection `nc`: a pointer or a QPointer.
    template<class Connector>
        requires requires(const Connector &c) { c->nc; }
    void join(const Connector &connector, const QString &groupName, const QString &postingPassword,
              const QString &publishPassword)
    {
        join(connector ? connector->nc : nullptr, groupName, postingPassword, publishPassword);
    }
    void join(platform::group::GroupConnection *nc, const QString &groupName,
              const QString &postingPassword, const QString &publishPassword);
    // Posts the record to the group.
    void send(const platform::Value &record);
    void close();

signals:
    void netStatus(const platform::Value &info);

private:
    QPointer<platform::group::NetGroup> m_group;
};

} // namespace components
