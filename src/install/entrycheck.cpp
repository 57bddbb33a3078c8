/*
 * Compares an archive's directory or an unpacked tree with an entry list in both directions: what
 * is found must be listed with the same type and size, and what is listed must have been found.
 * Both checks look entries up by path, gather the paths they met in a set and leave the second
 * direction to one shared helper. The first mismatch ends a check and comes back as a kind with a
 * reason, while a default-constructed result means a match.
 */
#include "entrycheck.h"

#include "filelink.h"
#include "sha256.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QHash>

namespace {

using Kind = EntryCheck::Kind;

// The values point into list.entries, so the hash is valid only while that list lives unchanged.
// Of two entries with the same path the later one wins.
QHash<QString, const EntryList::Entry*> byPath(const EntryList::List& list)
{
    QHash<QString, const EntryList::Entry*> listed;
    for (const EntryList::Entry& entry : list.entries)
        listed.insert(entry.path, &entry);
    return listed;
}

// Names one listed path that was not met. The hash has no fixed order, so with several missing the
// one named can vary.
EntryCheck missing(const QHash<QString, const EntryList::Entry*>& listed, const QSet<QString>& seen)
{
    for (auto it = listed.constBegin(); it != listed.constEnd(); ++it) {
        if (!seen.contains(it.key()))
            return EntryCheck(Kind::Missing,
                              QStringLiteral("'%1' of the entry list is missing").arg(it.key()));
    }
    return EntryCheck();
}

// Unzip gives files the modes their entries carry only where there are
// Unix modes to give.
bool modesApply()
{
#ifdef Q_OS_WIN
    return false;
#else
    return true;
#endif
}

} // namespace

EntryCheck EntryCheck::listIsFor(const EntryList::List& list, const QString& sha256FromManifest,
                                 qint64 sizeFromManifest)
{
    // Only the manifest's digest is lowercased, so the list must already hold its own in lower
    // case to match.
    if (list.archiveSha256 != sha256FromManifest.toLower() ||
        (sizeFromManifest >= 0 && list.archiveSize != sizeFromManifest))
        return EntryCheck(Kind::OtherArchive,
                          QStringLiteral("the entry list is of another archive"));
    return EntryCheck();
}

EntryCheck EntryCheck::directory(const QVector<ZipEntry>& entries, const EntryList::List& list)
{
    const QHash<QString, const EntryList::Entry*> listed = byPath(list);
    QSet<QString> seen;
    for (const ZipEntry& entry : entries) {
        const EntryList::Entry* want = listed.value(entry.path);
        if (!want)
            return EntryCheck(Kind::Extra,
                              QStringLiteral("the archive holds '%1', which the entry list "
                                             "does not name")
                                  .arg(entry.path));
        // A link is neither a directory nor a file here, so it ends as Differs even when its path
        // is listed.
        const bool sameType = entry.type == ZipEntry::Type::Directory
                                  ? want->isFolder()
                                  : entry.type == ZipEntry::Type::File && !want->isFolder();
        if (!sameType ||
            (entry.type == ZipEntry::Type::File && entry.uncompressedSize != want->size))
            return EntryCheck(
                Kind::Differs,
                QStringLiteral("the archive's '%1' is not the listed one").arg(entry.path));
        seen.insert(entry.path);
    }
    return missing(listed, seen);
}

EntryCheck EntryCheck::tree(const QString& root, const EntryList::List& list,
                            const QSet<QString>& digestKnown)
{
    const QHash<QString, const EntryList::Entry*> listed = byPath(list);
    const QDir base(root);
    QSet<QString> seen;
    // Hidden and System entries are asked for so that dot files and broken links turn up as Extra
    // instead of going unseen. Links to folders are not followed, so the walk stays under root.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        QString path = base.relativeFilePath(info.filePath());
        const bool folder = info.isDir() && !info.isSymLink();
        // Listed folders end in a slash: a folder "bin" is looked up as "bin/". A link to a folder
        // gets no slash and counts as neither folder nor file, so it cannot match.
        if (folder)
            path += QLatin1Char('/');
        const EntryList::Entry* want = listed.value(path);
        if (!want)
            return EntryCheck(Kind::Extra,
                              QStringLiteral("'%1' is not in the entry list").arg(path));
        const bool file = info.isFile() && !info.isSymLink();
        bool same =
            folder ? want->isFolder() : file && !want->isFolder() && info.size() == want->size;
        if (same && modesApply())
            same = EntryList::unixMode(FileLink::modeOf(info.filePath())) == want->mode;
        // The digest reads the whole file, so it comes last, for files whose type, size and mode
        // already fit.
        if (same && file && !digestKnown.contains(path))
            same = Sha256::hexOfFile(info.filePath()) == want->sha256;
        if (!same)
            return EntryCheck(
                Kind::Differs,
                QStringLiteral("'%1' is not the file the entry list names").arg(path));
        seen.insert(path);
    }
    return missing(listed, seen);
}

QHash<QString, QString> EntryCheck::digests(const EntryList::List& list)
{
    QHash<QString, QString> found;
    for (const EntryList::Entry& entry : list.entries) {
        if (!entry.isFolder())
            found.insert(entry.path, entry.sha256);
    }
    return found;
}
