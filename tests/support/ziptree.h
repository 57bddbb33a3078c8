#ifndef ZIPTREE_H
#define ZIPTREE_H

#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// Client trees and their archives for the tests: a tree written to disk with
// modes and links, an archive of it made by Info-ZIP's zip, a second opinion
// on an archive's directory from Python's zipfile, and a snapshot of a tree
// to compare two unpackings entry by entry.

struct TreeItem
{
    enum class Kind { File, Folder, Link };
    QString path;
    Kind kind = Kind::File;
    QByteArray content; // a link's target for a link
    int mode = 0644;    // permission bits; ignored for links
};

inline bool operator==(const TreeItem& a, const TreeItem& b)
{
    return a.path == b.path && a.kind == b.kind && a.content == b.content && a.mode == b.mode;
}

inline TreeItem treeFile(const QString& path, const QByteArray& content, int mode = 0644)
{
    return TreeItem{path, TreeItem::Kind::File, content, mode};
}

inline TreeItem treeFolder(const QString& path, int mode = 0755)
{
    return TreeItem{path, TreeItem::Kind::Folder, QByteArray(), mode};
}

inline TreeItem treeLink(const QString& path, const QByteArray& target)
{
    return TreeItem{path, TreeItem::Kind::Link, target, 0777};
}

// Bytes that deflate hardly at all, the same for the same seed.
QByteArray noise(int size, quint32 seed);

// Writes the items under root (created when missing), folders first, and
// gives every entry the same modification time so that two trees made from
// the same items zip alike.
bool writeTree(const QString& root, const QList<TreeItem>& items);

// Runs Info-ZIP's zip in root: "zip -q -r -y OPTIONS ARCHIVE ." (or the
// names given instead of "."). Streamed, zip writes to a pipe and so puts a
// data descriptor after each entry's data. Empty on success, else zip's
// exit code and message.
QString zipTree(const QString& root, const QString& archive, const QStringList& options = {},
                const QStringList& names = {QStringLiteral(".")}, bool streamed = false);

// The same tree zipped by Python's zipfile with every size and offset in
// ZIP64 fields, the archive layout of clients past 4 GiB. Empty on success.
QString zipTreeAsZip64(const QString& root, const QString& archive);

// Python's zipfile reading of an archive: one object per entry with name,
// flags, method, crc, compressedSize, size, offset, attributes, system; and
// "directoryOffset" of the whole in the last element's "startDir".
QJsonArray pythonListing(const QString& archive);

// Runs a short Python program with arguments; its standard error when it fails.
QString runPython(const QString& program, const QStringList& arguments);

// Each entry under root (not following links): "F 0644 <sha256>" for a file,
// "D 0755" for a folder, "L -> target" for a link.
QMap<QString, QString> snapshotTree(const QString& root);

// The lines where two snapshots differ, for a readable failure.
QStringList snapshotDifferences(const QMap<QString, QString>& expected,
                                const QMap<QString, QString>& actual);

#endif // ZIPTREE_H
