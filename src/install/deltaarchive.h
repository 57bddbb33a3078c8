#ifndef DELTAARCHIVE_H
#define DELTAARCHIVE_H

#include "rangeplan.h"
#include "zipdirectory.h"

#include <QByteArray>
#include <QVector>
#include <QtGlobal>

class QIODevice;

// Assembles the entries fetched from a new archive into a small archive of
// their own, so that the same unzip program with the same password unpacks
// them as it would the whole: each entry's local header, data and data
// descriptor are copied byte for byte (an encrypted entry's data begins with
// its encryption header), followed by a central directory of those entries
// with their records as the new archive has them, only their local header
// offsets moved.
//
// The planned ranges are fed in as they arrive, in order, each from its
// first byte; bytes between the wanted entries are dropped. Every entry's
// local header is checked against the directory when its bytes are in.
class DeltaArchive
{
public:
    // `output` is open for writing and stays owned by the caller.
    DeltaArchive(const QVector<ZipEntry>& entries, const RangePlan& plan, QIODevice* output);

    // Starts range `index` of the plan, from its first byte.
    void beginRange(int index);
    // Drops what the current range has written, to take it again from its
    // first byte; the output must be a file.
    bool rewindRange();
    // The range's next bytes; a problem when they cannot be written or an
    // entry's local header does not match the directory.
    ZipProblem write(const char* data, qint64 size);
    // The range is over: a problem when it held fewer bytes than planned.
    ZipProblem endRange();
    // Writes the directory and the end records once every range is in.
    ZipProblem finish();

    // How far into the current range the bytes have come.
    qint64 rangeReceived() const { return m_position - m_rangeStart; }

    // Whether `header` (the first bytes of an entry's slice) is the local
    // header of `entry`, and the entry's data fits in a slice of sliceSize.
    static ZipProblem checkLocalHeader(const ZipEntry& entry, const QByteArray& header,
                                       qint64 sliceSize);
    // The end records of an archive whose directory of `count` records lies
    // at directoryOffset: ZIP64 ones as well where a field would overflow.
    static QByteArray endRecords(qint64 count, qint64 directoryOffset, qint64 directorySize);

private:
    ZipProblem completeSlice();
    ZipProblem writeOut(const char* data, qint64 size);

    const QVector<ZipEntry>& m_entries;
    const RangePlan& m_plan;
    QIODevice* m_output;
    QVector<qint64> m_newOffset; // per entry; -1 until its slice is in
    int m_range = -1;
    int m_slice = 0;
    qint64 m_rangeStart = 0;
    qint64 m_position = 0; // offset in the new archive of the next byte fed
    qint64 m_written = 0;  // bytes written to output
    qint64 m_writtenAtRangeStart = 0;
    QByteArray m_header; // the current slice's first bytes, up to its local header's end
    bool m_broken = false;
};

#endif // DELTAARCHIVE_H
