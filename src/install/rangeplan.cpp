/*
 * Turns wanted archive entries into byte ranges to request, by sorting their extents by offset,
 * dropping repeated indices and joining neighbours whose gap is small enough.
 */
#include "rangeplan.h"

#include <algorithm>

qint64 RangePlan::fetchBytes() const
{
    qint64 total = 0;
    for (const FetchRange& range : ranges)
        total += range.size();
    return total;
}

qint64 RangePlan::entryBytes() const
{
    qint64 total = 0;
    for (const FetchRange& range : ranges) {
        for (const EntrySlice& slice : range.slices)
            total += slice.end - slice.start;
    }
    return total;
}

RangePlan planRanges(const QVector<ZipEntry>& entries, const QVector<int>& wanted, qint64 mergeGap)
{
    QVector<EntrySlice> slices;
    for (int index : wanted) {
        const ZipEntry& entry = entries[index];
        slices << EntrySlice{index, entry.localHeaderOffset, entry.extentEnd};
    }
    std::sort(slices.begin(), slices.end(),
              [](const EntrySlice& a, const EntrySlice& b) { return a.start < b.start; });
    // std::unique removes only adjacent repeats, so it relies on the sort before it.
    slices.erase(
        std::unique(slices.begin(), slices.end(),
                    [](const EntrySlice& a, const EntrySlice& b) { return a.entry == b.entry; }),
        slices.end());

    RangePlan plan;
    for (const EntrySlice& slice : slices) {
        // The limit is inclusive: with a gap of 65536, a range ending at 1000 still takes in a
        // slice starting at 66536, but one at 66537 opens a new range.
        if (!plan.ranges.isEmpty() && slice.start - plan.ranges.last().end <= mergeGap) {
            plan.ranges.last().end = slice.end;
            plan.ranges.last().slices << slice;
        } else {
            plan.ranges << FetchRange{slice.start, slice.end, {slice}};
        }
    }
    return plan;
}
