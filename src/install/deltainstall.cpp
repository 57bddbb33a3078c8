/*
 * Builds a new version in a staging folder and swaps it into place only when every check before
 * the swap has passed. run() creates the folder, and build() unpacks the fetched entries, links or
 * copies the reused files in and compares the outcome with the directory; an entry list, if set,
 * is checked after that. A single Result travels through these steps: its kind decides whether the
 * next one runs, and its counters tell how many files were linked or copied. A failure up to the
 * swap removes the staging folder.
 */
#include "deltainstall.h"

#include "clientinstall.h"
#include "entrycheck.h"
#include "filelink.h"
#include "installlog.h"
#include "installrecord.h"
#include "unzip.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QPair>

#include <algorithm>

namespace {

using Kind = DeltaInstall::Result::Kind;
using Result = DeltaInstall::Result;

// Folders unpacked without write permission for their owner, opened for the
// unchanged files and closed again afterwards with their own mode.
using OpenedFolders = QVector<QPair<QString, QFileDevice::Permissions>>;

// isDir() follows links, so a link to a folder passes it as well; the second test rules that out.
bool isRealFolder(const QFileInfo& info)
{
    return info.isDir() && !info.isSymLink();
}

// No part of `path` under `root` may be a link: a copy must neither read
// from nor write to anywhere but the two version folders.
bool hasNoLinkedFolder(const QString& root, const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    QString at = root;
    // The last part is the file itself, which the caller tests, so the loop stops before it: for
    // 'a/b/c.txt' it looks at 'a' and 'a/b'. A plain file standing where a folder belongs is
    // refused just as a link is.
    for (int i = 0; i + 1 < parts.size(); ++i) {
        at += QLatin1Char('/') + parts[i];
        const QFileInfo info(at);
        if (info.exists() && !isRealFolder(info))
            return false;
    }
    return true;
}

// Creates the missing folders above the file and leaves the innermost one writable by its owner,
// since adding a name needs write permission on the folder that receives it. For a path without a
// slash that folder is root itself.
bool makeFolders(const QString& root, const QString& path, OpenedFolders& opened)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    QString at = root;
    for (int i = 0; i + 1 < parts.size(); ++i) {
        const QString parent = at;
        at += QLatin1Char('/') + parts[i];
        if (!QFileInfo::exists(at) && !QDir(parent).mkdir(parts[i]))
            return false;
    }
    const QFileDevice::Permissions mode = FileLink::modeOf(at);
    if (!(mode & QFileDevice::WriteOwner)) {
        // The mode noted is the one from before the change: a folder of mode 0555 is recorded as
        // 0555 and set to 0755. A folder already in the list keeps its first record, or the
        // widened mode would be restored at the end.
        if (std::none_of(opened.begin(), opened.end(),
                         [&](const QPair<QString, QFileDevice::Permissions>& folder) {
                             return folder.first == at;
                         }))
            opened << qMakePair(at, mode);
        return QFile::setPermissions(at, mode | QFileDevice::WriteOwner);
    }
    return true;
}

void closeFolders(const OpenedFolders& opened)
{
    for (auto it = opened.rbegin(); it != opened.rend(); ++it)
        QFile::setPermissions(it->first, it->second);
}

// On success this returns the running totals, whose kind is still Installed, so ok() holds for the
// caller. A refusal returns a fresh Result and leaves the totals alone. Trouble with the installed
// file is CannotReuse; something unexpected already in staging is Mismatch.
Result reuseFile(const ZipEntry& entry, const QString& installed, const QString& staging,
                 OpenedFolders& opened, Result& counts)
{
    const QString source = installed + QLatin1Char('/') + entry.path;
    const QString target = staging + QLatin1Char('/') + entry.path;
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile() || sourceInfo.isSymLink() || !hasNoLinkedFolder(installed, entry.path))
        return Result(Kind::CannotReuse,
                      QStringLiteral("the installed '%1' is no plain file").arg(entry.path));
    if (!hasNoLinkedFolder(staging, entry.path))
        return Result(
            Kind::Mismatch,
            QStringLiteral("a link stands where the folder of '%1' goes").arg(entry.path));
    const QFileInfo targetInfo(target);
    // exists() follows links and is false for one whose target is missing, so isSymLink() is
    // needed to notice that the name is taken.
    if (targetInfo.exists() || targetInfo.isSymLink())
        return Result(Kind::Mismatch,
                      QStringLiteral("'%1' was unpacked although it is unchanged").arg(entry.path));
    if (!makeFolders(staging, entry.path, opened))
        return Result(Kind::CannotReuse,
                      QStringLiteral("cannot make the folder of '%1'").arg(entry.path));
    switch (FileLink::linkOrCopy(source, target)) {
    case FileLink::Outcome::Linked:
        ++counts.linked;
        return counts;
    case FileLink::Outcome::Copied:
        ++counts.copied;
        return counts;
    case FileLink::Outcome::Failed:
        break;
    }
    return Result(Kind::CannotReuse, QStringLiteral("cannot copy '%1'").arg(entry.path));
}

// The staging folder holds each entry as the directory says: a plain file
// of its size, a folder, or a link.
Result checkStaging(const QString& staging, const QVector<ZipEntry>& entries)
{
    // isFile() and size() look through a link to its target, so a link to a file of the right size
    // would pass without the isSymLink() test. Contents are not read here, only type and size.
    for (const ZipEntry& entry : entries) {
        const QFileInfo info(staging + QLatin1Char('/') + entry.path);
        bool ok = false;
        switch (entry.type) {
        case ZipEntry::Type::File:
            ok = info.isFile() && !info.isSymLink() && info.size() == entry.uncompressedSize;
            break;
        case ZipEntry::Type::Directory:
            ok = isRealFolder(info);
            break;
        case ZipEntry::Type::Symlink:
            ok = info.isSymLink();
            break;
        }
        if (!ok)
            return Result(Kind::Mismatch, QStringLiteral("'%1' did not come out as the archive "
                                                         "holds it")
                                              .arg(entry.path));
    }
    return Result();
}

void removeStaging(const QString& staging)
{
    // Folders unpacked read-only would keep their contents from going.
    QDirIterator it(staging, QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    // Deleting a name needs write permission on the folder holding it, so the owner's write bit is
    // added to the folders before the removal starts. Links are skipped because setPermissions()
    // would follow them and change a folder elsewhere.
    while (it.hasNext()) {
        const QFileInfo info(it.next());
        if (isRealFolder(info))
            QFile::setPermissions(info.filePath(),
                                  FileLink::modeOf(info.filePath()) | QFileDevice::WriteOwner);
    }
    QDir(staging).removeRecursively();
}

} // namespace

DeltaInstall::DeltaInstall(const QString& fetchedArchive, const QString& installedFolder,
                           const ZipDirectory& directory, const QVector<int>& reuse,
                           const QString& versionFolder, const QString& stagingParent,
                           const QString& password, const Unzip::CancelFlag& cancel)
    : fetchedArchive(fetchedArchive), installedFolder(installedFolder), directory(directory),
      entries(directory.entries()), reuse(reuse), versionFolder(versionFolder),
      stagingParent(stagingParent), password(password), cancel(cancel)
{
}

void DeltaInstall::setEntryList(const EntryList::List& entryList, const QSet<QString>& known)
{
    // A flag of its own, so that an empty list is still checked against rather than taken for no
    // list. It has to be set before run(), which reads it.
    listed = true;
    list = entryList;
    digestKnown = known;
}

DeltaInstall::Result DeltaInstall::run() const
{
    const QString staging = ClientInstall::createStagingFolder(stagingParent);
    if (staging.isEmpty())
        return Result(Kind::CannotStage, QStringLiteral("cannot create a staging folder in '%1'")
                                             .arg(QDir::toNativeSeparators(stagingParent)));
    Result result = build(staging);
    if (result.ok() && listed) {
        // Checked while still in staging, so a tree that differs from the list never replaces
        // versionFolder.
        const EntryCheck checked = EntryCheck::tree(staging, list, digestKnown);
        if (!checked.ok())
            result = Result(Kind::Unverified, checked.reason);
    }
    if (result.ok()) {
        // Only the parent is made here, because versionFolder itself is what the swap puts in
        // place.
        QDir().mkpath(QFileInfo(versionFolder).absolutePath());
        if (!ClientInstall::replaceFolder(staging, versionFolder))
            result = Result(Kind::CannotSwap, QStringLiteral("cannot move the new version to '%1'")
                                                  .arg(QDir::toNativeSeparators(versionFolder)));
    }
    if (!result.ok()) {
        removeStaging(staging);
        return result;
    }
    RecordDigests digests;
    if (listed)
        digests.known = EntryCheck::digests(list);
    // The new version is already in place by now, so a record that cannot be written is logged and
    // the result stays Installed.
    if (!InstallRecord::recordInstall(versionFolder, directory, digests))
        qCWarning(lcInstall) << "cannot write the record of the files installed in"
                             << versionFolder;
    return result;
}

DeltaInstall::Result DeltaInstall::build(const QString& staging) const
{
    // Unpacked first, into the empty folder, so that folders get their modes
    // as a full unpack gives them. The unchanged files then go in by paths
    // that are checked for links on the way.
    if (reuse.size() < entries.size()) {
        // With 10 entries and all 10 reused nothing was fetched and this step is skipped; with 9
        // reused the archive holds the remaining one.
        const TransferResult unpacked = Unzip::unpack(fetchedArchive, staging, password, cancel);
        // Asked before the outcome of the unpack, so that a stop is reported as Stopped and not as
        // UnpackFailed. The flag may be null, which means the unpack cannot be cancelled from
        // here.
        if (cancel && cancel->load())
            return Result(Kind::Stopped, unpacked.reason);
        if (!unpacked.isOk())
            return Result(Kind::UnpackFailed,
                          QStringLiteral("the fetched entries did not unpack: ") + unpacked.reason);
    }

    Result counts;
    OpenedFolders opened;
    for (int index : reuse) {
        const Result reused = reuseFile(entries[index], installedFolder, staging, opened, counts);
        if (!reused.ok()) {
            closeFolders(opened);
            return reused;
        }
    }
    // Closed only after the last file, since several files may go into the same folder. The early
    // return above closes them too.
    closeFolders(opened);
    // Only with every file in place can a link's target be told from a way
    // out of the folder.
    const QStringList links = ClientInstall::escapingLinks(staging);
    if (!links.isEmpty())
        return Result(
            Kind::Mismatch,
            QStringLiteral("the link '%1' leads out of the client folder").arg(links.first()));
    const Result checked = checkStaging(staging, entries);
    // The Result from checkStaging() has zero counters, so on success the totals gathered in the
    // loop are returned instead.
    return checked.ok() ? counts : checked;
}
