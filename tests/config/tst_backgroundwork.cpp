#include "backgroundwork.h"

#include <QDir>
#include <QSemaphore>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>

namespace {

// The threads of this process, as the system counts them.
int threadCount()
{
    return QDir(QStringLiteral("/proc/self/task"))
        .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
        .size();
}

} // namespace

// A launcher that sits in the background while the game runs keeps no idle
// worker threads for long, in its own pool or in Qt's.
class BackgroundWorkTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void idleWorkersEnd_data();
    void idleWorkersEnd();
};

void BackgroundWorkTest::initTestCase()
{
    QVERIFY2(QDir(QStringLiteral("/proc/self/task")).exists(), "counts threads through /proc");
    BackgroundWork::shortenSharedPoolExpiry();
}

void BackgroundWorkTest::idleWorkersEnd_data()
{
    QTest::addColumn<bool>("shared");
    QTest::newRow("the launcher's pool") << false;
    QTest::newRow("Qt's shared pool") << true;
}

void BackgroundWorkTest::idleWorkersEnd()
{
    QFETCH(bool, shared);
    QThreadPool* pool = shared ? QThreadPool::globalInstance() : BackgroundWork::pool();
    QTRY_COMPARE(pool->activeThreadCount(), 0);
    const int before = threadCount();

    // Tasks that hold their worker until all of them run: each has a thread.
    const int workers = qMin(pool->maxThreadCount(), 4);
    QSemaphore started;
    QSemaphore gate;
    for (int i = 0; i < workers; ++i) {
        QtConcurrent::run(pool, [&started, &gate] {
            started.release();
            gate.acquire();
        });
    }
    QVERIFY(started.tryAcquire(workers, 10000));
    QCOMPARE(threadCount(), before + workers);
    gate.release(workers);
    // Not waitForDone(): that ends the threads itself.
    QTRY_COMPARE(pool->activeThreadCount(), 0);

    // Well before Qt's own half minute.
    QTRY_COMPARE_WITH_TIMEOUT(threadCount(), before, 10000);
}

QTEST_GUILESS_MAIN(BackgroundWorkTest)
#include "tst_backgroundwork.moc"
