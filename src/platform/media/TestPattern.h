#pragma once
// The synthetic camera's picture: a moving test pattern whose top strip carries the frame
// number, the capture time and the camera index as black and white cells, so that a frame
// that went through an encoder and a decoder can be read back.

#include <QImage>
#include <optional>

namespace platform::media {

struct PatternStamp
{
    quint32 frame = 0;
    qint64 captureMs = 0; // wall-clock milliseconds since the epoch (48 bits kept)
    quint8 camera = 0;
    bool operator==(const PatternStamp &o) const
    {
        return frame == o.frame && captureMs == o.captureMs && camera == o.camera;
    }
};

namespace TestPattern {

// Cells per row of the strip and rows of cells.
constexpr int kCellsPerRow = 32;
constexpr int kRows = 3;

// Draws the pattern for a stamp into a new RGB32 image of the given size (at least 64x48).
QImage render(int width, int height, const PatternStamp &stamp);
// Reads the stamp back from a picture of the pattern (any size, after lossy coding);
// nothing when the strip's check byte does not match.
std::optional<PatternStamp> read(const QImage &image);

} // namespace TestPattern
} // namespace platform::media
