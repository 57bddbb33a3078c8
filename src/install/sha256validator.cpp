/*
 * Hashes a transfer's bytes on a worker thread and compares the result with the expected digest.
 * The caller's thread gathers pieces in m_pending, which needs no lock, and moves them in batches
 * to m_jobs, where the worker picks them up under m_mutex. Jobs run in the order given, with
 * restarts and kept files queued among the data. The digest may be read only after
 * waitUntilIdle(), which verify() reaches through digestHex().
 */
#include "sha256validator.h"

#include "sha256.h"
#include "transfersink.h"

#include <QFile>
#include <QMutexLocker>
#include <QThread>

#include <functional>

namespace {

// Runs the validator's loop; a plain QThread, so that nothing here needs the
// standard library's threads, which not every Windows tool chain has.
class Worker : public QThread
{
public:
    explicit Worker(std::function<void()> loop) : m_loop(std::move(loop)) {}

protected:
    void run() override { m_loop(); }

private:
    std::function<void()> m_loop;
};

} // namespace

Sha256Validator::Sha256Validator(const QString& expectedHex)
    : m_expected(expectedHex.toLower()), m_digest(new Sha256)
{
    // The thread may start only once the members work() uses are constructed, which holds in the
    // constructor's body.
    m_worker.reset(new Worker([this] { work(); }));
    m_worker->start();
}

Sha256Validator::~Sha256Validator()
{
    {
        QMutexLocker lock(&m_mutex);
        m_stop = true;
    }
    m_wake.wakeAll();
    // A batch already being hashed is completed first, while jobs still queued are dropped.
    // Without this wait the thread could use destroyed members.
    m_worker->wait();
}

void Sha256Validator::takeKept(const TransferSink& sink)
{
    if (sink.size() <= 0)
        return;
    Job job;
    if (!sink.filePath().isEmpty()) {
        job.path = sink.filePath();
        // The job fixes the length now, because the file may grow before the worker reads it;
        // later bytes come through add() and must not be hashed twice.
        job.length = sink.size();
    } else {
        job.data = sink.bytes();
    }
    enqueue(std::move(job));
}

void Sha256Validator::restart()
{
    Job job;
    job.restart = true;
    enqueue(std::move(job));
}

namespace {

const qint64 handOverBytes = 128 * 1024;

} // namespace

void Sha256Validator::add(const QByteArray& data)
{
    if (data.isEmpty())
        return;
    Job job;
    job.data = data;
    m_pendingBytes += data.size();
    m_pending.push_back(std::move(job));
    if (m_pendingBytes >= handOverBytes)
        flushPending();
}

void Sha256Validator::flushPending()
{
    if (m_pending.empty())
        return;
    bool wasIdle = false;
    {
        QMutexLocker lock(&m_mutex);
        // A busy worker looks at m_jobs again before it sleeps, so only an idle one needs waking.
        wasIdle = m_jobs.empty() && !m_busy;
        m_backlog += m_pendingBytes;
        for (Job& job : m_pending)
            m_jobs.push_back(std::move(job));
    }
    m_pending.clear();
    m_pendingBytes = 0;
    if (wasIdle)
        m_wake.wakeOne();
}

bool Sha256Validator::isBehind() const
{
    return m_backlog.load() > maxBacklog;
}

TransferResult Sha256Validator::verify()
{
    // Must come before m_keptUnreadable is read: it waits for the worker, which sets that flag.
    const QString actual = digestHex();
    if (!m_keptUnreadable && actual == m_expected)
        return TransferResult::ok();
    return TransferResult(TransferResult::Kind::Damaged, QStringLiteral("the archive is damaged"));
}

QString Sha256Validator::digestHex()
{
    waitUntilIdle();
    return QString::fromLatin1(m_digest->result().toHex());
}

void Sha256Validator::enqueue(Job job)
{
    // Earlier pieces go first, or a restart or a kept file would overtake them.
    flushPending();
    {
        QMutexLocker lock(&m_mutex);
        m_backlog += job.path.isEmpty() ? job.data.size() : job.length;
        m_jobs.push_back(std::move(job));
    }
    m_wake.wakeOne();
}

void Sha256Validator::waitUntilIdle()
{
    flushPending();
    QMutexLocker lock(&m_mutex);
    while (!m_jobs.empty() || m_busy)
        m_idle.wait(&m_mutex);
}

void Sha256Validator::work()
{
    QMutexLocker lock(&m_mutex);
    for (;;) {
        while (!m_stop && m_jobs.empty())
            m_wake.wait(&m_mutex);
        if (m_stop)
            return;
        std::deque<Job> jobs;
        jobs.swap(m_jobs);
        // Set before the lock is released, so that waitUntilIdle() does not take the emptied queue
        // for finished work.
        m_busy = true;
        lock.unlock();
        for (const Job& job : jobs) {
            if (job.restart) {
                m_digest->reset();
                m_keptUnreadable = false;
            } else if (!job.path.isEmpty()) {
                hashFile(job.path, job.length);
            } else {
                m_digest->addData(job.data);
            }
            m_backlog -= job.path.isEmpty() ? job.data.size() : job.length;
        }
        lock.relock();
        m_busy = false;
        if (m_jobs.empty())
            m_idle.wakeAll();
    }
}

void Sha256Validator::hashFile(const QString& path, qint64 length)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_keptUnreadable = true;
        return;
    }
    QByteArray buffer(1024 * 1024, Qt::Uninitialized);
    while (length > 0) {
        const qint64 got = file.read(buffer.data(), qMin<qint64>(buffer.size(), length));
        // The file ended before the job's length or could not be read; the flag makes verify()
        // fail until a restart job clears it.
        if (got <= 0) {
            m_keptUnreadable = true;
            return;
        }
        m_digest->addData(buffer.constData(), got);
        length -= got;
    }
}
