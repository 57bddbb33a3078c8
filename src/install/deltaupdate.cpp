/*
 * Runs the update as a chain of steps on the event loop: each request, comparison or install sets
 * m_step, and its finish handler starts the next one. Requests share one Transfer, whose bytes go
 * to a memory sink or, for the planned ranges, through DeltaArchiveSink into the file of changed
 * entries. Comparing and installing run on worker threads with copies of what they need. A failing
 * check leaves the chain through fallBack, which removes the fetched file and reports from the
 * event loop. m_run tells a current report from a stale one.
 */
#include "deltaupdate.h"

#include "clientfolders.h"
#include "deltaarchive.h"
#include "deltaarchivesink.h"
#include "deltarules.h"
#include "diskspace.h"
#include "entrycheck.h"
#include "installlog.h"
#include "memorysink.h"
#include "sha256.h"

#include <QDir>
#include <QFileInfo>
#include <QtConcurrent>

namespace {

// An entry list names every file of a client in a line or so: a million
// files fit in far less.
const qint64 maxListBytes = 64 * 1024 * 1024;

// What the fetched entries take: their ranges, the directory written after
// them, and their files once unpacked.
qint64 bytesNeeded(const RangePlan& plan, const ZipDirectory& directory,
                   const QVector<int>& fetched)
{
    QVector<ZipEntry> entries;
    for (int index : fetched)
        entries << directory.entries()[index];
    // All three are on the disk at once, since the fetched file is removed only after the install.
    // Ranges of 40 MB, a directory of 1 MB and 90 MB of unpacked files make 131 MB.
    return plan.fetchBytes() + directory.end().directorySize + ZipDirectory::unpackedSize(entries);
}

} // namespace

DeltaUpdate::DeltaUpdate(QObject* parent) : QObject(parent), m_transfer(this)
{
    connect(&m_transfer, &Transfer::answered, this, &DeltaUpdate::checkValidator);
    connect(&m_transfer, &Transfer::progress, this, &DeltaUpdate::transferProgress);
    connect(&m_transfer, &Transfer::retrying, this, &DeltaUpdate::retrying);
    connect(&m_transfer, &Transfer::finished, this, &DeltaUpdate::transferFinished);
    connect(&m_comparing, &QFutureWatcher<DeltaComparison>::finished, this, &DeltaUpdate::compared);
    connect(&m_installing, &QFutureWatcher<DeltaInstall::Result>::finished, this,
            &DeltaUpdate::installed);
}

DeltaUpdate::~DeltaUpdate()
{
    stop();
}

void DeltaUpdate::start(const Job& job)
{
    // A run still going is ended first, and its queued finish, if there is one, no longer matches
    // m_run.
    stop();
    ++m_run;
    m_job = job;
    m_fileSize = job.size;
    m_validator.clear();
    m_refusal.clear();
    m_plan = RangePlan();
    m_wireBytes = 0;
    m_transferUsed = false;
    // From here on m_listed alone decides whether the directory and the files are held against a
    // list.
    m_listed = job.entryListUrl.isValid();
    m_list = EntryList::List();
    if (m_listed)
        fetchList();
    else
        fetchArchiveEnd();
}

void DeltaUpdate::fetchArchiveEnd()
{
    if (m_fileSize >= 0)
        fetchTail();
    else
        fetchLength();
}

void DeltaUpdate::stop()
{
    // Counted even when idle: end() sets Idle before its queued report is delivered, and that
    // report must be dropped as well.
    ++m_run; // a finish already queued is not heard of
    if (m_step == Step::Idle)
        return;
    // Set before the abort and the waits, so that transferFinished, compared and installed return
    // at once when their signals come.
    m_step = Step::Idle;
    if (m_transfer.isRunning())
        m_transfer.abort();
    // The comparison has no cancel flag, so this waits until its reading is done; the install
    // below is told to stop first.
    m_comparing.waitForFinished();
    if (m_cancel)
        m_cancel->store(true);
    m_installing.waitForFinished();
    // Only now, when no worker can still be reading the fetched file.
    cleanUp();
}

qint64 DeltaUpdate::wireBytes() const
{
    // m_wireBytes holds the finished requests and the transfer itself the latest one, so the sum
    // is right while a request runs and after it.
    return m_wireBytes + (m_transferUsed ? m_transfer.wireBytes() : 0);
}

void DeltaUpdate::startTransfer(const Transfer::Request& request, TransferSink* sink)
{
    // The previous request's bytes are added before start() makes the transfer count for the new
    // one. With requests of 1, 500 and 200 bytes, m_wireBytes is 501 during the third.
    if (m_transferUsed)
        m_wireBytes += m_transfer.wireBytes();
    m_transferUsed = true;
    // Remembered for transferFinished, where a whole file in answer means something else for a
    // pinned request than for a first one.
    m_pinned = !request.validator.isEmpty();
    m_transfer.start(request, sink);
}

void DeltaUpdate::fetchList()
{
    m_step = Step::List;
    m_memory.reset(new MemorySink(maxListBytes));
    Transfer::Request request;
    request.url = m_job.entryListUrl;
    request.timeoutMs = m_job.timeoutMs;
    request.retryDelaysMs = m_job.retryDelaysMs;
    startTransfer(request, m_memory.get());
}

void DeltaUpdate::listArrived()
{
    const QByteArray bytes = m_memory->bytes();
    m_memory.reset();
    // The digest is taken over the raw bytes and before any parsing, so nothing of a wrong list is
    // read.
    if (Sha256::hexOf(bytes) != m_job.entryListSha256.toLower())
        return fallBack(QStringLiteral("the entry list is not the one the signed manifest names"));
    QString why;
    if (!EntryList::read(QString::fromUtf8(bytes), &m_list, &why))
        return fallBack(why);
    // The digest shows that this is the list the manifest names; this check ties it to the archive
    // about to be read.
    const EntryCheck forArchive = EntryCheck::listIsFor(m_list, m_job.archiveSha256, m_job.size);
    if (!forArchive.ok())
        return fallBack(forArchive.reason);
    fetchArchiveEnd();
}

void DeltaUpdate::fetch(qint64 first, qint64 last, TransferSink* sink)
{
    Transfer::Request request;
    request.url = m_job.url;
    request.first = first;
    request.last = last;
    request.span = true;
    // Still -1 for the length request, the only one made before the length is known.
    request.expectedTotal = m_fileSize;
    request.validator = m_validator;
    request.timeoutMs = m_job.timeoutMs;
    request.retryDelaysMs = m_job.retryDelaysMs;
    startTransfer(request, sink);
}

void DeltaUpdate::fetchLength()
{
    // Any one byte tells the file's length in the answer's Content-Range.
    m_step = Step::Length;
    // One byte is room enough, as the request is for bytes 0 to 0.
    m_memory.reset(new MemorySink(1));
    fetch(0, 0, m_memory.get());
}

void DeltaUpdate::fetchTail()
{
    // An empty file has no last byte to ask for: the span would run from 0 to -1.
    if (m_fileSize <= 0)
        return fallBack(QStringLiteral("the archive is empty"));
    m_step = Step::Tail;
    const DeltaRules::Span span = DeltaRules::tailSpan(m_fileSize);
    // Kept because offsets in the end record count from the start of the archive, while m_tail
    // starts here.
    m_tailFirst = span.first;
    m_memory.reset(new MemorySink(span.size()));
    fetch(span.first, span.last, m_memory.get());
}

void DeltaUpdate::fetchDirectory()
{
    m_step = Step::Directory;
    // Reached only when the directory is not empty and begins before the tail, so the span has at
    // least one byte. Offset 5000 and size 200 give 5000 to 5199.
    const DeltaRules::Span span = DeltaRules::directorySpan(m_end);
    m_memory.reset(new MemorySink(span.size()));
    fetch(span.first, span.last, m_memory.get());
}

void DeltaUpdate::checkValidator()
{
    // The list is another file: the archive's requests are pinned to the archive.
    if (m_step == Step::List)
        return;
    const QByteArray validator = m_transfer.validator();
    // The first answer's validator becomes the pin and is not replaced within a run; every later
    // answer of the archive is compared with it.
    if (m_validator.isEmpty() && !validator.isEmpty())
        m_validator = validator;
    // Later ranges must come from the same file as the first: without a
    // validator nothing could tell, and a server that ignores If-Range
    // would send the new file's bytes as if they were the old one's.
    if (validator.isEmpty())
        m_refusal = QStringLiteral("the server gives no ETag or Last-Modified to pin ranges to");
    else if (validator != m_validator)
        m_refusal = QStringLiteral("the archive changed on the server meanwhile");
    // m_refusal is set before the abort because transferFinished looks at it first and reports it
    // in place of the abort's own result.
    if (!m_refusal.isEmpty())
        m_transfer.abort();
}

void DeltaUpdate::transferProgress(qint64 received, qint64)
{
    // Only ranges count as progress. With 300 bytes of earlier ranges in and 50 of the running
    // one, 350 is reported.
    if (m_step == Step::Ranges)
        emit progress(m_rangesDone + received, m_plan.fetchBytes());
}

void DeltaUpdate::transferFinished(const TransferResult& result)
{
    if (m_step == Step::Idle)
        return;
    // Comes before the result is judged: the request was ended here, and its own reason would only
    // say that it was aborted.
    if (!m_refusal.isEmpty())
        return fallBack(m_refusal);
    // A whole file in answer to a range pinned with If-Range is a new file.
    if (result.kind == TransferResult::Kind::RangeIgnored && m_pinned)
        return fallBack(QStringLiteral("the archive changed on the server meanwhile"));
    if (!result.isOk())
        return fallBack(result.reason);
    switch (m_step) {
    case Step::List:
        return listArrived();
    case Step::Length:
        return lengthArrived();
    case Step::Tail:
        return tailArrived();
    case Step::Directory:
        return directoryArrived(m_memory->bytes());
    case Step::Ranges:
        return rangeArrived();
    case Step::Idle:
    case Step::Compare:
    case Step::Install:
        break;
    }
}

void DeltaUpdate::lengthArrived()
{
    m_fileSize = m_transfer.fileSize();
    if (m_fileSize < 0)
        return fallBack(QStringLiteral("the server does not tell the archive's length"));
    fetchTail();
}

void DeltaUpdate::tailArrived()
{
    m_tail = m_memory->bytes();
    m_end = ZipDirectory::readEnd(m_tail, m_fileSize);
    if (!m_end.problem.ok())
        return fallBack(m_end.problem.reason);
    if (!DeltaRules::tailHoldsDirectory(m_end, m_tailFirst))
        return fetchDirectory();
    // The slice is relative to the tail: a directory at 950000 in a tail that begins at 900000
    // starts at byte 50000 of it.
    directoryArrived(
        m_tail.mid(int(m_end.directoryOffset - m_tailFirst), int(m_end.directorySize)));
}

void DeltaUpdate::directoryArrived(const QByteArray& bytes)
{
    m_memory.reset();
    m_tail.clear();
    m_directory = ZipDirectory(bytes, m_end);
    if (!m_directory.ok())
        return fallBack(m_directory.problem().reason);
    if (m_listed) {
        // Done before any file is compared, so the paths used from here on are those of the signed
        // list.
        const EntryCheck listed = EntryCheck::directory(m_directory.entries(), m_list);
        if (!listed.ok())
            return fallBack(listed.reason);
    }
    compare();
}

void DeltaUpdate::compare()
{
    // Files the game touched since they were installed are read whole: off
    // the window's thread.
    m_step = Step::Compare;
    // Local copies for the worker: members may change on this thread while it runs.
    const QVector<ZipEntry> entries = m_directory.entries();
    const InstallRecord record = m_job.record;
    const QString folder = m_job.installedFolder;
    const ListedDigests listed = m_listed ? EntryCheck::digests(m_list) : ListedDigests();
    m_comparing.setFuture(QtConcurrent::run([entries, record, folder, listed]() {
        return compareWithInstalledFolder(entries, record, folder, listed);
    }));
}

void DeltaUpdate::compared()
{
    // A comparison that stop() waited for still sends its signal afterwards.
    if (m_step != Step::Compare)
        return;
    m_comparison = m_comparing.result();
    const QVector<int> fetched = m_comparison.entriesWith(DeltaComparison::Action::Fetch);
    // Verify decisions were settled by the worker, so what is not Fetch here can be reused.
    m_plan = planRanges(m_directory.entries(), fetched);
    if (!DeltaRules::worthFetching(m_plan, m_fileSize))
        return fallBack(QStringLiteral("nearly all of the archive changed"));
    const TransferResult room =
        DiskSpace::check(m_job.downloadFolder, bytesNeeded(m_plan, m_directory, fetched));
    if (!room.isOk())
        return fallBack(room.reason);
    emit planned(m_plan.fetchBytes(), m_fileSize);
    startRanges();
}

void DeltaUpdate::startRanges()
{
    m_step = Step::Ranges;
    QDir().mkpath(m_job.downloadFolder);
    m_fetchedPath = m_job.downloadFolder + QLatin1Char('/') + archiveFileName(m_job.url) +
                    QStringLiteral(".changed");
    // The name is kept in m_fetchedPath from before the file is opened, so cleanUp removes it
    // whatever fails next.
    m_fetched.setFileName(m_fetchedPath);
    if (!m_fetched.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return fallBack(QStringLiteral("cannot write %1: %2")
                            .arg(QDir::toNativeSeparators(m_fetchedPath), m_fetched.errorString()));
    m_archive.reset(new DeltaArchive(m_directory.entries(), m_plan, &m_fetched));
    m_rangesDone = 0;
    // With nothing to fetch the archive is still finished and installed, made up of reused files
    // alone.
    if (m_plan.ranges.isEmpty())
        return finishRanges();
    fetchRange(0);
}

void DeltaUpdate::fetchRange(int index)
{
    m_range = index;
    // The archive must know which range comes before the sink passes it the first bytes.
    m_archive->beginRange(index);
    m_rangeSink.reset(new DeltaArchiveSink(m_archive.get()));
    const FetchRange& range = m_plan.ranges[index];
    // A planned range ends before `end`, a request includes its last byte: 100 to 350 is asked for
    // as 100 to 349.
    fetch(range.start, range.end - 1, m_rangeSink.get());
}

void DeltaUpdate::rangeArrived()
{
    // The transfer had all its bytes; this asks whether they were the entries the directory
    // promised.
    const ZipProblem ended = m_archive->endRange();
    if (!ended.ok())
        return fallBack(ended.reason);
    m_rangesDone += m_plan.ranges[m_range].size();
    if (m_range + 1 < m_plan.ranges.size())
        return fetchRange(m_range + 1);
    finishRanges();
}

void DeltaUpdate::finishRanges()
{
    const ZipProblem finished = m_archive->finish();
    // Sink, archive, file: each uses the next one, so they go in this order. The file is closed
    // before the install reads it by its path.
    m_rangeSink.reset();
    m_archive.reset();
    m_fetched.close();
    if (!finished.ok())
        return fallBack(finished.reason);
    install();
}

void DeltaUpdate::install()
{
    m_step = Step::Install;
    emit installing();
    m_cancel = Unzip::makeCancelFlag();
    const QString fetched = m_fetchedPath;
    const QString installedFolder = m_job.installedFolder;
    const ZipDirectory directory = m_directory;
    const QVector<int> reuse = m_comparison.entriesWith(DeltaComparison::Action::Reuse);
    const QString versionFolder = m_job.versionFolder;
    const QString password = m_job.password;
    // The flag is shared with the worker, unlike the values around it, so that stop() can reach
    // the running install. Each install gets a new one.
    const Unzip::CancelFlag cancel = m_cancel;
    const bool listed = m_listed;
    const EntryList::List list = m_list;
    // Each file taken over had its digest checked against the list: by its
    // record, or by reading it.
    QSet<QString> digestKnown;
    for (int index : reuse)
        digestKnown.insert(directory.entries()[index].path);
    m_installing.setFuture(QtConcurrent::run([=]() {
        DeltaInstall install(fetched, installedFolder, directory, reuse, versionFolder,
                             QFileInfo(versionFolder).absolutePath(), password, cancel);
        if (listed)
            install.setEntryList(list, digestKnown);
        return install.run();
    }));
}

void DeltaUpdate::installed()
{
    if (m_step != Step::Install)
        return;
    // The result is taken before cleanUp, which may delete the fetched file now that the worker
    // has ended.
    const DeltaInstall::Result result = m_installing.result();
    cleanUp();
    if (!result.ok())
        return fallBack(result.reason);
    qCDebug(lcInstall) << "changed entries installed:" << result.linked << "files linked,"
                       << result.copied << "copied";
    end(Outcome(Outcome::Kind::Installed, QString()));
}

void DeltaUpdate::fallBack(const QString& reason)
{
    cleanUp();
    end(Outcome(Outcome::Kind::FallBack, reason));
}

void DeltaUpdate::end(const Outcome& outcome)
{
    // Idle before the report goes out, so a slot of finished() may call start() directly.
    m_step = Step::Idle;
    // Told from the event loop: the transfer that ended may still be on the stack.
    const int run = m_run;
    // A start() or stop() between here and delivery changes m_run, and the outcome is dropped.
    QMetaObject::invokeMethod(
        this,
        [this, run, outcome]() {
            if (run == m_run)
                emit finished(outcome);
        },
        Qt::QueuedConnection);
}

void DeltaUpdate::cleanUp()
{
    m_rangeSink.reset();
    m_archive.reset();
    m_memory.reset();
    m_tail.clear();
    if (m_fetched.isOpen())
        m_fetched.close();
    // An empty path means that no file was made in this run, or that it is removed already, so a
    // second call does nothing.
    if (!m_fetchedPath.isEmpty())
        QFile::remove(m_fetchedPath);
    m_fetchedPath.clear();
}
