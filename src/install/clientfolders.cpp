#include "clientfolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

qint64 versionScore(const QString& name)
{
    qint64 weight = 100000000;
    qint64 score = 0;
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

QString bestInstalledVersion(const QStringList& listing)
{
    QString best;
    qint64 bestScore = 0;
    for (const QString& name : listing) {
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
            name != QLatin1String(".."))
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
    if (info.isDir() && !info.isSymLink())
        QDir(path).removeRecursively();
}

void removeZipArchives(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral("*.zip")}))
        QFile::remove(dir.filePath(name));
}
