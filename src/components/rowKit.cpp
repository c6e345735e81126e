/*
 * Builds the QLabel parts of a list row. A row makes its text lines with rowLine and its picture
 * spot with rowPicture, and the overload with a colour adds setLineColour on top of the plain
 * version. Nothing is kept here: each label belongs to the parent widget passed in, and a caller
 * can recolour a line later through setLineColour.
 */
#include "components/rowKit.h"

#include "platform/ui/Density.h"

namespace components {

QLabel *rowLine(QWidget *parent, const char *id, int pixelSize, bool bold)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(id));
    // QLabel guesses the format by default, so text that looks like HTML would otherwise be
    // rendered as markup.
    l->setTextFormat(Qt::PlainText);
    // Without this the label would be the target of a press on it, and the row underneath would
    // not get the event directly.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    // font() gives the current font, so only size and weight change and the family stays as
    // inherited.
    QFont f = l->font();
    f.setPixelSize(platform::ui::px(pixelSize));
    f.setBold(bold);
    l->setFont(f);
    return l;
}

QLabel *rowLine(QWidget *parent, const char *id, int pixelSize, bool bold, QRgb colour)
{
    QLabel *l = rowLine(parent, id, pixelSize, bold);
    setLineColour(l, colour);
    return l;
}

// Changes only the WindowText role, which QLabel uses to draw plain text, and keeps the rest of
// the palette. QColor built from a QRgb ignores the alpha byte, so 0xE5E9F2 without alpha still
// gives an opaque colour.
void setLineColour(QLabel *label, QRgb colour)
{
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor(colour));
    label->setPalette(pal);
}

QLabel *rowPicture(QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QStringLiteral("ava"));
    l->setAlignment(Qt::AlignCenter);
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

} // namespace components
