#ifndef LAUNCHERFOLDER_H
#define LAUNCHERFOLDER_H

#include <QString>

// The launcher writes, and deletes, archives and version folders relative to
// its working directory, so it must run in a folder of its own, never in
// whatever folder it happened to be started from.
namespace LauncherFolder {

// The launcher's own folder: beside the executable on Windows; elsewhere
// KESTRUNE_HOME when set, else the per-user application data folder.
// Needs the application name to be set first.
QString path();

// Creates the folder when missing and makes it the working directory.
bool enter(QString* error = nullptr);

} // namespace LauncherFolder

#endif // LAUNCHERFOLDER_H
