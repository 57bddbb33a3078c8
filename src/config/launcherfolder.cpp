/*
 * Picks the folder the launcher works in and moves the process there. path() collects the real
 * inputs, choose() ranks them, and enter() creates the chosen folder and makes it current.
 */
#include "launcherfolder.h"

#include "buildconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace LauncherFolder {

namespace {

QString& homeOption()
{
    static QString folder;
    return folder;
}

QString absolute(const QString& folder)
{
    // A relative folder is taken from the current working directory: "data/../games" in
    // /home/player gives "/home/player/games".
    return QDir::cleanPath(QDir(folder).absolutePath());
}

} // namespace

Choice choose(const Inputs& inputs)
{
    if (!inputs.homeOption.isEmpty())
        return {Source::HomeOption, absolute(inputs.homeOption)};
    if (!inputs.homeEnvironment.isEmpty())
        return {Source::Environment, absolute(inputs.homeEnvironment)};
    if (inputs.portableMarker && !inputs.programFolder.isEmpty())
        return {Source::Portable, absolute(inputs.programFolder)};
    // An empty folder stays empty. Made absolute it would become the current directory, and
    // enter() could no longer refuse it.
    return {Source::PerUser,
            inputs.perUserFolder.isEmpty() ? QString() : absolute(inputs.perUserFolder)};
}

QString portableMarkerName()
{
    return QStringLiteral("portable.txt");
}

void setHomeOption(const QString& folder)
{
    homeOption() = folder;
}

QString path()
{
    Inputs inputs;
    inputs.homeOption = homeOption();
    inputs.homeEnvironment = BuildConfig::value("KESTRUNE_HOME", QString());
    inputs.programFolder = QCoreApplication::applicationDirPath();
#ifdef Q_OS_WIN
    // A folder with the marker's name does not count.
    inputs.portableMarker =
        QFileInfo(QDir(inputs.programFolder).filePath(portableMarkerName())).isFile();
    // %LOCALAPPDATA%\Kestrune Online Launcher: the clients are large and
    // belong to this machine, not to a roaming profile.
    inputs.perUserFolder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation);
#else
    inputs.perUserFolder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
#endif
    return choose(inputs).path;
}

bool enter(QString* error)
{
    const QString folder = path();
    // The empty path is ruled out first, so nothing is created for it; mkpath() also succeeds when
    // the folder is already there.
    if (folder.isEmpty() || !QDir().mkpath(folder) || !QDir::setCurrent(folder)) {
        if (error)
            *error = QStringLiteral("cannot use the launcher folder '%1'").arg(folder);
        return false;
    }
    return true;
}

} // namespace LauncherFolder
