/*
 * Turns each call of a page function into a form post to one callback address, and drops calls
 * when that address is unusable.
 */
#include "PageBridge.h"

namespace recorder {

CallbackPageBridge::CallbackPageBridge(const QUrl &callback) : m_url(callback) {}

bool CallbackPageBridge::available() const
{
    const QString scheme = m_url.scheme().toLower();
    return m_url.isValid() && !m_url.host().isEmpty() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

void CallbackPageBridge::call(const QString &function, const QList<platform::Value> &arguments)
{
    if (!available())
        return;
    platform::web::Variables form;
    form.add(QStringLiteral("function"), function);
    // The arguments share one field name, so their order in the form is their position in the
    // call.
    for (const platform::Value &a : arguments)
        form.add(QStringLiteral("arg"), a);
    m_client.post(m_url, form, platform::web::Format::Text);
    ++m_sent;
}

} // namespace recorder
