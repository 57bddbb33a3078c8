#ifndef DELTAPLAN_H
#define DELTAPLAN_H

#include "installrecord.h"
#include "zipdirectory.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

// Which entries of a new version's archive an update must fetch, and which
// files it can take from the version installed: the comparison of the new
// central directory with the install record and with what lies on disk now.

// One installed file as it is now.
struct FileState
{
    bool regular = false; // a plain file, not a link or a folder
    qint64 size = -1;
    qint64 modifiedMs = 0;
    int permissions = 0;
};

class DeltaComparison
{
public:
    enum class Action {
        Reuse,  // the installed file is the entry's content: copy or link it
        Verify, // it may be: read it and compare before reusing
        Fetch   // fetch the entry and unpack it
    };
    enum class Reason {
        Unchanged, // same path, size, CRC-32 and attributes, untouched since
        Special,   // a folder or a link: always unpacked, they cost a header
        New,       // no installed file of that path
        Changed,   // the entry's size, CRC-32 or attributes differ
        Missing,   // recorded, but gone or no longer a plain file
        Touched,   // recorded, but its size, time or mode changed since
        Undigested // recorded without the SHA-256 a signed entry list asks for
    };
    struct Decision
    {
        int entry = 0; // index into the new directory's entries
        Action action = Action::Fetch;
        Reason reason = Reason::New;
    };

    QVector<Decision> decisions; // one per entry, in directory order
    // Installed files the new version does not hold: left behind with the
    // old version folder.
    QStringList removed;

    QVector<int> entriesWith(Action action) const;
};

// The SHA-256 a signed entry list names for each file, by path; empty when
// the release is not signed. With it, a file is taken over only when its
// recorded digest is the listed one, or once it has been read and found so.
using ListedDigests = QHash<QString, QString>;

// The decision for every entry. `onDisk` holds the present state of the
// recorded files (a path absent from it is missing).
DeltaComparison compareWithInstalled(const QVector<ZipEntry>& entries, const InstallRecord& record,
                                     const QHash<QString, FileState>& onDisk,
                                     const ListedDigests& listed = ListedDigests());

// The present state of each recorded file under the installed version folder.
QHash<QString, FileState> statInstalledFiles(const QString& versionFolder,
                                             const InstallRecord& record);

// Settles the Verify decisions by reading those files: Reuse when the CRC-32
// matches the entry (and the SHA-256 the listed one), else Fetch.
void verifyTouchedFiles(DeltaComparison& comparison, const QVector<ZipEntry>& entries,
                        const QString& versionFolder,
                        const ListedDigests& listed = ListedDigests());

// All three: the comparison with the installed version folder as it is now.
// Only files whose time changed since they were recorded are read.
DeltaComparison compareWithInstalledFolder(const QVector<ZipEntry>& entries,
                                           const InstallRecord& record,
                                           const QString& versionFolder,
                                           const ListedDigests& listed = ListedDigests());

#endif // DELTAPLAN_H
