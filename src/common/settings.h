#ifndef SETTINGS_H
#define SETTINGS_H

#include <QString>

// The remembered choice of client and the player's access code.
class Settings
{
public:
    Settings() = default;
    Settings(const QString& server, const QString& client, bool rememberSettings,
             const QString& auth = QString())
        : server(server), client(client), auth(auth), rememberSettings(rememberSettings)
    {
    }

    QString server;
    QString client;
    QString auth; // the access code as typed; kept in the credential store
    bool rememberSettings = true;
};

#endif // SETTINGS_H
