#ifndef ZIPDIRECTORY_H
#define ZIPDIRECTORY_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>

#include <utility>

// Reading a ZIP archive's central directory without its data: from the bytes
// at the end of the file (the end-of-central-directory record, ZIP64 where
// present) and then the directory itself. The launcher reads it over Range
// requests to fetch only what changed, the release tool from files on disk.
//
// Two verdicts come out. Whether the directory can be read at all: its records
// are whole and agree with one another (a full install needs that much, for
// the unpacked size and the names it checks). And whether its entries can be
// taken one by one into a folder of their own: every name is an exact
// relative path that stays inside it, every feature is one Info-ZIP's unzip
// unpacks with at most the traditional password. What fails the second is
// refused with a typed reason, and the caller takes the plain path (a full
// download and unpack) instead.

// Why an archive was refused.
class ZipProblem
{
public:
    enum class Kind {
        None,
        // The directory cannot be read:
        NotZip,       // no end-of-central-directory record where one must be
        Truncated,    // the bytes given end before a record does
        MultiDisk,    // split over several files
        Inconsistent, // records that contradict one another (overlaps, counts, offsets)
        // It can, but its entries cannot be taken one by one:
        UnsafePath,    // a name that could leave its folder, or no usable name
        DuplicatePath, // two entries for one path, or a file where a folder must be
        Unsupported    // a method, flag, file type or name encoding not carried
    };

    ZipProblem() = default;
    ZipProblem(Kind kind, QString reason) : kind(kind), reason(std::move(reason)) {}

    bool ok() const { return kind == Kind::None; }

    Kind kind = Kind::None;
    QString reason; // readable, names the entry where there is one
};

// Where the central directory lies, from the end records.
struct ZipEnd
{
    qint64 fileSize = 0;
    qint64 directoryOffset = 0;
    qint64 directorySize = 0;
    qint64 entryCount = 0;
    // Where the first end record starts (the ZIP64 one when present): the
    // directory must end exactly there.
    qint64 endRecordsOffset = 0;
    bool zip64 = false;
    ZipProblem problem;
};

// One entry of the central directory.
struct ZipEntry
{
    enum class Type { File, Directory, Symlink };

    // "/"-separated, relative; a directory's ends in "/". A name that is
    // neither ASCII nor UTF-8 is taken byte for byte (Latin-1).
    QString path;
    QByteArray rawName;
    Type type = Type::File;
    quint16 versionMadeBy = 0; // high byte: the system that made it (3 = Unix)
    quint16 versionNeeded = 0;
    quint16 flags = 0;
    quint16 method = 0;
    quint16 dosTime = 0;
    quint16 dosDate = 0;
    quint32 crc32 = 0;
    qint64 compressedSize = 0; // an encrypted entry's includes its 12-byte header
    qint64 uncompressedSize = 0;
    qint64 localHeaderOffset = 0;
    quint16 internalAttributes = 0;
    quint32 externalAttributes = 0;
    // Where the entry's bytes end in the archive: at the next entry's local
    // header or at the directory. Local header, data and data descriptor lie
    // in [localHeaderOffset, extentEnd); the local header's own length is
    // known only once it is read, so this is the range to fetch.
    qint64 extentEnd = 0;
    // The central directory record as it was read, and where in it the local
    // header offset is kept (4 bytes in the fixed part, or 8 in the ZIP64
    // extra field), so a copy of the entry elsewhere can move it.
    QByteArray record;
    int offsetFieldAt = 0;
    bool offsetIs64 = false;

    static constexpr quint16 FlagEncrypted = 0x0001;
    static constexpr quint16 FlagDataDescriptor = 0x0008;
    static constexpr quint16 FlagUtf8 = 0x0800;
    static constexpr quint16 MethodStored = 0;
    static constexpr quint16 MethodDeflated = 8;
    static constexpr int LocalHeaderFixedSize = 30;

    bool isEncrypted() const { return flags & FlagEncrypted; }
    bool madeOnUnix() const { return (versionMadeBy >> 8) == 3; }
    // The permission bits unzip gives the entry on Unix, or -1 when the
    // archive was not made on Unix and carries none.
    int unixPermissions() const;
};

class ZipDirectory
{
public:
    static constexpr qint64 EndRecordSize = 22;
    static constexpr qint64 Zip64LocatorSize = 20;
    static constexpr qint64 Zip64EndRecordSize = 56;
    static constexpr qint64 MaxCommentSize = 0xFFFF;
    // Enough of the file's end to hold the end record with the longest
    // comment, and the ZIP64 locator and end record before it.
    static constexpr qint64 TailSize =
        EndRecordSize + MaxCommentSize + Zip64LocatorSize + Zip64EndRecordSize;

    // `tail` holds the last tail.size() bytes of a file of fileSize bytes
    // (the whole file when it is shorter than TailSize).
    static ZipEnd readEnd(const QByteArray& tail, qint64 fileSize);

    // `directory` holds end.directorySize bytes read at end.directoryOffset.
    ZipDirectory(const QByteArray& directory, const ZipEnd& end);
    // Reads a whole archive on disk the same way.
    static ZipDirectory readFile(const QString& path);

    const ZipEnd& end() const { return m_end; }
    // Every entry when readable(), else none.
    const QVector<ZipEntry>& entries() const { return m_entries; }
    // The records are whole and agree: the entries are there.
    bool readable() const { return m_readable; }
    // Why the entries cannot be taken one by one: why the directory cannot
    // be read, or the first entry that cannot be carried.
    const ZipProblem& problem() const { return m_problem; }
    bool ok() const { return m_problem.ok(); }

    // What the entries take once unpacked, each rounded up to a disk block.
    static qint64 unpackedSize(const QVector<ZipEntry>& entries);
    // The names that would land outside the folder they are unpacked into,
    // whatever else the entries hold: an absolute path, a drive letter, a
    // ".." step (after "/" or "\\"), or a path through a link that the
    // archive itself holds. A full install refuses an archive with any.
    static QStringList unsafeNames(const QVector<ZipEntry>& entries);

    // False for "a/../b" and the like: paths that would not be written inside
    // their folder exactly as they read, on any system.
    static bool isSafeRelativePath(const QString& path);
    // The data of the first extra field with this id, or an empty array.
    static QByteArray extraField(const QByteArray& extra, quint16 id);

private:
    explicit ZipDirectory(ZipProblem problem) : m_problem(std::move(problem)) {}
    void read(const QByteArray& directory);
    bool readRecord(const QByteArray& directory, int& at, ZipEntry& entry);
    bool checkStoredSize(const ZipEntry& entry);
    void nameAndType(ZipEntry& entry);
    void checkCarried(const ZipEntry& entry);
    void checkPaths();
    bool computeExtents();
    // The directory cannot be read: no entries.
    bool fail(ZipProblem::Kind kind, const QString& reason);
    // It can, but not be carried: the first such problem is kept.
    void refuse(ZipProblem::Kind kind, const QString& reason);

    ZipEnd m_end;
    QVector<ZipEntry> m_entries;
    ZipProblem m_problem;
    bool m_readable = false;
};

#endif // ZIPDIRECTORY_H
