#include "backgroundwork.h"

#include <QThreadPool>

namespace {

class SmallPool : public QThreadPool
{
public:
    SmallPool()
    {
        setMaxThreadCount(BackgroundWork::MaxThreads);
        setExpiryTimeout(BackgroundWork::IdleThreadExpiryMs);
    }
};

// Destroyed at exit, which waits for the work under way: a cache file is
// then either the old one or the new one, never a temporary left behind.
Q_GLOBAL_STATIC(SmallPool, smallPool)

} // namespace

namespace BackgroundWork {

QThreadPool* pool()
{
    return smallPool();
}

void waitForDone()
{
    pool()->waitForDone();
}

} // namespace BackgroundWork
