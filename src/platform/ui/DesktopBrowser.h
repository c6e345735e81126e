#pragma once
// The system browser of the desktop (QDesktopServices::openUrl); http and https only, as
// every platform::Browser.

#include "platform/core/Browser.h"

namespace platform::ui {

class DesktopBrowser : public platform::Browser
{
protected:
    bool launch(const QUrl &url) override;
};

} // namespace platform::ui
