/*
 * Works through a queue of archives one at a time: each is first tried as an update of changed
 * files, and downloaded whole into a part file when that is ruled out or falls back. A whole
 * archive is renamed into place and installed on a worker thread. Every path, good or bad, ends in
 * endDownload, which starts the next entry. A record beside the part file holds the address,
 * digest and validator a later run needs to resume. The flags active, scheduled and installing_
 * tell the handlers and stop() where things stand.
 */
#include "downloadmanager.h"

#include "buildconfig.h"
#include "clientfolders.h"
#include "clientinstall.h"
#include "deltarules.h"
#include "diskspace.h"
#include "downloadrules.h"
#include "filesink.h"
#include "installlog.h"
#include "networkaccess.h"
#include "sha256validator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QtConcurrent>

#include <cstdio>
#include <limits>

namespace {

// How often the record of a running download is brought up to date: what a
// kill costs at most is downloaded again.
const int recordIntervalMs = 1000;
// The window's text changes with every percent, and at least this often.
const int reportIntervalMs = 250;

QByteArray encoded(const QUrl& url)
{
    return url.toEncoded();
}

// The bytes of a kept part that a download of this archive may go on from.
qint64 resumableBytes(const PartRecord& kept, const QUrl& url, qint64 size, const QString& sha256,
                      qint64 fileSize)
{
    // A record of another address, size or digest says nothing about this archive. The digest is
    // lowered because append() stores it that way, while callers of keptBytes may not.
    if (!kept.isFor(url.toString(), size, sha256.toLower()))
        return 0;
    const qint64 usable = kept.usableBytes(fileSize);
    // It is all or nothing: either the usable bytes are gone on from or the part counts as 0.
    return DownloadRules::mayResume(usable, kept.validator, !sha256.isEmpty()) ? usable : 0;
}

void printOut(const char* format, const QByteArray& text)
{
    std::printf(format, text.constData());
    std::fflush(stdout);
}

} // namespace

// Whether releases are signed is read once, from whether the build has a manifest key, and holds
// for the life of the object. Both ways of updating report their retries to the same slot.
DownloadManager::DownloadManager(QObject* parent, const QString& clientVersion, const QString& dir,
                                 const QString& password)
    : QObject(parent), transfer(this), delta(this), clientVersion(clientVersion),
      password(password), dir(dir), signedReleases(!BuildConfig::manifestKey().isEmpty()),
      retryDelaysMs(DownloadRules::retryDelaysMs())
{
    connect(&delta, &DeltaUpdate::planned, this, &DownloadManager::deltaPlanned);
    connect(&delta, &DeltaUpdate::progress, this, &DownloadManager::deltaProgress);
    connect(&delta, &DeltaUpdate::retrying, this, &DownloadManager::transferRetrying);
    connect(&delta, &DeltaUpdate::installing, this, [this]() {
        // Set here too, as the install of changed files runs inside delta and not in startInstall.
        installing_ = true;
        emit installing();
    });
    connect(&delta, &DeltaUpdate::finished, this, &DownloadManager::deltaFinished);
    connect(&transfer, &Transfer::answered, this, &DownloadManager::transferAnswered);
    connect(&transfer, &Transfer::progress, this, &DownloadManager::transferProgress);
    connect(&transfer, &Transfer::retrying, this, &DownloadManager::transferRetrying);
    connect(&transfer, &Transfer::finished, this, &DownloadManager::transferFinished);
    connect(&install, &QFutureWatcher<TransferResult>::finished, this,
            &DownloadManager::installFinished);
}

DownloadManager::~DownloadManager()
{
    stop();
}

void DownloadManager::append(const QUrl& url, qint64 size, const QString& sha256,
                             const QString& filesSha256)
{
    downloadQueue.enqueue(Pending{url, size, sha256.toLower(), filesSha256.toLower()});
    ++totalCount;
    // One download at a time: a running one starts the next when it ends.
    if (!active && !scheduled) {
        // Several calls in a row share one start: the first schedules it and the others only add
        // to the queue.
        scheduled = true;
        QTimer::singleShot(0, this, &DownloadManager::startNextDownload);
    }
}

QString DownloadManager::saveFileName(const QUrl& url) const
{
    return downloadFolderOf(dir) + QLatin1Char('/') + baseFileName(url);
}

void DownloadManager::setTransferTimeout(int milliseconds)
{
    transferTimeoutMs = milliseconds;
}

void DownloadManager::setRetryDelays(const QVector<int>& delaysMs)
{
    retryDelaysMs = delaysMs;
}

qint64 DownloadManager::wireBytes() const
{
    // After a fallback both ways count: 5 MB spent on changed files and 80 MB on the archive make
    // 85 MB.
    return (usedWhole ? transfer.wireBytes() : 0) + (triedChangedFiles ? delta.wireBytes() : 0);
}

bool DownloadManager::isBusy() const
{
    // `scheduled` covers the gap between append() and the timer, when nothing is active yet.
    return active || scheduled || !downloadQueue.isEmpty();
}

void DownloadManager::stop()
{
    // The window may be half gone already: nobody hears about this.
    const bool wasBlocked = blockSignals(true);
    // Set before anything is ended, because an ending download goes on to startNextDownload, which
    // must then do nothing.
    stopping = true;
    downloadQueue.clear();
    if (transfer.isRunning())
        transfer.abort();
    // Blocks until a comparison or an install of changed files has ended.
    delta.stop();
    if (installing_) {
        // installing_ may stand for the install of changed files, when no flag may have been made
        // here yet.
        if (cancel)
            cancel->store(true);
        install.waitForFinished();
        // The watcher's finish may still be queued; installFinished ignores it once this is false.
        installing_ = false;
    }
    active = false;
    scheduled = false;
    blockSignals(wasBlocked);
}

QString DownloadManager::speedText(qint64 bytesReceived, qint64 elapsedMs)
{
    double speed;
    // No time passed gives infinity or, without bytes, not a number. Neither is below the limits
    // that follow, so both are shown in MB/s. Otherwise 3145728 bytes in 2000 ms are 1572864 a
    // second, shown as 1.5 MB/s.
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
    return archiveFileName(url);
}

QString DownloadManager::partPath(const QString& dir, const QUrl& url)
{
    return downloadFolderOf(dir) + QLatin1Char('/') + baseFileName(url) + QStringLiteral(".part");
}

// Looks without changing anything on the disk. It shares resumableBytes with preparePart, so an
// archive that startChangedFiles leaves to the whole download for its kept bytes is one that
// preparePart resumes.
qint64 DownloadManager::keptBytes(const QString& dir, const QUrl& url, qint64 size,
                                  const QString& sha256)
{
    const QString part = partPath(dir, url);
    PartRecord kept;
    // Without a readable record nobody can tell what the part belongs to, so it counts as nothing.
    if (!PartRecord::read(PartRecord::pathFor(part), &kept))
        return 0;
    return resumableBytes(kept, url, size, sha256, QFileInfo(part).size());
}

void DownloadManager::startNextDownload()
{
    // Cleared first, so that a slot of finished() that appends a URL gets a new start.
    scheduled = false;
    if (stopping)
        return;
    if (downloadQueue.isEmpty()) {
        std::printf("%d/%d files downloaded successfully\n", downloadedCount, totalCount);
        std::fflush(stdout);
        emit finished();
        return;
    }
    // A local copy: a download that fails at once runs into the next one from inside this call,
    // and that replaces `current`.
    const Pending pending = downloadQueue.dequeue();
    current = pending;
    active = true;
    ended = false;
    usedWhole = false;
    triedChangedFiles = false;
    changedFilesOnly = false;
    result = TransferResult();
    if (!NetworkAccess::isFetchable(pending.url)) {
        failDownload(TransferResult(TransferResult::Kind::NotFetchable,
                                    QStringLiteral("the address is not a web address")));
        return;
    }
    // False means that nothing was started; a fallback later on comes through deltaFinished
    // instead.
    if (!startChangedFiles(pending))
        startWhole(pending);
}

bool DownloadManager::startChangedFiles(const Pending& pending)
{
    DeltaRules::Situation situation;
    situation.installedVersion = bestInstalledVersion(listFolder(dir));
    situation.newVersion = clientVersion;
    situation.keptBytes = keptBytes(dir, pending.url, pending.size, pending.sha256);
    situation.signedRelease = signedReleases;
    situation.entryListSha256 = pending.filesSha256;
    situation.archiveUrl = pending.url;
    InstallRecord record;
    if (!situation.installedVersion.isEmpty()) {
        // With no version installed the status stays Missing, which is not looked at, as
        // beforeFetching answers NothingInstalled before it.
        record = InstallRecord::load(dir, situation.installedVersion);
        situation.record = record.status;
    }
    const DeltaRules::Whole whole = DeltaRules::beforeFetching(situation);
    if (whole != DeltaRules::Whole::None) {
        qCDebug(lcInstall) << "the whole archive:" << DeltaRules::reason(whole);
        return false;
    }
    DeltaUpdate::Job job;
    job.url = pending.url;
    job.size = pending.size;
    job.installedFolder =
        QFileInfo(ClientInstall::versionFolderPath(dir, situation.installedVersion))
            .absoluteFilePath();
    job.record = record;
    job.versionFolder =
        QFileInfo(ClientInstall::versionFolderPath(dir, clientVersion)).absoluteFilePath();
    job.downloadFolder = QFileInfo(downloadFolderOf(dir)).absoluteFilePath();
    job.password = password;
    job.timeoutMs = transferTimeoutMs;
    job.retryDelaysMs = retryDelaysMs;
    // For an unsigned release the list's address stays invalid, and DeltaUpdate takes that as
    // having no list to fetch.
    if (signedReleases) {
        job.entryListUrl = DeltaRules::entryListUrl(pending.url);
        job.entryListSha256 = pending.filesSha256;
        job.archiveSha256 = pending.sha256;
    }
    // This one stays true after a fallback, so wireBytes() goes on counting the bytes spent here;
    // changedFilesOnly is taken back.
    triedChangedFiles = true;
    changedFilesOnly = true;
    // May be -1 when the manifest gives no size; deltaPlanned brings the real one before any
    // progress is shown.
    archiveSize = pending.size;
    printOut("Updating the changed files from %s...\n", encoded(pending.url));
    delta.start(job);
    return true;
}

void DownloadManager::deltaPlanned(qint64 toFetch, qint64 size)
{
    archiveSize = size;
    std::printf("%lld bytes of changed files to fetch instead of %lld\n", toFetch, size);
    std::fflush(stdout);
    // The clocks start with the ranges, so the time spent on the directory and the comparison does
    // not lower the speed shown.
    downloadTime.start();
    reportClock.start();
    // No real percentage, so the first progress is reported at once.
    reportedPercent = -1;
    emit updatingChangedFiles(toFetch, size);
}

void DownloadManager::deltaProgress(qint64 received, qint64 toFetch)
{
    const qint64 elapsed = downloadTime.elapsed();
    progressBar.setStatus(received, toFetch);
    progressBar.setMessage(speedText(received, elapsed));
    const int percent = progressBar.getProgress();
    const bool done = toFetch > 0 && received >= toFetch;
    // Skips a call only when the percentage is the same, the end is not reached and the last
    // report is less than 250 ms old. The final call therefore gets through.
    if (percent == reportedPercent && !done && reportClock.elapsed() < reportIntervalMs)
        return;
    reportedPercent = percent;
    reportClock.restart();
    progressBar.update();
    const double bytesPerSecond = elapsed > 0 ? double(received) * 1000.0 / elapsed : 0.0;
    emit updateProgress(
        DownloadRules::changedFilesProgressText(received, toFetch, archiveSize, bytesPerSecond),
        percent);
}

void DownloadManager::deltaFinished(const DeltaUpdate::Outcome& outcome)
{
    progressBar.clear();
    // The install may have begun before it fell back; the whole download that follows is not
    // installing yet.
    installing_ = false;
    switch (outcome.kind) {
    case DeltaUpdate::Outcome::Kind::Installed:
        std::printf("Succeeded.\n\n");
        std::fflush(stdout);
        ++downloadedCount;
        result = TransferResult::ok();
        endDownload();
        return;
    case DeltaUpdate::Outcome::Kind::FallBack:
        std::fprintf(stderr, "Downloading the whole archive: %s\n",
                     outcome.reason.toLocal8Bit().constData());
        changedFilesOnly = false;
        emit downloadingWholeArchive(outcome.reason);
        // `current` is still this download: active has stayed true, so no other could start
        // meanwhile.
        startWhole(current);
        return;
    }
}

void DownloadManager::startWhole(const Pending& pending)
{
    usedWhole = true;
    // On false the failure has been reported already, and the next download may even be running.
    if (!preparePart(pending))
        return;

    printOut("Downloading %s...\n", encoded(pending.url));
    const qint64 kept = sink->size();
    if (kept > 0) {
        std::printf("Resuming from byte %lld\n", kept);
        std::fflush(stdout);
        emit resuming(kept, pending.size);
    }
    downloadTime.start();
    recordClock.start();
    reportClock.start();
    // Bytes kept from earlier are left out of the speed, since they did not come in this time.
    attemptStartBytes = kept;
    reportedPercent = -1;

    Transfer::Request request;
    request.url = pending.url;
    request.expectedTotal = pending.size;
    // Empty for a fresh start; for a resumed part, the validator of the answer its bytes came
    // from.
    request.validator = record.validator;
    request.timeoutMs = transferTimeoutMs;
    request.retryDelaysMs = retryDelaysMs;
    QVector<TransferValidator*> validators;
    if (digest)
        validators << digest.get();
    // The transfer gets plain pointers. The sink and the digest are owned here and replaced only
    // by preparePart, for the next whole download.
    transfer.start(request, sink.get(), validators);
}

bool DownloadManager::preparePart(const Pending& pending)
{
    const QString folder = downloadFolderOf(dir);
    QDir().mkpath(folder);
    partFile = partPath(dir, pending.url);
    archiveFile = saveFileName(pending.url);

    PartRecord kept;
    // Worked out again from the disk, as the call may come long after startChangedFiles looked, or
    // after a fallback.
    const qint64 usable = PartRecord::read(PartRecord::pathFor(partFile), &kept)
                              ? resumableBytes(kept, pending.url, pending.size, pending.sha256,
                                               QFileInfo(partFile).size())
                              : 0;
    record = PartRecord();
    record.url = pending.url.toString();
    record.size = pending.size;
    record.sha256 = pending.sha256;
    // The old validator is taken over only together with the old bytes. A part that cannot be gone
    // on from is removed before the sink opens the same path.
    if (usable > 0)
        record.validator = kept.validator;
    else
        QFile::remove(partFile);

    if (pending.size >= 0) {
        // Only what is still to come must fit: of 1000 bytes with 400 kept, 600. An unknown size
        // is not checked.
        const TransferResult room = DiskSpace::check(folder, pending.size - usable);
        if (!room.isOk()) {
            // The kept bytes are given up as well, which frees their room on the full disk.
            discardPart();
            failDownload(room);
            return false;
        }
    }
    sink.reset(new FileSink(partFile));
    if (!sink->open()) {
        // Copied, because failDownload may start the next download, which replaces the sink.
        const TransferResult failure = sink->failure();
        failDownload(failure);
        return false;
    }
    record.kept = sink->size();
    // Without a digest in the manifest there is no validator, and startWhole passes an empty list.
    digest.reset(pending.sha256.isEmpty() ? nullptr : new Sha256Validator(pending.sha256));
    return true;
}

void DownloadManager::transferAnswered()
{
    // Written as soon as the answer is there and before more bytes are in, so a kill at any later
    // moment leaves a record with the right validator.
    record.validator = transfer.validator();
    saveRecord();
    downloadTime.start();
    // Called for the answer to a retry too: speed is counted from what was in when that answer
    // came.
    attemptStartBytes = transfer.received();
}

void DownloadManager::transferProgress(qint64 received, qint64 total)
{
    const qint64 elapsed = downloadTime.elapsed();
    // Started at 400 bytes and now at 700 after 3 seconds, this attempt made 300 bytes, or 100 a
    // second.
    const qint64 thisAttempt = received - attemptStartBytes;
    progressBar.setStatus(received, total);
    progressBar.setMessage(speedText(thisAttempt, elapsed));
    const int percent = progressBar.getProgress();
    const bool done = total > 0 && received >= total;
    if (percent == reportedPercent && !done && reportClock.elapsed() < reportIntervalMs)
        return;
    reportedPercent = percent;
    reportClock.restart();
    progressBar.update();
    const double bytesPerSecond = elapsed > 0 ? double(thisAttempt) * 1000.0 / elapsed : 0.0;
    emit updateProgress(DownloadRules::progressText(received, total, bytesPerSecond), percent);
    // Reached only by calls that also report, so the record is written at the first report after a
    // second has passed.
    if (recordClock.elapsed() >= recordIntervalMs) {
        recordClock.restart();
        saveRecord();
    }
}

void DownloadManager::transferRetrying(int attempt, int attempts, const TransferResult& why)
{
    const QString text = DownloadRules::retryText(why, attempt, attempts);
    progressBar.clear();
    std::fprintf(stderr, "%s: %s\n", qPrintable(text), qPrintable(why.reason));
    saveRecord();
    emit retrying(text);
}

void DownloadManager::transferFinished(const TransferResult& transferResult)
{
    progressBar.clear();
    // Closed before the part is removed or renamed, which Windows refuses for a file still open.
    sink->close();
    if (!transferResult.isOk()) {
        // A part of another file, or one the disk cannot hold, is of no use.
        if (transferResult.kind == TransferResult::Kind::Damaged ||
            transferResult.kind == TransferResult::Kind::NoSpace || sink->size() == 0)
            discardPart();
        else
            saveRecord();
        failDownload(transferResult);
        return;
    }
    std::printf("Succeeded.\n\n");
    std::fflush(stdout);
    ++downloadedCount;
    // QFile::rename does not replace an existing file, so an archive left from before has to go
    // first.
    QFile::remove(archiveFile);
    if (!QFile::rename(partFile, archiveFile)) {
        failDownload(TransferResult(TransferResult::Kind::WriteFailed,
                                    QStringLiteral("the launcher cannot write its download")));
        return;
    }
    // Only after the rename: if that fails, the part and its record stay together.
    QFile::remove(PartRecord::pathFor(partFile));
    startInstall(archiveFile);
}

void DownloadManager::saveRecord()
{
    // Retries of the changed-files update come here as well, when no part may have been opened.
    if (!sink)
        return;
    record.kept = sink->size();
    if (!record.write(PartRecord::pathFor(partFile)))
        qCWarning(lcInstall) << "cannot write the record of" << partFile;
}

void DownloadManager::discardPart()
{
    QFile::remove(partFile);
    QFile::remove(PartRecord::pathFor(partFile));
}

void DownloadManager::failDownload(const TransferResult& failure)
{
    // Records and prints the failure, then ends the download. That may start the next one before
    // this returns, so callers leave right after it.
    result = failure;
    std::fprintf(stderr, "Download failed: %s\n", failure.reason.toLocal8Bit().constData());
    endDownload();
}

void DownloadManager::startInstall(const QString& archive)
{
    // Paths are made absolute and the password copied here, so the worker reads no members.
    const QString source = QDir::toNativeSeparators(QFileInfo(archive).absoluteFilePath());
    const QString folder = QDir::toNativeSeparators(
        QFileInfo(ClientInstall::versionFolderPath(dir, clientVersion)).absoluteFilePath());
    const QString key = password;
    cancel = Unzip::makeCancelFlag();
    const Unzip::CancelFlag flag = cancel;
    installing_ = true;
    emit installing();
    // Digests are asked for only with signed releases and when the archive itself had one to be
    // checked against.
    const bool digests = signedReleases && !current.sha256.isEmpty();
    install.setFuture(QtConcurrent::run([source, folder, key, flag, digests]() {
        ClientInstall install(source, folder, key, flag);
        install.setRecordDigests(digests);
        const TransferResult installed = install.run();
        // Removed whether or not the install went well: after a failed one the archive is
        // downloaded again.
        QFile::remove(source);
        return installed;
    }));
}

void DownloadManager::installFinished()
{
    // False after stop(), which has waited for the worker already and wants no further download.
    if (!installing_)
        return;
    installing_ = false;
    result = install.result();
    if (!result.isOk()) {
        failDownload(result);
        return;
    }
    endDownload();
}

void DownloadManager::endDownload()
{
    // Cleared before the signal, so that append() in a slot schedules a start. The check below
    // then leaves it to the timer, and the queue is not advanced twice.
    active = false;
    ended = true;
    emit updateFinished();
    // A slot of updateFinished() may have queued another URL and scheduled it.
    if (!scheduled)
        startNextDownload();
}
