#include "clientstarter.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QUrl>

namespace {

ClientStarter::Starter& currentStarter()
{
    static ClientStarter::Starter starter;
    return starter;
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

bool ClientStarter::startOnPlatform(const QString& executable)
{
    const QFileInfo info(executable);
#ifdef Q_OS_WIN
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
#else
    return QProcess::startDetached(info.absoluteFilePath(), QStringList(), info.absolutePath());
#endif
}
