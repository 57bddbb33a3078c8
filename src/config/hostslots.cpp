/*
 * Counts the running fetches per host and queues the others in order of arrival. Each start that
 * acquire() or release() makes must be matched by one release() with the same key, or the slot
 * stays taken. Every thread has its own table, so no lock is needed.
 */
#include "hostslots.h"

#include <QThreadStorage>

HostSlots& HostSlots::forThisThread()
{
    static QThreadStorage<HostSlots*> perThread;
    if (!perThread.hasLocalData())
        perThread.setLocalData(new HostSlots);
    return *perThread.localData();
}

QString HostSlots::hostKey(const QUrl& url)
{
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    return QStringLiteral("%1://%2:%3")
        .arg(url.scheme(), url.host().toLower())
        .arg(url.port(defaultPort));
}

void HostSlots::acquire(const QString& host, QObject* waiter, std::function<void()> start)
{
    Host& entry = m_hosts[host];
    if (entry.inFlight < PerHost && entry.queue.isEmpty()) {
        ++entry.inFlight;
        // The entry is not touched after this call, as start() may change the table it lies in.
        start();
        return;
    }
    entry.queue.enqueue(Waiter{waiter, std::move(start)});
}

void HostSlots::release(const QString& host)
{
    auto it = m_hosts.find(host);
    if (it == m_hosts.end())
        return;
    if (it->inFlight > 0)
        --it->inFlight;
    // The freed slot goes to the next waiter still there. Starting it may
    // release or acquire again, so the entry is looked up afresh each time.
    while (true) {
        it = m_hosts.find(host);
        if (it == m_hosts.end() || it->queue.isEmpty() || it->inFlight >= PerHost)
            break;
        Waiter next = it->queue.dequeue();
        if (!next.owner)
            continue;
        ++it->inFlight;
        next.start();
    }
    it = m_hosts.find(host);
    if (it != m_hosts.end() && it->inFlight == 0 && it->queue.isEmpty())
        m_hosts.erase(it);
}
