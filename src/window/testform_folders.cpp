#include "testform.h"

#include "clientfolders.h"

#include <QDir>
#include <QFileInfo>

// The selected client's folder tree. Manifest names that could point outside
// the working directory leave the disk untouched; the path texts are still
// returned so callers see what was asked for.

namespace {

void makeFolder(const QString& path)
{
    if (!QFileInfo(path).isDir())
        QDir().mkdir(path);
}

} // namespace

QString testform::getParentDir()
{
    const QString parent = selectedClientInfo.server + QLatin1Char('/') + selectedClientInfo.client;
    if (isUsableSelection(selectedClientInfo)) {
        makeFolder(selectedClientInfo.server);
        makeFolder(parent);
    }
    return parent;
}

QString testform::getClientDir(QString version)
{
    if (version.isEmpty())
        version = selectedClientInfo.version;
    return getParentDir() + QLatin1Char('/') + version;
}

QString testform::getInstalledVersion()
{
    if (!isUsableSelection(selectedClientInfo))
        return QString();
    return bestInstalledVersion(listFolder(getParentDir()));
}

void testform::deleteOlderVersions()
{
    if (!isUsableSelection(selectedClientInfo))
        return;
    const QString parent = getParentDir();
    for (const QString& name : versionsToRemove(listFolder(parent), selectedClientInfo.version))
        removeVersionFolder(parent + QLatin1Char('/') + name);
}

void testform::deleteInstallationFiles()
{
    removeZipArchives(QStringLiteral("."));
}
