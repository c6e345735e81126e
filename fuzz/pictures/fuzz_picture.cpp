// The picture reader: any bytes give a picture within the limits or a refusal with a reason;
// a picture read is written as PNG and read again to the same pixels.
#include "FuzzChecks.h"
#include "platform/ui/PictureDecode.h"

#include <QBuffer>
#include <QGuiApplication>

using platform::ui::PictureLimits;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // The image format plugins are found through the application.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PictureLimits limits;
    limits.maxBytes = 256 * 1024;
    limits.maxSize = QSize(256, 256);
    const QByteArray bytes = fuzzcheck::view(data, size).toByteArray();
    QString why;
    const QImage image = platform::ui::decodePicture(bytes, limits, &why);
    if (image.isNull()) {
        fuzzcheck::require(!why.isEmpty(), "a refusal says why");
        return 0;
    }
    fuzzcheck::require(image.width() <= 256 && image.height() <= 256, "within the size cap",
                       QStringLiteral("%1 x %2").arg(image.width()).arg(image.height()));
    QByteArray png;
    {
        QBuffer out(&png);
        out.open(QIODevice::WriteOnly);
        fuzzcheck::require(image.save(&out, "PNG"), "a picture read can be written");
    }
    PictureLimits roomy = limits;
    roomy.maxBytes = 16 * 1024 * 1024;
    const QImage again = platform::ui::decodePicture(png, roomy, &why);
    fuzzcheck::require(!again.isNull(), "the written picture reads again", why);
    const QImage::Format f = QImage::Format_ARGB32;
    fuzzcheck::require(again.convertToFormat(f) == image.convertToFormat(f), "the same pixels after writing");
    return 0;
}
