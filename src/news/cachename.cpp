#include "cachename.h"

bool isSafeCacheName(const QString& name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':'))
            return false;
    }
    return true;
}

QString cacheFileName(const QString& name)
{
    return isSafeCacheName(name) ? name + QStringLiteral(".png") : QString();
}
