/*
 * Keeps a small JSON note beside a partial download: its source, expected size and digest,
 * validator and the bytes kept. Reading, matching it to a download and judging the file's length
 * are separate steps, and read() alone does not tell whether the note fits.
 */
#include "partrecord.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

namespace {

// A record is a few hundred bytes; anything much larger is not one.
const qint64 maxRecordBytes = 64 * 1024;

} // namespace

QString PartRecord::pathFor(const QString& partPath)
{
    return partPath + QStringLiteral(".json");
}

bool PartRecord::read(const QString& path, PartRecord* record)
{
    QFile file(path);
    // The size is checked before readAll(), so an oversized file is not loaded.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maxRecordBytes)
        return false;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
    if (!document.isObject())
        return false;
    const QJsonObject object = document.object();
    // Filled separately so that the caller's record changes only on success.
    PartRecord read;
    read.url = object.value(QStringLiteral("url")).toString();
    // A missing size reads as -1, which usableBytes takes as an unknown total.
    read.size = qint64(object.value(QStringLiteral("size")).toDouble(-1));
    read.sha256 = object.value(QStringLiteral("sha256")).toString();
    read.validator = object.value(QStringLiteral("validator")).toString().toLatin1();
    read.kept = qint64(object.value(QStringLiteral("kept")).toDouble(0));
    if (read.url.isEmpty() || read.kept < 0)
        return false;
    *record = read;
    return true;
}

bool PartRecord::write(const QString& path) const
{
    const QJsonObject object{{QStringLiteral("url"), url},
                             {QStringLiteral("size"), double(size)},
                             {QStringLiteral("sha256"), sha256},
                             {QStringLiteral("validator"), QString::fromLatin1(validator)},
                             {QStringLiteral("kept"), double(kept)}};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // The result needs no check here: QSaveFile remembers a write error and commit() then returns
    // false.
    file.write(QJsonDocument(object).toJson(QJsonDocument::Compact));
    return file.commit();
}

bool PartRecord::isFor(const QString& otherUrl, qint64 otherSize, const QString& otherSha256) const
{
    return url == otherUrl && size == otherSize &&
           sha256.compare(otherSha256, Qt::CaseInsensitive) == 0;
}

qint64 PartRecord::usableBytes(qint64 fileSize) const
{
    // With 100 kept of 500, a file of 80 bytes has lost some and one of 600 is too long, so both
    // give 0. One of 300 counts in full, including what arrived after the note.
    if (fileSize < kept || (size >= 0 && fileSize > size))
        return 0;
    return fileSize;
}
