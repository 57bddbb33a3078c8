#ifndef TRANSFERSINK_H
#define TRANSFERSINK_H

#include "transferresult.h"

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Where a transfer puts the bytes it receives: a file for an archive, memory
// for a small piece of one. A sink may already hold the first bytes, kept by
// an earlier attempt; the transfer then asks only for the rest.
class TransferSink
{
public:
    virtual ~TransferSink() = default;

    // The bytes held so far.
    virtual qint64 size() const = 0;
    // Called once the length of what is to come is known, before any of it is
    // written: a result other than Ok ends the transfer with that reason.
    virtual TransferResult reserve(qint64 bytes) = 0;
    // Appends; false when it could not, and failure() then says why.
    virtual bool write(const char* data, qint64 length) = 0;
    // Drops everything held.
    virtual bool clear() = 0;
    virtual TransferResult failure() const = 0;

    // The held bytes for a validator that must see them again at a resume:
    // a file to read, or else the bytes themselves.
    virtual QString filePath() const { return QString(); }
    virtual QByteArray bytes() const { return QByteArray(); }
};

#endif // TRANSFERSINK_H
