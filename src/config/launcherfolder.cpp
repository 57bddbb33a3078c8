#include "launcherfolder.h"

#include "buildconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace LauncherFolder {

QString path()
{
#ifdef Q_OS_WIN
    return QCoreApplication::applicationDirPath();
#else
    const QString home = BuildConfig::value("KESTRUNE_HOME", QString());
    if (!home.isEmpty())
        return QDir(home).absolutePath();
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#endif
}

bool enter(QString* error)
{
    const QString folder = path();
    if (folder.isEmpty() || !QDir().mkpath(folder) || !QDir::setCurrent(folder)) {
        if (error)
            *error = QStringLiteral("cannot use the launcher folder '%1'").arg(folder);
        return false;
    }
    return true;
}

} // namespace LauncherFolder
