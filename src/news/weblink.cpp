#include "weblink.h"

#include <QDesktopServices>

#include <cstdio>

bool isWebLink(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool openWebLink(const QString& text)
{
    const QString link = text.trimmed();
    const QUrl url(link, QUrl::TolerantMode);
    if (!isWebLink(url)) {
        // An unfilled tile has no link; anything else is worth a line.
        if (!link.isEmpty())
            std::fprintf(stderr, "Not opening a link that is no web page: %s\n", qPrintable(link));
        return false;
    }
    return QDesktopServices::openUrl(url);
}
