#ifndef SHA256VALIDATOR_H
#define SHA256VALIDATOR_H

#include "transfervalidator.h"

#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <deque>
#include <memory>

class QThread;
class Sha256;

// Checks a transfer's bytes against the SHA-256 the manifest gives. The
// digest runs on a thread of its own, beside the download: on loopback a
// download arrives about as fast as one core can hash it, so hashing on the
// download's own thread would slow every download down.
class Sha256Validator : public TransferValidator
{
public:
    // `expectedHex`: 64 hexadecimal digits, either case.
    explicit Sha256Validator(const QString& expectedHex);
    ~Sha256Validator() override;

    void takeKept(const TransferSink& sink) override;
    void restart() override;
    void add(const QByteArray& data) override;
    bool isBehind() const override;
    TransferResult verify() override;

    // The digest of everything added, as lower-case hex; waits for the thread.
    QString digestHex();

    // Bytes queued and not yet hashed beyond which the transfer should pause.
    static const qint64 maxBacklog = 4 * 1024 * 1024;

private:
    struct Job
    {
        QByteArray data;
        QString path; // a kept file's first `length` bytes, instead of data
        qint64 length = 0;
        bool restart = false;
    };
    void enqueue(Job job);
    void flushPending();
    void work();
    void hashFile(const QString& path, qint64 length);
    void waitUntilIdle();

    const QString m_expected;
    std::unique_ptr<Sha256> m_digest; // touched by the worker only, or when it is idle
    QMutex m_mutex;
    QWaitCondition m_wake;
    QWaitCondition m_idle;
    std::deque<Job> m_jobs;
    // Pieces gathered on the caller's thread and handed over together: one
    // lock and one wake per megabyte, not per network read.
    std::deque<Job> m_pending;
    qint64 m_pendingBytes = 0;
    std::atomic<qint64> m_backlog{0};
    bool m_busy = false;
    bool m_stop = false;
    bool m_keptUnreadable = false;
    std::unique_ptr<QThread> m_worker;
};

#endif // SHA256VALIDATOR_H
