/*
 * Passes an address to the desktop's URL handler and returns the result it reports.
 */
#include "platform/ui/DesktopBrowser.h"

#include <QDesktopServices>

namespace platform::ui {

bool DesktopBrowser::launch(const QUrl &url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace platform::ui
