#include "imagedownloader.h"

#include "cachename.h"
#include "filedownloader.h"

#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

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

void ImageDownloader::downloadImage()
{
    if (!isDownloaded) {
        // One fetch at a time: a second one would deliver its bytes twice.
        if (fd)
            return;
        fd = new FileDownloader(url, this);
        connect(fd, SIGNAL(downloaded()), this, SLOT(loadData()));
        return;
    }
    if (px)
        showOnLabel(*px);
}

void ImageDownloader::downloadNewImage(QUrl url, QLabel* label)
{
    // Also drops a fetch still under way, so only the new picture arrives.
    dropFetch();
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
    isDownloaded = true;
    if (!px_orig)
        px_orig = new QPixmap;
    const QByteArray data = fd->downloadedData();
    px_orig->loadFromData(data);
    if (label && px) {
        px->loadFromData(data);
        showOnLabel(*px);
    }
    saveBuffer();
    emit loadedImage();
}

void ImageDownloader::loadBuffer()
{
    if (!enableLoadBuffer)
        return;
    const QString fileName = cacheFileName(objectName);
    if (fileName.isEmpty() || !QFileInfo(fileName).isFile())
        return;
    auto* loaded = new QPixmap;
    loaded->load(fileName);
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
    // QPixmap belongs to the GUI thread: the task gets a deep copy of the
    // picture as it is now, which no later change here can touch.
    const QImage image = px_orig->toImage().copy();
    QtConcurrent::run(QThreadPool::globalInstance(), &ImageDownloader::writeCacheFile, fileName,
                      image);
}

bool ImageDownloader::writeCacheFile(const QString& fileName, const QImage& image)
{
    // A reader of the cache never sees half a file.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!image.save(&file, "PNG", -1)) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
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
