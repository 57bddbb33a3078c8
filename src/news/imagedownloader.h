#ifndef IMAGEDOWNLOADER_H
#define IMAGEDOWNLOADER_H

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

class FileDownloader;
class QLabel;
class QPixmap;

// Fetches one picture, shows it stretched on its label (when it has one),
// keeps it at full size and caches it as "<name>.png" in the working folder.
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
    void loadBuffer();
    // Schedules the cache file write of the original picture on the global
    // thread pool. Does nothing without a picture or with an unsafe name.
    void saveBuffer();
    void setEnableLoadBuffer(bool b);
    bool getEnableLoadBuffer() const;

    bool isDownloaded = false;

signals:
    void loadedImage();

private slots:
    void loadData();

private:
    // Runs on a worker thread: writes image as PNG to fileName, replacing the
    // file only once the whole picture has been written.
    static bool writeCacheFile(const QString& fileName, const QImage& image);
    void showOnLabel(const QPixmap& pixmap);
    void dropFetch();

    // The label belongs to the window, which may go before this downloader.
    QPointer<QLabel> label;
    QString objectName;
    QPixmap* px = nullptr;
    QPixmap* px_orig = nullptr;
    QUrl url;
    FileDownloader* fd = nullptr;
    bool enableLoadBuffer = true;
};

#endif // IMAGEDOWNLOADER_H
