/*
 * Turns received bytes into an image ready to become a pixmap, or into an outcome and a reason why
 * there is none. The checks run from cheap to costly: the format, the size the header declares,
 * the bounds, and only then the decoding. Cache bytes are made from the decoded image before it is
 * converted for display. No state is kept between calls.
 */
#include "picturedecode.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>

Q_LOGGING_CATEGORY(lcPictures, "kestrune.pictures")

namespace {

DecodedPicture noPicture(DecodedPicture::Outcome outcome, const QString& reason)
{
    DecodedPicture picture;
    picture.outcome = outcome;
    picture.reason = reason;
    return picture;
}

QByteArray encodePng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // A failed write gives empty bytes; the decoding still counts as Ok, only without cache bytes.
    if (!QImageWriter(&buffer, "PNG").write(image))
        return QByteArray();
    return bytes;
}

bool isOpaque(const QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        // Reading a line as QRgb needs 32 bits a pixel, so the caller converts the image first.
        // constScanLine does not detach, which would copy the pixels.
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(line[x]) != 255)
                return false;
        }
    }
    return true;
}

// What a pixmap on a raster paint engine holds (an opaque picture without
// its alpha channel): converting here, on the worker, leaves the GUI thread
// nothing to convert, scan or copy.
QImage inPixmapFormat(QImage image)
{
    if (!image.hasAlphaChannel())
        return image.format() == QImage::Format_RGB32 ? image
                                                      : image.convertToFormat(QImage::Format_RGB32);
    if (image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // With every alpha at 255, premultiplied colours equal the plain ones, so relabelling the
    // format is enough and no pixel needs converting.
    if (isOpaque(image))
        image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

} // namespace

namespace PictureBounds {

bool allows(const QSize& size)
{
    // Both limits count: 8192 x 2048 is exactly MaxPixels and passes, while 8192 x 8192 passes on
    // its sides but not on its area.
    return size.isValid() && size.width() <= MaxSide && size.height() <= MaxSide &&
           qint64(size.width()) * size.height() <= MaxPixels;
}

} // namespace PictureBounds

bool isPngData(const QByteArray& bytes)
{
    return bytes.startsWith(QByteArrayLiteral("\x89PNG\r\n\x1a\n"));
}

DecodedPicture decodePicture(const QByteArray& bytes, bool withCacheBytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (!reader.canRead())
        return noPicture(DecodedPicture::Outcome::NotAPicture,
                         QStringLiteral("not a picture in a format the launcher reads"));
    const QSize size = reader.size();
    // Without a declared size the bounds cannot be checked before decoding, so such a picture is
    // refused.
    if (!size.isValid())
        return noPicture(DecodedPicture::Outcome::NotAPicture,
                         QStringLiteral("a picture that does not tell its size"));
    if (!PictureBounds::allows(size))
        return noPicture(DecodedPicture::Outcome::TooLarge,
                         QStringLiteral("%1 x %2 pixels, more than the launcher shows (at most "
                                        "%3 on a side and %4 pixels)")
                             .arg(size.width())
                             .arg(size.height())
                             .arg(PictureBounds::MaxSide)
                             .arg(PictureBounds::MaxPixels));
    QImage image;
    // A good header does not prove the rest: data cut short can get this far and fail here.
    if (!reader.read(&image) || image.isNull())
        return noPicture(
            DecodedPicture::Outcome::NotAPicture,
            QStringLiteral("the picture does not decode (%1)").arg(reader.errorString()));
    DecodedPicture picture;
    picture.outcome = DecodedPicture::Outcome::Ok;
    // Must come before the conversion below, which moves the image away. Bytes that are already
    // PNG are kept as received, without encoding again.
    if (withCacheBytes)
        picture.cacheBytes = isPngData(bytes) ? bytes : encodePng(image);
    picture.image = inPixmapFormat(std::move(image));
    return picture;
}
