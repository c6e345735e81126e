#pragma once
// The hosting page's script, as the recorder reaches it: available() tells whether a call can
// be made, call() calls a function of the page with arguments. The desktop form posts each call
// to a callback address (http or https) given on the command line:
//   function=<function>&arg=<argument>...

#include "platform/core/Value.h"
#include "platform/web/Client.h"

#include <QList>
#include <QString>
#include <QUrl>

namespace recorder {

class PageBridge
{
public:
    virtual ~PageBridge() = default;
    virtual bool available() const = 0;
    virtual void call(const QString &function, const QList<platform::Value> &arguments) = 0;
};

class CallbackPageBridge : public PageBridge
{
public:
    // An empty or non-http(s) address leaves the bridge unavailable.
    explicit CallbackPageBridge(const QUrl &callback);
    bool available() const override;
    void call(const QString &function, const QList<platform::Value> &arguments) override;
    int callsSent() const { return m_sent; }

private:
    QUrl m_url;
    platform::web::Client m_client;
    int m_sent = 0;
};

} // namespace recorder
