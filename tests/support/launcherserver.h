#ifndef LAUNCHERSERVER_H
#define LAUNCHERSERVER_H

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QUrl>

// Starts the loopback launcher server (launcherserver.py) on a folder for the
// lifetime of the object. See README.md beside this file for the routes.
class LauncherServer
{
public:
    explicit LauncherServer(const QString& root, bool https = false);
    ~LauncherServer();

    // Stops the server: its port then refuses connections, as a server that
    // is down does. start() brings it back on the same port(s).
    void stop();
    bool start();

    bool isRunning() const { return m_port > 0 && m_process.state() == QProcess::Running; }
    quint16 port() const { return m_port; }
    quint16 httpsPort() const { return m_httpsPort; }

    // http://127.0.0.1:<port>/ followed by path (no leading slash).
    QUrl url(const QString& path = QString()) const;
    // The same on the HTTPS listener, whose certificate nobody trusts.
    QUrl httpsUrl(const QString& path = QString()) const;
    // Writes root/launcher.xml. An empty manifest is no manifest: a window
    // pointed at the server then leaves its records to the test.
    static bool writeManifest(const QString& root, const QByteArray& text = QByteArray());

    // Everything the server logged so far, one "GET <path> ..." line per request.
    QString log();

private:
    bool launch(quint16 port);

    QString m_root;
    bool m_https = false;
    QProcess m_process;
    quint16 m_port = 0;
    quint16 m_httpsPort = 0;
    QString m_log;
};

// A loopback port where nothing listens: taken from the system, then let go.
quint16 closedLoopbackPort();

#endif // LAUNCHERSERVER_H
