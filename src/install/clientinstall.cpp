#include "clientinstall.h"

#include "unzip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

namespace {

const QString stagingPrefix = QStringLiteral(".staging-");

void printLine(const QString& line)
{
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

QString randomSuffix()
{
    return QString::number(QRandomGenerator::global()->generate64(), 36);
}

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

bool isInside(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root + QLatin1Char('/'));
}

} // namespace

ClientInstall::ClientInstall(const QString& archive, const QString& versionFolder,
                             const QString& stagingParent, const QString& password)
    : archive(archive), versionFolder(versionFolder), stagingParent(stagingParent),
      password(password)
{
}

bool ClientInstall::run() const
{
    const QString staging = createStagingFolder(stagingParent);
    if (staging.isEmpty()) {
        printLine(QStringLiteral("Cannot create a staging folder in '%1'")
                      .arg(QDir::toNativeSeparators(stagingParent)));
        return false;
    }
    bool ok = Unzip::run(archive, staging, password);
    if (ok) {
        const QStringList links = escapingLinks(staging);
        if (!links.isEmpty()) {
            printLine(QStringLiteral("Refusing '%1': the link '%2' leads out of the client folder")
                          .arg(QDir::toNativeSeparators(archive), links.first()));
            ok = false;
        }
    }
    if (ok) {
        QDir().mkpath(QFileInfo(versionFolder).absolutePath());
        ok = replaceFolder(staging, versionFolder);
        if (!ok)
            printLine(QStringLiteral("Cannot move the unpacked client to '%1'")
                          .arg(QDir::toNativeSeparators(versionFolder)));
    }
    if (!ok)
        removeEntry(staging);
    return ok;
}

QString ClientInstall::versionFolderPath(const QString& dir, const QString& version)
{
    return dir.isEmpty() ? version : dir + QLatin1Char('/') + version;
}

bool ClientInstall::isStagingName(const QString& name)
{
    return name.startsWith(stagingPrefix);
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
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isSymbolicLink())
            continue;
        const QString resolved = info.canonicalFilePath();
        if (resolved.isEmpty() || !isInside(resolved, base))
            found << QDir(root).relativeFilePath(info.filePath());
    }
    return found;
}

bool ClientInstall::replaceFolder(const QString& staging, const QString& target)
{
    if (!exists(target))
        return QDir().rename(staging, target);
    const QString aside = staging + QStringLiteral(".old");
    if (!QDir().rename(target, aside))
        return false;
    if (!QDir().rename(staging, target)) {
        QDir().rename(aside, target);
        return false;
    }
    removeEntry(aside);
    return true;
}
