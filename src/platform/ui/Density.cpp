/*
 * Keeps one process-wide scale factor and multiplies layout lengths by it.
 */
#include "platform/ui/Density.h"

#include <cmath>

namespace platform::ui {

namespace {
double g_scale = 1.0;
}

double Density::scale()
{
    return g_scale;
}

void Density::setScale(double s)
{
    // A zero, negative, infinite or NaN scale is ignored and the previous one stays.
    if (s > 0 && std::isfinite(s))
        g_scale = s;
}

int Density::px(double layoutPixels)
{
    // Halves round away from zero: 25 at scale 1.5 is 37.5 and gives 38.
    return int(std::lround(layoutPixels * g_scale));
}

} // namespace platform::ui
