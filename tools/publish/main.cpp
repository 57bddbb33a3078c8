/*
 * Runs one publishing command and turns its result into output and an exit code. Result lines go
 * to standard output, notes and the failure reason to standard error, so scripts can capture the
 * lines alone.
 */
#include "publishcommands.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kestrune-publish"));
    const PublishResult result = PublishCommands::run(QCoreApplication::arguments().mid(1));
    for (const QString& note : result.notes)
        std::fprintf(stderr, "%s\n", qPrintable(note));
    for (const QString& line : result.lines)
        std::printf("%s\n", qPrintable(line));
    if (!result.ok())
        std::fprintf(stderr, "kestrune-publish: %s\n", qPrintable(result.reason));
    return result.exitCode();
}
