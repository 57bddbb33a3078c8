/*
 * Reads the central directory of a ZIP archive and judges whether its entries can be carried over,
 * without unpacking anything. readEnd() finds the end records in the file's last bytes, and the
 * constructor then takes exactly the directory bytes they describe and parses them record by
 * record. Trouble comes in two grades: fail() drops all entries and stops the reading, while
 * refuse() notes the first objection and keeps the entries. Extents are computed once every record
 * is read, and only after that is the directory marked readable and its paths compared with each
 * other.
 */
#include "zipdirectory.h"

#include <QFile>
#include <QSet>
#include <QStringList>
#include <QtEndian>

#include <algorithm>

namespace {

// Signatures are compared as little-endian numbers, so 0x06054b50 stands in the file as the bytes
// 50 4B 05 06.
const quint32 endSignature = 0x06054b50;
const quint32 zip64LocatorSignature = 0x07064b50;
const quint32 zip64EndSignature = 0x06064b50;
const quint32 centralSignature = 0x02014b50;
// The part of a central record before its name, extra fields and comment. It is also the least a
// record can take, which readEnd() uses to bound the entry count.
const int centralFixedSize = 46;
const quint16 zip64ExtraId = 0x0001;
const quint16 unicodePathId = 0x7075;

// The directory is held in memory whole. A million entries fit in far less;
// anything larger is no client archive.
const qint64 maxDirectorySize = qint64(256) * 1024 * 1024;

// Flags whose meaning stays inside the entry's bytes, which are copied
// verbatim: the traditional password, the deflate level, the data
// descriptor after the data, UTF-8 names. Every other bit (strong
// encryption, masked headers, patch data, reserved ones) is refused.
const quint16 carriedFlags = 0x0001 | 0x0002 | 0x0004 | 0x0008 | 0x0800;
// 4.5: ZIP64. Later versions need features Info-ZIP's unzip does not have.
const int highestVersionNeeded = 45;

// File type bits of a Unix mode, in octal, to be used after shifting the external attributes right
// by 16. A mode of 0100644 masked with 0170000 gives 0100000, a regular file.
const quint32 unixTypeMask = 0170000;
const quint32 unixRegular = 0100000;
const quint32 unixDirectory = 0040000;
const quint32 unixSymlink = 0120000;
const quint32 dosDirectoryAttribute = 0x10;

QString hexOffset(qint64 offset)
{
    return QStringLiteral("0x%1").arg(offset, 0, 16);
}

// Works on its own copy of `end`, so the result keeps whatever was already read next to the
// problem.
ZipEnd endProblem(ZipEnd end, ZipProblem::Kind kind, const QString& reason)
{
    end.problem = ZipProblem(kind, reason);
    return end;
}

// The last end record in `tail` whose comment reaches exactly to the end: a
// comment may itself hold the signature, so the length must agree too.
int findEndRecord(const QByteArray& tail)
{
    // The search runs backwards from the last place a record fits, over at most the longest
    // comment. In a tail of 100 bytes with a 10-byte comment, the 22-byte record is found at 68,
    // since 68 + 22 + 10 = 100.
    const int last = int(tail.size() - ZipDirectory::EndRecordSize);
    const int first = int(qMax<qint64>(0, last - ZipDirectory::MaxCommentSize));
    for (int at = last; at >= first; --at) {
        const char* p = tail.constData() + at;
        if (qFromLittleEndian<quint32>(p) == endSignature &&
            at + ZipDirectory::EndRecordSize + qFromLittleEndian<quint16>(p + 20) == tail.size())
            return at;
    }
    return -1;
}

// Needs a locator right before `endAt`, which the caller has checked. On success it fills the
// counts and offsets of `end`; on failure it sets only the problem and returns false.
bool readZip64End(const QByteArray& tail, qint64 tailOffset, int endAt, ZipEnd& end)
{
    const int locatorAt = int(endAt - ZipDirectory::Zip64LocatorSize);
    const char* locator = tail.constData() + locatorAt;
    const quint32 recordDisk = qFromLittleEndian<quint32>(locator + 4);
    const qint64 recordOffset = qint64(qFromLittleEndian<quint64>(locator + 8));
    const quint32 disks = qFromLittleEndian<quint32>(locator + 16);
    if (recordDisk != 0 || disks != 1) {
        end.problem = ZipProblem(ZipProblem::Kind::MultiDisk,
                                 QStringLiteral("split over %1 files").arg(disks));
        return false;
    }
    // A record with an extensible data sector (only strong encryption writes
    // one) would not end right at the locator.
    const qint64 expectedAt = tailOffset + locatorAt - ZipDirectory::Zip64EndRecordSize;
    if (recordOffset != expectedAt) {
        end.problem = ZipProblem(ZipProblem::Kind::Unsupported,
                                 QStringLiteral("a ZIP64 end record at %1, not before its locator")
                                     .arg(hexOffset(recordOffset)));
        return false;
    }
    // Guards the pointer arithmetic below. With a tail that starts at 1000 and a locator 30 bytes
    // into it, the 56-byte record would start at 974, outside the buffer.
    if (expectedAt < tailOffset) {
        end.problem = ZipProblem(ZipProblem::Kind::Truncated,
                                 QStringLiteral("the ZIP64 end record lies before the bytes read"));
        return false;
    }
    const char* record = tail.constData() + (expectedAt - tailOffset);
    // The record's size field leaves out the signature and itself, 12 bytes in all, so 44 means a
    // record of 56 bytes with nothing appended.
    if (qFromLittleEndian<quint32>(record) != zip64EndSignature ||
        qFromLittleEndian<quint64>(record + 4) != 44) {
        end.problem = ZipProblem(ZipProblem::Kind::Inconsistent,
                                 QStringLiteral("no ZIP64 end record where its locator points"));
        return false;
    }
    // The record's own disk and the directory's disk must both be 0, and the entries on this disk
    // must equal the entries in total.
    if (qFromLittleEndian<quint32>(record + 16) != 0 ||
        qFromLittleEndian<quint32>(record + 20) != 0 ||
        qFromLittleEndian<quint64>(record + 24) != qFromLittleEndian<quint64>(record + 32)) {
        end.problem =
            ZipProblem(ZipProblem::Kind::MultiDisk, QStringLiteral("split over several files"));
        return false;
    }
    end.entryCount = qint64(qFromLittleEndian<quint64>(record + 32));
    end.directorySize = qint64(qFromLittleEndian<quint64>(record + 40));
    end.directoryOffset = qint64(qFromLittleEndian<quint64>(record + 48));
    end.endRecordsOffset = expectedAt;
    end.zip64 = true;
    return true;
}

// A 16- or 32-bit field of the classic end record either holds the value or
// says "see the ZIP64 record" with all bits set.
template <typename T> bool agrees(T classic, qint64 value)
{
    // The outer cast matters for quint16: ~T(0) is computed as int and gives -1, which no quint16
    // equals. With it, 0xFFFF agrees with 70000, while 12 agrees only with 12.
    return classic == T(~T(0)) || qint64(classic) == value;
}

bool isValidUtf8(const QByteArray& raw, QString& text)
{
    // Decoding replaces malformed bytes with U+FFFD, which encodes differently from them, so only
    // valid input survives the round trip. `text` is filled even when the result is false.
    text = QString::fromUtf8(raw);
    return text.toUtf8() == raw;
}

bool isAscii(const QByteArray& raw)
{
    // Where char is signed, bytes from 0x80 up are negative and would pass the comparison without
    // the cast to uchar.
    return std::all_of(raw.begin(), raw.end(), [](char c) { return uchar(c) < 0x80; });
}

} // namespace

int ZipEntry::unixPermissions() const
{
    // The upper 16 bits hold the Unix mode. The mask keeps the permissions with the setuid, setgid
    // and sticky bits, so 0100755 gives 0755; -1 says that there is no Unix mode to read.
    return madeOnUnix() ? int((externalAttributes >> 16) & 07777) : -1;
}

// `tail` must be the last bytes of a file of `fileSize` bytes, because positions in it become file
// offsets by adding the difference of the two sizes. A result without a problem describes a
// directory that ends exactly where the end records start and has room for its entry count.
ZipEnd ZipDirectory::readEnd(const QByteArray& tail, qint64 fileSize)
{
    ZipEnd end;
    end.fileSize = fileSize;
    if (tail.size() > fileSize)
        return endProblem(end, ZipProblem::Kind::Inconsistent,
                          QStringLiteral("more bytes than the file holds"));
    if (tail.size() < EndRecordSize)
        return endProblem(end, ZipProblem::Kind::NotZip,
                          QStringLiteral("too short to be a ZIP archive"));
    const qint64 tailOffset = fileSize - tail.size();
    const int endAt = findEndRecord(tail);
    if (endAt < 0)
        return endProblem(end, ZipProblem::Kind::NotZip,
                          QStringLiteral("no end-of-central-directory record"));

    const char* p = tail.constData() + endAt;
    const quint16 disk = qFromLittleEndian<quint16>(p + 4);
    const quint16 directoryDisk = qFromLittleEndian<quint16>(p + 6);
    const quint16 entriesHere = qFromLittleEndian<quint16>(p + 8);
    const quint16 entries = qFromLittleEndian<quint16>(p + 10);
    const quint32 size = qFromLittleEndian<quint32>(p + 12);
    const quint32 offset = qFromLittleEndian<quint32>(p + 16);

    // The position is tested first, since with fewer bytes in front of the end record the
    // locator's signature would be read from before the buffer.
    const bool hasLocator =
        endAt >= Zip64LocatorSize &&
        qFromLittleEndian<quint32>(p - Zip64LocatorSize) == zip64LocatorSignature;
    if (hasLocator) {
        if (!readZip64End(tail, tailOffset, endAt, end))
            return end;
        // The 64-bit values are already in `end`; the classic fields may only repeat them or defer
        // to them. A mismatch would let two readers see two different directories.
        if (!agrees(entries, end.entryCount) || !agrees(entriesHere, end.entryCount) ||
            !agrees(size, end.directorySize) || !agrees(offset, end.directoryOffset))
            return endProblem(end, ZipProblem::Kind::Inconsistent,
                              QStringLiteral("the end records disagree"));
    } else {
        if ((disk != 0 && disk != 0xFFFF) || (directoryDisk != 0 && directoryDisk != 0xFFFF) ||
            entriesHere != entries)
            return endProblem(end, ZipProblem::Kind::MultiDisk,
                              QStringLiteral("split over several files"));
        end.entryCount = entries;
        end.directorySize = size;
        end.directoryOffset = offset;
        end.endRecordsOffset = tailOffset + endAt;
    }

    // Bytes before the first entry (a self-extractor's program) or between
    // the directory and its end record shift every offset: not carried.
    if (end.directoryOffset < 0 || end.directorySize < 0 ||
        end.directoryOffset + end.directorySize != end.endRecordsOffset)
        return endProblem(end, ZipProblem::Kind::Inconsistent,
                          QStringLiteral("the directory does not end where its end record starts"));
    // Each record takes at least 46 bytes: a directory of 4599 bytes has room for 99 entries, so a
    // count of 100 is refused. Together with the size limit below this keeps an accepted count
    // under six million, which fits the int that read() reserves with. An empty archive, with 0
    // entries in 0 bytes, passes.
    if (end.entryCount < 0 || end.entryCount > end.directorySize / centralFixedSize)
        return endProblem(end, ZipProblem::Kind::Inconsistent,
                          QStringLiteral("%1 entries cannot fit in a directory of %2 bytes")
                              .arg(end.entryCount)
                              .arg(end.directorySize));
    if (end.directorySize > maxDirectorySize)
        return endProblem(end, ZipProblem::Kind::Unsupported,
                          QStringLiteral("a directory of %1 bytes").arg(end.directorySize));
    return end;
}

// A problem in `end` is taken over as it is, without looking at the directory bytes. Otherwise
// their length must match the end record exactly, which also catches a short read.
ZipDirectory::ZipDirectory(const QByteArray& directory, const ZipEnd& end) : m_end(end)
{
    if (!end.problem.ok()) {
        m_problem = end.problem;
        return;
    }
    if (directory.size() != end.directorySize) {
        fail(ZipProblem::Kind::Truncated, QStringLiteral("%1 bytes of a %2-byte directory")
                                              .arg(directory.size())
                                              .arg(end.directorySize));
        return;
    }
    read(directory);
}

ZipDirectory ZipDirectory::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ZipDirectory(
            ZipProblem(ZipProblem::Kind::NotZip,
                       QStringLiteral("cannot read it: %1").arg(file.errorString())));
    // A file smaller than TailSize is read whole, and the tail then starts at offset 0.
    const qint64 size = file.size();
    const qint64 tailSize = qMin(size, TailSize);
    file.seek(size - tailSize);
    const ZipEnd end = readEnd(file.read(tailSize), size);
    // The sizes and offsets of a bad end record must not be used for seeking; the constructor only
    // passes the problem on.
    if (!end.problem.ok())
        return ZipDirectory(QByteArray(), end);
    file.seek(end.directoryOffset);
    return ZipDirectory(file.read(end.directorySize), end);
}

// For damage that leaves the directory without a trustworthy reading. It replaces an earlier
// refusal and drops the entries read so far, so no half-read list remains. The result is false so
// that callers can write `return fail(...)`.
bool ZipDirectory::fail(ZipProblem::Kind kind, const QString& reason)
{
    m_problem = ZipProblem(kind, reason);
    m_entries.clear();
    m_readable = false;
    return false;
}

// For archives that can be read but not carried. The first objection stays, and later ones are
// dropped.
void ZipDirectory::refuse(ZipProblem::Kind kind, const QString& reason)
{
    if (m_problem.ok())
        m_problem = ZipProblem(kind, reason);
}

// The records and the bytes must run out together: too few records, or bytes left after the last
// one, both fail. `at` is the offset of the next record and is moved on by readRecord().
void ZipDirectory::read(const QByteArray& directory)
{
    m_entries.reserve(int(m_end.entryCount));
    int at = 0;
    for (qint64 i = 0; i < m_end.entryCount; ++i) {
        if (at == directory.size()) {
            fail(ZipProblem::Kind::Inconsistent,
                 QStringLiteral("%1 records where the end record counts %2")
                     .arg(i)
                     .arg(m_end.entryCount));
            return;
        }
        ZipEntry entry;
        if (!readRecord(directory, at, entry))
            return;
        // Comes before the two checks, since their messages use the path and checkCarried() goes
        // by the type.
        nameAndType(entry);
        if (!checkStoredSize(entry))
            return;
        // An entry refused here is still appended, so the list stays complete and matches the
        // directory.
        checkCarried(entry);
        m_entries.append(entry);
    }
    if (at != directory.size()) {
        fail(ZipProblem::Kind::Inconsistent, QStringLiteral("%1 bytes after the last of %2 entries")
                                                 .arg(directory.size() - at)
                                                 .arg(m_end.entryCount));
        return;
    }
    // Needs the whole list, because an entry's end is known only from the entry that follows it in
    // the file.
    if (!computeExtents())
        return;
    m_readable = true;
    // Can only refuse, so the directory stays readable even when two paths clash.
    checkPaths();
}

// Checks the fixed part first, because the three lengths lie in it, and then the whole record they
// add up to. `at` moves on only when the record is accepted.
bool ZipDirectory::readRecord(const QByteArray& directory, int& at, ZipEntry& entry)
{
    if (directory.size() - at < centralFixedSize)
        return fail(ZipProblem::Kind::Truncated,
                    QStringLiteral("the directory ends inside a record"));
    const char* p = directory.constData() + at;
    if (qFromLittleEndian<quint32>(p) != centralSignature)
        return fail(
            ZipProblem::Kind::Inconsistent,
            QStringLiteral("no directory record at %1").arg(hexOffset(m_end.directoryOffset + at)));
    const int nameLength = qFromLittleEndian<quint16>(p + 28);
    const int extraLength = qFromLittleEndian<quint16>(p + 30);
    const int commentLength = qFromLittleEndian<quint16>(p + 32);
    const int recordSize = centralFixedSize + nameLength + extraLength + commentLength;
    if (directory.size() - at < recordSize)
        return fail(ZipProblem::Kind::Truncated,
                    QStringLiteral("the directory ends inside a record"));

    entry.versionMadeBy = qFromLittleEndian<quint16>(p + 4);
    entry.versionNeeded = qFromLittleEndian<quint16>(p + 6);
    entry.flags = qFromLittleEndian<quint16>(p + 8);
    entry.method = qFromLittleEndian<quint16>(p + 10);
    entry.dosTime = qFromLittleEndian<quint16>(p + 12);
    entry.dosDate = qFromLittleEndian<quint16>(p + 14);
    entry.crc32 = qFromLittleEndian<quint32>(p + 16);
    const quint32 compressed = qFromLittleEndian<quint32>(p + 20);
    const quint32 uncompressed = qFromLittleEndian<quint32>(p + 24);
    const quint16 diskStart = qFromLittleEndian<quint16>(p + 34);
    entry.internalAttributes = qFromLittleEndian<quint16>(p + 36);
    entry.externalAttributes = qFromLittleEndian<quint32>(p + 38);
    const quint32 offset = qFromLittleEndian<quint32>(p + 42);
    entry.rawName = QByteArray(p + centralFixedSize, nameLength);
    // A copy of the whole record, with name, extra fields and comment, that does not depend on the
    // directory buffer.
    entry.record = QByteArray(p, recordSize);
    entry.compressedSize = compressed;
    entry.uncompressedSize = uncompressed;
    entry.localHeaderOffset = offset;
    // Where in `record` the local header's offset stands: the 4-byte field at 42, unless a ZIP64
    // field holds it in 8 bytes, as set further down.
    entry.offsetFieldAt = 42;
    const QString label = QString::fromUtf8(entry.rawName);

    // The ZIP64 extra field holds, in this order, only the values whose
    // fixed field is all ones.
    bool needSizes64 = uncompressed == 0xFFFFFFFF || compressed == 0xFFFFFFFF;
    bool needOffset64 = offset == 0xFFFFFFFF;
    bool needDisk32 = diskStart == 0xFFFF;
    const int extraStart = centralFixedSize + nameLength;
    // Walks the extra fields, each an id and a length of 2 bytes followed by the data. One to
    // three bytes left over cannot form a header and count as broken. Each step moves at least 4
    // bytes, so the loop ends even on fields of length 0.
    for (int x = extraStart; x < extraStart + extraLength;) {
        if (extraStart + extraLength - x < 4)
            return fail(ZipProblem::Kind::Inconsistent,
                        QStringLiteral("a broken extra field in '%1'").arg(label));
        const quint16 id = qFromLittleEndian<quint16>(p + x);
        const int length = qFromLittleEndian<quint16>(p + x + 2);
        const int dataAt = x + 4;
        if (dataAt + length > extraStart + extraLength)
            return fail(ZipProblem::Kind::Inconsistent,
                        QStringLiteral("a broken extra field in '%1'").arg(label));
        if (id == zip64ExtraId) {
            int y = dataAt;
            // Takes the next 8 bytes and moves `y` past them, or leaves both alone when the field
            // is too short. A value with its top bit set turns negative; computeExtents() rejects
            // that for offsets and compressed sizes.
            auto take64 = [&](qint64& value) {
                if (y + 8 > dataAt + length)
                    return false;
                value = qint64(qFromLittleEndian<quint64>(p + y));
                y += 8;
                return true;
            };
            // The order of these tests is the order of the values in the field, and `y` skips only
            // those present. With a 5-byte name and this field first, the data starts at 55: the
            // offset stands there if it alone is all ones, but at 71 if both sizes are too.
            if (uncompressed == 0xFFFFFFFF && !take64(entry.uncompressedSize))
                return fail(ZipProblem::Kind::Inconsistent,
                            QStringLiteral("a short ZIP64 field in '%1'").arg(label));
            if (compressed == 0xFFFFFFFF && !take64(entry.compressedSize))
                return fail(ZipProblem::Kind::Inconsistent,
                            QStringLiteral("a short ZIP64 field in '%1'").arg(label));
            if (offset == 0xFFFFFFFF) {
                // Has to be noted before take64() moves `y` past the value.
                entry.offsetFieldAt = y;
                entry.offsetIs64 = true;
                if (!take64(entry.localHeaderOffset))
                    return fail(ZipProblem::Kind::Inconsistent,
                                QStringLiteral("a short ZIP64 field in '%1'").arg(label));
            }
            if (diskStart == 0xFFFF) {
                if (y + 4 > dataAt + length || qFromLittleEndian<quint32>(p + y) != 0)
                    return fail(ZipProblem::Kind::MultiDisk,
                                QStringLiteral("'%1' lies on another disk").arg(label));
            }
            // One ZIP64 field settles all three, since anything missing from it has already failed
            // above.
            needSizes64 = needOffset64 = needDisk32 = false;
        }
        x = dataAt + length;
    }
    if (needSizes64 || needOffset64 || needDisk32)
        return fail(ZipProblem::Kind::Inconsistent,
                    QStringLiteral("'%1' lacks its ZIP64 field").arg(label));
    // A disk number of 0xFFFF needs no test here, as its real value was compared with 0 in the
    // ZIP64 field.
    if (diskStart != 0 && diskStart != 0xFFFF)
        return fail(ZipProblem::Kind::MultiDisk,
                    QStringLiteral("'%1' lies on another disk").arg(label));
    at += recordSize;
    return true;
}

// Decodes the name by its bytes alone, without asking the UTF-8 flag. Bytes that are not UTF-8 are
// taken as Latin-1, which gives each byte a character, so that the entry still has a path to show;
// checkCarried() refuses such a name.
void ZipDirectory::nameAndType(ZipEntry& entry)
{
    QString name;
    if (isAscii(entry.rawName))
        name = QString::fromLatin1(entry.rawName);
    else if (!isValidUtf8(entry.rawName, name))
        name = QString::fromLatin1(entry.rawName);
    entry.path = name;
    const quint32 unixType = (entry.externalAttributes >> 16) & unixTypeMask;
    // The trailing slash outranks the Unix type. A name such as "a/" with a symlink's mode becomes
    // a directory here and is then refused by checkCarried() for its mode.
    if (name.endsWith(QLatin1Char('/')))
        entry.type = ZipEntry::Type::Directory;
    else if (entry.madeOnUnix() && unixType == unixSymlink)
        entry.type = ZipEntry::Type::Symlink;
    else
        entry.type = ZipEntry::Type::File;
}

bool ZipDirectory::checkStoredSize(const ZipEntry& entry)
{
    // Traditional encryption puts a 12-byte header before the data and counts it as compressed, so
    // 100 stored bytes take 112 when encrypted.
    const qint64 header = entry.isEncrypted() ? 12 : 0;
    if (entry.method == ZipEntry::MethodStored &&
        entry.compressedSize != entry.uncompressedSize + header)
        return fail(ZipProblem::Kind::Inconsistent,
                    QStringLiteral("stored '%1' changes size").arg(entry.path));
    return true;
}

// Tests one entry against what can be copied unchanged. The first objection ends the checks of
// this entry, and refuse() keeps it only if no earlier entry had one.
void ZipDirectory::checkCarried(const ZipEntry& entry)
{
    const QString& name = entry.path;
    QString utf8;
    if (!isAscii(entry.rawName) && !isValidUtf8(entry.rawName, utf8))
        return refuse(ZipProblem::Kind::Unsupported,
                      QStringLiteral("a name that is not UTF-8 (%1)")
                          .arg(QString::fromLatin1(entry.rawName.toHex())));
    if (!isSafeRelativePath(name))
        return refuse(ZipProblem::Kind::UnsafePath, QStringLiteral("the name '%1'").arg(name));
    // unzip writes the file under the name of a Unicode path field whose
    // checksum matches the name; only one that says the same is harmless.
    const int extraAt = centralFixedSize + entry.rawName.size();
    // The extra fields start after the fixed part and the name, and their length stands at 30 in
    // the record. Cutting by that length keeps the comment out of the search.
    const QByteArray unicode = extraField(
        entry.record.mid(extraAt, qFromLittleEndian<quint16>(entry.record.constData() + 30)),
        unicodePathId);
    // The field holds a version byte, a 4-byte checksum and then the name, hence the 5. The
    // checksum is not compared, so a differing name is refused even where it would not match.
    if (unicode.size() >= 5 && unicode[0] == 1 && unicode.mid(5) != name.toUtf8())
        return refuse(
            ZipProblem::Kind::Unsupported,
            QStringLiteral("'%1' carries another name in its Unicode path field").arg(name));

    // Flags 0x0808 pass, a data descriptor and a UTF-8 name; 0x0041 leaves 0x0040 after the mask
    // and is refused.
    if (entry.flags & ~carriedFlags)
        return refuse(ZipProblem::Kind::Unsupported, QStringLiteral("flags 0x%1 on '%2'")
                                                         .arg(entry.flags, 4, 16, QLatin1Char('0'))
                                                         .arg(name));
    if (entry.method != ZipEntry::MethodStored && entry.method != ZipEntry::MethodDeflated)
        return refuse(
            ZipProblem::Kind::Unsupported,
            QStringLiteral("'%1' is compressed with method %2").arg(name).arg(entry.method));
    // The low byte holds the version times ten: 20 means 2.0 and passes, 51 is refused.
    if ((entry.versionNeeded & 0xFF) > highestVersionNeeded)
        return refuse(
            ZipProblem::Kind::Unsupported,
            QStringLiteral("version %1 needed for '%2'").arg(entry.versionNeeded & 0xFF).arg(name));

    const quint32 unixType = (entry.externalAttributes >> 16) & unixTypeMask;
    if (entry.type == ZipEntry::Type::Directory) {
        // A type of 0 means that the mode names no type, which is accepted for folders and files
        // alike.
        if (entry.madeOnUnix() && unixType != 0 && unixType != unixDirectory)
            return refuse(ZipProblem::Kind::Unsupported,
                          QStringLiteral("'%1' is no plain folder").arg(name));
        if (entry.uncompressedSize != 0)
            return refuse(ZipProblem::Kind::Unsupported,
                          QStringLiteral("the folder '%1' holds data").arg(name));
    } else if (entry.type == ZipEntry::Type::File) {
        // A folder without its "/", a device, a pipe or a socket.
        if (entry.madeOnUnix() && unixType != 0 && unixType != unixRegular)
            return refuse(ZipProblem::Kind::Unsupported,
                          QStringLiteral("'%1' is no plain file").arg(name));
        if (!entry.madeOnUnix() && (entry.externalAttributes & dosDirectoryAttribute))
            return refuse(ZipProblem::Kind::Unsupported,
                          QStringLiteral("'%1' is a folder without a '/'").arg(name));
    }
}

// Gives the data of the first field with this id. A missing field and an empty one both give an
// empty array, and the search stops at a field that runs past the end.
QByteArray ZipDirectory::extraField(const QByteArray& extra, quint16 id)
{
    for (int x = 0; x + 4 <= extra.size();) {
        const int length = qFromLittleEndian<quint16>(extra.constData() + x + 2);
        if (x + 4 + length > extra.size())
            break;
        if (qFromLittleEndian<quint16>(extra.constData() + x) == id)
            return extra.mid(x + 4, length);
        x += 4 + length;
    }
    return QByteArray();
}

bool ZipDirectory::isSafeRelativePath(const QString& path)
{
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    for (const QChar c : path) {
        // Control characters, backslashes and colons mean other things on
        // other systems (a separator, a drive, an alternate stream).
        if (c.unicode() < 0x20 || c.unicode() == 0x7F || c == QLatin1Char('\\') ||
            c == QLatin1Char(':'))
            return false;
    }
    // Only one trailing slash is taken off: "a/" passes as a folder, while "a//" leaves an empty
    // part and fails. Parts are compared whole, so "a..b" passes and "a/../b" does not.
    const QString body = path.endsWith(QLatin1Char('/')) ? path.chopped(1) : path;
    const QStringList parts = body.split(QLatin1Char('/'));
    return std::none_of(parts.begin(), parts.end(), [](const QString& part) {
        return part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..");
    });
}

void ZipDirectory::checkPaths()
{
    // Compared without case: on the launcher's home system "Data/a" and
    // "data/A" are one file, and unpacking both would leave either.
    QSet<QString> seen;
    // The lower-case names of all folders that some entry lies in, whether or not they have
    // entries of their own.
    QSet<QString> folders;
    for (const ZipEntry& entry : qAsConst(m_entries)) {
        const QString key = entry.path.toLower();
        // Without its slash, a folder "a/" clashes with a file "a" as well as with a second "a/".
        const QString bare = key.endsWith(QLatin1Char('/')) ? key.chopped(1) : key;
        if (seen.contains(bare))
            return refuse(ZipProblem::Kind::DuplicatePath,
                          QStringLiteral("'%1' comes twice").arg(entry.path));
        seen.insert(bare);
        // Adds each parent in turn: "a/b/c" puts in "a" and "a/b", but not the entry itself.
        for (int slash = bare.indexOf(QLatin1Char('/')); slash >= 0;
             slash = bare.indexOf(QLatin1Char('/'), slash + 1))
            folders.insert(bare.left(slash));
    }
    // A second pass, because a file may be listed before the entries that use its name as a
    // folder. Links count as files here.
    for (const ZipEntry& entry : qAsConst(m_entries)) {
        if (entry.type != ZipEntry::Type::Directory && folders.contains(entry.path.toLower()))
            return refuse(ZipProblem::Kind::DuplicatePath,
                          QStringLiteral("'%1' is both a file and a folder").arg(entry.path));
    }
}

// Sets where each entry's bytes end: at the next local header in the file, or at the directory for
// the last one. The extent therefore also takes in a data descriptor or a gap after the data.
bool ZipDirectory::computeExtents()
{
    // Indexes are sorted instead of the entries, which keep the order of the directory.
    QVector<int> order(m_entries.size());
    for (int i = 0; i < order.size(); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [this](int a, int b) {
        return m_entries[a].localHeaderOffset < m_entries[b].localHeaderOffset;
    });
    for (int k = 0; k < order.size(); ++k) {
        ZipEntry& entry = m_entries[order[k]];
        const qint64 next = k + 1 < order.size() ? m_entries[order[k + 1]].localHeaderOffset
                                                 : m_end.directoryOffset;
        // The least an entry takes: its fixed header, its name, its data.
        const qint64 least = entry.localHeaderOffset + ZipEntry::LocalHeaderFixedSize +
                             entry.rawName.size() + entry.compressedSize;
        // An entry at 0 with a 5-byte name and 100 bytes of data takes at least 30 + 5 + 100 =
        // 135, so the next may start at 135 but not at 134. Two entries that share one header fail
        // too, as the first would have no room.
        if (entry.localHeaderOffset < 0 || entry.compressedSize < 0 || least > next)
            return fail(ZipProblem::Kind::Inconsistent,
                        QStringLiteral("'%1' overlaps what follows it").arg(entry.path));
        entry.extentEnd = next;
    }
    return true;
}

// Rounds each size up to whole 4096-byte blocks before adding: 4097 bytes count as 8192, 4096 as
// 4096 and an empty entry as 0.
qint64 ZipDirectory::unpackedSize(const QVector<ZipEntry>& entries)
{
    const qint64 block = 4096;
    qint64 total = 0;
    for (const ZipEntry& entry : entries)
        total += (entry.uncompressedSize + block - 1) / block * block;
    return total;
}

// Lists the entries whose names could lead outside the target folder, spelled as in the archive.
// It works on the given list alone and does not rely on the checks made while reading.
QStringList ZipDirectory::unsafeNames(const QVector<ZipEntry>& entries)
{
    // Backslashes count as separators, so "..\a" is caught by the same steps as "../a". The name
    // is taken by value because replace() changes it in place.
    const auto normal = [](QString name) {
        return name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    };
    const auto isDrive = [](const QString& name) {
        return name.size() >= 2 && name[1] == QLatin1Char(':') && name[0].unicode() < 0x80 &&
               name[0].isLetter();
    };
    // Collected before any entry is judged, since a link may be listed after the entries beneath
    // it.
    QSet<QString> links;
    for (const ZipEntry& entry : entries) {
        if (entry.type == ZipEntry::Type::Symlink)
            links << normal(entry.path);
    }
    QStringList unsafe;
    for (const ZipEntry& entry : entries) {
        const QString name = normal(entry.path);
        const QStringList steps = name.split(QLatin1Char('/'));
        bool escapes = name.startsWith(QLatin1Char('/')) || isDrive(name) ||
                       steps.contains(QStringLiteral(".."));
        // An entry under a link of the same archive is written wherever the link leads.
        for (int i = 1; i < steps.size() && !escapes; ++i)
            escapes = links.contains(QStringList(steps.mid(0, i)).join(QLatin1Char('/')));
        if (escapes)
            unsafe << entry.path;
    }
    return unsafe;
}
