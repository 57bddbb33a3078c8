#ifndef CLIENTSTARTER_H
#define CLIENTSTARTER_H

#include <QString>

#include <functional>

// Starts an installed client and does not wait for it: directly, in its own
// folder, so that its process can be told apart later. On Windows, where a
// client may ask for elevation, which only the desktop can give, the
// desktop opens the executable when a direct start fails.
class ClientStarter
{
public:
    // Given the executable's absolute path; true when it was started.
    using Starter = std::function<bool(const QString& executable)>;

    static bool start(const QString& executable);
    // Whether a client this launcher started from `executable` still runs:
    // a second Play then starts no second one.
    static bool isRunning(const QString& executable);

    // Replaces how clients are started (a test captures the path instead);
    // an empty function restores the platform's way. Returns the previous one.
    static Starter setStarter(Starter starter);

    // The first entry of `folder` matching the wildcard `filter`, in name
    // order ignoring case, as folder + "/" + name; empty when none matches.
    static QString firstMatch(const QString& folder, const QString& filter);

private:
    static bool startOnPlatform(const QString& executable);
    static bool isProcessAlive(qint64 pid);
};

#endif // CLIENTSTARTER_H
