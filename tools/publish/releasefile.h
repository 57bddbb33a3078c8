#ifndef RELEASEFILE_H
#define RELEASEFILE_H

#include "publishresult.h"

#include <QDateTime>
#include <QString>
#include <QVector>

// The publisher's release file (release.json in the release's source
// folder): everything of a release that the client trees do not say. The
// README's publisher section documents it.
class ReleaseFile
{
public:
    // A client that only an access code unlocks; its archive is encrypted
    // with that code.
    struct Guard
    {
        QString server;
        QString client;
        QString accessCode;
    };

    // A slide or a news tile. picture: a file beside the release file, served
    // from news/, or a web address used as it is.
    struct Story
    {
        QString title;
        QString description;
        QString picture;
        QString link;
    };

    static constexpr const char* FileName = "release.json";

    // Reads and checks the whole file; bad input names the first fault.
    static PublishResult read(const QString& path, ReleaseFile* release);

    // The access code guarding server/client, or an empty text.
    QString accessCodeOf(const QString& server, const QString& client) const;

    QString baseUrl; // ends in "/"
    int launcherVersion = 1;
    QDateTime expires; // not valid: the manifest does not expire
    QVector<Guard> guarded;
    QVector<Story> slides;
    QVector<Story> news;
};

#endif // RELEASEFILE_H
