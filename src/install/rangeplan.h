#ifndef RANGEPLAN_H
#define RANGEPLAN_H

#include "zipdirectory.h"

#include <QVector>
#include <QtGlobal>

// Which byte ranges of a new archive to fetch for a set of its entries.
// Each entry is fetched from its local header to where the next entry (or
// the directory) starts: that covers the local header, whose length is known
// only once it is read, the data and a data descriptor.

struct EntrySlice
{
    int entry = 0; // index into the directory's entries
    qint64 start = 0;
    qint64 end = 0; // exclusive
};

struct FetchRange
{
    qint64 start = 0;
    qint64 end = 0;             // exclusive
    QVector<EntrySlice> slices; // in file order, inside [start, end)

    qint64 size() const { return end - start; }
};

class RangePlan
{
public:
    // Two wanted entries closer than this are fetched in one request, with
    // the bytes between them. A request costs a round trip and its headers:
    // on a broadband line (20 Mbit/s, 30 ms) a round trip is worth about
    // 64 KiB, so fetching a smaller gap is cheaper than asking again, and it
    // keeps the requests few when many small files changed side by side.
    static constexpr qint64 MergeGapBytes = 64 * 1024;

    QVector<FetchRange> ranges; // in file order, never overlapping

    // Bytes the requests ask for, gaps included.
    qint64 fetchBytes() const;
    // Bytes of the wanted entries alone.
    qint64 entryBytes() const;
};

// The ranges for the wanted entries (indices into entries, any order).
RangePlan planRanges(const QVector<ZipEntry>& entries, const QVector<int>& wanted,
                     qint64 mergeGap = RangePlan::MergeGapBytes);

#endif // RANGEPLAN_H
