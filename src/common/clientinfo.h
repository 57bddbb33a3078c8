#ifndef CLIENTINFO_H
#define CLIENTINFO_H

#include <QHash>
#include <QString>

// One downloadable client of one server.
class ClientInfo
{
public:
    ClientInfo() = default;
    ClientInfo(const QString& version, const QString& url, const QString& client,
               const QString& server, const QString& auth = QString())
        : version(version), url(url), client(client), server(server), auth(auth)
    {
    }

    QString version;
    QString url;
    QString client;
    QString server;
    QString auth; // non-empty when the entry was unlocked by the access code
};

// Server name -> client name -> entry.
using ClientCatalogue = QHash<QString, QHash<QString, ClientInfo>>;

#endif // CLIENTINFO_H
