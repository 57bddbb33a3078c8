#ifndef DOWNLOADMANAGER_H
#define DOWNLOADMANAGER_H

#include "deltaupdate.h"
#include "partrecord.h"
#include "textprogressbar.h"
#include "transfer.h"
#include "transferresult.h"
#include "unzip.h"

#include <QElapsedTimer>
#include <QFutureWatcher>
#include <QObject>
#include <QQueue>
#include <QString>
#include <QUrl>
#include <QVector>

#include <memory>

class FileSink;
class Sha256Validator;

// Fetches the archives of its queue one after another into the client's
// download folder, reports the progress, and installs every archive that
// arrived whole into its version folder.
//
// An archive streams into "<name>.part" beside a record of what it is (see
// PartRecord). A download that is cut, stalls, fails on the network or is
// stopped keeps its part; a passing failure is tried again at once after a
// pause, asking only for the rest, and so is the next download of the same
// archive, in this run or a later one. With the manifest's size and sha256
// the bytes are checked while they stream; nothing is unpacked before the
// part is whole and, with a digest, proven right. Unpacking runs on the
// thread pool, so the window keeps painting meanwhile.
//
// An update of a version this launcher installed first tries to fetch only
// the entries that changed (see DeltaUpdate); when that is not possible, or
// anything about it is in doubt, the whole archive follows as above.
class DownloadManager : public QObject
{
    Q_OBJECT

public:
    DownloadManager(QObject* parent, const QString& clientVersion, const QString& dir,
                    const QString& password = QString());
    // Stops what runs, as stop() does.
    ~DownloadManager() override;

    // `size`, `sha256` and the entry list's `filesSha256` as the manifest
    // gives them: -1 and empty when it does not.
    void append(const QUrl& url, qint64 size = -1, const QString& sha256 = QString(),
                const QString& filesSha256 = QString());

    // The manifest was signed (a key is built in, or set in the environment:
    // that is the default). An update then fetches only the changed entries
    // when the release's entry list vouches for every file, and a full
    // install records every file's SHA-256 for the next update.
    void setSignedReleases(bool isSigned) { signedReleases = isSigned; }
    // Where the archive of `url` lies once it has arrived whole.
    QString saveFileName(const QUrl& url) const;

    // A download that receives nothing for this long fails (and is tried
    // again); applies to downloads started afterwards.
    void setTransferTimeout(int milliseconds);
    int transferTimeout() const { return transferTimeoutMs; }
    // The pauses before each further attempt after a passing failure.
    void setRetryDelays(const QVector<int>& delaysMs);

    // From append() until the last queued download has ended and installed.
    bool isBusy() const;
    // The archive has arrived and is being unpacked.
    bool isInstalling() const { return installing_; }
    // How the latest download ended: Ok once it is installed in its version
    // folder, else why not.
    const TransferResult& lastResult() const { return result; }
    bool lastSucceeded() const { return result.isOk() && ended; }
    // Body bytes the latest download took from the network, in all attempts
    // and in both ways of fetching it.
    qint64 wireBytes() const;
    // The latest download was installed from the changed entries alone.
    bool lastFetchedChangedFilesOnly() const { return changedFilesOnly && lastSucceeded(); }

    // Ends what runs, without a signal: a download keeps its part for a
    // later resume, an unpack has its program killed and its staging folder
    // removed. Returns once that is done. The queue is dropped.
    void stop();

    // "%1 %2": the speed with one decimal and its unit (the console line's).
    static QString speedText(qint64 bytesReceived, qint64 elapsedMs);
    // The decoded last path component when it is a usable file name, else "download".
    static QString baseFileName(const QUrl& url);
    // Where the part of the archive at `url` lies, in the client folder `dir`.
    static QString partPath(const QString& dir, const QUrl& url);
    // The bytes kept of that archive as the manifest describes it: what a
    // download would resume from; 0 when nothing is kept.
    static qint64 keptBytes(const QString& dir, const QUrl& url, qint64 size,
                            const QString& sha256);

signals:
    void finished();
    void updateFinished();
    // msg: "412 MB of 1.2 GB, 45.3 MB/s, 18 s left"; prog: 0 to 100.
    void updateProgress(QString msg, int prog);
    // A download goes on from bytes kept earlier.
    void resuming(qint64 kept, qint64 total);
    // An attempt failed for a passing reason: "Connection lost, resuming (attempt 2 of 4)".
    void retrying(QString text);
    // The archive arrived and is being unpacked.
    void installing();
    // An update fetches only the entries that changed: toFetch bytes instead
    // of the archive's archiveSize.
    void updatingChangedFiles(qint64 toFetch, qint64 archiveSize);
    // It could not, for this reason: the whole archive follows.
    void downloadingWholeArchive(QString reason);

private slots:
    void startNextDownload();

private:
    struct Pending
    {
        QUrl url;
        qint64 size = -1;
        QString sha256;
        QString filesSha256;
    };

    bool startChangedFiles(const Pending& pending);
    void startWhole(const Pending& pending);
    void deltaPlanned(qint64 toFetch, qint64 archiveSize);
    void deltaProgress(qint64 received, qint64 toFetch);
    void deltaFinished(const DeltaUpdate::Outcome& outcome);
    bool preparePart(const Pending& pending);
    void transferAnswered();
    void transferProgress(qint64 received, qint64 total);
    void transferRetrying(int attempt, int attempts, const TransferResult& why);
    void transferFinished(const TransferResult& transferResult);
    void saveRecord();
    void discardPart();
    void failDownload(const TransferResult& failure);
    void startInstall(const QString& archive);
    void installFinished();
    void endDownload();

    QQueue<Pending> downloadQueue;
    Pending current;
    Transfer transfer;
    DeltaUpdate delta;
    bool usedWhole = false;         // the latest download fetched (some of) the whole archive
    bool triedChangedFiles = false; // it tried the changed entries alone
    bool changedFilesOnly = false;  // and took them
    qint64 archiveSize = -1;        // of the archive whose changed entries come
    std::unique_ptr<FileSink> sink;
    std::unique_ptr<Sha256Validator> digest;
    PartRecord record;
    QString partFile;
    QString archiveFile;
    QElapsedTimer downloadTime; // since the current attempt's answer
    QElapsedTimer recordClock;
    QElapsedTimer reportClock;
    qint64 attemptStartBytes = 0;
    int reportedPercent = -1;
    TextProgressBar progressBar;
    QString clientVersion;
    QString password;
    QString dir;
    int downloadedCount = 0;
    int totalCount = 0;

    int transferTimeoutMs = 60000;
    bool signedReleases = false;
    QVector<int> retryDelaysMs;
    TransferResult result;
    bool ended = false;       // the latest download has ended, one way or the other
    bool active = false;      // a download or its install is under way
    bool installing_ = false; // its install is
    bool scheduled = false;   // startNextDownload() is due from the event loop
    bool stopping = false;
    Unzip::CancelFlag cancel;
    QFutureWatcher<TransferResult> install;
};

#endif // DOWNLOADMANAGER_H
