#pragma once
// The connection that the partner player opens: a connection that is its own client and
// answers the media server's callbacks silently.

#include "platform/rtmp/NetConnection.h"

namespace com::qiv::red5 {

class Red5Connector : public platform::rtmp::NetConnection, public platform::rtmp::Client
{
    Q_OBJECT
public:
    explicit Red5Connector(QObject *parent = nullptr);

    void onBWDone(const platform::Value &arg = {});
    void onBWCheck(const platform::Value &arg = {});
    void setId(double id);
    void newStream(double id);

    bool handles(const QString &name) const override;
    platform::Value invoke(const QString &name, const QList<platform::Value> &args) override;
};

} // namespace com::qiv::red5
