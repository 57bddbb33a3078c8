#ifndef ZIPDIRECTORY_H
#define ZIPDIRECTORY_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

// Reads the central directory of a ZIP archive: the list at its end of what
// it holds (names, sizes, CRC-32s, where each entry's data lies), ZIP64
// included. The steps work on bytes, so the same reading serves an archive on
// disk and the end of one fetched with a range request.
//
// Reading an archive: take its last tailBytes() bytes (or all of it when it
// is shorter) and call parseEnd(); if the result says needFrom >= 0, the
// ZIP64 record lies before those bytes: fetch from needFrom on and call
// parseEnd() again with the longer tail. Then take directorySize bytes at
// directoryOffset and call parseEntries().
class ZipDirectory
{
public:
    struct Entry
    {
        QString name;       // as stored, "/" separated; UTF-8 when the archive says so
        quint16 madeBy = 0; // version made by; the high byte is the system
        quint16 flags = 0;  // bit 0: encrypted
        quint16 method = 0; // 0 stored, 8 deflated
        quint32 crc32 = 0;
        quint64 compressedSize = 0;
        quint64 uncompressedSize = 0;
        quint64 localHeaderOffset = 0;
        quint32 externalAttributes = 0; // the Unix mode in the high 16 bits

        bool isEncrypted() const { return flags & 1; }
        bool isDirectory() const { return name.endsWith(QLatin1Char('/')); }
        // Made on Unix with a link's mode.
        bool isSymbolicLink() const;
    };

    struct End
    {
        quint64 entryCount = 0;
        quint64 directoryOffset = 0;
        quint64 directorySize = 0;
        bool zip64 = false;
        qint64 needFrom = -1; // the ZIP64 record starts here, before the tail given
    };

    // The most an end record can take at the end of an archive: the record
    // with the longest comment, the ZIP64 locator and a ZIP64 record.
    static int tailBytes() { return 22 + 0xFFFF + 20 + 56; }

    // Finds the end record in `tail`, the last bytes of an archive of
    // `fileSize` bytes. False, with a reason, when there is none or it does
    // not fit the archive.
    static bool parseEnd(const QByteArray& tail, quint64 fileSize, End* end, QString* error);
    // The directory's entries; `directory` holds exactly its bytes.
    static bool parseEntries(const QByteArray& directory, const End& end, QVector<Entry>* entries,
                             QString* error);
    // Both steps on an archive file.
    static bool readFile(const QString& path, QVector<Entry>* entries, QString* error);

    // What the entries take once unpacked, each rounded up to a disk block.
    static quint64 unpackedSize(const QVector<Entry>& entries);
    // Names that would land outside the folder they are unpacked into: an
    // absolute path, a drive letter, a ".." step (with "/" or "\\"), or a
    // path through a link that the archive itself holds.
    static QStringList unsafeNames(const QVector<Entry>& entries);
};

#endif // ZIPDIRECTORY_H
