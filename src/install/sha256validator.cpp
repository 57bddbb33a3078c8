#include "sha256validator.h"

#include "sha256.h"
#include "transfersink.h"

#include <QFile>

Sha256Validator::Sha256Validator(const QString& expectedHex)
    : m_expected(expectedHex.toLower()), m_digest(new Sha256)
{
    m_worker = std::thread([this] { work(); });
}

Sha256Validator::~Sha256Validator()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

void Sha256Validator::takeKept(const TransferSink& sink)
{
    if (sink.size() <= 0)
        return;
    Job job;
    if (!sink.filePath().isEmpty()) {
        job.path = sink.filePath();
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
        std::lock_guard<std::mutex> lock(m_mutex);
        wasIdle = m_jobs.empty() && !m_busy;
        m_backlog += m_pendingBytes;
        for (Job& job : m_pending)
            m_jobs.push_back(std::move(job));
    }
    m_pending.clear();
    m_pendingBytes = 0;
    if (wasIdle)
        m_wake.notify_one();
}

bool Sha256Validator::isBehind() const
{
    return m_backlog.load() > maxBacklog;
}

TransferResult Sha256Validator::verify()
{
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
    flushPending();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_backlog += job.path.isEmpty() ? job.data.size() : job.length;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void Sha256Validator::waitUntilIdle()
{
    flushPending();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_busy; });
}

void Sha256Validator::work()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_stop)
            return;
        std::deque<Job> jobs;
        jobs.swap(m_jobs);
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
        lock.lock();
        m_busy = false;
        if (m_jobs.empty())
            m_idle.notify_all();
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
        if (got <= 0) {
            m_keptUnreadable = true;
            return;
        }
        m_digest->addData(buffer.constData(), got);
        length -= got;
    }
}
