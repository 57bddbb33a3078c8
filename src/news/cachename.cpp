/*
 * Builds a picture's cache file name, with cacheFileName() adding the extension only to names that
 * isSafeCacheName() accepts; callers must treat an empty result as no cache file.
 */
#include "cachename.h"

#include "foldername.h"

bool isSafeCacheName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return false;
    }
    // "CON.png" would be the console on Windows, not a file.
    return !isWindowsDeviceName(name);
}

QString cacheFileName(const QString& name)
{
    return isSafeCacheName(name) ? name + QStringLiteral(".png") : QString();
}
