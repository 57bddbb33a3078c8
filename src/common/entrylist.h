#ifndef ENTRYLIST_H
#define ENTRYLIST_H

#include <QFileDevice>
#include <QString>
#include <QVector>
#include <QtGlobal>

// The entry list a release carries beside each client archive: every file
// and folder of the client with its size, mode and (for a file) SHA-256,
// and the archive's own digest and size. The release tool writes it; a
// launcher built with the publisher's key reads it, once the signed
// manifest has vouched for its digest, to check every file an update puts
// together from the archive's changed entries and the installed ones.
//
//   kestrune-publish entries 1
//   archive <sha256 of the archive> <its size in bytes>
//   auth <the access-code digest, or ->
//   <sha256, or - for a folder> <size> <octal mode> <path, folders ending in />
namespace EntryList {

struct Entry
{
    QString path; // relative to the version folder, "/" between names; folders end in "/"
    qint64 size = 0;
    int mode = 0;   // the Unix permission bits
    QString sha256; // lower-case hexadecimal; empty for a folder

    bool isFolder() const { return path.endsWith(QLatin1Char('/')); }
};

struct List
{
    QString archiveSha256;
    qint64 archiveSize = -1;
    QString authDigest; // empty when unguarded
    QVector<Entry> entries;
};

// All but the archive line: what decides whether an archive must be made again.
QString body(const QString& authDigest, const QVector<Entry>& entries);
QString text(const QString& archiveSha256, qint64 archiveSize, const QString& body);
// The whole list; false, with the reason, when the text is no entry list.
bool read(const QString& text, List* list, QString* why = nullptr);

// The owner, group and other bits of Qt's permissions, as the list has them.
int unixMode(QFileDevice::Permissions permissions);

} // namespace EntryList

#endif // ENTRYLIST_H
