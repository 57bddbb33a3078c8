#ifndef RELEASETREE_H
#define RELEASETREE_H

#include "entrylist.h"
#include "publishresult.h"

#include <QString>
#include <QVector>

// The release's source folder: every folder in it is a server, holding one
// folder per client, holding the one version folder to publish. Files beside
// the servers are the release file, the logos (<server>.png) and the pictures.
namespace ReleaseTree {

struct Client
{
    QString server;
    QString client;
    QString version;
    QString folder; // the version folder, absolute
};

// One file or folder of a client, as its archive holds it.
using Entry = EntryList::Entry;

// The clients of the source folder, sorted by server, then client. Bad input
// for names the launcher cannot use as folders, names that differ only in
// case, and anything but exactly one version folder per client.
PublishResult scan(const QString& source, QVector<Client>* clients);

// Every file and folder under a version folder, sorted by path, with its
// digest. Bad input for links, special files and unusable names.
PublishResult entries(const QString& folder, QVector<Entry>* entries);

// The entry list written beside each archive (see EntryList). body() is all
// but the archive line: what decides whether the archive must be made again.
QString body(const QString& authDigest, const QVector<Entry>& entries);
QString listText(const QString& archiveSha256, qint64 archiveSize, const QString& body);
// The archive's digest and size, and the body, from a list's text; false when
// the text is no entry list.
bool readList(const QString& text, QString* archiveSha256, qint64* archiveSize, QString* body);

} // namespace ReleaseTree

#endif // RELEASETREE_H
