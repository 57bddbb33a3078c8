/*
 * Collects a transfer's bytes in memory and refuses whatever would pass a fixed bound.
 */
#include "memorysink.h"

namespace {

TransferResult tooLarge(qint64 maxBytes)
{
    return TransferResult(TransferResult::Kind::TooLarge,
                          QStringLiteral("the server sent more than %1 bytes").arg(maxBytes));
}

} // namespace

// The cap of 2^30 bytes keeps lengths within the int that append() is given.
MemorySink::MemorySink(qint64 maxBytes) : m_maxBytes(qMin<qint64>(maxBytes, 1 << 30)) {}

TransferResult MemorySink::reserve(qint64 bytes)
{
    if (m_bytes.size() + bytes > m_maxBytes)
        return tooLarge(m_maxBytes);
    return TransferResult::ok();
}

bool MemorySink::write(const char* data, qint64 length)
{
    // Checked before appending, so a refused write leaves the collected bytes as they were.
    if (m_bytes.size() + length > m_maxBytes) {
        m_failure = tooLarge(m_maxBytes);
        return false;
    }
    m_bytes.append(data, int(length));
    return true;
}

bool MemorySink::clear()
{
    m_bytes.clear();
    return true;
}
