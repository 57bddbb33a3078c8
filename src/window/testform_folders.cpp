#include "testform.h"

#include "clientfolders.h"
#include "clientinstall.h"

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
    // A whole client takes long to remove: renamed out of the way here, so
    // that it stops counting as installed at once, and removed off the GUI
    // thread.
    const QString parent = getParentDir();
    QStringList doomed;
    for (const QString& name : versionsToRemove(listFolder(parent), selectedClientInfo.version)) {
        const QString path = parent + QLatin1Char('/') + name;
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink())
            doomed << ClientInstall::setAsideForRemoval(path);
    }
    removeFoldersInBackground(doomed);
}

void testform::deleteInstallationFiles()
{
    QStringList urls;
    for (const QHash<QString, ClientInfo>& clients : qAsConst(clientInfos)) {
        for (const ClientInfo& client : clients)
            urls << client.url;
    }
    removeLauncherArchives(QStringLiteral("."), urls);
}

void testform::recoverInterruptedInstalls()
{
    removeFoldersInBackground(ClientInstall::recoverLauncherFolder(QStringLiteral(".")));
}
