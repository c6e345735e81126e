#include "TestPattern.h"

#include <QColor>
#include <array>

namespace platform::media {
namespace {

constexpr int kBits = TestPattern::kCellsPerRow * TestPattern::kRows; // 96

using Bits = std::array<bool, kBits>;

quint8 checkByte(quint32 frame, qint64 ms, quint8 camera)
{
    quint8 c = 0x5A;
    for (int i = 0; i < 4; ++i)
        c = quint8((c << 1 | c >> 7) ^ quint8(frame >> (8 * i)));
    for (int i = 0; i < 6; ++i)
        c = quint8((c << 1 | c >> 7) ^ quint8(quint64(ms) >> (8 * i)));
    return quint8((c << 1 | c >> 7) ^ camera);
}

Bits encode(const PatternStamp &s)
{
    Bits b{};
    const quint64 ms = quint64(s.captureMs) & 0xFFFFFFFFFFFFull;
    for (int i = 0; i < 32; ++i)
        b[i] = (s.frame >> (31 - i)) & 1;
    for (int i = 0; i < 48; ++i)
        b[32 + i] = (ms >> (47 - i)) & 1;
    for (int i = 0; i < 8; ++i)
        b[80 + i] = (s.camera >> (7 - i)) & 1;
    const quint8 check = checkByte(s.frame, qint64(ms), s.camera);
    for (int i = 0; i < 8; ++i)
        b[88 + i] = (check >> (7 - i)) & 1;
    return b;
}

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
    if (source.isNull() || source.width() < kCellsPerRow * 2)
        return std::nullopt;
    const QImage img = source.format() == QImage::Format_RGB32 || source.format() == QImage::Format_ARGB32
                           ? source
                           : source.convertToFormat(QImage::Format_RGB32);
    const int cell = cellSize(img.width());
    if (cell * kRows > img.height())
        return std::nullopt;
    Bits bits{};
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
        bits[i] = n > 0 && sum / n >= 128;
    }
    PatternStamp s;
    quint64 ms = 0;
    quint8 check = 0;
    for (int i = 0; i < 32; ++i)
        s.frame = (s.frame << 1) | bits[i];
    for (int i = 0; i < 48; ++i)
        ms = (ms << 1) | bits[32 + i];
    for (int i = 0; i < 8; ++i)
        s.camera = quint8((s.camera << 1) | bits[80 + i]);
    for (int i = 0; i < 8; ++i)
        check = quint8((check << 1) | bits[88 + i]);
    s.captureMs = qint64(ms);
    if (check != checkByte(s.frame, s.captureMs, s.camera))
        return std::nullopt;
    return s;
}

} // namespace platform::media
