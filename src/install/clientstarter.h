#ifndef CLIENTSTARTER_H
#define CLIENTSTARTER_H

#include <QString>

#include <functional>

// Starts an installed client and does not wait for it. On Windows the
// desktop opens the executable, which starts it; elsewhere opening a file
// does not start a program, so it is started directly, in its own folder.
class ClientStarter
{
public:
    // Given the executable's absolute path; true when it was started.
    using Starter = std::function<bool(const QString& executable)>;

    static bool start(const QString& executable);

    // Replaces how clients are started (a test captures the path instead);
    // an empty function restores the platform's way. Returns the previous one.
    static Starter setStarter(Starter starter);

    // The first entry of `folder` matching the wildcard `filter`, in name
    // order ignoring case, as folder + "/" + name; empty when none matches.
    static QString firstMatch(const QString& folder, const QString& filter);

private:
    static bool startOnPlatform(const QString& executable);
};

#endif // CLIENTSTARTER_H
