#ifndef CLIENTFOLDERS_H
#define CLIENTFOLDERS_H

#include "clientinfo.h"
#include "foldername.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Rules of the client folder tree <server>/<client>/<version> under the
// launcher's working directory. The names come from the manifest, so nothing
// here trusts them as paths.

// Ranks a version folder name: the dot-separated parts weigh 10^8, 10^6,
// 10^4, 100 and 1 (parts after the fifth weigh nothing); a part that is not
// a number counts as 0. Computed in 64 bits so that 22.0 ranks above 21.x
// instead of wrapping round to a negative score.
qint64 versionScore(const QString& name);

// True when the server, client and version names of `info` are all usable
// folder names. Nothing may be created, listed, removed, downloaded or
// launched for a selection that fails this: it keeps every path the launcher
// builds from manifest names inside its working directory.
bool isUsableSelection(const ClientInfo& info);

// The best-scoring name of a folder listing, or "" when none scores above 0.
// Among equal scores the name listed first wins.
QString bestInstalledVersion(const QStringList& listing);

// The names of a folder listing that are not `keep`, "." or "..": the
// version folders an update to `keep` leaves behind. A name that differs from
// `keep` only in case is the same folder on Windows, so it is kept.
QStringList versionsToRemove(const QStringList& listing, const QString& keep);

// QDir's default listing of `folder`: files and folders with "." and "..",
// hidden entries left out, sorted by name ignoring case. Empty when the
// folder does not exist.
QStringList listFolder(const QString& folder);

// Removes `path` with everything in it when it is a real folder. A file, or
// a symbolic link (which could lead out of the tree), is left alone.
void removeVersionFolder(const QString& path);

// Deletes every "*.zip" file (any case) directly inside `folder`; what cannot
// be removed is skipped.
void removeZipArchives(const QString& folder);

#endif // CLIENTFOLDERS_H
