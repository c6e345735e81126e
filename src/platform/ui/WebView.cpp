/*
 * Hands an address to the subclass's startLoad() only if isWebAddress() accepts its encoded text.
 */
#include "platform/ui/WebView.h"

#include "platform/ui/Markup.h"

namespace platform::ui {

bool WebView::load(const QUrl &url)
{
    if (!isWebAddress(url.toString(QUrl::FullyEncoded)))
        return false;
    startLoad(url);
    return true;
}

} // namespace platform::ui
