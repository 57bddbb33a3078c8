#ifndef WEBURL_H
#define WEBURL_H

#include <QUrl>

// Only http and https addresses with a host are ever fetched or opened: a
// file:, qrc: or share address from a server would read the player's own
// files, or reach out to a file server of the server's choosing. The
// launcher's fetches and links and the release tool's checks share this rule.
bool isWebUrl(const QUrl& url);

#endif // WEBURL_H
