/*
 * Ties a news item's texts and picture address to the labels that show them and to one image
 * downloader. Loading sets the label texts directly and leaves the picture to the downloader,
 * which takes it from its cache file or fetches it. fullyInitialized records that the downloader
 * exists, so reloading an item without one goes through loading first.
 */
#include "news.h"

#include "imagedownloader.h"

#include <QLabel>
#include <QStringList>
#include <QUrl>

#include <exception>
#include <iostream>

News::News(const QString& t, const QString& d, const QString& i)
    : title(t), description(d), imageUrl(i)
{
}

News::News(const QString& t, const QString& d, const QString& i, const QString& nu, QLabel* il,
           QLabel* it, QLabel* ist)
    : title(t), description(d), imageUrl(i), newsUrl(nu), imageLabel(il), labelTitle(it),
      labelSubtitle(ist)
{
    imageDownloader = new ImageDownloader(QUrl(imageUrl, QUrl::TolerantMode), imageLabel);
    fullyInitialized = true;
}

void News::loadNews(bool isBuffer)
{
    // An item built from its three texts alone gets its downloader here, on the first load; later
    // calls on it reuse that one.
    if (!fullyInitialized) {
        try {
            imageDownloader = new ImageDownloader(QUrl(imageUrl, QUrl::TolerantMode), imageLabel);
            fullyInitialized = true;
        } catch (const std::exception&) {
            std::cerr << "ERROR: News: variables aren't complete" << std::endl;
            return;
        }
    }
    if (isBuffer)
        imageDownloader->loadBuffer();
    else
        imageDownloader->downloadImage();
    if (labelTitle)
        labelTitle->setText(title);
    if (labelSubtitle)
        labelSubtitle->setText(description);
}

void News::reload(bool isBuffer)
{
    if (!fullyInitialized) {
        loadNews(isBuffer);
        return;
    }
    if (isBuffer)
        imageDownloader->loadBuffer();
    else
        imageDownloader->downloadNewImage(QUrl(imageUrl, QUrl::TolerantMode), imageLabel);
    if (labelTitle)
        labelTitle->setText(title);
    if (labelSubtitle)
        labelSubtitle->setText(description);
}

QPixmap* News::getOriginalPixmap() const
{
    // Null while the item has no downloader.
    return imageDownloader ? imageDownloader->getOriginalPixmap() : nullptr;
}

QString News::toString() const
{
    // Empty fields keep their place: a title "A" alone gives "A, , , ".
    return QStringList{title, description, imageUrl, newsUrl}.join(QStringLiteral(", "));
}
