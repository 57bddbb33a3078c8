#ifndef DELTAUPDATE_H
#define DELTAUPDATE_H

#include "deltainstall.h"
#include "deltaplan.h"
#include "entrylist.h"
#include "installrecord.h"
#include "rangeplan.h"
#include "transfer.h"
#include "transferresult.h"
#include "unzip.h"
#include "zipdirectory.h"

#include <QFile>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVector>

#include <memory>

class DeltaArchive;
class DeltaArchiveSink;
class MemorySink;

// An update that fetches only the entries of the new archive that changed
// since the installed version, over single-range requests:
//  0. for a signed release, the entry list beside the archive, which must be
//     the one whose digest the signed manifest carries;
//  1. the end of the archive (after a one-byte request for its length when
//     the manifest does not give it), then the central directory;
//  2. the comparison of each entry with the install record and the disk;
//  3. each planned range, into a small archive of the fetched entries, every
//     request after the first pinned with If-Range to the first answer's
//     validator;
//  4. the new version built beside the installed one and swapped in.
// Whenever anything is in doubt (the server sends the whole file, the
// directory cannot be carried, a fetched range does not match it, the file
// changes on the server, anything fails) it ends with FallBack and the
// reason, before anything installed has been touched: the caller then
// downloads the whole archive. The installed version is only read. With an
// entry list, the directory must name the listed files, a file is taken
// over only when its SHA-256 is the listed one, and the new version must be
// the list, file by file, before it moves into place.
class DeltaUpdate : public QObject
{
    Q_OBJECT

public:
    struct Job
    {
        QUrl url;
        qint64 size = -1;        // the archive's length from the manifest, -1 when not given
        QString installedFolder; // absolute
        InstallRecord record;    // of the installed version
        QString versionFolder;   // absolute: where the new version goes
        QString downloadFolder;  // absolute: where the fetched entries are assembled
        QString password;
        int timeoutMs = 60000;
        QVector<int> retryDelaysMs;
        // A signed release: its entry list, the list's digest from the signed
        // manifest, and the archive's (which the list must name).
        QUrl entryListUrl; // invalid for a release that is not signed
        QString entryListSha256;
        QString archiveSha256;
    };

    class Outcome
    {
    public:
        enum class Kind {
            Installed, // the new version is in place
            FallBack   // nothing installed was changed: download the whole archive
        };
        Outcome() = default;
        Outcome(Kind kind, QString reason) : kind(kind), reason(std::move(reason)) {}
        Kind kind = Kind::Installed;
        QString reason;
    };

    explicit DeltaUpdate(QObject* parent = nullptr);
    // Stops what runs, as stop() does.
    ~DeltaUpdate() override;

    void start(const Job& job);
    // Ends what runs without a signal; an unpack has its program killed.
    // Returns once that is done; nothing installed has been changed.
    void stop();
    bool isRunning() const { return m_step != Step::Idle; }

    // Body bytes taken from the network by every request of the run.
    qint64 wireBytes() const;
    // What the plan asked for; 0 before it was made.
    qint64 plannedBytes() const { return m_plan.fetchBytes(); }

signals:
    // The comparison is done: toFetch bytes of ranges instead of the archive's archiveSize.
    void planned(qint64 toFetch, qint64 archiveSize);
    void progress(qint64 received, qint64 toFetch);
    void retrying(int attempt, int attempts, const TransferResult& why);
    void installing();
    void finished(const DeltaUpdate::Outcome& outcome);

private:
    enum class Step { Idle, List, Length, Tail, Directory, Compare, Ranges, Install };

    void fetchList();
    void listArrived();
    void fetchArchiveEnd();
    void fetchLength();
    void fetchTail();
    void fetchDirectory();
    void compare();
    void startRanges();
    void fetchRange(int index);
    void finishRanges();
    void install();
    void transferFinished(const TransferResult& result);
    void transferProgress(qint64 received, qint64 total);
    void checkValidator();
    void lengthArrived();
    void tailArrived();
    void directoryArrived(const QByteArray& bytes);
    void compared();
    void rangeArrived();
    void installed();
    void fetch(qint64 first, qint64 last, TransferSink* sink);
    void startTransfer(const Transfer::Request& request, TransferSink* sink);
    void fallBack(const QString& reason);
    void end(const Outcome& outcome);
    void cleanUp();

    Job m_job;
    Step m_step = Step::Idle;
    Transfer m_transfer;
    std::unique_ptr<MemorySink> m_memory;
    qint64 m_fileSize = -1;
    qint64 m_tailFirst = 0;
    QByteArray m_tail;
    QByteArray m_validator; // what every request after the first is pinned to
    bool m_listed = false;
    EntryList::List m_list;
    ZipEnd m_end;
    ZipDirectory m_directory{QByteArray(), ZipEnd()};
    DeltaComparison m_comparison;
    RangePlan m_plan;
    QString m_fetchedPath;
    QFile m_fetched;
    std::unique_ptr<DeltaArchive> m_archive;
    std::unique_ptr<DeltaArchiveSink> m_rangeSink;
    int m_range = -1;
    qint64 m_rangesDone = 0; // bytes of the ranges already in
    qint64 m_wireBytes = 0;  // of the requests before the latest one
    bool m_transferUsed = false;
    bool m_pinned = false; // the running request carries If-Range
    QString m_refusal;     // why the running request was ended, when this did it
    int m_run = 0;         // counts starts and stops, so that a stale finish goes unheard
    Unzip::CancelFlag m_cancel;
    QFutureWatcher<DeltaComparison> m_comparing;
    QFutureWatcher<DeltaInstall::Result> m_installing;
};

Q_DECLARE_METATYPE(DeltaUpdate::Outcome)

#endif // DELTAUPDATE_H
