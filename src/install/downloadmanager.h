#ifndef DOWNLOADMANAGER_H
#define DOWNLOADMANAGER_H

#include "textprogressbar.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFutureWatcher>
#include <QNetworkAccessManager>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QUrl>

class QNetworkReply;

// Fetches the archives of its queue one after another into the working
// directory, reports the progress, and installs every archive that arrived
// whole into its version folder. The archive is streamed to its file as it
// arrives, so it is never held in memory. Unpacking runs on the thread pool,
// so the window keeps painting meanwhile.
class DownloadManager : public QObject
{
    Q_OBJECT

public:
    DownloadManager(QObject* parent, const QString& clientVersion, const QString& dir,
                    const QString& password = QString());
    ~DownloadManager() override;

    void append(const QUrl& url);
    QString saveFileName(const QUrl& url) const;

    // A download that receives nothing for this long fails; applies to
    // downloads started afterwards.
    void setTransferTimeout(int milliseconds);
    int transferTimeout() const { return transferTimeoutMs; }

    // From append() until the last queued download has ended and installed.
    bool isBusy() const;
    // Whether the latest download ended installed in its version folder.
    bool lastSucceeded() const { return lastDownloadSucceeded; }

    // "%1 %2": the speed with one decimal and its unit.
    static QString speedText(qint64 bytesReceived, qint64 elapsedMs);
    // The decoded last path component when it is a usable file name, else "download".
    static QString baseFileName(const QUrl& url);

signals:
    void finished();
    void updateFinished();
    void updateProgress(QString msg, int prog);
    // The archive arrived and is being unpacked.
    void installing();

private slots:
    void startNextDownload();
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void downloadFinished();
    void downloadReadyRead();
    void installFinished();

private:
    bool openOutput(const QUrl& url);
    void failDownload(const QString& reason);
    void startInstall();
    void endDownload(bool succeeded);

    QNetworkAccessManager manager;
    QQueue<QUrl> downloadQueue;
    QNetworkReply* currentDownload = nullptr;
    QFile output;
    QElapsedTimer downloadTime;
    TextProgressBar progressBar;
    QString filename;
    QString clientVersion;
    QString password;
    QString dir;
    int downloadedCount = 0;
    int totalCount = 0;

    int transferTimeoutMs = 60000;
    bool writeFailed = false;
    bool lastDownloadSucceeded = false;
    bool active = false;    // a download or its install is under way
    bool scheduled = false; // startNextDownload() is due from the event loop
    QFutureWatcher<bool> install;
};

#endif // DOWNLOADMANAGER_H
