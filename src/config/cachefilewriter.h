#ifndef CACHEFILEWRITER_H
#define CACHEFILEWRITER_H

#include "cachevalidators.h"

#include <QByteArray>
#include <QString>

#include <functional>

// Writes the launcher's cache files (the offline manifest, the pictures) on
// the background pool, each with the validators it was served with beside it.
//
// Of several writes of one file, the one scheduled last wins: writes of a
// file run one after the other, and one that finds a newer write scheduled
// drops itself. Without that, two writes of the same picture could land in
// the wrong order and leave the older picture in the file.
namespace CacheFileWriter {

// Schedules a write of fileName with what `produce` returns, computed on the
// worker (a PNG encoding may take a while). An empty result writes nothing
// and leaves the file as it was. The file is replaced atomically; the
// validators are removed first and written after it, so that they never
// describe a file that is not there yet.
void write(const QString& fileName, std::function<QByteArray()> produce,
           const CacheValidators& validators);

// The same, for bytes already at hand.
void write(const QString& fileName, const QByteArray& bytes, const CacheValidators& validators);

// How a write ended, for the tests: the writes done and the stale ones dropped
// since the program started.
int completedWrites();
int droppedWrites();

} // namespace CacheFileWriter

#endif // CACHEFILEWRITER_H
