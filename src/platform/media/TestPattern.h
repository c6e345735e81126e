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
    qint64 captureMs = 0; // wall-clock milliseconds since the epoch
    quint8 camera = 0;
    bool operator==(const PatternStamp &o) const
    {
        return frame == o.frame && captureMs == o.captureMs && camera == o.camera;
    }
};

namespace TestPattern {

// Cells per row of the strip and rows of cells: the frame number (32 bits), the capture time
// (48 bits), the camera index (8 bits), a fixed tag (8 bits) and a CRC-32 of all before it.
constexpr int kCellsPerRow = 32;
constexpr int kRows = 4;

// Capture times a stamp may carry: from 2000-01-01 up to 2100-01-01 (UTC).
constexpr qint64 kEarliestCaptureMs = 946684800000;
constexpr qint64 kLatestCaptureMs = 4102444800000;

// Draws the pattern for a stamp into a new RGB32 image of the given size (at least 64x48).
QImage render(int width, int height, const PatternStamp &stamp);
// Reads the stamp back from a picture of the pattern (any size, after lossy coding);
// nothing when the strip's tag or checksum does not match or the capture time lies outside
// [kEarliestCaptureMs, kLatestCaptureMs).
std::optional<PatternStamp> read(const QImage &image);

} // namespace TestPattern
} // namespace platform::media
