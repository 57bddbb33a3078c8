#ifndef FILESINK_H
#define FILESINK_H

#include "transfersink.h"

#include <QFile>

// A transfer's bytes into a file, appended to what the file already holds.
// Writes are unbuffered, so a full disk shows at the write that meets it and
// a kill loses nothing that was handed over.
class FileSink : public TransferSink
{
public:
    explicit FileSink(const QString& path);

    // Opens the file, created when missing; what it holds is kept.
    bool open();
    void close();
    bool isOpen() const { return m_file.isOpen(); }

    qint64 size() const override;
    TransferResult reserve(qint64 bytes) override;
    bool write(const char* data, qint64 length) override;
    bool clear() override;
    TransferResult failure() const override { return m_failure; }
    QString filePath() const override { return m_file.fileName(); }

private:
    void fail(TransferResult result);

    QFile m_file;
    qint64 m_plannedSize = -1; // what the file will hold once the transfer is done
    TransferResult m_failure;
};

#endif // FILESINK_H
