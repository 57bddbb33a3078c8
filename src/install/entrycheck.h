#ifndef ENTRYCHECK_H
#define ENTRYCHECK_H

#include "entrylist.h"
#include "zipdirectory.h"

#include <QSet>
#include <QString>
#include <QVector>

// The checks that let an update of a signed release fetch only what changed.
// The archive's SHA-256 cannot be checked on a part of it, and CRC-32 is no
// defence against a forger; the entry list, whose digest the signed manifest
// carries, names every file's SHA-256 instead. The new archive's directory
// must describe the same files and folders, and the version the update puts
// together must be exactly what the list says, file by file.
class EntryCheck
{
public:
    enum class Kind {
        Matches,
        OtherArchive, // the list is of another archive than the manifest offers
        Missing,      // something listed is not there
        Extra,        // something is there that the list does not name
        Differs       // it is there, but not as listed (type, size, mode, digest)
    };

    EntryCheck() = default;
    EntryCheck(Kind kind, QString reason) : kind(kind), reason(std::move(reason)) {}
    bool ok() const { return kind == Kind::Matches; }

    // The list names the archive the manifest offers (sizeFromManifest -1: not given).
    static EntryCheck listIsFor(const EntryList::List& list, const QString& sha256FromManifest,
                                qint64 sizeFromManifest);
    // The directory holds the listed files (of their sizes) and folders, and
    // nothing else: no links, which a release never holds.
    static EntryCheck directory(const QVector<ZipEntry>& entries, const EntryList::List& list);
    // The tree under root is the list: every file and folder, with the
    // listed size and mode (on systems with Unix modes), every file's
    // SHA-256 read and compared unless its path is in digestKnown (a file
    // taken over whose recorded digest is the listed one).
    static EntryCheck tree(const QString& root, const EntryList::List& list,
                           const QSet<QString>& digestKnown);

    // The SHA-256 of each listed file, by path.
    static QHash<QString, QString> digests(const EntryList::List& list);

    Kind kind = Kind::Matches;
    QString reason;
};

#endif // ENTRYCHECK_H
