/*
 * Joins one group at a time and relays its status events. join() builds a spec from the name,
 * features and passwords, keeps its string in groupSpec and opens a NetGroup with it; send() and
 * close() act on that group.
 */
#include "components/GroupClass.h"

#include "platform/group/GroupSpecifier.h"
#include "platform/group/NetGroup.h"

namespace components {

using platform::group::GroupSpecifier;
using platform::group::NetGroup;

GroupClass::GroupClass(QObject *parent) : QObject(parent) {}

GroupClass::~GroupClass()
{
    delete m_group;
}

void GroupClass::join(platform::group::GroupConnection *nc, const QString &groupName,
                      const QString &postingPassword, const QString &publishPassword)
{
    GroupSpecifier spec(groupName);
    spec.setMulticastEnabled(true);
    spec.setObjectReplicationEnabled(true);
    spec.setPostingEnabled(true);
    spec.setRoutingEnabled(true);
    spec.setServerChannelEnabled(true);
    spec.setPostingPassword(postingPassword);
    spec.setPublishPassword(publishPassword);
    // Taken after the setters, so the string is built from the complete spec.
    groupSpec = spec.groupspecWithAuthorizations();

    // A group joined earlier by this object is left first.
    delete m_group;
    m_group = new NetGroup(nc, groupSpec, this);
    QObject::connect(m_group, &NetGroup::netStatus, this, &GroupClass::netStatus);
}

void GroupClass::send(const platform::Value &record)
{
    // Before a join there is no group, and the record is dropped without notice.
    if (m_group)
        m_group->post(record);
}

void GroupClass::close()
{
    if (m_group)
        m_group->close();
}

} // namespace components
