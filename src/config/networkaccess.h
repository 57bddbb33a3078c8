#ifndef NETWORKACCESS_H
#define NETWORKACCESS_H

#include <QLoggingCategory>
#include <QUrl>

class QNetworkAccessManager;

Q_DECLARE_LOGGING_CATEGORY(lcNetwork)

// Everything the launcher fetches goes through one network access manager:
// each manager starts a thread of its own and keeps its own connections, so
// one per fetch runs out of threads and files with a few hundred fetches.
namespace NetworkAccess {

// The manager of the calling thread's fetches, made on first use and owned by
// the application object (or, without one, by the thread).
QNetworkAccessManager* manager();

// Addresses come from the manifest, which the launcher does not control. Only
// web addresses with a host are fetched: never a local file, a resource, a
// pipe or a share, which a file: URL can name on Windows.
bool isFetchable(const QUrl& url);

} // namespace NetworkAccess

#endif // NETWORKACCESS_H
