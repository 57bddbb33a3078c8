#ifndef IMAGEDOWNLOADER_H
#define IMAGEDOWNLOADER_H

#include <QObject>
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
    void saveBuffer();
    void setEnableLoadBuffer(bool b);
    bool getEnableLoadBuffer() const;

    bool isDownloaded = false;

signals:
    void loadedImage();

private slots:
    void loadData();

private:
    QLabel* label = nullptr;
    QString objectName;
    QPixmap* px = nullptr;
    QPixmap* px_orig = nullptr;
    QUrl url;
    FileDownloader* fd = nullptr;
    bool enableLoadBuffer = true;
};

#endif // IMAGEDOWNLOADER_H
