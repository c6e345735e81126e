#pragma once
// The application shell: a phone-shaped window holding the stack of screens, laid out for
// density class 240 and scaled to the window. The Back key is swallowed for the whole
// application, so screens are left only through their own buttons.

#include "platform/ui/Density.h"
#include "platform/ui/ViewNavigator.h"

#include <QWidget>

namespace platform::ui { class BackKeyFilter; }

class vemora_android : public QWidget
{
    Q_OBJECT
public:
    using FirstView = platform::ui::ViewSpec;
    static constexpr int applicationDPI = platform::ui::applicationDPI;
    // The window's size in layout pixels (a phone of density class 240).
    static constexpr int layoutWidth = 480;
    static constexpr int layoutHeight = 800;
    // The body text size in layout pixels.
    static constexpr int fontPixels = 24;

    // Pushes the first screen with no data record; a null spec uses the default first screen,
    // and with none of those the stack starts empty.
    explicit vemora_android(FirstView firstView = {}, QWidget *parent = nullptr);
    ~vemora_android() override;

    platform::ui::ViewNavigator *navigator() const { return m_navigator; }

    // The default first screen, set by the application before the shell is made.
    static void setDefaultFirstView(FirstView f);
    static FirstView defaultFirstView();

    // Window pixels per layout pixel for a window that must fit in the given area.
    static double fitScale(const QSize &available);

private:
    platform::ui::ViewNavigator *m_navigator = nullptr;
    platform::ui::BackKeyFilter *m_backFilter = nullptr;
};
