#ifndef CLIENTINFO_H
#define CLIENTINFO_H

#include <QHash>
#include <QString>
#include <QtGlobal>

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
    // What the publisher says of the archive, when the manifest says it.
    qint64 size = -1; // its length in bytes; -1 when not given
    QString sha256;   // its SHA-256 as 64 lower-case hexadecimal digits; empty when not given
    // The SHA-256 of the archive's entry list (EntryList), which lies beside
    // it; empty when not given. A signed manifest vouches for every file of
    // the client through it.
    QString filesSha256;
};

// Server name -> client name -> entry.
using ClientCatalogue = QHash<QString, QHash<QString, ClientInfo>>;

#endif // CLIENTINFO_H
