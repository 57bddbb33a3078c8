#ifndef LAUNCHERRESTART_H
#define LAUNCHERRESTART_H

#include <QString>
#include <QStringList>

#include <functional>

// Starting a fresh launcher in place of the running one.
namespace LauncherRestart {

// Starts a process, detached: it outlives the launcher that starts it.
using Starter = std::function<bool(const QString& program, const QStringList& arguments)>;

// Starts a new, detached instance of the running program, by the path it was
// started from, with the running instance's own arguments. False when it did
// not start.
bool startNewInstance();

// Replaces the way the process is started, so a test can see the restart
// without a second launcher appearing. An empty starter brings back the real
// one.
void setStarter(Starter starter);

} // namespace LauncherRestart

#endif // LAUNCHERRESTART_H
