/*
 * Folds bytes into one running CRC-32, so a file read in 1 MiB pieces gives the same value as one
 * read whole.
 */
#include "crc32.h"

#include <QFile>

#include <zlib.h>

void Crc32::addData(const char* data, qint64 length)
{
    m_value = quint32(crc32_z(m_value, reinterpret_cast<const Bytef*>(data), size_t(length)));
}

quint32 Crc32::ofFile(const QString& path, bool* ok)
{
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    Crc32 crc;
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    while (*ok) {
        const qint64 got = file.read(buffer.data(), buffer.size());
        if (got < 0)
            *ok = false;
        if (got <= 0)
            break;
        crc.addData(buffer.constData(), got);
    }
    // After a failed open this is 0, as for an empty file; ok tells them apart.
    return crc.value();
}
