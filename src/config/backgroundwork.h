#ifndef BACKGROUNDWORK_H
#define BACKGROUNDWORK_H

class QThreadPool;

// Reading the manifest, decoding pictures and writing their cache files run
// here, off the GUI thread. The pool is small and its threads end soon after
// the work does: a launcher sits in the background while the game runs, and
// a panel of thousands of logos must not leave a thread per core behind.
namespace BackgroundWork {

constexpr int MaxThreads = 2;
constexpr int IdleThreadExpiryMs = 2000;

QThreadPool* pool();

// Blocks until everything queued so far has run (tests, and the end of the
// program, so that no cache file is left half-way).
void waitForDone();

} // namespace BackgroundWork

#endif // BACKGROUNDWORK_H
