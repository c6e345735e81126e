#pragma once
// Screens are laid out in pixels of density class 240 (1.5 times the 160-dpi baseline) and
// scaled to the window: px() turns a length of that layout into pixels of the window.

#include <QtGlobal>

namespace platform::ui {

constexpr int applicationDPI = 240;

class Density
{
public:
    // Window pixels per layout pixel (1 for a window of the layout's own size).
    static double scale();
    static void setScale(double s);
    static int px(double layoutPixels);
};

inline int px(double layoutPixels) { return Density::px(layoutPixels); }

} // namespace platform::ui
