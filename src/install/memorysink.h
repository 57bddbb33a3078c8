#ifndef MEMORYSINK_H
#define MEMORYSINK_H

#include "transfersink.h"

// A transfer's bytes into memory, up to a bound: for small pieces of a file,
// such as the end of an archive or its directory.
class MemorySink : public TransferSink
{
public:
    explicit MemorySink(qint64 maxBytes);

    qint64 size() const override { return m_bytes.size(); }
    TransferResult reserve(qint64 bytes) override;
    bool write(const char* data, qint64 length) override;
    bool clear() override;
    TransferResult failure() const override { return m_failure; }
    QByteArray bytes() const override { return m_bytes; }

private:
    qint64 m_maxBytes;
    QByteArray m_bytes;
    TransferResult m_failure;
};

#endif // MEMORYSINK_H
