#include "downloadmanager.h"

#include "clientinstall.h"

#include <QDir>
#include <QFileInfo>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtConcurrent>

#include <cstdio>
#include <limits>

namespace {

const qint64 readBufferBytes = 1024 * 1024;

bool isUsableFileName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char(':'));
}

bool isTaken(const QString& name)
{
    const QFileInfo info(name);
    return info.exists() || info.isSymLink();
}

QByteArray encoded(const QUrl& url)
{
    return url.toEncoded();
}

} // namespace

DownloadManager::DownloadManager(QObject* parent, const QString& clientVersion, const QString& dir,
                                 const QString& password)
    : QObject(parent), clientVersion(clientVersion), password(password), dir(dir)
{
    connect(&install, &QFutureWatcher<bool>::finished, this, &DownloadManager::installFinished);
}

DownloadManager::~DownloadManager() = default;

void DownloadManager::append(const QUrl& url)
{
    downloadQueue.enqueue(url);
    ++totalCount;
    // One download at a time: a running one starts the next when it ends.
    if (!active && !scheduled) {
        scheduled = true;
        QTimer::singleShot(0, this, SLOT(startNextDownload()));
    }
}

QString DownloadManager::saveFileName(const QUrl& url) const
{
    const QString basename = baseFileName(url);
    if (!isTaken(basename))
        return basename;
    // Bounded: there cannot be more taken names than entries in the folder.
    const int entries =
        int(QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::System).size());
    for (int i = 0; i <= entries; ++i) {
        const QString candidate =
            basename + QLatin1Char('.') + QString::number(i) + QStringLiteral(".zip");
        if (!isTaken(candidate))
            return candidate;
    }
    return QString();
}

void DownloadManager::setTransferTimeout(int milliseconds)
{
    transferTimeoutMs = milliseconds;
}

bool DownloadManager::isBusy() const
{
    return active || scheduled || !downloadQueue.isEmpty();
}

QString DownloadManager::speedText(qint64 bytesReceived, qint64 elapsedMs)
{
    double speed;
    if (elapsedMs > 0)
        speed = double(bytesReceived) * 1000.0 / double(elapsedMs);
    else if (bytesReceived > 0)
        speed = std::numeric_limits<double>::infinity();
    else
        speed = std::numeric_limits<double>::quiet_NaN();

    QString unit;
    if (speed < 1024) {
        unit = QStringLiteral("bytes/sec");
    } else if (speed < 1024 * 1024) {
        speed /= 1024;
        unit = QStringLiteral("kB/s");
    } else {
        speed /= 1024 * 1024;
        unit = QStringLiteral("MB/s");
    }
    return QStringLiteral("%1 %2").arg(speed, 3, 'f', 1).arg(unit);
}

QString DownloadManager::baseFileName(const QUrl& url)
{
    const QString name = url.fileName(QUrl::FullyDecoded);
    return isUsableFileName(name) ? name : QStringLiteral("download");
}

void DownloadManager::startNextDownload()
{
    scheduled = false;
    if (downloadQueue.isEmpty()) {
        std::printf("%d/%d files downloaded successfully\n", downloadedCount, totalCount);
        std::fflush(stdout);
        emit finished();
        return;
    }
    const QUrl url = downloadQueue.dequeue();
    if (!openOutput(url)) {
        // The window is waiting for this download to end, so it ends, failed.
        endDownload(false);
        return;
    }
    active = true;

    QNetworkRequest request(url);
    request.setTransferTimeout(transferTimeoutMs);
    currentDownload = manager.get(request);
    // Without a bound, Qt's network thread reads as fast as the server sends
    // and queues it all for this thread: memory then grows with the archive.
    currentDownload->setReadBufferSize(readBufferBytes);
    connect(currentDownload, SIGNAL(downloadProgress(qint64, qint64)),
            SLOT(downloadProgress(qint64, qint64)));
    connect(currentDownload, SIGNAL(finished()), SLOT(downloadFinished()));
    connect(currentDownload, SIGNAL(readyRead()), SLOT(downloadReadyRead()));

    std::printf("Downloading %s...\n", encoded(url).constData());
    std::fflush(stdout);
    writeFailed = false;
    downloadTime.start();
}

bool DownloadManager::openOutput(const QUrl& url)
{
    filename = saveFileName(url);
    output.setFileName(filename);
    // NewOnly: never write into, or through, an entry that is already there.
    // Unbuffered: a full disk shows at the write that meets it.
    if (!filename.isEmpty() &&
        output.open(QIODevice::WriteOnly | QIODevice::NewOnly | QIODevice::Unbuffered))
        return true;
    std::fprintf(stderr, "Problem opening save file '%s' for download '%s': %s\n",
                 filename.toLocal8Bit().constData(), encoded(url).constData(),
                 output.errorString().toLocal8Bit().constData());
    return false;
}

void DownloadManager::downloadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    progressBar.setStatus(bytesReceived, bytesTotal);
    progressBar.setMessage(speedText(bytesReceived, downloadTime.elapsed()));
    progressBar.update();
    emit updateProgress(progressBar.getMessage(), progressBar.getProgress());
}

void DownloadManager::downloadReadyRead()
{
    const QByteArray data = currentDownload->readAll();
    if (writeFailed || data.isEmpty())
        return;
    if (output.write(data) != data.size()) {
        writeFailed = true;
        // Nothing more can be kept, so nothing more is fetched.
        currentDownload->abort();
    }
}

void DownloadManager::downloadFinished()
{
    progressBar.clear();
    if (!writeFailed && currentDownload->bytesAvailable() > 0)
        downloadReadyRead();
    // A short write with no error set is a full disk (or a file size limit).
    const QString writeError = output.error() == QFileDevice::NoError
                                   ? QStringLiteral("no space left for it")
                                   : output.errorString();
    output.close();

    currentDownload->deleteLater();
    if (writeFailed) {
        failDownload(QStringLiteral("cannot write '%1': %2").arg(filename, writeError));
    } else if (currentDownload->error() != QNetworkReply::NoError) {
        failDownload(currentDownload->errorString());
    } else {
        std::printf("Succeeded.\n\n");
        std::fflush(stdout);
        ++downloadedCount;
        startInstall();
    }
    currentDownload = nullptr;
}

void DownloadManager::failDownload(const QString& reason)
{
    std::fprintf(stderr, "Failed: %s\n", reason.toLocal8Bit().constData());
    // A partial archive is of no use to anybody.
    QFile::remove(filename);
    endDownload(false);
}

void DownloadManager::startInstall()
{
    const QString archive = QDir::toNativeSeparators(QFileInfo(filename).absoluteFilePath());
    const QString folder = QDir::toNativeSeparators(
        QFileInfo(ClientInstall::versionFolderPath(dir, clientVersion)).absoluteFilePath());
    const QString stagingParent = QDir::currentPath();
    const QString key = password;
    emit installing();
    install.setFuture(QtConcurrent::run([archive, folder, stagingParent, key]() {
        const bool ok = ClientInstall(archive, folder, stagingParent, key).run();
        QFile::remove(archive);
        return ok;
    }));
}

void DownloadManager::installFinished()
{
    endDownload(install.result());
}

void DownloadManager::endDownload(bool succeeded)
{
    active = false;
    lastDownloadSucceeded = succeeded;
    emit updateFinished();
    // A slot of updateFinished() may have queued another URL and scheduled it.
    if (!scheduled)
        startNextDownload();
}
