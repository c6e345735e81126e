#pragma once
// Reads a picture that arrived from the network, within limits: the bytes are capped, the
// size is read from the picture's header (for a GIF also its logical screen, which its
// decoder allocates) and checked before any pixel is decoded, and only PNG, JPEG, GIF and BMP
// are read.

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

namespace platform::ui {

struct PictureLimits
{
    qint64 maxBytes = 4 * 1024 * 1024;
    QSize maxSize{2048, 2048}; // neither side may be larger
};

// The picture in the bytes, or a null image with the reason when they break a limit or are
// no picture of an accepted format.
QImage decodePicture(const QByteArray &bytes, const PictureLimits &limits, QString *why = nullptr);

} // namespace platform::ui
