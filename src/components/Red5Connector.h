#pragma once
// The chat's connection to the media server. Passes on every status of its connection in
// code form: the event's info is the status code as text.

#include <QObject>

#include "platform/core/Value.h"
#include "platform/rtmp/NetConnection.h"

namespace components {

class Red5Connector : public QObject, public platform::rtmp::Client
{
    Q_OBJECT
public:
    explicit Red5Connector(QObject *parent = nullptr);
    ~Red5Connector() override;

    // The connection made by the last connect(); kept after disconnecct().
    platform::rtmp::NetConnection *nc = nullptr;

    // A new AMF0 connection whose client is this object, connected without connection
    // arguments. The second argument is not used. An earlier connection stays as it is.
    void connect(const QString &address, const QString &second = QStringLiteral("pellaro"));
    // Stops listening to the connection and closes it; no status follows.
    void disconnecct();

    // Server callbacks; they do nothing.
    void onBWDone(const platform::Value &arg = {});
    void onBWCheck(const platform::Value &arg = {});

    bool handles(const QString &name) const override;
    platform::Value invoke(const QString &name, const QList<platform::Value> &args) override;

signals:
    void netStatus(const platform::Value &info);
};

} // namespace components
