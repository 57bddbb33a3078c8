#ifndef DELTAINSTALL_H
#define DELTAINSTALL_H

#include "entrylist.h"
#include "unzip.h"
#include "zipdirectory.h"

#include <QSet>
#include <QString>
#include <QVector>

// Builds a new version in a staging folder from the entries fetched (an
// archive assembled from them) and the unchanged files of the installed
// version, then moves it into place as a full install does. The installed
// version is only read: unchanged files are hard-linked where the file
// system allows and copied elsewhere. Files the new archive no longer holds
// are not carried over, because only its entries are. Once in place, the
// record of its files goes beside it, as after a full install.
class DeltaInstall
{
public:
    class Result
    {
    public:
        enum class Kind {
            Installed,
            CannotStage,  // no staging folder
            UnpackFailed, // unzip did not unpack the fetched entries
            CannotReuse,  // an unchanged file could not be taken over
            Mismatch,     // the staging folder is not what the directory says
            CannotSwap,   // the new version could not be moved into place
            Unverified,   // it is not what the signed entry list names
            Stopped       // the launcher ended the unpack
        };
        Result() = default;
        Result(Kind kind, QString reason) : kind(kind), reason(std::move(reason)) {}
        bool ok() const { return kind == Kind::Installed; }

        Kind kind = Kind::Installed;
        QString reason;
        int linked = 0; // unchanged files hard-linked
        int copied = 0; // unchanged files copied
    };

    // All paths absolute. `directory` is the new archive's; `reuse` lists
    // its entries (indices) taken from installedFolder; every other entry
    // must be in the fetched archive.
    DeltaInstall(const QString& fetchedArchive, const QString& installedFolder,
                 const ZipDirectory& directory, const QVector<int>& reuse,
                 const QString& versionFolder, const QString& stagingParent,
                 const QString& password = QString(),
                 const Unzip::CancelFlag& cancel = Unzip::CancelFlag());

    // A signed release: before it moves into place, the new version must be
    // exactly what the entry list names, each file's SHA-256 read, except
    // those taken over whose recorded digest is the listed one (digestKnown).
    void setEntryList(const EntryList::List& list, const QSet<QString>& digestKnown);

    // Blocks until the new version is in place, or has failed; on failure
    // the staging folder goes and every installed version stays as it was.
    Result run() const;

private:
    Result build(const QString& staging) const;

    QString fetchedArchive;
    QString installedFolder;
    ZipDirectory directory;
    QVector<ZipEntry> entries;
    QVector<int> reuse;
    QString versionFolder;
    QString stagingParent;
    QString password;
    Unzip::CancelFlag cancel;
    bool listed = false;
    EntryList::List list;
    QSet<QString> digestKnown;
};

#endif // DELTAINSTALL_H
