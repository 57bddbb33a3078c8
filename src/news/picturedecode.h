#ifndef PICTUREDECODE_H
#define PICTUREDECODE_H

#include <QByteArray>
#include <QImage>
#include <QLoggingCategory>
#include <QSize>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcPictures)

// Pictures come from the manifest's addresses, which the launcher does not
// control. A small file can declare an enormous picture (a PNG of 2.6 MB can
// hold 30000 x 30000 pixels, 3.6 GB once decoded), so a picture's size is read
// from its header and checked before a single pixel is decoded.
namespace PictureBounds {

// Twice the pixels of a 4K screen, far more than any slide, tile or logo
// needs; decoded at 32 bits a picture this size takes 64 MiB.
constexpr qint64 MaxPixels = 16 * 1024 * 1024;
// No side longer than this: a strip of 100000 x 100 pixels is no picture
// the window can show either.
constexpr int MaxSide = 8192;

bool allows(const QSize& size);

} // namespace PictureBounds

// One decoding of received (or cached) bytes.
class DecodedPicture
{
public:
    enum class Outcome {
        Ok,
        NotAPicture, // no format Qt reads, or the data does not decode
        TooLarge     // the header declares more than PictureBounds allow
    };

    Outcome outcome = Outcome::NotAPicture;
    // In the format a pixmap is made from without another conversion.
    QImage image;
    // Bytes for the PNG cache file: the received bytes when they are a PNG
    // already, else the picture encoded as PNG; empty unless asked for.
    QByteArray cacheBytes;
    QString reason; // why there is no picture, for standard error

    bool isOk() const { return outcome == Outcome::Ok; }
};

// True when bytes start with the PNG signature.
bool isPngData(const QByteArray& bytes);

// Reads bytes as a picture, once, within PictureBounds. Runs on any thread.
// With withCacheBytes, also gives the bytes of its PNG cache file.
DecodedPicture decodePicture(const QByteArray& bytes, bool withCacheBytes = false);

#endif // PICTUREDECODE_H
