/*
 * Turns a downloaded archive into an installed version folder and sorts out what interrupted runs
 * left behind. run() reads the archive's directory once, checks it and the free space, unpacks
 * into a staging folder and swaps that with the version folder by renames; the record of the
 * installed files comes last. Recovery works from the names alone: staging and removing prefixes
 * mark leftovers, while an aside name carries the version it can be restored as. Failures are
 * reported as a TransferResult, with the details printed to stderr.
 */
#include "clientinstall.h"

#include "diskspace.h"
#include "installlog.h"
#include "installrecord.h"
#include "zipdirectory.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cstdio>

namespace {

const QString stagingPrefix = QStringLiteral(".staging-");
// ".aside-<16 hex digits>-<the version folder's name>"
const QString asidePrefix = QStringLiteral(".aside-");
// Unlike an aside name, this one carries no version: a folder renamed so is on its way out, and
// recoverClientFolder never puts it back.
const QString removingPrefix = QStringLiteral(".removing-");
// For ".aside-00000000000000ff-1.2.0" the group captures "1.2.0". It takes all that follows the
// digits, so a version name may hold hyphens itself.
const QRegularExpression asideName(QStringLiteral("^\\.aside-[0-9a-f]{16}-(.+)$"));

void printLine(const QString& line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

// The padding with zeros matters: asideName accepts exactly 16 digits, and a shorter suffix would
// keep a set-aside install from being recognised.
QString randomSuffix()
{
    return QStringLiteral("%1").arg(QRandomGenerator::global()->generate64(), 16, 16,
                                    QLatin1Char('0'));
}

// QFileInfo::exists() follows links and says no for one that leads nowhere. Such a link still
// occupies the name, so it counts as existing here.
bool exists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// A link or file in the way goes as itself; only a real folder goes with its contents.
bool removeEntry(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// The added slash keeps "/a/bc" from counting as inside "/a/b".
bool isInside(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

TransferResult unsafe()
{
    return TransferResult(TransferResult::Kind::UnsafeArchive,
                          QStringLiteral("the archive holds a path outside its folder"));
}

// Staging and set-aside names start with a dot, so without Hidden the recovery would not see them
// on Unix.
QStringList hiddenEntries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

QStringList subfolders(const QString& folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

ClientInstall::ClientInstall(const QString& archive, const QString& versionFolder,
                             const QString& password, const Unzip::CancelFlag& cancel)
    : archive(archive), versionFolder(versionFolder), password(password), cancel(cancel)
{
}

TransferResult ClientInstall::run() const
{
    // The same parsed directory serves the checks before unpacking and the record after it.
    const ZipDirectory directory = ZipDirectory::readFile(archive);
    const TransferResult checked = check(directory);
    if (!checked.isOk())
        return checked;
    const TransferResult installed = unpackAndMove();
    // Without its record the next update is a full one, nothing worse.
    RecordDigests digests;
    digests.computeOthers = recordDigests;
    if (installed.isOk() && !InstallRecord::recordInstall(versionFolder, directory, digests))
        printLine(QStringLiteral("Cannot write the record of the files installed in '%1'")
                      .arg(QDir::toNativeSeparators(versionFolder)));
    return installed;
}

// Runs before anything is unpacked. The order matters: the entries are used for names and sizes
// only after the directory has proved readable.
TransferResult ClientInstall::check(const ZipDirectory& directory) const
{
    if (!directory.readable()) {
        printLine(QStringLiteral("Refusing '%1': %2")
                      .arg(QDir::toNativeSeparators(archive), directory.problem().reason));
        return TransferResult(TransferResult::Kind::Damaged,
                              QStringLiteral("the archive is damaged"));
    }
    const QStringList unsafeNames = ZipDirectory::unsafeNames(directory.entries());
    if (!unsafeNames.isEmpty()) {
        printLine(QStringLiteral("Refusing '%1': the entry '%2' leads out of the client folder")
                      .arg(QDir::toNativeSeparators(archive), unsafeNames.first()));
        return unsafe();
    }
    // On a first install the client's folder may not exist yet. It is made here because the space
    // check is asked about it and because createStagingFolder's mkdir makes one level only.
    const QString parent = QFileInfo(versionFolder).absolutePath();
    QDir().mkpath(parent);
    return DiskSpace::check(parent, ZipDirectory::unpackedSize(directory.entries()));
}

TransferResult ClientInstall::unpackAndMove() const
{
    const QString parent = QFileInfo(versionFolder).absolutePath();
    const QString staging = createStagingFolder(parent);
    if (staging.isEmpty()) {
        printLine(QStringLiteral("Cannot create a staging folder in '%1'")
                      .arg(QDir::toNativeSeparators(parent)));
        return TransferResult(TransferResult::Kind::WriteFailed,
                              QStringLiteral("the launcher cannot write into the client's folder"));
    }
    // From here on, result decides whether the next step runs: the first failure skips the
    // remaining ones and falls through to the clean-up at the end.
    TransferResult result = Unzip::unpack(archive, staging, password, cancel);
    if (result.isOk()) {
        // Where a link really leads can be resolved only once it is on disk, so this check follows
        // the unpacking. It has to come before the move, while the earlier install is still in
        // place.
        const QStringList links = escapingLinks(staging);
        if (!links.isEmpty()) {
            printLine(QStringLiteral("Refusing '%1': the link '%2' leads out of the client folder")
                          .arg(QDir::toNativeSeparators(archive), links.first()));
            result = unsafe();
        }
    }
    if (result.isOk() && !replaceFolder(staging, versionFolder)) {
        printLine(QStringLiteral("Cannot move the unpacked client to '%1'")
                      .arg(QDir::toNativeSeparators(versionFolder)));
        result = TransferResult(TransferResult::Kind::WriteFailed,
                                QStringLiteral("the unpacked client cannot be moved into place"));
    }
    // After a success the staging folder has been renamed to the version folder, so there is
    // nothing left to remove under its old name.
    if (!result.isOk())
        removeEntry(staging);
    return result;
}

QString ClientInstall::versionFolderPath(const QString& dir, const QString& version)
{
    return dir.isEmpty() ? version : dir + QLatin1Char('/') + version;
}

bool ClientInstall::isStagingName(const QString& name)
{
    return name.startsWith(stagingPrefix);
}

bool ClientInstall::isSetAsideName(const QString& name)
{
    return name.startsWith(asidePrefix) || name.startsWith(removingPrefix);
}

QString ClientInstall::createStagingFolder(const QString& parent)
{
    // mkdir fails when the name is taken, so the folder is new and empty
    // whenever it succeeds; a few tries are plenty with 64 random bits.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString name = stagingPrefix + randomSuffix();
        if (QDir(parent).mkdir(name))
            return QDir(parent).absoluteFilePath(name);
    }
    return QString();
}

QStringList ClientInstall::escapingLinks(const QString& root)
{
    // Resolving each link for real also catches chains whose text looks
    // harmless, such as "b/.." with b pointing at ".".
    const QString base = QFileInfo(root).canonicalFilePath();
    QStringList found;
    // Without the FollowSymlinks flag the iterator reports links but does not enter them, so a
    // link to a parent folder cannot send it in circles. System is needed to list links that lead
    // nowhere.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isSymbolicLink())
            continue;
        const QString resolved = info.canonicalFilePath();
        // canonicalFilePath() is empty when the target does not exist, so a dangling link is
        // reported along with one that resolves to a place outside base.
        if (resolved.isEmpty() || !isInside(resolved, base))
            found << QDir(root).relativeFilePath(info.filePath());
    }
    return found;
}

bool ClientInstall::replaceFolder(const QString& staging, const QString& target)
{
    // With nothing to replace, one rename is the whole job.
    if (!exists(target))
        return QDir().rename(staging, target);
    const QFileInfo targetInfo(target);
    // The name keeps the version's, so that an install set aside by a run
    // that died right here can be put back at the next start.
    const QString aside = targetInfo.absolutePath() + QLatin1Char('/') + asidePrefix +
                          randomSuffix() + QLatin1Char('-') + targetInfo.fileName();
    // If this fails, the earlier install still stands under its own name and nothing has changed.
    if (!QDir().rename(target, aside))
        return false;
    if (!QDir().rename(staging, target)) {
        // Should this rename fail as well, the aside name still tells the version, and
        // recoverClientFolder can try again.
        QDir().rename(aside, target);
        return false;
    }
    // The result is not looked at, as the new install is already in place. Whatever stays behind
    // is returned by recoverClientFolder later, because its target exists by then.
    removeEntry(aside);
    return true;
}

QString ClientInstall::setAsideForRemoval(const QString& folder)
{
    const QFileInfo info(folder);
    const QString aside = info.absolutePath() + QLatin1Char('/') + removingPrefix + randomSuffix();
    return QDir().rename(info.absoluteFilePath(), aside) ? aside : folder;
}

QStringList ClientInstall::recoverClientFolder(const QString& clientFolder)
{
    QStringList leftovers;
    const QDir folder(clientFolder);
    for (const QString& name : hiddenEntries(clientFolder)) {
        if (isStagingName(name) || name.startsWith(removingPrefix)) {
            leftovers << folder.absoluteFilePath(name);
            continue;
        }
        const QRegularExpressionMatch aside = asideName.match(name);
        // Names that match none of the launcher's patterns, version folders among them, are passed
        // over.
        if (!aside.hasMatch())
            continue;
        const QString target = folder.absoluteFilePath(aside.captured(1));
        // A free target name means the run ended between the two renames of replaceFolder, so the
        // set-aside folder goes back. A taken one means the replacement did move in, and the
        // set-aside folder is surplus.
        if (!exists(target) && QDir().rename(folder.absoluteFilePath(name), target)) {
            printLine(QStringLiteral("Restored '%1', which an interrupted update had set aside")
                          .arg(QDir::toNativeSeparators(target)));
            continue;
        }
        leftovers << folder.absoluteFilePath(name);
    }
    return leftovers;
}

QStringList ClientInstall::recoverLauncherFolder(const QString& launcherFolder)
{
    QStringList leftovers;
    const QDir root(launcherFolder);
    for (const QString& name : hiddenEntries(launcherFolder)) {
        // An older launcher staged here; a set-aside install of its
        // (".staging-*.old") does not tell its version and is left alone.
        if (isStagingName(name) && !name.endsWith(QLatin1String(".old")))
            leftovers << root.absoluteFilePath(name);
    }
    for (const QString& server : subfolders(launcherFolder)) {
        // On Windows a leading dot does not hide a folder, so subfolders() lists staging folders
        // there. Without this test they would be searched as if they were servers.
        if (server.startsWith(QLatin1Char('.')))
            continue;
        const QString serverPath = root.absoluteFilePath(server);
        for (const QString& client : subfolders(serverPath))
            leftovers << recoverClientFolder(serverPath + QLatin1Char('/') + client);
    }
    qCDebug(lcInstall) << "left over by interrupted installs:" << leftovers;
    return leftovers;
}
