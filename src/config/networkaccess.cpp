#include "networkaccess.h"

#include "weburl.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QThread>
#include <QThreadStorage>

Q_LOGGING_CATEGORY(lcNetwork, "kestrune.network")

namespace NetworkAccess {

QNetworkAccessManager* manager()
{
    static QThreadStorage<QPointer<QNetworkAccessManager>> perThread;
    QPointer<QNetworkAccessManager>& current = perThread.localData();
    if (!current) {
        QCoreApplication* app = QCoreApplication::instance();
        // Parented, so it goes before the application object does; a manager
        // of another thread goes with that thread.
        QObject* owner = app && app->thread() == QThread::currentThread() ? app : nullptr;
        current = new QNetworkAccessManager(owner);
        if (!owner)
            QObject::connect(QThread::currentThread(), &QThread::finished, current.data(),
                             &QObject::deleteLater);
    }
    return current;
}

bool isFetchable(const QUrl& url)
{
    return isWebUrl(url);
}

} // namespace NetworkAccess
