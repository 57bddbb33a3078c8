#ifndef NGINXSERVER_H
#define NGINXSERVER_H

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

// A real nginx serving a folder on a free loopback port for the lifetime of
// the object: what publishers put in front of the launcher. Its answers to
// Range, If-Range, ETag and conditional requests are nginx's own, so a test
// against it shows that the launcher speaks HTTP as real servers do, not only
// as the fixture server does.
class NginxServer
{
public:
    explicit NginxServer(const QString& root);
    ~NginxServer();

    // False when nginx is not installed or did not start.
    bool isRunning() const { return m_port > 0; }
    quint16 port() const { return m_port; }
    QUrl url(const QString& path = QString()) const;

    // The access log so far: one line per request,
    // "<request line>" <status> <body bytes> range="<Range header>"
    // if_range="<If-Range header>".
    QString log() const;

private:
    bool launch(const QString& root, quint16 port);

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
};

#endif // NGINXSERVER_H
