#ifndef CLIENTINSTALL_H
#define CLIENTINSTALL_H

#include "transferresult.h"
#include "unzip.h"

#include <QString>
#include <QStringList>

// Installs one downloaded archive into its version folder without ever
// putting a working install at risk: the archive's directory is read and
// checked, the archive is unpacked into a new, empty staging folder, checked
// again, and only then moved into place. On any failure the staging folder
// goes and whatever was installed before stays as it was. Once it is in
// place, the record of its files (InstallRecord) goes beside it, so that the
// next update can tell what changed without reading the client.
//
// The staging folder lies in the client's folder, beside the version folder
// it becomes: on the same file system, so that moving it into place is a
// rename, even when the server's folder is a link to another disk. Its
// hidden name scores 0 as a version, so it is never taken for one.
class ZipDirectory;

class ClientInstall
{
public:
    // All paths absolute.
    ClientInstall(const QString& archive, const QString& versionFolder,
                  const QString& password = QString(),
                  const Unzip::CancelFlag& cancel = Unzip::CancelFlag());

    // The archive was checked against a digest the publisher's signature
    // vouches for: the record then holds every file's SHA-256 too (read
    // once, right after unpacking), so that a later update can check the
    // files it takes over against the next release's signed entry list.
    void setRecordDigests(bool record) { recordDigests = record; }

    // Blocks until the archive is unpacked and moved into place, has failed,
    // or was stopped through the cancel flag.
    TransferResult run() const;

    // The version folder under the client's folder; the version alone when
    // there is no client folder.
    static QString versionFolderPath(const QString& dir, const QString& version);
    // A name of the launcher's own staging folders.
    static bool isStagingName(const QString& name);
    // A name of an install set aside while its replacement moves in.
    static bool isSetAsideName(const QString& name);
    // Creates a new, empty staging folder in `parent`; the empty text on failure.
    static QString createStagingFolder(const QString& parent);
    // Symbolic links under `root` that do not lead to an existing entry
    // inside it, as paths relative to `root`.
    static QStringList escapingLinks(const QString& root);
    // Moves `staging` to `target`. An existing target is set aside first,
    // under a name that keeps its own, and removed only once the staging
    // folder has taken its place; when the move fails it is put back.
    static bool replaceFolder(const QString& staging, const QString& target);

    // Renames a version folder that is to go to a hidden name beside it, so
    // that it stops counting as installed at once while its removal, which
    // may take long, runs elsewhere. Returns the path to remove: the new
    // name, or the old one when it could not be renamed.
    static QString setAsideForRemoval(const QString& folder);

    // What an interrupted install left in a client's folder: an install set
    // aside whose replacement never moved in is put back at once; staging
    // folders, set-aside installs that were replaced and folders whose
    // removal was cut short are returned, to be removed (which may take
    // long, so not here).
    static QStringList recoverClientFolder(const QString& clientFolder);
    // The same for every client folder <server>/<client> under the
    // launcher's folder, and for staging folders an older launcher left in
    // the launcher's folder itself.
    static QStringList recoverLauncherFolder(const QString& launcherFolder);

private:
    TransferResult check(const ZipDirectory& directory) const;
    TransferResult unpackAndMove() const;

    QString archive;
    QString versionFolder;
    QString password;
    Unzip::CancelFlag cancel;
    bool recordDigests = false;
};

#endif // CLIENTINSTALL_H
