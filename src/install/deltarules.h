#ifndef DELTARULES_H
#define DELTARULES_H

#include "installrecord.h"
#include "rangeplan.h"
#include "zipdirectory.h"

#include <QString>
#include <QUrl>
#include <QtGlobal>

// The decisions of an update that fetches only the entries that changed,
// where they need neither the network nor the disk: whether to try at all,
// which bytes to ask for first, and whether what the comparison found is
// worth fetching piece by piece. Whenever one of them says no, the update
// downloads the whole archive as a first install does.
namespace DeltaRules {

// What is known before anything is fetched.
struct Situation
{
    QString installedVersion; // the best-scoring version folder, "" when none
    QString newVersion;
    InstallRecord::Status record = InstallRecord::Status::Missing; // of installedVersion
    qint64 keptBytes = 0; // of a whole download of the new archive, kept to resume
    // The manifest is signed (a key is set): every file of the result must
    // then be checked against the signed entry list, whose digest is this.
    bool signedRelease = false;
    QString entryListSha256;
    QUrl archiveUrl;
};

// Why the whole archive is downloaded; None: try the changed entries.
enum class Whole {
    None,
    NothingInstalled, // a first install
    SameVersion,      // the version asked for is the one installed: a repair
    NoRecord,         // the installed files were not recorded by this launcher
    ResumingWhole,    // a whole download was under way: it goes on
    NoEntryList       // signed, but nothing vouches for the files one by one
};

Whole beforeFetching(const Situation& situation);

// Where the entry list of the archive at archiveUrl lies: beside it, named
// as the archive with ".files" for ".zip". Invalid when the archive's name
// does not end in ".zip".
QUrl entryListUrl(const QUrl& archiveUrl);
// The player's words for it, for the diagnostic line.
QString reason(Whole whole);

// The bytes to ask for first, `first` to `last` inclusive: the end of an
// archive of fileSize bytes, long enough to hold its end records whatever
// its comment (and, with a small archive, the whole of it).
struct Span
{
    qint64 first = 0;
    qint64 last = -1;
    qint64 size() const { return last - first + 1; }
};
Span tailSpan(qint64 fileSize);

// Where the central directory lies, and whether the tail fetched from
// tailFirst on holds it already: then no request of its own is needed.
Span directorySpan(const ZipEnd& end);
bool tailHoldsDirectory(const ZipEnd& end, qint64 tailFirst);

// Piece by piece costs a request per range and checks each entry only by its
// CRC-32; the whole archive is one request, checked whole by its sha256. So
// the changed entries are fetched alone only when that saves at least a
// tenth of the archive.
bool worthFetching(const RangePlan& plan, qint64 fileSize);

} // namespace DeltaRules

#endif // DELTARULES_H
