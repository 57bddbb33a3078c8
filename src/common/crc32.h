#ifndef CRC32_H
#define CRC32_H

#include <QString>
#include <QtGlobal>

// The CRC-32 of ZIP archives (zlib's, which uses the processor's carry-less
// multiplication where it has it).
class Crc32
{
public:
    void addData(const char* data, qint64 length);
    quint32 value() const { return m_value; }

    // The CRC-32 of a whole file read in pieces; ok is false when it cannot be read.
    static quint32 ofFile(const QString& path, bool* ok);

private:
    quint32 m_value = 0;
};

#endif // CRC32_H
