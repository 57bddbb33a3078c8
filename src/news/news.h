#ifndef NEWS_H
#define NEWS_H

#include <QString>

class ImageDownloader;
class QLabel;
class QPixmap;

// One news item: its texts and links, the labels that show it and the
// downloader of its picture. Copies share the labels and the downloader.
class News
{
public:
    News() = default;
    News(const QString& t, const QString& d, const QString& i);
    News(const QString& t, const QString& d, const QString& i, const QString& nu, QLabel* il,
         QLabel* it, QLabel* ist);

    void loadNews(bool isBuffer = false);
    // For a later manifest: the texts again, and the picture from imageUrl
    // fetched anew by the same downloader (asked for only if it changed), or
    // with isBuffer taken from its cache file.
    void reload(bool isBuffer);
    QPixmap* getOriginalPixmap() const;
    QString toString() const;

    QString title;
    QString description;
    QString imageUrl;
    QString newsUrl;
    QLabel* imageLabel = nullptr;
    QLabel* labelTitle = nullptr;
    QLabel* labelSubtitle = nullptr;
    ImageDownloader* imageDownloader = nullptr;
    bool fullyInitialized = false;
};

#endif // NEWS_H
