/*
 * Resolves each setting when it is asked for: an environment variable wins over the default
 * compiled in as a macro. The getters go through value() and shape the result where needed, with a
 * closing slash, trimming or a number. Nothing is cached, so each call reads the environment
 * again.
 */
#include "buildconfig.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QtGlobal>

namespace BuildConfig {

QString value(const char* name, const QString& fallback)
{
    const QByteArray fromEnv = qgetenv(name);
    return fromEnv.isEmpty() ? fallback : QString::fromLocal8Bit(fromEnv);
}

QString baseUrl()
{
    QString url = value("KESTRUNE_BASE_URL", QStringLiteral(KESTRUNE_DEFAULT_BASE_URL));
    // The manifest and the logos lie directly under the base.
    if (!url.endsWith(QLatin1Char('/')))
        url += QLatin1Char('/');
    return url;
}

QString websiteUrl()
{
    return value("KESTRUNE_WEBSITE_URL", QStringLiteral(KESTRUNE_DEFAULT_WEBSITE_URL));
}

QString discordUrl()
{
    return value("KESTRUNE_DISCORD_URL", QStringLiteral(KESTRUNE_DEFAULT_DISCORD_URL));
}

QString facebookUrl()
{
    return value("KESTRUNE_FACEBOOK_URL", QStringLiteral(KESTRUNE_DEFAULT_FACEBOOK_URL));
}

QString besideProgram(const QString& program, const QString& programFolder)
{
    const bool hasFolder =
        program.contains(QLatin1Char('/')) || program.contains(QLatin1Char('\\'));
    // A bare "unzip" comes back unchanged for the PATH lookup, as does any program when the folder
    // is unknown.
    if (!hasFolder || !QDir::isRelativePath(program) || programFolder.isEmpty())
        return program;
    // "./unzip.exe" with "/opt/k" becomes "/opt/k/unzip.exe"; cleanPath() drops the "./".
    return QDir::cleanPath(QDir(programFolder).filePath(program));
}

QString unzipProgram()
{
    return besideProgram(value("KESTRUNE_UNZIP", QStringLiteral(KESTRUNE_DEFAULT_UNZIP)),
                         QCoreApplication::applicationDirPath());
}

} // namespace BuildConfig

namespace BuildConfig {

int launcherVersion()
{
    const int builtIn = QStringLiteral(KESTRUNE_DEFAULT_LAUNCHER_VERSION).toInt();
    bool ok = false;
    const int version = value("KESTRUNE_LAUNCHER_VERSION", QString()).trimmed().toInt(&ok, 10);
    // toInt() gives 0 on failure, so ok decides: "12a" or an unset variable falls back, while "0"
    // is kept.
    return ok ? version : builtIn;
}

QString manifestKey()
{
    return value("KESTRUNE_MANIFEST_KEY", QStringLiteral(KESTRUNE_DEFAULT_MANIFEST_KEY)).trimmed();
}

} // namespace BuildConfig
