#ifndef TRANSFERVALIDATOR_H
#define TRANSFERVALIDATOR_H

#include "transferresult.h"

#include <QByteArray>

class TransferSink;

// Checks the bytes of a transfer while they stream, so that nothing has to
// be read a second time once they are all there.
class TransferValidator
{
public:
    virtual ~TransferValidator() = default;

    // The sink already holds bytes from an earlier attempt: take them first.
    virtual void takeKept(const TransferSink& sink) = 0;
    // Everything taken so far is void; the bytes start again from the first.
    virtual void restart() = 0;
    // The next bytes, in order. Shared, not copied: a validator that works on
    // a thread of its own may keep them until it is done.
    virtual void add(const QByteArray& data) = 0;
    // True while it has so much still to work through that the transfer
    // should stop reading for a moment.
    virtual bool isBehind() const { return false; }
    // Once every byte has been added: Ok, or why the bytes are not the right ones.
    virtual TransferResult verify() = 0;
};

#endif // TRANSFERVALIDATOR_H
