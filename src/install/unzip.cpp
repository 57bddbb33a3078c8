/*
 * Runs an external unzip program on an archive and turns its exit code into a TransferResult. Both
 * entry points, with or without a cancel flag, go through unpackIn(), which starts the program,
 * blocks the calling thread until it ends and polls the flag meanwhile. The exit code then goes
 * two ways: resultOf() makes the answer for the caller, describeExitCode() the line on stderr.
 * Exceptions derived from std::exception become a failed result at the entry points.
 */
#include "unzip.h"

#include "buildconfig.h"

#include <QDir>
#include <QObject>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <exception>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

namespace {

// How often a waiting unpack looks whether it was asked to end.
const int cancelPollMs = 50;

// Info-ZIP asks for a missing password on the controlling terminal, not on
// standard input; in a session of its own it has none and gives up instead
// of waiting for an answer nobody will type. The session also makes it the
// leader of a process group that can be ended as a whole.
class UnzipProcess : public QProcess
{
public:
    using QProcess::QProcess;

    // The negative id addresses the whole process group, which works because setsid() made the
    // child's id the group's id. Without the check for a positive id, 0 would signal the
    // launcher's own group.
    void killAll()
    {
#ifdef Q_OS_UNIX
        if (processId() > 0)
            ::kill(-pid_t(processId()), SIGKILL);
#endif
        kill();
    }

protected:
    // Runs in the child between fork and exec, so only async-signal-safe calls belong here.
    void setupChildProcess() override
    {
#ifdef Q_OS_UNIX
        ::setsid();
#endif
    }
};

void printFailure(const QString& archive, const QString& reason)
{
    std::fprintf(stderr, "Unpacking '%s' failed: %s\n",
                 qPrintable(QDir::toNativeSeparators(archive)), qPrintable(reason));
}

TransferResult failed(TransferResult::Kind kind, const QString& reason)
{
    return TransferResult(kind, reason);
}

TransferResult unpackIn(UnzipProcess& process, const QString& archive, const QString& folder,
                        const QString& password, const Unzip::CancelFlag& cancel)
{
    QDir().mkpath(folder);
    // With an open pipe as input, unzip waits forever on a "replace?" or
    // "disk full?" prompt. Its own listing is of no use to the launcher.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(BuildConfig::unzipProgram(), Unzip::arguments(archive, folder, password));
    // Waits without a time limit; the printed line carries the process's own error text, the
    // result a fixed one.
    if (!process.waitForStarted(-1)) {
        printFailure(archive, QStringLiteral("cannot start %1: %2")
                                  .arg(BuildConfig::unzipProgram(), process.errorString()));
        return failed(TransferResult::Kind::UnzipMissing,
                      QStringLiteral("the unzip program is missing"));
    }
    while (!process.waitForFinished(cancelPollMs)) {
        // waitForFinished() returns false on a timeout, but also when the process has already
        // ended; without this check that second case would loop forever.
        if (process.state() == QProcess::NotRunning)
            break;
        // An empty flag means the wait cannot be stopped. A set one is noticed after about 50 ms
        // at most.
        if (cancel && cancel->load()) {
            process.killAll();
            // Reaps the killed program before the caller destroys the process object.
            process.waitForFinished(-1);
            printFailure(archive, QStringLiteral("stopped"));
            return failed(TransferResult::Kind::Aborted,
                          QStringLiteral("the unpacking was stopped"));
        }
    }
    // Comes before any use of exitCode(), which has a meaning only after a normal exit.
    if (process.exitStatus() != QProcess::NormalExit) {
        printFailure(archive, QStringLiteral("the unzip program crashed"));
        return failed(TransferResult::Kind::UnpackFailed,
                      QStringLiteral("the unzip program crashed"));
    }
    if (process.exitCode() != 0)
        printFailure(archive, Unzip::describeExitCode(process.exitCode()));
    return Unzip::resultOf(process.exitCode(), !password.isEmpty());
}

} // namespace

// Shared ownership keeps the flag alive until both the setting and the unpacking thread have let
// go of it.
Unzip::CancelFlag Unzip::makeCancelFlag()
{
    return std::make_shared<std::atomic_bool>(false);
}

QStringList Unzip::arguments(const QString& archive, const QString& folder, const QString& password)
{
    QStringList args;
    if (!password.isEmpty())
        args << QStringLiteral("-P") << password;
    args << archive << QStringLiteral("-d") << folder;
    return args;
}

TransferResult Unzip::unpack(const QString& archive, const QString& folder, const QString& password,
                             const CancelFlag& cancel)
{
    try {
        UnzipProcess process;
        return unpackIn(process, archive, folder, password, cancel);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return failed(TransferResult::Kind::UnpackFailed, QString::fromLocal8Bit(e.what()));
    }
}

bool Unzip::run(const QString& archive, const QString& folder, const QString& password,
                QObject* parent)
{
    try {
        // Qt does not allow a parent from another thread. The process is a local, so it is gone
        // before this call returns, parent or not.
        const bool sameThread = parent && parent->thread() == QThread::currentThread();
        UnzipProcess process(sameThread ? parent : nullptr);
        return unpackIn(process, archive, folder, password, CancelFlag()).isOk();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
}

// Code 1 is ambiguous, so the password decides: resultOf(1, true) gives WrongPassword, resultOf(1,
// false) UnpackFailed.
TransferResult Unzip::resultOf(int exitCode, bool withPassword)
{
    switch (exitCode) {
    case 0:
        return TransferResult::ok();
    case 1:
        // Entries skipped: with a password, the ones it does not open.
        if (withPassword)
            return failed(TransferResult::Kind::WrongPassword,
                          QStringLiteral("the access code does not open this archive"));
        return failed(TransferResult::Kind::UnpackFailed,
                      QStringLiteral("the archive could not be unpacked whole"));
    case 2:
    case 3:
    case 9:
    case 51:
        return failed(TransferResult::Kind::Damaged, QStringLiteral("the archive is damaged"));
    // These codes give WrongPassword even when no password was passed, so an encrypted archive
    // opened without one ends here too.
    case 5:
    case 82:
        return failed(TransferResult::Kind::WrongPassword,
                      QStringLiteral("the access code does not open this archive"));
    case 50:
        return failed(TransferResult::Kind::NoSpace, QStringLiteral("not enough disk space"));
    default:
        return failed(TransferResult::Kind::UnpackFailed,
                      QStringLiteral("the unzip program failed (exit code %1)").arg(exitCode));
    }
}

// Lists the same failure codes as resultOf(); keep the two in step. 0 would reach the default, but
// unpackIn() asks only about other codes.
QString Unzip::describeExitCode(int code)
{
    switch (code) {
    case 1:
        return QStringLiteral("exit code 1 (entries skipped or renamed)");
    case 2:
        return QStringLiteral("exit code 2 (damaged archive)");
    case 3:
        return QStringLiteral("exit code 3 (damaged archive)");
    case 5:
        return QStringLiteral("exit code 5 (no password for an encrypted archive)");
    case 9:
        return QStringLiteral("exit code 9 (not a ZIP archive, cut short or missing)");
    case 50:
        return QStringLiteral("exit code 50 (disk full)");
    case 51:
        return QStringLiteral("exit code 51 (unexpected end of archive)");
    case 82:
        return QStringLiteral("exit code 82 (wrong password)");
    default:
        return QStringLiteral("exit code %1").arg(code);
    }
}
