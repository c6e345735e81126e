/*
 * Acts as the callback client of its own connection: invoke() routes the names that handles()
 * accepts to methods with empty bodies.
 */
#include "Red5Connector.h"

namespace com::qiv::red5 {

using platform::Value;

Red5Connector::Red5Connector(QObject *parent) : NetConnection(parent) { setClient(this); }

void Red5Connector::onBWDone(const Value &) {}
void Red5Connector::onBWCheck(const Value &) {}
void Red5Connector::setId(double) {}
void Red5Connector::newStream(double) {}

// Keep these names in step with the branches of invoke(), where an unlisted name falls through to
// the empty value.
bool Red5Connector::handles(const QString &name) const
{
    return name == QStringLiteral("onBWDone") || name == QStringLiteral("onBWCheck")
           || name == QStringLiteral("setId") || name == QStringLiteral("newStream");
}

Value Red5Connector::invoke(const QString &name, const QList<Value> &args)
{
    // With no arguments, value(0) yields a default Value instead of reading past the end.
    const Value arg = args.value(0);
    if (name == QStringLiteral("onBWDone"))
        onBWDone(arg);
    else if (name == QStringLiteral("onBWCheck"))
        onBWCheck(arg);
    else if (name == QStringLiteral("setId"))
        setId(arg.toNumber());
    else if (name == QStringLiteral("newStream"))
        newStream(arg.toNumber());
    return {};
}

} // namespace com::qiv::red5
