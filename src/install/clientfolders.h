#ifndef CLIENTFOLDERS_H
#define CLIENTFOLDERS_H

#include "clientinfo.h"
#include "foldername.h"

#include <QString>
#include <QStringList>
#include <QUrl>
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

// The folder in each client's folder that downloads go into, beside the
// version folders: the launcher's own, so that nothing of the player's is in
// it and everything in it may go.
QString downloadFolderName();
// <dir>/<downloadFolderName()>, for the client folder `dir`.
QString downloadFolderOf(const QString& dir);

// True for the names the launcher gives its own entries in a client's
// folder (downloads, staging, set-aside installs, the record of the installed
// files): never a version, never removed as one.
bool isLauncherOwnName(const QString& name);

// The local file name of an archive URL: its decoded last path component
// when that is a usable file name, else "download".
QString archiveFileName(const QUrl& url);

// The best-scoring name of a folder listing, or "" when none scores above 0.
// Among equal scores the name listed first wins; the launcher's own names
// never count.
QString bestInstalledVersion(const QStringList& listing);

// The names of a folder listing that are not `keep`, "." or "..", nor the
// launcher's own: the version folders an update to `keep` leaves behind. A
// name that differs from `keep` only in case is the same folder on Windows,
// so it is kept.
QStringList versionsToRemove(const QStringList& listing, const QString& keep);

// QDir's default listing of `folder`: files and folders with "." and "..",
// hidden entries left out, sorted by name ignoring case. Empty when the
// folder does not exist.
QStringList listFolder(const QString& folder);

// Removes `path` with everything in it when it is a real folder. A file, or
// a symbolic link (which could lead out of the tree), is left alone.
void removeVersionFolder(const QString& path);

// Removes each of the folders (as removeVersionFolder does) on the thread
// pool; nothing waits for it.
void removeFoldersInBackground(const QStringList& paths);

// Deletes the archives this launcher made and no longer needs, and nothing
// else: in the launcher's folder, the files named as an earlier launcher
// saved the catalogue's archives there ("client.zip", "client.zip.0.zip");
// in every client's download folder, finished archives, parts without a
// record, and parts whose archive the catalogue no longer offers (a part of
// an offered archive is kept, to be resumed). With an empty catalogue no part
// with a record is touched. What cannot be removed is skipped.
void removeLauncherArchives(const QString& launcherFolder, const QStringList& catalogueUrls);

#endif // CLIENTFOLDERS_H
