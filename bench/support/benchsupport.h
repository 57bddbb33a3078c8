#ifndef BENCHSUPPORT_H
#define BENCHSUPPORT_H

// Small helpers the benchmarks share.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <vector>

namespace Bench {

// A number field of /proc/<process>/status ("VmRSS:" in KiB, "Threads:"),
// or -1 when it cannot be read. Linux only.
inline qint64 procStatus(const char* field, const QString& process = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(process));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name(field);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Runs a program to its end with no input and its output thrown away (its
// errors show); true when it ended normally with 0.
inline bool run(const QString& program, const QStringList& args, const QString& workdir = QString())
{
    QProcess process;
    process.setWorkingDirectory(workdir);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(program, args);
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The middle value (the upper one of an even count); the values must not be empty.
inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace Bench

#endif // BENCHSUPPORT_H
