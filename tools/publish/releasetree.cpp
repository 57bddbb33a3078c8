/*
 * Finds the clients in a source folder and describes each one's files so that two runs can be
 * compared. scan() walks the server, client and version levels and returns one Client per client
 * folder; entries() then lists everything below a version folder with mode, size and hash. body(),
 * listText() and readList() turn such entries into the text kept beside an archive and back. Names
 * that would clash or fail on some platform are refused at both stages, with the first fault
 * ending the walk.
 */
#include "releasetree.h"

#include "foldername.h"
#include "sha256.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

namespace ReleaseTree {

namespace {

// Sorted by name, so the clients come in the same order on each run and an unchanged source gives
// an unchanged manifest.
QStringList subfolders(const QString& path)
{
    // Hidden folders (a version control folder, for one) are no servers, clients or versions.
    return QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
}

// A name the launcher can make a folder of, and that no sibling folds into.
QString nameFault(const QString& where, const QString& name, QSet<QString>* siblings)
{
    // Besides checking, this records the name in siblings. The caller keeps one set per folder and
    // passes each name once, as a second time would count as a clash.
    if (!isUsableFolderName(name))
        return QStringLiteral("%1: \"%2\" cannot be a folder name on every platform")
            .arg(where, name);
    if (siblings->contains(folderNameKey(name)))
        return QStringLiteral("%1: \"%2\" differs from another name only in case").arg(where, name);
    siblings->insert(folderNameKey(name));
    return QString();
}

// Refused inside a client: it could not be unpacked on Windows, or it would
// unpack as something else.
QString entryFault(const QFileInfo& info, const QString& relative)
{
    // Has to come first: isFile() and isDir() look through a link at its target, so a link to a
    // file would pass as a file.
    if (info.isSymLink())
        return QStringLiteral("%1 is a link; an archive holds only files and folders")
            .arg(relative);
    // Catches such things as sockets, pipes and devices, which have no content to pack.
    if (!info.isFile() && !info.isDir())
        return QStringLiteral("%1 is neither a file nor a folder").arg(relative);
    for (const QString& name : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!isUsableFolderName(name))
            return QStringLiteral("%1: \"%2\" cannot be a file name on every platform")
                .arg(relative, name);
    }
    return QString();
}

} // namespace

PublishResult scan(const QString& source, QVector<Client>* clients)
{
    clients->clear();
    if (!QFileInfo(source).isDir())
        return PublishResult::badInput(QStringLiteral("%1 is not a folder").arg(source));
    QSet<QString> servers;
    for (const QString& server : subfolders(source)) {
        QString fault = nameFault(source, server, &servers);
        // The launcher asks for <base>/<server>.png: these would break that address.
        if (fault.isEmpty() && (server.contains(QLatin1Char('#')) || server.contains('%')))
            fault =
                QStringLiteral("%1: \"%2\": a server name cannot hold # or %").arg(source, server);
        if (!fault.isEmpty())
            return PublishResult::badInput(fault);
        const QString serverPath = source + QLatin1Char('/') + server;
        QSet<QString> names;
        for (const QString& client : subfolders(serverPath)) {
            fault = nameFault(serverPath, client, &names);
            if (!fault.isEmpty())
                return PublishResult::badInput(fault);
            const QString clientPath = serverPath + QLatin1Char('/') + client;
            const QStringList versions = subfolders(clientPath);
            // The count must be exactly one, because the client is published under that single
            // version; with two there would be no telling which is meant.
            if (versions.size() != 1)
                return PublishResult::badInput(
                    QStringLiteral("%1 must hold exactly one version folder, not %2")
                        .arg(clientPath)
                        .arg(versions.size()));
            // A lone version folder has no siblings to clash with, so the set is thrown away.
            QSet<QString> none;
            fault = nameFault(clientPath, versions.first(), &none);
            if (!fault.isEmpty())
                return PublishResult::badInput(fault);
            // The path is made absolute because zip is later started with it as its working
            // folder.
            clients->append(
                {server, client, versions.first(),
                 QFileInfo(clientPath + QLatin1Char('/') + versions.first()).absoluteFilePath()});
        }
        // Any visible folder in the source counts as a server, so one without clients is reported
        // and not skipped.
        if (names.isEmpty())
            return PublishResult::badInput(
                QStringLiteral("%1 holds no client folder").arg(serverPath));
    }
    if (clients->isEmpty())
        return PublishResult::badInput(
            QStringLiteral("%1 holds no <server>/<client>/<version> folders").arg(source));
    return PublishResult::done();
}

PublishResult entries(const QString& folder, QVector<Entry>* list)
{
    list->clear();
    const QDir root(folder);
    // Hidden files are part of the client and are listed like the others. The iterator promises no
    // order, hence the sort at the end.
    QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    // One set for each folder, since the same name may well occur in different folders.
    QHash<QString, QSet<QString>> namesPerFolder;
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        QString relative = root.relativeFilePath(info.filePath());
        const QString fault = entryFault(info, relative);
        if (!fault.isEmpty())
            return PublishResult::badInput(folder + QStringLiteral(": ") + fault);
        // For an entry at the top, path() gives ".", so those entries share one set too.
        QSet<QString>& siblings = namesPerFolder[QFileInfo(relative).path()];
        if (siblings.contains(folderNameKey(info.fileName())))
            return PublishResult::badInput(
                QStringLiteral("%1: %2 differs from another name only in case")
                    .arg(folder, relative));
        siblings.insert(folderNameKey(info.fileName()));
        Entry entry;
        entry.mode = EntryList::unixMode(info.permissions());
        if (info.isDir()) {
            // The closing slash tells a folder from a file. Folders get entries of their own, so
            // an empty one is not lost from the list.
            entry.path = relative + QLatin1Char('/');
        } else {
            entry.path = relative;
            entry.size = info.size();
            entry.sha256 = Sha256::hexOfFile(info.filePath());
            // An empty hash means the file could not be read; listing it would describe content
            // nobody has seen.
            if (entry.sha256.isEmpty())
                return PublishResult::badInput(
                    QStringLiteral("cannot read %1").arg(info.filePath()));
        }
        list->append(entry);
    }
    if (list->isEmpty())
        return PublishResult::badInput(QStringLiteral("%1 is empty").arg(folder));
    // Compares character codes and not by locale, so the same tree gives the same body on each
    // machine and its archive can be kept.
    std::sort(list->begin(), list->end(),
              [](const Entry& a, const Entry& b) { return a.path < b.path; });
    return PublishResult::done();
}

// The digest is part of the body, so a new access code alone is enough to have the archive made
// again.
QString body(const QString& authDigest, const QVector<Entry>& entries)
{
    return EntryList::body(authDigest, entries);
}

QString listText(const QString& archiveSha256, qint64 archiveSize, const QString& body)
{
    return EntryList::text(archiveSha256, archiveSize, body);
}

// Leaves the three outputs untouched when the text is no list. The body is put together again from
// the parsed entries, so it has the same form as one from body() and the two can be compared as
// text.
bool readList(const QString& text, QString* archiveSha256, qint64* archiveSize, QString* body)
{
    EntryList::List list;
    if (!EntryList::read(text, &list))
        return false;
    *archiveSha256 = list.archiveSha256;
    *archiveSize = list.archiveSize;
    *body = EntryList::body(list.authDigest, list.entries);
    return true;
}

} // namespace ReleaseTree
