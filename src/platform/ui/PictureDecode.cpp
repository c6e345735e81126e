/*
 * Turns raw bytes into a QImage through a row of checks ordered from cheap to costly: byte count,
 * detected format, header size, then the decoded result. The first check that fails ends the call
 * with a null image and, when the caller passed a string for it, the reason. No picture is kept
 * between calls.
 */
#include "platform/ui/PictureDecode.h"

#include <QBuffer>
#include <QImageReader>

namespace platform::ui {

namespace {

bool acceptedFormat(const QByteArray &format)
{
    static const QByteArray formats[] = {"png", "jpeg", "jpg", "gif", "bmp"};
    for (const QByteArray &f : formats)
        if (format == f)
            return true;
    return false;
}

// A GIF's decoder allocates its logical screen, which the header gives apart from the size of
// the first frame that the reader reports.
QSize gifScreen(const QByteArray &bytes)
{
    // Width and height are 16-bit little-endian words at offsets 6 and 8, so ten bytes are the
    // least that can be read. Bytes 0x40 0x01 give 0x40 | 0x01 << 8 = 320.
    if (bytes.size() < 10)
        return {};
    const auto word = [&bytes](int at) { return int(quint8(bytes[at])) | int(quint8(bytes[at + 1])) << 8; };
    return QSize(word(6), word(8));
}

} // namespace

QImage decodePicture(const QByteArray &bytes, const PictureLimits &limits, QString *why)
{
    auto refuse = [why](const QString &reason) {
        if (why)
            *why = reason;
        return QImage();
    };
    if (bytes.size() > limits.maxBytes)
        return refuse(QStringLiteral("the picture is larger than %1 bytes").arg(limits.maxBytes));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead() || !acceptedFormat(reader.format()))
        return refuse(QStringLiteral("not a picture"));
    QSize size = reader.size();
    // Each side takes the larger of the two sizes: a 10 x 10 first frame on a 5000 x 20 screen
    // counts as 5000 x 20, which the default limit of 2048 refuses.
    if (reader.format() == "gif" && size.isValid())
        size = size.expandedTo(gifScreen(bytes));
    // A size that the header does not give is refused as well, since the limit could not be
    // checked before decoding.
    if (!size.isValid() || size.isEmpty())
        return refuse(QStringLiteral("the picture has no size"));
    if (size.width() > limits.maxSize.width() || size.height() > limits.maxSize.height())
        return refuse(QStringLiteral("the picture is %1 x %2, more than %3 x %4")
                          .arg(size.width())
                          .arg(size.height())
                          .arg(limits.maxSize.width())
                          .arg(limits.maxSize.height()));
    QImage image = reader.read();
    if (image.isNull())
        return refuse(QStringLiteral("the picture does not decode: %1").arg(reader.errorString()));
    // A decoder that gives more than its header said is refused too.
    if (image.width() > limits.maxSize.width() || image.height() > limits.maxSize.height())
        return refuse(QStringLiteral("the picture decodes larger than its header says"));
    return image;
}

} // namespace platform::ui
