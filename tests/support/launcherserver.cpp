#include "launcherserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QStringList>
#include <QTcpServer>

LauncherServer::LauncherServer(const QString& root, bool https) : m_root(root), m_https(https)
{
    launch(0);
}

LauncherServer::~LauncherServer()
{
    stop();
}

bool LauncherServer::launch(quint16 port)
{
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
    return seen == listeners;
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
    // no test restarts, takes a new one.
    return launch(m_port);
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
