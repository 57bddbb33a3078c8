#include "unzip.h"

#include "buildconfig.h"

#include <QDir>
#include <QObject>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <exception>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace {

// Info-ZIP asks for a missing password on the controlling terminal, not on
// standard input; in a session of its own it has none and gives up instead
// of waiting for an answer nobody will type.
class UnzipProcess : public QProcess
{
public:
    using QProcess::QProcess;

protected:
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

} // namespace

QStringList Unzip::arguments(const QString& archive, const QString& folder, const QString& password)
{
    QStringList args;
    if (!password.isEmpty())
        args << QStringLiteral("-P") << password;
    args << archive << QStringLiteral("-d") << folder;
    return args;
}

bool Unzip::run(const QString& archive, const QString& folder, const QString& password,
                QObject* parent)
{
    try {
        QDir().mkpath(folder);
        const bool sameThread = parent && parent->thread() == QThread::currentThread();
        UnzipProcess process(sameThread ? parent : nullptr);
        // With an open pipe as input, unzip waits forever on a "replace?" or
        // "disk full?" prompt. Its own listing is of no use to the launcher.
        process.setStandardInputFile(QProcess::nullDevice());
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(BuildConfig::unzipProgram(), arguments(archive, folder, password));
        if (!process.waitForStarted(-1)) {
            printFailure(archive, QStringLiteral("cannot start %1: %2")
                                      .arg(BuildConfig::unzipProgram(), process.errorString()));
            return false;
        }
        process.waitForFinished(-1);
        if (process.exitStatus() != QProcess::NormalExit) {
            printFailure(archive, QStringLiteral("the unzip program crashed"));
            return false;
        }
        if (process.exitCode() != 0) {
            printFailure(archive, describeExitCode(process.exitCode()));
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return false;
    }
}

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
