#include "imagedownloader.h"

#include <QLabel>
#include <QPixmap>

// Placeholder until the picture fetch and cache land: keeps the interface
// linkable and shows nothing.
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

void ImageDownloader::downloadImage() {}
void ImageDownloader::downloadNewImage(QUrl, QLabel*) {}
QPixmap* ImageDownloader::getOriginalPixmap() const
{
    return px_orig;
}
void ImageDownloader::loadBuffer() {}
void ImageDownloader::saveBuffer() {}
void ImageDownloader::setEnableLoadBuffer(bool b)
{
    enableLoadBuffer = b;
}
bool ImageDownloader::getEnableLoadBuffer() const
{
    return enableLoadBuffer;
}
void ImageDownloader::loadData() {}
