/*
 * Trims and strictly parses an address, then passes it to the launch hook only if it is a valid
 * http or https URL with a host.
 */
#include "platform/core/Browser.h"

namespace platform {

bool Browser::allowed(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool Browser::open(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!allowed(url))
        return false;
    return launch(url);
}

} // namespace platform
