/*
 * Builds, stores and reads back a JSON list of the files in a newly installed version folder.
 * Recording looks at each archive entry's file on disk and writes the list beside the version
 * folder, or removes the old record when that fails. Loading checks each line first and the
 * version last, and reports trouble as a status with a reason, not as a partial list.
 */
#include "installrecord.h"

#include "filelink.h"
#include "sha256.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSet>

namespace {

// Written into each record and compared on reading, so raising it makes fromJson refuse the
// records written before.
const int formatVersion = 1;

InstallRecord failed(InstallRecord::Status status, const QString& reason)
{
    InstallRecord record;
    record.status = status;
    record.reason = reason;
    return record;
}

QString recordPath(const QString& parentDir)
{
    return QDir(parentDir).filePath(InstallRecord::FileName);
}

// JSON numbers are doubles: every qint64 a file can have fits exactly below 2^53.
bool isWhole(const QJsonValue& value, double low, double high)
{
    // The range is tested before the cast, because converting a double that does not fit a qint64
    // is undefined. A fraction fails the last test: 3.5 becomes 3, which differs.
    const double d = value.toDouble(-1.0);
    return value.isDouble() && d >= low && d <= high && d == double(qint64(d));
}

} // namespace

// A dot first and no number in it: hidden on Unix, and a version score of 0
// on every system.
const QString InstallRecord::FileName = QStringLiteral(".installed-files.json");

InstallRecord InstallRecord::fromInstall(const QString& version, const QString& versionFolder,
                                         const QVector<ZipEntry>& entries,
                                         const RecordDigests& digests)
{
    InstallRecord record;
    record.status = Status::Ok;
    record.version = version;
    const QDir folder(versionFolder);
    for (const ZipEntry& entry : entries) {
        if (entry.type != ZipEntry::Type::File)
            continue;
        const QFileInfo info(folder.filePath(entry.path));
        // The link test is needed because isFile() and size() follow a link to its target. A file
        // that is absent or of another size is left out without failing the record.
        if (info.isSymLink() || !info.isFile() || info.size() != entry.uncompressedSize)
            continue;
        InstalledFile file;
        file.path = entry.path;
        file.size = entry.uncompressedSize;
        file.crc32 = entry.crc32;
        file.modifiedMs = info.lastModified().toMSecsSinceEpoch();
        file.permissions = int(FileLink::modeOf(info.filePath()));
        file.versionMadeBy = entry.versionMadeBy;
        file.externalAttributes = entry.externalAttributes;
        // A digest handed in is preferred, as computing one reads the whole file.
        file.sha256 = digests.known.value(entry.path);
        if (file.sha256.isEmpty() && digests.computeOthers)
            file.sha256 = Sha256::hexOfFile(info.filePath());
        record.files.append(file);
    }
    return record;
}

InstallRecord InstallRecord::load(const QString& parentDir, const QString& version)
{
    QFile file(recordPath(parentDir));
    if (!file.exists())
        return failed(Status::Missing, QStringLiteral("no record of the installed files"));
    if (!file.open(QIODevice::ReadOnly))
        return failed(Status::Unreadable,
                      QStringLiteral("cannot read %1: %2").arg(FileName, file.errorString()));
    InstallRecord record = fromJson(file.readAll());
    // The version is compared only for a record that parsed, so that a malformed one keeps its own
    // status and reason.
    if (record.status == Status::Ok && record.version != version)
        return failed(
            Status::OtherVersion,
            QStringLiteral("the record describes version %1, not %2").arg(record.version, version));
    return record;
}

bool InstallRecord::save(const QString& parentDir) const
{
    QSaveFile file(recordPath(parentDir));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray json = toJson();
    // QSaveFile writes to a temporary file and commit() puts it in place, so any failure before
    // that leaves the earlier record untouched.
    return file.write(json) == json.size() && file.commit();
}

void InstallRecord::remove(const QString& parentDir)
{
    QFile::remove(recordPath(parentDir));
}

bool InstallRecord::recordInstall(const QString& versionFolder, const ZipDirectory& directory,
                                  const RecordDigests& digests)
{
    // The folder's last path component serves as the version: "clients/a/2.1.4" gives version
    // "2.1.4" and a record in "clients/a". The path must not end in a slash, or the name would be
    // empty and the parent would be the version folder itself.
    const QFileInfo folder(versionFolder);
    const QString parent = folder.absolutePath();
    if (!directory.ok()) {
        remove(parent);
        return true;
    }
    if (fromInstall(folder.fileName(), folder.absoluteFilePath(), directory.entries(), digests)
            .save(parent))
        return true;
    // A failed save keeps the old record, which would pass load()'s version check if the same
    // version had just been installed again.
    remove(parent);
    return false;
}

QByteArray InstallRecord::toJson() const
{
    QJsonArray list;
    for (const InstalledFile& file : files) {
        // The CRC is written as eight hex digits with leading zeros, so 0x1a2b becomes "00001a2b".
        // The attributes go through double because a quint32 can exceed an int.
        QJsonObject line{
            {QStringLiteral("path"), file.path},
            {QStringLiteral("size"), double(file.size)},
            {QStringLiteral("crc32"),
             QStringLiteral("%1").arg(file.crc32, 8, 16, QLatin1Char('0'))},
            {QStringLiteral("modified"), double(file.modifiedMs)},
            {QStringLiteral("permissions"), file.permissions},
            {QStringLiteral("madeBy"), int(file.versionMadeBy)},
            {QStringLiteral("attributes"), double(file.externalAttributes)},
        };
        // An unknown digest is left out instead of written empty, because fromJson rejects a
        // sha256 key whose value is not 64 digits long.
        if (!file.sha256.isEmpty())
            line.insert(QStringLiteral("sha256"), file.sha256);
        list.append(line);
    }
    const QJsonObject root{{QStringLiteral("format"), formatVersion},
                           {QStringLiteral("version"), version},
                           {QStringLiteral("files"), list}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

InstallRecord InstallRecord::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    const QJsonObject root = document.object();
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return failed(Status::Malformed, QStringLiteral("not JSON: %1").arg(error.errorString()));
    // A missing or non-numeric format reads as 0 and is refused here too.
    if (root.value(QStringLiteral("format")).toInt() != formatVersion ||
        !root.value(QStringLiteral("version")).isString() ||
        !root.value(QStringLiteral("files")).isArray())
        return failed(Status::Malformed, QStringLiteral("not a record of installed files"));

    InstallRecord record;
    record.status = Status::Ok;
    record.version = root.value(QStringLiteral("version")).toString();
    QSet<QString> seen;
    const QJsonArray list = root.value(QStringLiteral("files")).toArray();
    for (const QJsonValue& value : list) {
        // A value that is not an object becomes an empty one, whose absent crc32 then fails to
        // parse, so the line is refused.
        const QJsonObject o = value.toObject();
        InstalledFile file;
        file.path = o.value(QStringLiteral("path")).toString();
        bool crcOk = false;
        file.crc32 = o.value(QStringLiteral("crc32")).toString().toUInt(&crcOk, 16);
        file.sha256 = o.value(QStringLiteral("sha256")).toString();
        // fromHex skips characters that are not hex digits and toHex writes lower case, so only 64
        // lower-case hex digits survive the round trip unchanged. "AB" would come back as "ab" and
        // fail.
        const bool sha256Ok =
            !o.contains(QStringLiteral("sha256")) ||
            (file.sha256.size() == 64 &&
             QByteArray::fromHex(file.sha256.toLatin1()).toHex() == file.sha256.toLatin1());
        // The record lies on the player's disk: its paths are checked like an archive's.
        if (!ZipDirectory::isSafeRelativePath(file.path) || file.path.endsWith(QLatin1Char('/')) ||
            seen.contains(file.path) || !crcOk || !sha256Ok ||
            !isWhole(o.value(QStringLiteral("size")), 0, 9e15) ||
            !isWhole(o.value(QStringLiteral("modified")), -9e15, 9e15) ||
            !isWhole(o.value(QStringLiteral("permissions")), 0, 0xFFFF) ||
            !isWhole(o.value(QStringLiteral("madeBy")), 0, 0xFFFF) ||
            !isWhole(o.value(QStringLiteral("attributes")), 0, 4294967295.0))
            return failed(Status::Malformed,
                          QStringLiteral("a broken line for '%1'").arg(file.path));
        seen.insert(file.path);
        file.size = qint64(o.value(QStringLiteral("size")).toDouble());
        file.modifiedMs = qint64(o.value(QStringLiteral("modified")).toDouble());
        file.permissions = o.value(QStringLiteral("permissions")).toInt();
        file.versionMadeBy = quint16(o.value(QStringLiteral("madeBy")).toInt());
        file.externalAttributes = quint32(o.value(QStringLiteral("attributes")).toDouble());
        record.files.append(file);
    }
    return record;
}
