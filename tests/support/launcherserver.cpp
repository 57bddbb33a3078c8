#include "launcherserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QStringList>
#include <QTcpServer>
#include <QThread>

namespace {
// Below the range Linux gives out for outgoing connections (32768 and up).
const int StablePortFirst = 20000;
const int StablePortCount = 12000;
} // namespace

LauncherServer::LauncherServer(const QString& root, bool https) : m_root(root), m_https(https)
{
    // A port the system never hands out on its own: a port it picked could be
    // given to some client's outgoing connection while the server is stopped,
    // and start() could not take it back.
    for (int attempt = 0; attempt < 20 && !isRunning(); ++attempt)
        launch(quint16(StablePortFirst + QRandomGenerator::global()->bounded(StablePortCount)));
    if (!isRunning())
        launch(0);
}

LauncherServer::~LauncherServer()
{
    stop();
}

bool LauncherServer::launch(quint16 port)
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    QStringList args{QStringLiteral(KESTRUNE_TEST_SUPPORT_DIR "/launcherserver.py"),
                     QStringLiteral("--root"), m_root, QStringLiteral("--port"),
                     QString::number(port)};
    if (m_https)
        args << QStringLiteral("--https");
    m_process.start(QStringLiteral("python3"), args);
    if (!m_process.waitForStarted(10000))
        return false;
    const int listeners = m_https ? 2 : 1;
    int seen = 0;
    QDeadlineTimer deadline(20000);
    while (seen < listeners && !deadline.hasExpired()) {
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(int(deadline.remainingTime())))
            break;
        while (m_process.canReadLine()) {
            const QStringList words =
                QString::fromLatin1(m_process.readLine()).simplified().split(QLatin1Char(' '));
            if (words.size() != 2)
                continue;
            if (words[0] == QLatin1String("http"))
                m_port = quint16(words[1].toUInt());
            else if (words[0] == QLatin1String("https"))
                m_httpsPort = quint16(words[1].toUInt());
            ++seen;
        }
    }
    if (seen == listeners)
        return true;
    // The port was taken: this server is not the one the test gets.
    m_process.kill();
    m_process.waitForFinished(5000);
    return false;
}

void LauncherServer::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.closeWriteChannel(); // the server stops when its input closes
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    // What it logged stays readable.
    m_log += QString::fromUtf8(m_process.readAllStandardError());
}

bool LauncherServer::start()
{
    if (m_process.state() != QProcess::NotRunning)
        return isRunning();
    // Back on the port the launcher already knows; the HTTPS listener, which
    // no test restarts, takes a new one. A socket of the stopped server may
    // hold the port a moment longer.
    const quint16 port = m_port;
    QDeadlineTimer deadline(10000);
    while (!launch(port) && !deadline.hasExpired())
        QThread::msleep(100);
    return isRunning();
}

QUrl LauncherServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path));
}

QUrl LauncherServer::httpsUrl(const QString& path) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1/%2").arg(m_httpsPort).arg(path));
}

QString LauncherServer::log()
{
    if (m_process.state() != QProcess::NotRunning)
        m_log += QString::fromUtf8(m_process.readAllStandardError());
    return m_log;
}

quint16 closedLoopbackPort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

bool LauncherServer::writeManifest(const QString& root, const QByteArray& text)
{
    QFile file(QDir(root).filePath(QStringLiteral("launcher.xml")));
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}
