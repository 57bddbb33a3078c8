/*
 * Starts client executables as detached processes and remembers their process ids, so that
 * isRunning can ask the system about them later. start() uses the replacement function when one is
 * set and startOnPlatform otherwise; only a direct start there fills the table that isRunning
 * reads. The table and the replacement are statics without a lock, so the calls belong on one
 * thread.
 */
#include "clientstarter.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cerrno>
#include <csignal>
#endif

namespace {

ClientStarter::Starter& currentStarter()
{
    static ClientStarter::Starter starter;
    return starter;
}

// The process of each client started, by its executable's absolute path.
QHash<QString, qint64>& startedClients()
{
    static QHash<QString, qint64> started;
    return started;
}

} // namespace

bool ClientStarter::start(const QString& executable)
{
    const Starter& starter = currentStarter();
    return starter ? starter(executable) : startOnPlatform(executable);
}

ClientStarter::Starter ClientStarter::setStarter(Starter starter)
{
    Starter previous = currentStarter();
    currentStarter() = std::move(starter);
    return previous;
}

QString ClientStarter::firstMatch(const QString& folder, const QString& filter)
{
    // QDir's default listing: files and folders, sorted by name ignoring case.
    const QStringList names = QDir(folder).entryList(QStringList{filter});
    return names.isEmpty() ? QString() : folder + QLatin1Char('/') + names.first();
}

bool ClientStarter::isRunning(const QString& executable)
{
    // A path never started yields 0, which must not reach the Unix check: kill() with 0 addresses
    // the caller's own process group and would succeed.
    const qint64 pid = startedClients().value(QFileInfo(executable).absoluteFilePath());
    return pid > 0 && isProcessAlive(pid);
}

bool ClientStarter::startOnPlatform(const QString& executable)
{
    const QFileInfo info(executable);
    qint64 pid = 0;
    if (QProcess::startDetached(info.absoluteFilePath(), QStringList(), info.absolutePath(),
                                &pid)) {
        startedClients().insert(info.absoluteFilePath(), pid);
        return true;
    }
#ifdef Q_OS_WIN
    // The desktop hands back no process id, so this start is not entered in the table.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
#else
    return false;
#endif
}

bool ClientStarter::isProcessAlive(qint64 pid)
{
#ifdef Q_OS_WIN
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid));
    if (!process)
        return false;
    // A process handle is signalled once the process ends, so a wait of zero that times out means
    // it still runs.
    const bool alive = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return alive;
#else
    // Signal 0 only probes. EPERM means that the process exists but may not be signalled.
    if (::kill(pid_t(pid), 0) != 0 && errno != EPERM)
        return false;
    // A client that ended but was not reaped yet is no longer running.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may hold spaces or ")" itself, so the last one
    // counts: "42 (a) b) S 1" gives S.
    const int close = line.lastIndexOf(')');
    const char state = close >= 0 && close + 2 < line.size() ? line.at(close + 2) : 'R';
    return state != 'Z' && state != 'X';
#endif
}
