#ifndef IMAGEDOWNLOADER_H
#define IMAGEDOWNLOADER_H

#include "cachevalidators.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class DecodedPicture;
class FileDownloader;
class QLabel;
class QPixmap;
class TransferResult;

// Fetches one picture, shows it stretched on its label (when it has one),
// keeps it at full size and caches it as "<name>.png" in the working folder.
//
// The picture is decoded once, off the GUI thread, after its size was checked
// against PictureBounds. A fetch asks the server for it only if it changed
// since the cache file was written; a 304 shows the cache file. An answer that
// is no picture (an error page, a cut, a refused address) leaves the picture
// that was there, and its cache file, as they were.
class ImageDownloader : public QObject
{
    Q_OBJECT
public:
    ImageDownloader(QUrl url, QLabel* label);
    ImageDownloader(QUrl url, QString objectName);
    ~ImageDownloader() override;

    void downloadImage();
    void downloadNewImage(QUrl url, QLabel* label);
    QPixmap* getOriginalPixmap() const;
    // Fills the picture from the cache file at once (the caller needs it
    // now); nothing happens without a cache file or with the switch off.
    void loadBuffer();
    // Schedules the cache file write of the original picture on the
    // background pool. Does nothing without a picture or with an unsafe name.
    void saveBuffer();
    void setEnableLoadBuffer(bool b);
    bool getEnableLoadBuffer() const;
    QUrl imageUrl() const { return url; }

    // Blocks until every cache write and decoding scheduled so far has run.
    static void waitForBackgroundWork();

    bool isDownloaded = false;

signals:
    void loadedImage();

private slots:
    void loadData();

private:
    void decodeLater(const QByteArray& bytes, const QString& fromFile,
                     const CacheValidators& validators);
    void decoded(const DecodedPicture& picture, bool fromNetwork,
                 const CacheValidators& validators);
    void endWithoutPicture(const QString& reason);
    void fetchAgainWithoutValidators();
    void showOnLabel(const QPixmap& pixmap);
    void dropFetch();

    // The label belongs to the window, which may go before this downloader.
    QPointer<QLabel> label;
    QString objectName;
    // The display pixmap shares the original's pixels: one decoded copy.
    QPixmap* px = nullptr;
    QPixmap* px_orig = nullptr;
    QUrl url;
    FileDownloader* fd = nullptr;
    bool enableLoadBuffer = true;
    // Counts fetches, so that a decoding of an earlier one is ignored.
    quint64 generation = 0;
    bool decoding = false;
    bool askUnconditionally = false;
};

#endif // IMAGEDOWNLOADER_H
