/*
 * Appends a transfer's bytes to a file that is opened at the first write or clear if it is not
 * open yet. When one of these returns false, the reason has been stored and can be read through
 * failure().
 */
#include "filesink.h"

#include "diskspace.h"

#include <QFileInfo>

FileSink::FileSink(const QString& path) : m_file(path) {}

bool FileSink::open()
{
    if (m_file.isOpen())
        return true;
    // Append puts each write at the current end, so kept bytes survive and writing starts at 0
    // again after clear().
    if (m_file.open(QIODevice::ReadWrite | QIODevice::Append | QIODevice::Unbuffered))
        return true;
    fail(TransferResult(TransferResult::Kind::WriteFailed,
                        QStringLiteral("the launcher cannot write '%1': %2")
                            .arg(QFileInfo(m_file).fileName(), m_file.errorString())));
    return false;
}

void FileSink::close()
{
    m_file.close();
}

qint64 FileSink::size() const
{
    return m_file.isOpen() ? m_file.size() : QFileInfo(m_file.fileName()).size();
}

TransferResult FileSink::reserve(qint64 bytes)
{
    // Remembered so that a later full disk can be reported with what is still lacking: 400 bytes
    // kept and 600 to come plan 1000, and running out at 700 reports 300. Without a planned size,
    // -1 is passed instead.
    m_plannedSize = size() + bytes;
    return DiskSpace::check(QFileInfo(m_file).absolutePath(), bytes);
}

bool FileSink::write(const char* data, qint64 length)
{
    if (!open())
        return false;
    // A short write without an error is the disk filling up; the next try
    // tells why.
    while (length > 0) {
        const qint64 written = m_file.write(data, length);
        if (written <= 0) {
            if (m_file.error() == QFileDevice::ResourceError)
                fail(DiskSpace::ranOut(QFileInfo(m_file).absolutePath(),
                                       m_plannedSize > 0 ? m_plannedSize - size() : -1));
            else
                fail(TransferResult(TransferResult::Kind::WriteFailed,
                                    QStringLiteral("the launcher cannot write '%1': %2")
                                        .arg(QFileInfo(m_file).fileName(), m_file.errorString())));
            return false;
        }
        data += written;
        length -= written;
    }
    return true;
}

bool FileSink::clear()
{
    if (!open())
        return false;
    if (m_file.resize(0))
        return true;
    fail(TransferResult(TransferResult::Kind::WriteFailed,
                        QStringLiteral("the launcher cannot empty '%1': %2")
                            .arg(QFileInfo(m_file).fileName(), m_file.errorString())));
    return false;
}

void FileSink::fail(TransferResult result)
{
    m_failure = std::move(result);
}
