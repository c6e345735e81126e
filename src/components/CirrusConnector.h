#pragma once
// The chat's connection to the peer group service. Status events are passed on in code form:
// the event's info is the status code as text ("NetConnection.Connect.Success", and also the
// group codes the connection reports, such as "NetGroup.Connect.Success").

#include "platform/core/Observable.h"
#include "platform/core/Value.h"

#include <QObject>
#include <QString>

namespace platform::group { class GroupConnection; }

namespace components {

class CirrusConnector : public QObject
{
    Q_OBJECT
public:
    explicit CirrusConnector(QObject *parent = nullptr);
    ~CirrusConnector() override;

    // The connection; set by connect() and kept after disconnecct().
    platform::group::GroupConnection *nc = nullptr;
    // The connection's own peer id, set when the connection succeeds.
    platform::Observable<QString> nearID{this, "nearID"};

    void connect(const QString &address);
    // Stops listening to the connection and closes it; nothing is reported for that close.
    void disconnecct();

signals:
    void netStatus(const platform::Value &info);

private:
    void connectionStatus(const platform::Value &info);
};

} // namespace components
