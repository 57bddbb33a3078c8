#include "imagedownloader.h"

#include "backgroundwork.h"
#include "cachefilewriter.h"
#include "cachename.h"
#include "filedownloader.h"
#include "picturedecode.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The cache file's bytes, no more than a fetch would have taken.
QByteArray readCacheFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly) || file.size() > FileDownloader::DefaultMaxBytes)
        return QByteArray();
    return file.readAll();
}

} // namespace

ImageDownloader::ImageDownloader(QUrl url, QLabel* label)
    : label(label), objectName(label ? label->objectName() : QString()), px(new QPixmap), url(url)
{
}

ImageDownloader::ImageDownloader(QUrl url, QString objectName) : objectName(objectName), url(url) {}

ImageDownloader::~ImageDownloader()
{
    delete px;
    delete px_orig;
}

void ImageDownloader::waitForBackgroundWork()
{
    BackgroundWork::waitForDone();
}

void ImageDownloader::downloadImage()
{
    if (!isDownloaded) {
        // One fetch at a time: a second one would deliver its picture twice.
        if (fd || decoding)
            return;
        ++generation;
        const CacheValidators conditional = askUnconditionally
                                                ? CacheValidators()
                                                : CacheValidators::load(cacheFileName(objectName));
        askUnconditionally = false;
        fd = new FileDownloader(url, FileDownloader::defaultLimits(), conditional, this);
        connect(fd, SIGNAL(downloaded()), this, SLOT(loadData()));
        return;
    }
    if (px)
        showOnLabel(*px);
}

void ImageDownloader::downloadNewImage(QUrl url, QLabel* label)
{
    // Also drops a fetch or decoding still under way, so only the new
    // picture arrives.
    dropFetch();
    ++generation;
    decoding = false;
    isDownloaded = false;
    this->url = url;
    this->label = label;
    if (!px)
        px = new QPixmap;
    downloadImage();
}

void ImageDownloader::dropFetch()
{
    if (!fd)
        return;
    disconnect(fd, SIGNAL(downloaded()), this, SLOT(loadData()));
    // Deferred: this may run inside a handler of the very fetch's signal.
    fd->deleteLater();
    fd = nullptr;
}

QPixmap* ImageDownloader::getOriginalPixmap() const
{
    return px_orig;
}

void ImageDownloader::loadData()
{
    if (!fd)
        return;
    FileDownloader* done = fd;
    fd = nullptr;
    done->deleteLater();
    const TransferResult result = done->result();
    if (result.isOk()) {
        decodeLater(done->downloadedData(), QString(), done->validators());
        return;
    }
    if (result.kind == TransferResult::Kind::NotModified) {
        // The cache file is current: show it, decoded off the GUI thread too.
        decodeLater(QByteArray(), cacheFileName(objectName), CacheValidators());
        return;
    }
    endWithoutPicture(result.reason);
}

void ImageDownloader::decodeLater(const QByteArray& bytes, const QString& fromFile,
                                  const CacheValidators& validators)
{
    const bool fromNetwork = fromFile.isEmpty();
    const bool withCacheBytes = fromNetwork && !cacheFileName(objectName).isEmpty();
    const quint64 fetch = generation;
    decoding = true;
    auto* watcher = new QFutureWatcher<DecodedPicture>(this);
    connect(watcher, &QFutureWatcher<DecodedPicture>::finished, this,
            [this, watcher, fetch, fromNetwork, validators] {
                watcher->deleteLater();
                if (fetch != generation)
                    return;
                decoding = false;
                decoded(watcher->result(), fromNetwork, validators);
            });
    watcher->setFuture(QtConcurrent::run(BackgroundWork::pool(), [bytes, fromFile, withCacheBytes] {
        return decodePicture(fromFile.isEmpty() ? bytes : readCacheFile(fromFile), withCacheBytes);
    }));
}

void ImageDownloader::decoded(const DecodedPicture& picture, bool fromNetwork,
                              const CacheValidators& validators)
{
    if (!picture.isOk()) {
        if (!fromNetwork) {
            // The server says the cache file is current, but it does not read.
            fetchAgainWithoutValidators();
            return;
        }
        endWithoutPicture(picture.reason);
        return;
    }
    isDownloaded = true;
    // Already in the pixmap's own format: nothing is converted or copied here.
    auto* loaded = new QPixmap(QPixmap::fromImage(picture.image, Qt::NoFormatConversion));
    delete px_orig;
    px_orig = loaded;
    if (label && px) {
        *px = *px_orig;
        showOnLabel(*px);
    }
    // Taken before the signal, whose handler may end this downloader; the
    // write needs nothing of it.
    const QString cacheFile = cacheFileName(objectName);
    const QByteArray cacheBytes = fromNetwork ? picture.cacheBytes : QByteArray();
    emit loadedImage();
    if (!cacheBytes.isEmpty())
        CacheFileWriter::write(cacheFile, cacheBytes, validators);
}

void ImageDownloader::endWithoutPicture(const QString& reason)
{
    qCInfo(lcPictures).noquote() << "Picture" << url.toString() + ":" << reason;
    isDownloaded = true;
    // Whatever was shown stays; a picture that never arrived stays empty.
    if (!px_orig)
        px_orig = new QPixmap;
    if (px_orig->isNull())
        showOnLabel(*px_orig);
    emit loadedImage();
}

void ImageDownloader::fetchAgainWithoutValidators()
{
    CacheValidators::remove(cacheFileName(objectName));
    askUnconditionally = true;
    isDownloaded = false;
    downloadImage();
}

void ImageDownloader::loadBuffer()
{
    if (!enableLoadBuffer)
        return;
    const QString fileName = cacheFileName(objectName);
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    // Needed at once, so decoded here; the bounds keep that short.
    const DecodedPicture picture = decodePicture(readCacheFile(fileName));
    if (!picture.isOk())
        qCWarning(lcPictures).noquote() << "Cache file" << fileName + ":" << picture.reason;
    auto* loaded = new QPixmap(
        picture.isOk() ? QPixmap::fromImage(picture.image, Qt::NoFormatConversion) : QPixmap());
    delete px_orig;
    px_orig = loaded;
    showOnLabel(*px_orig);
    emit loadedImage();
}

void ImageDownloader::saveBuffer()
{
    const QString fileName = cacheFileName(objectName);
    // A body that was no picture must not replace a good cache file.
    if (fileName.isEmpty() || !px_orig || px_orig->isNull())
        return;
    // QPixmap belongs to the GUI thread: the task gets the picture as it is
    // now (a QImage shares nothing with later changes here) and encodes it.
    const QImage image = px_orig->toImage();
    CacheFileWriter::write(
        fileName,
        [image] {
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            return image.save(&buffer, "PNG") ? bytes : QByteArray();
        },
        CacheValidators());
}

void ImageDownloader::showOnLabel(const QPixmap& pixmap)
{
    if (!label)
        return;
    if (pixmap.isNull()) {
        label->setPixmap(QPixmap());
        return;
    }
    label->setPixmap(pixmap.scaled(label->width(), label->height(), Qt::IgnoreAspectRatio,
                                   Qt::FastTransformation));
}

void ImageDownloader::setEnableLoadBuffer(bool b)
{
    enableLoadBuffer = b;
}

bool ImageDownloader::getEnableLoadBuffer() const
{
    return enableLoadBuffer;
}
