#ifndef MANIFESTWRITER_H
#define MANIFESTWRITER_H

#include "clientinfo.h"
#include "manifestresult.h"

#include <QByteArray>
#include <QDateTime>
#include <QVector>

// A manifest to write: what readManifest gives back when it reads the text.
class ManifestDocument
{
public:
    int launcherVersion = 1;
    qint64 serial = -1; // written only when 0 or more
    QDateTime expires;  // written only when valid
    QVector<ClientInfo> clients;
    QVector<ManifestResult::NewsEntry> homeNews; // at most HomeNewsSlots
    QVector<ManifestResult::NewsEntry> news;     // at most NewsSlots
};

// The manifest as UTF-8 XML: one launcher element holding the clients first,
// then the slides, then the tiles, so the ninth news element ends the reading
// after everything. A text that starts with a question mark gets one more,
// since the reading drops one.
QByteArray writeManifest(const ManifestDocument& document);

#endif // MANIFESTWRITER_H
