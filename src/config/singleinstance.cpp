#include "singleinstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>

Q_LOGGING_CATEGORY(lcInstance, "kestrune.instance")

namespace {

const char showRequest[] = "show\n";
const char showAnswer[] = "shown\n";

// How long a later start waits for the running launcher; it may be busy
// drawing its first frame.
constexpr int connectTimeoutMs = 2000;
constexpr int answerTimeoutMs = 3000;

QString canonicalFolder(const QString& folder)
{
    const QFileInfo info(folder);
    QString path =
        info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
#ifdef Q_OS_WIN
    // One folder, however its letters are cased.
    path = path.toLower();
#endif
    return path;
}

} // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), m_name(serverName(folder))
{
    // Only this user's launchers may ask this one to show itself.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::answer);
}

QString SingleInstance::serverName(const QString& folder)
{
    // A name, not a secret. Qt's own digest, because this runs before the
    // window appears, and starting libcrypto then costs some 3 MiB resident.
    const QByteArray digest =
        QCryptographicHash::hash(canonicalFolder(folder).toUtf8(), QCryptographicHash::Sha1);
    return QStringLiteral("kestrune-launcher-") + QString::fromLatin1(digest.toHex().left(32));
}

SingleInstance::Claim SingleInstance::claim(QString* error)
{
    if (askRunningToShow())
        return Claim::AnotherRuns;
    if (listen())
        return Claim::First;
    // The name is taken: by a launcher that started at the same moment, or
    // by the socket file of one that crashed, which nothing answers on.
    if (askRunningToShow())
        return Claim::AnotherRuns;
    QLocalServer::removeServer(m_name);
    if (listen())
        return Claim::First;
    if (error)
        *error = QStringLiteral("cannot guard the launcher folder against a second launcher: %1")
                     .arg(m_server.errorString());
    return Claim::Failed;
}

bool SingleInstance::askRunningToShow() const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    socket.write(showRequest);
    socket.waitForBytesWritten(answerTimeoutMs);
    // Connected is enough to know one runs; the answer says it came forward.
    if (!socket.canReadLine() && !socket.waitForReadyRead(answerTimeoutMs))
        qCWarning(lcInstance) << "the running launcher did not answer";
    socket.disconnectFromServer();
    return true;
}

bool SingleInstance::listen()
{
    return m_server.listen(m_name);
}

void SingleInstance::answer()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            while (socket->canReadLine()) {
                if (socket->readLine() != QByteArray(showRequest))
                    continue;
                emit shown();
                socket->write(showAnswer);
                socket->flush();
            }
        });
    }
}
