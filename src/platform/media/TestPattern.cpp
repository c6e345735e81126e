/*
 * Writes a stamp into a picture as a strip of 128 black or white cells and reads it back. render()
 * packs the fields into 12 bytes, appends their CRC-32 and paints the bits row by row; read()
 * averages each cell, rebuilds the bytes and accepts them only if tag, checksum and time range
 * fit. Both derive the cell size from the image width alone, so a picture scaled in proportion can
 * still be read. Byte order, bit order and cell layout must stay the same on both sides.
 */
#include "TestPattern.h"

#include <QColor>
#include <array>

namespace platform::media {
namespace {

// Has to equal the field bits plus the checksum: 12 * 8 + 32 = 128. Changing the fields means
// changing the grid as well.
constexpr int kBits = TestPattern::kCellsPerRow * TestPattern::kRows; // 128
constexpr int kFieldBytes = 12;  // frame, capture time, camera, tag
constexpr quint8 kTag = 0xA5;

using Bits = std::array<bool, kBits>;
using Fields = std::array<quint8, kFieldBytes>;

// Multi-byte values are stored highest byte first: frame in bytes 0 to 3, time in 4 to 9, then
// camera and tag.
Fields fields(quint32 frame, quint64 ms, quint8 camera)
{
    Fields f{};
    for (int i = 0; i < 4; ++i)
        f[i] = quint8(frame >> (24 - 8 * i));
    for (int i = 0; i < 6; ++i)
        f[4 + i] = quint8(ms >> (40 - 8 * i));
    f[10] = camera;
    f[11] = kTag;
    return f;
}

// CRC-32 (IEEE, reflected, as zlib computes it).
quint32 crc32(const Fields &f)
{
    quint32 c = 0xFFFFFFFFu;
    for (const quint8 byte : f) {
        c ^= byte;
        // 0u - (c & 1u) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

Bits encode(const PatternStamp &s)
{
    Bits b{};
    // The mask keeps the 48 bits that fit into the six time bytes.
    const Fields f = fields(s.frame, quint64(s.captureMs) & 0xFFFFFFFFFFFFull, s.camera);
    // The highest bit of each byte comes first: bit 10 is in byte 1, shifted down by 7 - 2 = 5.
    for (int i = 0; i < kFieldBytes * 8; ++i)
        b[i] = (f[i / 8] >> (7 - i % 8)) & 1;
    const quint32 check = crc32(f);
    for (int i = 0; i < 32; ++i)
        b[kFieldBytes * 8 + i] = (check >> (31 - i)) & 1;
    return b;
}

// Rounds down, so a width of 650 gives cells of 20 pixels and leaves 10 columns at the right,
// which render() paints dark and read() ignores.
int cellSize(int width) { return width / TestPattern::kCellsPerRow; }

} // namespace

QImage TestPattern::render(int width, int height, const PatternStamp &stamp)
{
    width = qMax(width, 64);
    height = qMax(height, 48);
    QImage img(width, height, QImage::Format_RGB32);
    const int cell = cellSize(width);
    const int strip = cell * kRows;
    // Moving colour bars below the strip, shifted by the frame number, with a bright square
    // that crosses the picture.
    static const QRgb bars[] = {qRgb(235, 235, 235), qRgb(235, 235, 16), qRgb(16, 235, 235),
                                qRgb(16, 235, 16),   qRgb(235, 16, 235), qRgb(235, 16, 16),
                                qRgb(16, 16, 235),   qRgb(40, 40, 40)};
    const int barWidth = qMax(1, width / 8);
    const int shift = int((stamp.frame * 4u) % quint32(width));
    const int box = qMax(8, height / 6);
    // The modulus keeps the square inside the picture horizontally: at 640x480 it is 80 wide and
    // boxX stays below 560.
    const int boxX = int((stamp.frame * 7u) % quint32(qMax(1, width - box)));
    const int boxY = strip + int((stamp.frame * 3u) % quint32(qMax(1, height - strip - box)));
    for (int y = strip; y < height; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            QRgb c = bars[(((x + shift) % width) / barWidth) % 8];
            if (x >= boxX && x < boxX + box && y >= boxY && y < boxY + box)
                c = stamp.camera ? qRgb(255, 128, 0) : qRgb(0, 128, 255);
            line[x] = c;
        }
    }
    const Bits bits = encode(stamp);
    for (int y = 0; y < strip; ++y) {
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        const int row = y / cell;
        for (int x = 0; x < width; ++x) {
            const int col = x / cell;
            bool on = false;
            if (col < kCellsPerRow)
                on = bits[row * kCellsPerRow + col];
            line[x] = on ? qRgb(235, 235, 235) : qRgb(16, 16, 16);
        }
    }
    return img;
}

std::optional<PatternStamp> TestPattern::read(const QImage &source)
{
    // At least 64 pixels of width make each cell two pixels wide or more.
    if (source.isNull() || source.width() < kCellsPerRow * 2)
        return std::nullopt;
    // Both accepted formats store a pixel as one 32-bit QRgb, which the line pointers below rely
    // on.
    const QImage img = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                           ? source
                           : source.convertToFormat(QImage::Format_RGB32);
    const int cell = cellSize(img.width());
    if (cell * kRows > img.height())
        return std::nullopt;
    Bits bits{};
    // Lossy coding smears the cell borders, so a quarter is skipped on each side: a 20-pixel cell
    // is judged by its inner 10x10 pixels. Cells under 4 pixels have no margin and are averaged
    // whole.
    const int margin = cell / 4;
    for (int i = 0; i < kBits; ++i) {
        const int row = i / kCellsPerRow, col = i % kCellsPerRow;
        int sum = 0, n = 0;
        for (int y = row * cell + margin; y < (row + 1) * cell - margin; ++y) {
            const QRgb *line = reinterpret_cast<const QRgb *>(img.constScanLine(y));
            for (int x = col * cell + margin; x < (col + 1) * cell - margin; ++x) {
                sum += qGray(line[x]);
                ++n;
            }
        }
        // The threshold lies about midway between the painted levels 16 and 235, so moderate
        // shifts in brightness do not flip a bit.
        bits[i] = n > 0 && sum / n >= 128;
    }
    Fields f{};
    for (int i = 0; i < kFieldBytes * 8; ++i)
        f[i / 8] = quint8((f[i / 8] << 1) | bits[i]);
    quint32 check = 0;
    for (int i = 0; i < 32; ++i)
        check = (check << 1) | bits[kFieldBytes * 8 + i];
    // The tag rejects an all-dark strip at once, since its byte 11 reads as 0; the checksum
    // catches single misread cells.
    if (f[11] != kTag || check != crc32(f))
        return std::nullopt;
    PatternStamp s;
    quint64 ms = 0;
    for (int i = 0; i < 4; ++i)
        s.frame = (s.frame << 8) | f[i];
    for (int i = 0; i < 6; ++i)
        ms = (ms << 8) | f[4 + i];
    s.camera = f[10];
    s.captureMs = qint64(ms);
    // render() does not check this range, so a stamp with captureMs 0 can be drawn but reads back
    // as nothing.
    if (s.captureMs < kEarliestCaptureMs || s.captureMs >= kLatestCaptureMs)
        return std::nullopt;
    return s;
}

} // namespace platform::media
