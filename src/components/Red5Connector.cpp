/*
 * Opens a new connection per connect() call, registers this object as its client and re-emits its
 * statuses as bare code text. Calls from the server arrive through handles() and invoke(), which
 * must list the same names. The connections are children of this object, so earlier ones can live
 * on until it is destroyed.
 */
#include "Red5Connector.h"

namespace components {

using platform::Value;
using platform::rtmp::NetConnection;

Red5Connector::Red5Connector(QObject *parent) : QObject(parent) {}

Red5Connector::~Red5Connector()
{
    // The connections go with this object; what they report while closing reaches nobody.
    for (NetConnection *c : findChildren<NetConnection *>(Qt::FindDirectChildrenOnly))
        QObject::disconnect(c, nullptr, this, nullptr);
}

void Red5Connector::connect(const QString &address, const QString &)
{
    nc = new NetConnection(this);
    nc->setClient(this);
    nc->setObjectEncoding(0);
    // Bound before the connect call below, so a status raised during that call is not lost.
    QObject::connect(nc, &NetConnection::netStatus, this, [this](const Value &info) {
        emit netStatus(Value(info.field(QStringLiteral("code")).toText()));
    });
    nc->connect(address);
}

void Red5Connector::disconnecct()
{
    if (!nc)
        return;
    // Cutting the link first keeps the status of the close from being passed on.
    QObject::disconnect(nc, nullptr, this, nullptr);
    nc->close();
}

void Red5Connector::onBWDone(const Value &) {}
void Red5Connector::onBWCheck(const Value &) {}

bool Red5Connector::handles(const QString &name) const
{
    return name == QStringLiteral("onBWDone") || name == QStringLiteral("onBWCheck");
}

Value Red5Connector::invoke(const QString &name, const QList<Value> &args)
{
    // value(0) gives a default Value when the call carries no arguments.
    const Value arg = args.value(0);
    if (name == QStringLiteral("onBWDone"))
        onBWDone(arg);
    else if (name == QStringLiteral("onBWCheck"))
        onBWCheck(arg);
    return {};
}

} // namespace components
