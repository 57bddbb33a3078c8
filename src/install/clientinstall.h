#ifndef CLIENTINSTALL_H
#define CLIENTINSTALL_H

#include <QString>
#include <QStringList>

// Installs one downloaded archive into its version folder without ever
// putting a working install at risk: the archive is unpacked into a new,
// empty staging folder of the launcher's own, checked, and only then moved
// into place. On any failure the staging folder goes and whatever was
// installed before stays as it was.
//
// Staging folders lie directly in the launcher's folder (not in a client's
// folder, where they could be taken for a version) and have hidden names
// that score 0 as a version.
class ClientInstall
{
public:
    // All paths absolute; stagingParent is the launcher's folder.
    ClientInstall(const QString& archive, const QString& versionFolder,
                  const QString& stagingParent, const QString& password = QString());

    // Blocks until the archive is unpacked and moved into place, or has failed.
    bool run() const;

    // The version folder under the client's folder; the version alone when
    // there is no client folder.
    static QString versionFolderPath(const QString& dir, const QString& version);
    // A name of the launcher's own staging folders.
    static bool isStagingName(const QString& name);
    // Creates a new, empty staging folder in `parent`; the empty text on failure.
    static QString createStagingFolder(const QString& parent);
    // Symbolic links under `root` that do not lead to an existing entry
    // inside it, as paths relative to `root`.
    static QStringList escapingLinks(const QString& root);
    // Moves `staging` to `target`. An existing target is set aside first and
    // removed only once the staging folder has taken its place; when the
    // move fails it is put back.
    static bool replaceFolder(const QString& staging, const QString& target);

private:
    QString archive;
    QString versionFolder;
    QString stagingParent;
    QString password;
};

#endif // CLIENTINSTALL_H
