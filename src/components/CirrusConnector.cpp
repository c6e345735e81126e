/*
 * Holds one group connection at a time and reduces its status records to their codes. connect()
 * replaces the connection, connectionStatus() notes the peer id on success and passes the code on,
 * and disconnecct() silences and closes it.
 */
#include "components/CirrusConnector.h"

#include "platform/group/GroupConnection.h"

namespace components {

using platform::Value;
using platform::group::GroupConnection;

CirrusConnector::CirrusConnector(QObject *parent) : QObject(parent) {}

CirrusConnector::~CirrusConnector()
{
    if (nc)
        QObject::disconnect(nc, nullptr, this, nullptr);
}

void CirrusConnector::connect(const QString &address)
{
    if (nc) {
        // A connection of an earlier attempt is not left open behind the new one.
        QObject::disconnect(nc, nullptr, this, nullptr);
        nc->close();
        // Deferred, since connect() may be called from a handler of this connection's own status.
        nc->deleteLater();
    }
    nc = new GroupConnection(this);
    QObject::connect(nc, &GroupConnection::netStatus, this, &CirrusConnector::connectionStatus);
    nc->connect(address);
}

void CirrusConnector::connectionStatus(const Value &info)
{
    const QString code = info.field(QStringLiteral("code")).toText();
    // nearID is set before the signal goes out, so a netStatus handler can already read it.
    if (code == QLatin1String("NetConnection.Connect.Success") && nc)
        nearID = nc->nearID();
    emit netStatus(Value(code));
}

void CirrusConnector::disconnecct()
{
    if (!nc)
        return;
    QObject::disconnect(nc, nullptr, this, nullptr);
    nc->close();
}

} // namespace components
