#pragma once
// What the list rows share: their plain-text lines and the spot for the member's picture.

#include <QLabel>
#include <QRgb>

namespace components {

// A line of member-written text (never markup) in the given pixel size; taps go to the row.
QLabel *rowLine(QWidget *parent, const char *id, int pixelSize, bool bold = false);
// The same in a colour of its own.
QLabel *rowLine(QWidget *parent, const char *id, int pixelSize, bool bold, QRgb colour);
// Sets the colour of a line's text.
void setLineColour(QLabel *label, QRgb colour);
// The row's picture spot "ava": centred, taps go to the row.
QLabel *rowPicture(QWidget *parent);

} // namespace components
