#ifndef DELTAARCHIVESINK_H
#define DELTAARCHIVESINK_H

#include "transfersink.h"

class DeltaArchive;

// One planned range of a new archive, as a transfer's sink: its bytes go
// into the archive of fetched entries, which checks each local header as it
// completes. A header that does not match the directory ends the transfer
// with Damaged. A retry goes on inside the range; a range taken again from
// its first byte drops what it had written.
class DeltaArchiveSink : public TransferSink
{
public:
    // `archive` has begun the range and stays owned by the caller.
    explicit DeltaArchiveSink(DeltaArchive* archive) : m_archive(archive) {}

    qint64 size() const override;
    TransferResult reserve(qint64 bytes) override;
    bool write(const char* data, qint64 length) override;
    bool clear() override;
    TransferResult failure() const override { return m_failure; }

private:
    DeltaArchive* m_archive;
    TransferResult m_failure;
};

#endif // DELTAARCHIVESINK_H
