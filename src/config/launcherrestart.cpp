/*
 * Starts the program again through a replaceable function, which is the real process start until
 * setStarter() puts another in its place.
 */
#include "launcherrestart.h"

#include <QCoreApplication>
#include <QProcess>

namespace LauncherRestart {

namespace {

bool startDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

Starter& currentStarter()
{
    static Starter starter = startDetached;
    return starter;
}

} // namespace

bool startNewInstance()
{
    // The first argument is the program itself, which is passed separately, so it is left out.
    return currentStarter()(QCoreApplication::applicationFilePath(),
                            QCoreApplication::arguments().mid(1));
}

void setStarter(Starter starter)
{
    currentStarter() = starter ? std::move(starter) : Starter(startDetached);
}

} // namespace LauncherRestart
