#ifndef INSTALLRECORD_H
#define INSTALLRECORD_H

#include "zipdirectory.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QVector>
#include <QtGlobal>

// What the launcher installed into a version folder, file by file, so that an
// update can tell the unchanged files without reading the whole client again.
// It lies in the client's folder beside the version folder, under a name that
// scores 0 as a version (and is hidden on Unix), so it is never taken for one;
// it names the version it describes.
struct InstalledFile
{
    QString path; // relative to the version folder, "/"-separated
    qint64 size = 0;
    quint32 crc32 = 0;
    // The file as it lay on disk right after installing: a later change of
    // either means the game (or the player) touched it.
    qint64 modifiedMs = 0;
    int permissions = 0; // QFileDevice::Permissions
    // The archive entry it came from: another entry with the same content but
    // other attributes unpacks to another mode.
    quint16 versionMadeBy = 0;
    quint32 externalAttributes = 0;
    // Its SHA-256 when the launcher knows it from a source the publisher's
    // signature vouches for (empty otherwise): an update of a signed release
    // takes the file over only when this is the digest its entry list names.
    QString sha256;
};

// How a record learns its files' SHA-256.
struct RecordDigests
{
    QHash<QString, QString> known; // path -> digest, as a signed entry list gives them
    bool computeOthers = false;    // read the files without one (once, at a full install)
};

class InstallRecord
{
public:
    enum class Status {
        Ok,
        Missing,     // none there: the version came from elsewhere
        Unreadable,  // it cannot be read
        Malformed,   // not a record this launcher wrote
        OtherVersion // it describes another version than the one installed
    };

    static const QString FileName;

    // The record of a version folder just unpacked from an archive with this
    // directory: each regular file that lies there with its entry's size.
    // Folders and links are not recorded; an update always unpacks them anew.
    static InstallRecord fromInstall(const QString& version, const QString& versionFolder,
                                     const QVector<ZipEntry>& entries,
                                     const RecordDigests& digests = RecordDigests());

    // The record in a client's folder (the parent of its version folders),
    // which must describe `version`.
    static InstallRecord load(const QString& parentDir, const QString& version);
    // Replaces the record in the client's folder atomically.
    bool save(const QString& parentDir) const;
    // Removes it, for an install that leaves nothing it describes.
    static void remove(const QString& parentDir);
    // Once `versionFolder` has been put in place from an archive with this
    // directory: its record replaces whatever record the client's folder
    // held. An archive whose entries cannot be carried one by one leaves
    // none, so that the next update downloads in full. False when the
    // record could not be written (none is left then either).
    static bool recordInstall(const QString& versionFolder, const ZipDirectory& directory,
                              const RecordDigests& digests = RecordDigests());

    QByteArray toJson() const;
    static InstallRecord fromJson(const QByteArray& json);

    Status status = Status::Missing;
    QString reason; // why it is not Ok, for the diagnostic line
    QString version;
    QVector<InstalledFile> files;
};

#endif // INSTALLRECORD_H
