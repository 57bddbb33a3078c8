/*
 * Builds a smaller ZIP archive from byte ranges fetched out of a larger one. For each range the
 * caller calls beginRange, passes the bytes to write in pieces of whatever size, and calls
 * endRange; finish then appends a directory of the entries that arrived, with their new offsets.
 * write drops the gaps between wanted entries, copies the entries unchanged and collects each
 * local header, which is compared with the directory once its slice is complete. A refusal sets
 * m_broken, which blocks all further steps until rewindRange cuts the output back to the start of
 * the range.
 */
#include "deltaarchive.h"

#include <QFileDevice>
#include <QIODevice>
#include <QtEndian>

namespace {

const quint32 localSignature = 0x04034b50;
const quint16 zip64ExtraId = 0x0001;
const quint16 unicodePathId = 0x7075;

// Lowest byte first, as ZIP stores its numbers: 0x0102 in a width of 2 becomes 02 01.
void put(QByteArray& bytes, int at, quint64 value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes[at + i] = char((value >> (8 * i)) & 0xFF);
}

void append(QByteArray& bytes, quint64 value, int width)
{
    const int at = bytes.size();
    bytes.resize(at + width);
    put(bytes, at, value, width);
}

ZipProblem mismatch(const ZipEntry& entry, const QString& what)
{
    return ZipProblem(
        ZipProblem::Kind::Inconsistent,
        QStringLiteral("the fetched '%1' does not match the directory: %2").arg(entry.path, what));
}

// How many of a slice's first bytes make its local header: the fixed part
// until that is in, then the whole with name and extra field.
int headerLength(const QByteArray& header)
{
    if (header.size() < ZipEntry::LocalHeaderFixedSize)
        return ZipEntry::LocalHeaderFixedSize;
    // The name's length is at offset 26 and the extra field's at 28: a name of 9 bytes and an
    // extra field of 20 give the fixed size plus 29.
    return ZipEntry::LocalHeaderFixedSize + qFromLittleEndian<quint16>(header.constData() + 26) +
           qFromLittleEndian<quint16>(header.constData() + 28);
}

} // namespace

// An offset of -1 marks an entry of which no byte has been written; finish leaves it out of the
// directory.
DeltaArchive::DeltaArchive(const QVector<ZipEntry>& entries, const RangePlan& plan,
                           QIODevice* output)
    : m_entries(entries), m_plan(plan), m_output(output), m_newOffset(entries.size(), -1)
{
}

void DeltaArchive::beginRange(int index)
{
    m_range = index;
    m_slice = 0;
    m_rangeStart = m_plan.ranges[index].start;
    m_position = m_rangeStart;
    m_writtenAtRangeStart = m_written;
    m_header.clear();
}

bool DeltaArchive::rewindRange()
{
    // Only a file can be cut back. With another kind of device the rewind fails and the state
    // stays as it was.
    auto* file = qobject_cast<QFileDevice*>(m_output);
    if (!file || !file->resize(m_writtenAtRangeStart) || !file->seek(m_writtenAtRangeStart))
        return false;
    // These offsets point into the bytes just cut off.
    for (const EntrySlice& slice : m_plan.ranges[m_range].slices)
        m_newOffset[slice.entry] = -1;
    // This has to precede beginRange, which takes m_written as the point the next rewind returns
    // to.
    m_written = m_writtenAtRangeStart;
    m_broken = false;
    beginRange(m_range);
    return true;
}

ZipProblem DeltaArchive::writeOut(const char* data, qint64 size)
{
    // A short write may have put bytes into the output that m_written does not count. Later
    // offsets would then be wrong, so nothing more is accepted.
    if (m_output->write(data, size) != size) {
        m_broken = true;
        return ZipProblem(
            ZipProblem::Kind::Truncated,
            QStringLiteral("cannot write the fetched entries: %1").arg(m_output->errorString()));
    }
    m_written += size;
    return ZipProblem();
}

ZipProblem DeltaArchive::write(const char* data, qint64 size)
{
    if (m_broken)
        return ZipProblem(ZipProblem::Kind::Inconsistent, QStringLiteral("already refused"));
    const FetchRange& range = m_plan.ranges[m_range];
    // Tested for the whole piece up front, so that none of an oversized piece is written.
    if (m_position + size > range.end) {
        m_broken = true;
        return ZipProblem(ZipProblem::Kind::Inconsistent,
                          QStringLiteral("more bytes than the range asked for"));
    }
    // Each round handles one stretch, a gap or a slice's share of the piece. With slices 100 to
    // 150 and 180 to 200, a piece of 50 bytes at 140 is split into 10 taken, 30 skipped and 10
    // taken. m_slice only moves forward, so the slices must be in ascending order without overlap.
    while (size > 0) {
        if (m_slice >= range.slices.size()) {
            m_position += size; // after the last wanted entry: nothing to keep
            break;
        }
        const EntrySlice& slice = range.slices[m_slice];
        if (m_position < slice.start) { // a gap between wanted entries
            const qint64 skip = qMin(size, slice.start - m_position);
            data += skip;
            size -= skip;
            m_position += skip;
            continue;
        }
        // Noted on the slice's first byte only, and as the position in the output: an entry
        // fetched from 5000 may start at 700 here.
        if (m_position == slice.start)
            m_newOffset[slice.entry] = m_written;
        const qint64 take = qMin(size, slice.end - m_position);
        // The header is kept from the slice's first byte on, so it holds
        // exactly the bytes before this piece until it is complete; the
        // fixed part says how long the rest is.
        const qint64 inSlice = m_position - slice.start;
        while (m_header.size() < headerLength(m_header) && m_header.size() < inSlice + take) {
            // The index in this piece of the first header byte still missing. In a large enough
            // piece one round fills the fixed part, headerLength() then grows by the name and
            // extra field, and a second round fetches those.
            const qint64 from = m_header.size() - inSlice;
            const qint64 count =
                qMin<qint64>(headerLength(m_header) - m_header.size(), take - from);
            m_header.append(data + from, int(count));
        }
        const ZipProblem written = writeOut(data, take);
        if (!written.ok())
            return written;
        data += take;
        size -= take;
        m_position += take;
        // The slice is already in the output when it is checked. If it is refused, m_broken keeps
        // finish from completing the archive, and rewindRange can cut the bytes off.
        if (m_position == slice.end) {
            const ZipProblem checked = completeSlice();
            if (!checked.ok())
                return checked;
        }
    }
    return ZipProblem();
}

ZipProblem DeltaArchive::completeSlice()
{
    const EntrySlice& slice = m_plan.ranges[m_range].slices[m_slice];
    const ZipProblem checked =
        checkLocalHeader(m_entries[slice.entry], m_header, slice.end - slice.start);
    if (!checked.ok())
        m_broken = true;
    // The collecting loop in write counts from the slice's first byte, so the next slice must
    // begin with an empty header.
    m_header.clear();
    ++m_slice;
    return checked;
}

ZipProblem DeltaArchive::endRange()
{
    const FetchRange& range = m_plan.ranges[m_range];
    if (m_broken)
        return ZipProblem(ZipProblem::Kind::Inconsistent, QStringLiteral("already refused"));
    // write never lets the position pass the end, so a difference means that bytes are missing.
    if (m_position != range.end)
        return ZipProblem(ZipProblem::Kind::Truncated,
                          QStringLiteral("%1 of the %2 bytes asked for arrived")
                              .arg(m_position - range.start)
                              .arg(range.size()));
    return ZipProblem();
}

ZipProblem DeltaArchive::finish()
{
    if (m_broken)
        return ZipProblem(ZipProblem::Kind::Inconsistent, QStringLiteral("already refused"));
    // Taken before the directory is written, because the end records must say where it starts.
    const qint64 directoryOffset = m_written;
    QByteArray directory;
    qint64 count = 0;
    // In the new archive's order: unzip unpacks in directory order.
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_newOffset[i] < 0)
            continue;
        QByteArray record = m_entries[i].record;
        // Only the offset changes in the copied record; name, sizes and CRC-32 stay as they are.
        // The field is 8 bytes wide or 4, as the entry says.
        put(record, m_entries[i].offsetFieldAt, quint64(m_newOffset[i]),
            m_entries[i].offsetIs64 ? 8 : 4);
        directory += record;
        ++count;
    }
    int planned = 0;
    for (const FetchRange& range : m_plan.ranges)
        planned += range.slices.size();
    // Catches a range that was never fetched: its entries still have the offset -1 and were
    // skipped above.
    if (count != planned)
        return ZipProblem(ZipProblem::Kind::Truncated,
                          QStringLiteral("%1 of %2 entries arrived").arg(count).arg(planned));
    const QByteArray end = endRecords(count, directoryOffset, directory.size());
    ZipProblem written = writeOut(directory.constData(), directory.size());
    if (written.ok())
        written = writeOut(end.constData(), end.size());
    return written;
}

ZipProblem DeltaArchive::checkLocalHeader(const ZipEntry& entry, const QByteArray& header,
                                          qint64 sliceSize)
{
    // The reads at fixed offsets and the two mid() calls below rely on the header being complete.
    if (header.size() < ZipEntry::LocalHeaderFixedSize || header.size() < headerLength(header))
        return mismatch(entry, QStringLiteral("its local header is cut short"));
    const char* p = header.constData();
    if (qFromLittleEndian<quint32>(p) != localSignature)
        return mismatch(entry, QStringLiteral("no local header where it should start"));
    if (qFromLittleEndian<quint16>(p + 6) != entry.flags ||
        qFromLittleEndian<quint16>(p + 8) != entry.method)
        return mismatch(entry, QStringLiteral("other flags or method"));
    const int nameLength = qFromLittleEndian<quint16>(p + 26);
    const int extraLength = qFromLittleEndian<quint16>(p + 28);
    if (header.mid(ZipEntry::LocalHeaderFixedSize, nameLength) != entry.rawName)
        return mismatch(entry, QStringLiteral("another name"));
    const QByteArray extra = header.mid(ZipEntry::LocalHeaderFixedSize + nameLength, extraLength);
    // With a data descriptor the CRC-32 and sizes follow the data, and the header's own fields may
    // be zero, so they are not compared.
    if (!(entry.flags & ZipEntry::FlagDataDescriptor)) {
        qint64 uncompressed = qFromLittleEndian<quint32>(p + 22);
        qint64 compressed = qFromLittleEndian<quint32>(p + 18);
        // 0xFFFFFFFF in either field says that the real sizes are in the ZIP64 field: the
        // uncompressed one first, then the compressed one, 8 bytes each.
        if (uncompressed == 0xFFFFFFFF || compressed == 0xFFFFFFFF) {
            // A local ZIP64 field holds both sizes, whichever overflowed.
            const QByteArray sizes = ZipDirectory::extraField(extra, zip64ExtraId);
            if (sizes.size() < 16)
                return mismatch(entry, QStringLiteral("a short ZIP64 field"));
            uncompressed = qint64(qFromLittleEndian<quint64>(sizes.constData()));
            compressed = qint64(qFromLittleEndian<quint64>(sizes.constData() + 8));
        }
        if (qFromLittleEndian<quint32>(p + 14) != entry.crc32 ||
            uncompressed != entry.uncompressedSize || compressed != entry.compressedSize)
            return mismatch(entry, QStringLiteral("another CRC-32 or size"));
    }
    const QByteArray unicode = ZipDirectory::extraField(extra, unicodePathId);
    // The field holds a version byte, a CRC-32 of 4 bytes and then the name in UTF-8, which is why
    // the name starts at 5. Versions other than 1 are not compared.
    if (unicode.size() >= 5 && unicode[0] == 1 && unicode.mid(5) != entry.path.toUtf8())
        return mismatch(entry, QStringLiteral("another name in its Unicode path field"));
    // The slice may be longer than header and data together, which leaves room for a data
    // descriptor, but not shorter.
    if (ZipEntry::LocalHeaderFixedSize + nameLength + extraLength + entry.compressedSize >
        sliceSize)
        return mismatch(entry, QStringLiteral("its data runs past the next entry"));
    return ZipProblem();
}

QByteArray DeltaArchive::endRecords(qint64 count, qint64 directoryOffset, qint64 directorySize)
{
    // The limits are themselves the marker values, so reaching one already calls for ZIP64: 65534
    // entries fit the plain record, 65535 do not.
    const bool zip64 =
        count >= 0xFFFF || directoryOffset >= 0xFFFFFFFF || directorySize >= 0xFFFFFFFF;
    QByteArray bytes;
    if (zip64) {
        // The ZIP64 record directly follows the directory; the locator after it gives this
        // position.
        const qint64 recordAt = directoryOffset + directorySize;
        append(bytes, 0x06064b50, 4);
        // The fields that follow add up to it: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        append(bytes, 44, 8); // the record's size after this field
        append(bytes, 45, 2); // made by: 4.5
        append(bytes, 45, 2); // needed: 4.5
        append(bytes, 0, 4);
        append(bytes, 0, 4);
        // Written twice, as the entries on this disk and in all, which are the same for an archive
        // in one file.
        append(bytes, quint64(count), 8);
        append(bytes, quint64(count), 8);
        append(bytes, quint64(directorySize), 8);
        append(bytes, quint64(directoryOffset), 8);
        append(bytes, 0x07064b50, 4);
        append(bytes, 0, 4);
        append(bytes, quint64(recordAt), 8);
        append(bytes, 1, 4);
    }
    append(bytes, 0x06054b50, 4);
    append(bytes, 0, 2);
    append(bytes, 0, 2);
    // The markers send a reader to the ZIP64 record. All of them are set together, even when just
    // one value is too large.
    append(bytes, zip64 ? 0xFFFF : quint64(count), 2);
    append(bytes, zip64 ? 0xFFFF : quint64(count), 2);
    append(bytes, zip64 ? 0xFFFFFFFF : quint64(directorySize), 4);
    append(bytes, zip64 ? 0xFFFFFFFF : quint64(directoryOffset), 4);
    append(bytes, 0, 2); // no comment
    return bytes;
}
