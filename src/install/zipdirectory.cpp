/*
 * Reads a ZIP archive's directory from its end backwards and judges what it lists. parseEnd()
 * finds the end record, follows it to a ZIP64 record where there is one, and yields the
 * directory's place and size; parseEntries() then walks the directory's bytes. readFile() drives
 * both on a local file, reading a longer tail when needFrom asks for it. Positions inside the
 * archive count from the file's start, while the parsers index into a buffer, so the tail must be
 * exactly the file's last bytes. unpackedSize() and unsafeNames() work on the finished list.
 */
#include "zipdirectory.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

// Written as u32() reads them: the bytes 50 4B 05 06 in the file give 0x06054b50.
const quint32 endSignature = 0x06054b50;
const quint32 zip64LocatorSignature = 0x07064b50;
const quint32 zip64EndSignature = 0x06064b50;
const quint32 entrySignature = 0x02014b50;
const int endLength = 22;
const int zip64LocatorLength = 20;
const int zip64EndLength = 56;
const int entryLength = 46;
const quint64 blockBytes = 4096;
// A directory larger than this is not one the launcher will read into memory.
const quint64 maxDirectoryBytes = 256ull * 1024 * 1024;

// Little-endian reads; the caller has checked the bounds.
quint16 u16(const QByteArray& b, qint64 at)
{
    // Plain char may be signed; read that way, a byte such as 0xFF would spread its sign over the
    // high bits.
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + at);
    return quint16(p[0] | (p[1] << 8));
}

quint32 u32(const QByteArray& b, qint64 at)
{
    // Widened before the shift, since a quint16 would be promoted to int and could overflow its
    // sign bit.
    return quint32(u16(b, at)) | (quint32(u16(b, at + 2)) << 16);
}

quint64 u64(const QByteArray& b, qint64 at)
{
    return quint64(u32(b, at)) | (quint64(u32(b, at + 4)) << 32);
}

// Returns false in every case, so a caller can report and leave in one statement; a null error
// drops the text.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// The ZIP64 extra field replaces, in this order, each of the fields that
// hold all ones.
bool readZip64Extra(const QByteArray& b, qint64 at, int length, ZipDirectory::Entry* entry,
                    bool wantsUncompressed, bool wantsCompressed, bool wantsOffset)
{
    const qint64 end = at + length;
    // The extra area is a chain of blocks, each with a 2-byte id, a 2-byte size and its data;
    // blocks with other ids are skipped.
    while (at + 4 <= end) {
        const quint16 id = u16(b, at);
        const quint16 size = u16(b, at + 2);
        at += 4;
        if (at + size > end)
            return false;
        if (id == 0x0001) {
            qint64 field = at;
            const qint64 fieldEnd = at + size;
            // An unwanted field takes no room in the block: if only the offset is wanted, it is in
            // the first 8 bytes, not at byte 16.
            auto take = [&](bool wanted, quint64* value) {
                if (!wanted)
                    return true;
                if (field + 8 > fieldEnd)
                    return false;
                *value = u64(b, field);
                field += 8;
                return true;
            };
            // The order of the calls matters, as each one moves the shared position on; && stops
            // at the first field that is missing.
            return take(wantsUncompressed, &entry->uncompressedSize) &&
                   take(wantsCompressed, &entry->compressedSize) &&
                   take(wantsOffset, &entry->localHeaderOffset);
        }
        at += size;
    }
    // With no ZIP64 block, the entry is sound only if none of its fields asked for one.
    return !(wantsUncompressed || wantsCompressed || wantsOffset);
}

bool parseZip64End(const QByteArray& tail, qint64 eocdAt, quint64 fileSize, ZipDirectory::End* end,
                   QString* error)
{
    const qint64 locatorAt = eocdAt - zip64LocatorLength;
    if (locatorAt < 0 || u32(tail, locatorAt) != zip64LocatorSignature)
        return fail(error, QStringLiteral("the ZIP64 end record is missing"));
    const quint64 recordOffset = u64(tail, locatorAt + 8);
    // The file position of the tail's first byte. For a file of 1,000,000 bytes and a tail of
    // 65,633 it is 934,367, so a record at 940,000 is at index 5,633, and one at 900,000 sets
    // needFrom.
    const quint64 tailStart = fileSize - quint64(tail.size());
    if (recordOffset + zip64EndLength > fileSize)
        return fail(error, QStringLiteral("the ZIP64 end record lies outside the archive"));
    if (recordOffset < tailStart) {
        end->needFrom = qint64(recordOffset);
        return true;
    }
    const qint64 at = qint64(recordOffset - tailStart);
    if (at + zip64EndLength > tail.size() || u32(tail, at) != zip64EndSignature)
        return fail(error, QStringLiteral("the ZIP64 end record is damaged"));
    // From here on the 64-bit values replace those parseEnd() took from the plain end record.
    end->zip64 = true;
    end->entryCount = u64(tail, at + 32);
    end->directorySize = u64(tail, at + 40);
    end->directoryOffset = u64(tail, at + 48);
    return true;
}

} // namespace

bool ZipDirectory::parseEnd(const QByteArray& tail, quint64 fileSize, End* end, QString* error)
{
    *end = End();
    if (quint64(tail.size()) > fileSize)
        return fail(error, QStringLiteral("more bytes given than the archive holds"));
    // The end record is the last one whose comment reaches no further than
    // the end of the file.
    for (qint64 at = qint64(tail.size()) - endLength; at >= 0; --at) {
        // The search runs backwards. In a tail of 100 bytes it starts at 78; a record with a
        // 10-byte comment is found at 68, as 68 + 22 + 10 = 100.
        if (u32(tail, at) != endSignature)
            continue;
        const int commentLength = u16(tail, at + 20);
        if (at + endLength + commentLength > tail.size())
            continue;
        const quint16 disk = u16(tail, at + 4);
        const quint16 directoryDisk = u16(tail, at + 6);
        end->entryCount = u16(tail, at + 10);
        end->directorySize = u32(tail, at + 12);
        end->directoryOffset = u32(tail, at + 16);
        // A field of all ones says that the real value is in the ZIP64 record. A locator before
        // the end record leads there even when no field does.
        const bool needsZip64 = end->entryCount == 0xFFFF || end->directorySize == 0xFFFFFFFF ||
                                end->directoryOffset == 0xFFFFFFFF || disk == 0xFFFF;
        if (needsZip64 || (at >= zip64LocatorLength &&
                           u32(tail, at - zip64LocatorLength) == zip64LocatorSignature)) {
            if (!parseZip64End(tail, at, fileSize, end, error))
                return false;
            // Success, but only needFrom counts now: the other fields still hold the plain
            // record's values and have not been checked.
            if (end->needFrom >= 0)
                return true;
        } else if (disk != 0 || directoryDisk != 0) {
            return fail(error, QStringLiteral("the archive spans several disks"));
        }
        const quint64 endOffset = fileSize - quint64(tail.size()) + quint64(at);
        // Subtracting after the first comparison avoids a sum that could wrap. With the end record
        // at 1000 and the directory at 900, a size of 100 passes and 101 fails.
        if (end->directoryOffset > endOffset ||
            end->directorySize > endOffset - end->directoryOffset)
            return fail(error, QStringLiteral("the directory lies outside the archive"));
        if (end->directorySize > maxDirectoryBytes)
            return fail(error, QStringLiteral("the directory is too large"));
        return true;
    }
    return fail(error, QStringLiteral("no ZIP directory was found"));
}

// After a failure the list may hold the entries read so far, so go by the return value.
bool ZipDirectory::parseEntries(const QByteArray& directory, const End& end,
                                QVector<Entry>* entries, QString* error)
{
    entries->clear();
    if (quint64(directory.size()) != end.directorySize)
        return fail(error, QStringLiteral("the directory is not the size its end record gives"));
    // Each entry takes at least its fixed header, which bounds the count.
    if (end.entryCount > quint64(directory.size()) / entryLength)
        return fail(error, QStringLiteral("the directory holds fewer entries than it claims"));
    // The check above keeps this reservation in proportion: 460 bytes can claim at most 10
    // entries.
    entries->reserve(int(end.entryCount));
    qint64 at = 0;
    for (quint64 i = 0; i < end.entryCount; ++i) {
        if (at + entryLength > directory.size() || u32(directory, at) != entrySignature)
            return fail(error, QStringLiteral("directory entry %1 is damaged").arg(i + 1));
        Entry entry;
        entry.madeBy = u16(directory, at + 4);
        entry.flags = u16(directory, at + 8);
        entry.method = u16(directory, at + 10);
        entry.crc32 = u32(directory, at + 16);
        entry.compressedSize = u32(directory, at + 20);
        entry.uncompressedSize = u32(directory, at + 24);
        const int nameLength = u16(directory, at + 28);
        const int extraLength = u16(directory, at + 30);
        const int commentLength = u16(directory, at + 32);
        entry.externalAttributes = u32(directory, at + 38);
        entry.localHeaderOffset = u32(directory, at + 42);
        const qint64 nameAt = at + entryLength;
        // Name, extra area and comment follow the fixed 46 bytes in this order. The sum is checked
        // before any of them is read.
        const qint64 next = nameAt + nameLength + extraLength + commentLength;
        if (next > directory.size())
            return fail(error, QStringLiteral("directory entry %1 is damaged").arg(i + 1));
        const QByteArray rawName = directory.mid(int(nameAt), nameLength);
        // Bit 11: the name is UTF-8; otherwise it is of the DOS code page,
        // whose ASCII part (all that the safety checks look at) is the same.
        entry.name =
            (entry.flags & 0x0800) ? QString::fromUtf8(rawName) : QString::fromLatin1(rawName);
        if (!readZip64Extra(directory, nameAt + nameLength, extraLength, &entry,
                            entry.uncompressedSize == 0xFFFFFFFF,
                            entry.compressedSize == 0xFFFFFFFF,
                            entry.localHeaderOffset == 0xFFFFFFFF))
            return fail(error, QStringLiteral("directory entry %1 is damaged").arg(i + 1));
        if (entry.localHeaderOffset >= end.directoryOffset)
            return fail(error,
                        QStringLiteral("directory entry %1 points past the data").arg(i + 1));
        entries->append(entry);
        at = next;
    }
    return true;
}

bool ZipDirectory::readFile(const QString& path, QVector<Entry>* entries, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, file.errorString());
    const quint64 size = quint64(file.size());
    qint64 from = qint64(size) - qMin<qint64>(qint64(size), tailBytes());
    End end;
    // The second round is for a ZIP64 record that lay before the first tail; parseEnd() resets the
    // result each time.
    for (int round = 0; round < 2; ++round) {
        if (!file.seek(from))
            return fail(error, file.errorString());
        const QByteArray tail = file.read(qint64(size) - from);
        if (!parseEnd(tail, size, &end, error))
            return false;
        if (end.needFrom < 0)
            break;
        from = end.needFrom;
    }
    if (end.needFrom >= 0)
        return fail(error, QStringLiteral("the ZIP64 end record cannot be found"));
    if (!file.seek(qint64(end.directoryOffset)))
        return fail(error, file.errorString());
    // A short read is caught by the size comparison in parseEntries().
    return parseEntries(file.read(qint64(end.directorySize)), end, entries, error);
}

quint64 ZipDirectory::unpackedSize(const QVector<Entry>& entries)
{
    // Sizes of 1 and 4096 each add 4096, 4097 adds 8192, and 0 adds nothing.
    quint64 total = 0;
    for (const Entry& entry : entries)
        total += (entry.uncompressedSize + blockBytes - 1) / blockBytes * blockBytes;
    return total;
}

bool ZipDirectory::Entry::isSymbolicLink() const
{
    // A high half of 0xA1FF is octal 0120777; the mask leaves 0120000, a link. A regular file's
    // 0100644 leaves 0100000.
    const quint32 unixMode = externalAttributes >> 16;
    return (madeBy >> 8) == 3 && (unixMode & 0170000) == 0120000;
}

QStringList ZipDirectory::unsafeNames(const QVector<Entry>& entries)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    const auto normal = [](QString name) {
        name.replace(QLatin1Char('\\'), QLatin1Char('/'));
        return name;
    };
    // Gathered in a pass of its own, so a link counts even when it is listed after the entries
    // below it.
    QSet<QString> links;
    for (const Entry& entry : entries) {
        if (entry.isSymbolicLink())
            links << normal(entry.name);
    }
    QStringList unsafe;
    for (const Entry& entry : entries) {
        const QString name = normal(entry.name);
        // Whole steps are compared, so "a..b" passes while "a/../b" does not. For "a/b/c" the link
        // check tries "a" and "a/b", not the full name, so a link is not reported merely for being
        // one.
        const QStringList steps = name.split(QLatin1Char('/'));
        bool escapes = name.startsWith(QLatin1Char('/')) || drive.match(name).hasMatch() ||
                       steps.contains(QStringLiteral(".."));
        // An entry under a link of the same archive is written wherever the link leads.
        for (int i = 1; i < steps.size() && !escapes; ++i)
            escapes = links.contains(QStringList(steps.mid(0, i)).join(QLatin1Char('/')));
        if (escapes)
            unsafe << entry.name;
    }
    return unsafe;
}
