/*
 * Ranks, lists and deletes entries of the client folder tree. Versions are ranked and the
 * launcher's own entries told apart by name alone, so those functions work on plain listings
 * without touching the disk. removeLauncherArchives makes two sweeps over the disk: one by file
 * name in the launcher's folder, one by part records in each client's download folder.
 */
#include "clientfolders.h"

#include "clientinstall.h"
#include "installrecord.h"
#include "partrecord.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent>

namespace {

const QString partSuffix = QStringLiteral(".part");

// Hidden and System make the listing complete: without them a file whose name starts with a dot
// would outlast the cleaning on Unix.
QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

QStringList foldersIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
}

void removeEarlierArchives(const QString& launcherFolder, const QStringList& catalogueUrls)
{
    QStringList patterns;
    for (const QString& url : catalogueUrls)
        patterns << QRegularExpression::escape(archiveFileName(QUrl(url, QUrl::TolerantMode)));
    // With no names the group would be empty, and the pattern would still match a file called
    // ".0.zip".
    if (patterns.isEmpty())
        return;
    // For client.zip this becomes ^(client\.zip)(\.\d+\.zip)?$, which matches client.zip and
    // client.zip.0.zip but not client.zip.bak.
    const QRegularExpression saved(
        QStringLiteral("^(%1)(\\.\\d+\\.zip)?$").arg(patterns.join(QLatin1Char('|'))),
        QRegularExpression::CaseInsensitiveOption);
    const QDir dir(launcherFolder);
    for (const QString& name : filesIn(launcherFolder)) {
        if (saved.match(name).hasMatch())
            QFile::remove(dir.filePath(name));
    }
}

void cleanDownloadFolder(const QString& folder, const QSet<QString>& offered)
{
    const QDir dir(folder);
    const QStringList names = filesIn(folder);
    // What is not entered here is deleted in the second pass. A record gets in only together with
    // its part, so a record whose part is gone goes too.
    QSet<QString> keep;
    for (const QString& name : names) {
        if (!name.endsWith(partSuffix))
            continue;
        PartRecord record;
        const QString recordName = QFileInfo(PartRecord::pathFor(name)).fileName();
        if (PartRecord::read(dir.filePath(recordName), &record) &&
            (offered.isEmpty() || offered.contains(record.url))) {
            keep << name << recordName;
        }
    }
    for (const QString& name : names) {
        if (!keep.contains(name))
            QFile::remove(dir.filePath(name));
    }
}

} // namespace

qint64 versionScore(const QString& name)
{
    qint64 weight = 100000000;
    qint64 score = 0;
    // For example, 2.10.3 gives 2 * 10^8 + 10 * 10^6 + 3 * 10^4 = 210030000.
    for (const QString& part : name.split(QLatin1Char('.'))) {
        // toInt bounds every part to 32 bits, so the sum cannot leave 64.
        score += qint64(part.toInt()) * weight;
        weight /= 100;
    }
    return score;
}

bool isUsableSelection(const ClientInfo& info)
{
    return isUsableFolderName(info.server) && isUsableFolderName(info.client) &&
           isUsableFolderName(info.version);
}

QString downloadFolderName()
{
    return QStringLiteral(".downloads");
}

QString downloadFolderOf(const QString& dir)
{
    return dir.isEmpty() ? downloadFolderName() : dir + QLatin1Char('/') + downloadFolderName();
}

bool isLauncherOwnName(const QString& name)
{
    return name == downloadFolderName() || name == InstallRecord::FileName ||
           ClientInstall::isStagingName(name) || ClientInstall::isSetAsideName(name);
}

QString archiveFileName(const QUrl& url)
{
    // The check sees the decoded text, since that is what becomes the file name.
    const QString name = url.fileName(QUrl::FullyDecoded);
    return isUsableFolderName(name) ? name : QStringLiteral("download");
}

QString bestInstalledVersion(const QStringList& listing)
{
    QString best;
    // Starting at 0 with a strict comparison rejects names such as "data" or "..", which score 0,
    // and keeps the first of equals: 1.0 and 1.0.0 score the same.
    qint64 bestScore = 0;
    for (const QString& name : listing) {
        if (isLauncherOwnName(name))
            continue;
        const qint64 score = versionScore(name);
        if (score > bestScore) {
            best = name;
            bestScore = score;
        }
    }
    return best;
}

QStringList versionsToRemove(const QStringList& listing, const QString& keep)
{
    QStringList names;
    for (const QString& name : listing) {
        if (!sameFolderName(name, keep) && name != QLatin1String(".") &&
            name != QLatin1String("..") && !isLauncherOwnName(name))
            names << name;
    }
    return names;
}

QStringList listFolder(const QString& folder)
{
    // QDir("") would be the working directory itself.
    if (folder.isEmpty())
        return {};
    return QDir(folder).entryList();
}

void removeVersionFolder(const QString& path)
{
    const QFileInfo info(path);
    // isDir() follows links, so a link to a folder passes it and needs the second test.
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
}

void removeFoldersInBackground(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    // The list is captured by value, because the caller's own may be gone before the thread pool
    // gets to it.
    QtConcurrent::run([paths] {
        for (const QString& path : paths)
            removeVersionFolder(path);
    });
}

void removeLauncherArchives(const QString& launcherFolder, const QStringList& catalogueUrls)
{
    removeEarlierArchives(launcherFolder, catalogueUrls);
    // cleanDownloadFolder compares whole strings, so a part is kept only when its record spells
    // the URL as QUrl::toString() does here.
    QSet<QString> offered;
    for (const QString& url : catalogueUrls)
        offered << QUrl(url, QUrl::TolerantMode).toString();
    const QDir root(launcherFolder);
    for (const QString& server : foldersIn(launcherFolder)) {
        const QString serverPath = root.filePath(server);
        for (const QString& client : foldersIn(serverPath)) {
            // Built as a path rather than looked for in a listing: foldersIn leaves hidden folders
            // out, and the leading dot hides this one on Unix.
            const QString downloads = downloadFolderOf(serverPath + QLatin1Char('/') + client);
            if (QFileInfo(downloads).isDir())
                cleanDownloadFolder(downloads, offered);
        }
    }
}
