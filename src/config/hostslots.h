#ifndef HOSTSLOTS_H
#define HOSTSLOTS_H

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QString>
#include <QUrl>

#include <functional>

// Limits the fetches in flight to one host. A manifest may name thousands of
// servers, each with a logo under the same address: handed to the network
// manager all at once, every one of them would hold a reply and its buffers
// while it waits for one of the few connections a host gets, and its
// transfer timeout would run out in the queue before a byte was asked for.
class HostSlots
{
public:
    // What an HTTP/1.1 client opens to one host; more only wait.
    static constexpr int PerHost = 6;

    // The slots of the calling thread's fetches.
    static HostSlots& forThisThread();

    // "scheme://host:port", the key the slots are counted by.
    static QString hostKey(const QUrl& url);

    // Runs `start` at once when `host` has a free slot, else when one frees;
    // never after `waiter` is gone. Each start holds a slot until release().
    void acquire(const QString& host, QObject* waiter, std::function<void()> start);
    void release(const QString& host);

    int inFlight(const QString& host) const { return m_hosts.value(host).inFlight; }
    int waiting(const QString& host) const { return m_hosts.value(host).queue.size(); }

private:
    struct Waiter
    {
        QPointer<QObject> owner;
        std::function<void()> start;
    };
    struct Host
    {
        int inFlight = 0;
        QQueue<Waiter> queue;
    };

    QHash<QString, Host> m_hosts;
};

#endif // HOSTSLOTS_H
