/*
 * Runs nginx as a child process around one temporary folder that holds its configuration, logs and
 * scratch paths. The constructor picks a free port, then launch() writes the configuration, starts
 * the program and polls the port until it takes a connection. m_port is set only after that
 * succeeds, so a port of zero means no server. The destructor ends the process while the folder
 * still exists, since the members are destroyed after its body.
 */
#include "nginxserver.h"

#include "launcherserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QThread>

#include <unistd.h>

namespace {

QString configuration(const QString& dir, const QString& root, quint16 port)
{
    // As root, the workers would otherwise run as nobody and could not read a
    // private temporary folder.
    const QString user = geteuid() == 0 ? QStringLiteral("user root;\n") : QString();
    // With daemon and master process both off, nginx stays the very process QProcess started, so
    // its state shows whether nginx lives and terminate() reaches it.
    return user + QStringLiteral(R"(daemon off;
master_process off;
worker_processes 1;
pid %1/nginx.pid;
error_log %1/error.log warn;
events { worker_connections 256; }
http {
    default_type application/octet-stream;
    log_format launcher '"$request" $status $body_bytes_sent range="$http_range" if_range="$http_if_range"';
    access_log %1/access.log launcher;
    client_body_temp_path %1/body;
    proxy_temp_path %1/proxy;
    fastcgi_temp_path %1/fastcgi;
    uwsgi_temp_path %1/uwsgi;
    scgi_temp_path %1/scgi;
    server {
        listen 127.0.0.1:%2;
        root %3;
        location / { }
    }
}
)")
                      .arg(dir)
                      .arg(port)
                      .arg(root);
}

QString nginxProgram()
{
    // Given explicit folders, findExecutable searches these and not PATH, where the sbin folders
    // are often missing for ordinary users.
    return QStandardPaths::findExecutable(
        QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/local/sbin")});
}

bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

} // namespace

NginxServer::NginxServer(const QString& root)
{
    if (!m_dir.isValid() || nginxProgram().isEmpty())
        return;
    // Another process may take the free port first: try a few.
    for (int attempt = 0; attempt < 5 && !m_port; ++attempt) {
        const quint16 port = closedLoopbackPort();
        if (port && launch(QDir(root).absolutePath(), port))
            m_port = port;
    }
}

NginxServer::~NginxServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool NginxServer::launch(const QString& root, quint16 port)
{
    const QString conf = m_dir.filePath(QStringLiteral("nginx.conf"));
    QFile file(conf);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(configuration(m_dir.path(), root, port).toUtf8()) < 0)
        return false;
    // Closing flushes the buffered text, which nginx must find complete when it starts.
    file.close();
    // -e names the error log for the time before the configuration is read; the built-in default
    // may not be writable.
    m_process.start(nginxProgram(),
                    {QStringLiteral("-c"), conf, QStringLiteral("-p"), m_dir.path(),
                     QStringLiteral("-e"), m_dir.filePath(QStringLiteral("error.log"))});
    if (!m_process.waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (m_process.state() == QProcess::NotRunning)
            return false; // the port was taken, or the configuration refused
        if (accepts(port))
            return true;
        QThread::msleep(20);
    }
    // The next attempt reuses this QProcess, and start() is refused while it still runs.
    m_process.kill();
    m_process.waitForFinished(5000);
    return false;
}

QUrl NginxServer::url(const QString& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(m_port).arg(path));
}

QString NginxServer::log() const
{
    QFile file(m_dir.filePath(QStringLiteral("access.log")));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}
