#ifndef PARTRECORD_H
#define PARTRECORD_H

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// What a kept part of a download is: written beside "<archive>.part" as
// "<archive>.part.json", so that the next Download of the same archive, in
// this run or a later one, asks only for the rest, and only while the file
// on the server is still the one the part was cut from.
class PartRecord
{
public:
    QString url;
    qint64 size = -1;     // the archive's length from the manifest; -1 when not given
    QString sha256;       // its digest from the manifest, lower case; empty when not given
    QByteArray validator; // the server's ETag or Last-Modified of the file
    qint64 kept = 0;      // bytes the part held when the record was last written

    static QString pathFor(const QString& partPath);
    // False when there is no record there or it does not read.
    static bool read(const QString& path, PartRecord* record);
    // Written whole or not at all.
    bool write(const QString& path) const;

    // Whether the part belongs to this archive as the manifest now describes it.
    bool isFor(const QString& url, qint64 size, const QString& sha256) const;
    // The bytes of a part that may be kept, given its file's length: all of
    // them, unless the file is shorter than the record says (something cut
    // it) or longer than the archive. A kill between two records leaves the
    // file longer than the record, and those bytes are good.
    qint64 usableBytes(qint64 fileSize) const;
};

#endif // PARTRECORD_H
