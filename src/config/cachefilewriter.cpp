/*
 * Writes files on a worker pool so that the newest scheduled write of a path is the one that
 * counts. write() gives each job a generation number and records it as the path's latest; the job,
 * in runWrite(), compares its own number with that before producing bytes and again before
 * touching the file. The table of paths is shared under stateLock, while a mutex per path keeps
 * file work on it in sequence.
 */
#include "cachefilewriter.h"

#include "backgroundwork.h"

#include <QAtomicInt>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSaveFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <memory>

namespace {

struct FileState
{
    quint64 latest = 0;                                           // the newest write scheduled
    std::shared_ptr<QMutex> writing = std::make_shared<QMutex>(); // one write at a time
};

QMutex stateLock; // guards the table only, never held during a write
QHash<QString, FileState> states;
// One counter for all paths, never reset: after an entry is erased and made anew, an old job's
// number still cannot match. The first number is 1, so the 0 of a missing entry matches no job.
quint64 generations = 0;
QAtomicInt completed;
QAtomicInt dropped;

bool isLatest(const QString& fileName, quint64 generation)
{
    QMutexLocker locker(&stateLock);
    return states.value(fileName).latest == generation;
}

void forgetIfLatest(const QString& fileName, quint64 generation)
{
    QMutexLocker locker(&stateLock);
    auto it = states.find(fileName);
    if (it != states.end() && it->latest == generation)
        states.erase(it);
}

bool replaceFile(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

void runWrite(const QString& fileName, quint64 generation, std::shared_ptr<QMutex> writing,
              const std::function<QByteArray()>& produce, const CacheValidators& validators)
{
    // A newer write is scheduled: it will run after this one would have.
    if (!isLatest(fileName, generation)) {
        dropped.fetchAndAddRelaxed(1);
        return;
    }
    const QByteArray bytes = produce();
    QMutexLocker locker(writing.get());
    // A newer write may have been scheduled while the bytes were produced or the lock awaited, so
    // the first check is out of date.
    if (!isLatest(fileName, generation)) {
        dropped.fetchAndAddRelaxed(1);
        return;
    }
    if (!bytes.isEmpty()) {
        CacheValidators::remove(fileName);
        if (replaceFile(fileName, bytes))
            CacheValidators::save(fileName, validators);
    }
    completed.fetchAndAddRelaxed(1);
    forgetIfLatest(fileName, generation);
}

} // namespace

namespace CacheFileWriter {

void write(const QString& name, std::function<QByteArray()> produce,
           const CacheValidators& validators)
{
    if (name.isEmpty())
        return;
    // Where the file belongs now, whatever the working directory is later.
    const QString fileName = QFileInfo(name).absoluteFilePath();
    quint64 generation = 0;
    std::shared_ptr<QMutex> writing;
    {
        QMutexLocker locker(&stateLock);
        FileState& state = states[fileName];
        generation = ++generations;
        state.latest = generation;
        // The job holds its own share of the mutex, which keeps it alive once the table entry is
        // erased.
        writing = state.writing;
    }
    QtConcurrent::run(BackgroundWork::pool(), [fileName, generation, writing, produce, validators] {
        runWrite(fileName, generation, writing, produce, validators);
    });
}

void write(const QString& fileName, const QByteArray& bytes, const CacheValidators& validators)
{
    write(
        fileName, [bytes] { return bytes; }, validators);
}

int completedWrites()
{
    return completed.loadRelaxed();
}

int droppedWrites()
{
    return dropped.loadRelaxed();
}

} // namespace CacheFileWriter
