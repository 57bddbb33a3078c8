#include "weblink.h"

#include "networkaccess.h"

#include <QDesktopServices>

#include <cstdio>

bool isWebLink(const QUrl& url)
{
    // The same rule as for what the launcher fetches.
    return NetworkAccess::isFetchable(url);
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
