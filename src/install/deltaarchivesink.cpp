/*
 * Hands a transfer's bytes for one range to the delta archive and turns the archive's problems
 * into transfer results. When write() or clear() returns false, the cause has already been stored
 * for failure().
 */
#include "deltaarchivesink.h"

#include "deltaarchive.h"

qint64 DeltaArchiveSink::size() const
{
    return m_archive->rangeReceived();
}

TransferResult DeltaArchiveSink::reserve(qint64)
{
    // The planned ranges were checked against the free space as a whole.
    return TransferResult::ok();
}

bool DeltaArchiveSink::write(const char* data, qint64 length)
{
    const ZipProblem problem = m_archive->write(data, length);
    if (problem.ok())
        return true;
    // Only Truncated counts as a write failure; every other kind, a mismatched local header
    // included, is reported as Damaged.
    m_failure = TransferResult(problem.kind == ZipProblem::Kind::Truncated
                                   ? TransferResult::Kind::WriteFailed
                                   : TransferResult::Kind::Damaged,
                               problem.reason);
    return false;
}

bool DeltaArchiveSink::clear()
{
    if (m_archive->rewindRange())
        return true;
    m_failure = TransferResult(TransferResult::Kind::WriteFailed,
                               QStringLiteral("the launcher cannot write its download"));
    return false;
}
