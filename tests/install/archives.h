#ifndef TESTS_INSTALL_ARCHIVES_H
#define TESTS_INSTALL_ARCHIVES_H

// Client archives for the tests, made on the spot with Python's zipfile
// (any entry name, symbolic links) or Debian's zip (password protection).

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QMetaType>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

struct ArchiveEntry
{
    QString name;
    QByteArray content; // a link's target when `link` is set
    bool link = false;
};

Q_DECLARE_METATYPE(ArchiveEntry)

inline ArchiveEntry fileEntry(const QString& name, const QByteArray& content)
{
    return ArchiveEntry{name, content, false};
}

inline ArchiveEntry linkEntry(const QString& name, const QByteArray& target)
{
    return ArchiveEntry{name, target, true};
}

// Writes the entries, in order and with their names exactly as given, into a
// ZIP archive at `path`; a name with a backslash is marked as made on Windows. Links are stored as
// Info-ZIP stores them: the target as content and the Unix link mode in the external attributes.
inline bool makeZip(const QString& path, const QList<ArchiveEntry>& entries, bool stored = false)
{
    QJsonArray list;
    for (const ArchiveEntry& entry : entries) {
        list.append(QJsonObject{{"name", entry.name},
                                {"data", QString::fromLatin1(entry.content.toBase64())},
                                {"link", entry.link}});
    }
    static const char script[] = R"(
import base64, json, stat, sys, warnings, zipfile
warnings.simplefilter("ignore")
entries = json.load(sys.stdin)
method = zipfile.ZIP_STORED if sys.argv[2] == "stored" else zipfile.ZIP_DEFLATED
with zipfile.ZipFile(sys.argv[1], "w", method) as z:
    for e in entries:
        info = zipfile.ZipInfo(e["name"], (2020, 1, 1, 0, 0, 0))
        # Backslashes as separators are what an archive made on Windows has.
        info.create_system = 0 if "\\" in e["name"] else 3
        info.compress_type = method
        mode = (stat.S_IFLNK | 0o777) if e["link"] else (stat.S_IFREG | 0o755)
        info.external_attr = mode << 16
        z.writestr(info, base64.b64decode(e["data"]))
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), path,
                  stored ? QStringLiteral("stored") : QStringLiteral("deflated")});
    if (!python.waitForStarted())
        return false;
    python.write(QJsonDocument(list).toJson());
    python.closeWriteChannel();
    python.waitForFinished(60000);
    return python.exitStatus() == QProcess::NormalExit && python.exitCode() == 0;
}

// A password-protected archive of plain files, made with `zip -P`.
inline bool makeProtectedZip(const QString& path, const QString& password,
                             const QList<ArchiveEntry>& files)
{
    QTemporaryDir source;
    QStringList names;
    for (const ArchiveEntry& file : files) {
        const QString target = source.filePath(file.name);
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(file.content) != file.content.size())
            return false;
        names << file.name;
    }
    QProcess zip;
    zip.setWorkingDirectory(source.path());
    zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), QStringLiteral("-P"),
                                                 password, QFileInfo(path).absoluteFilePath()} +
                                         names);
    zip.waitForFinished(60000);
    return zip.exitStatus() == QProcess::NormalExit && zip.exitCode() == 0;
}

// Every entry under `root`, relative to it, sorted; links are not followed.
inline QStringList treeOf(const QString& root)
{
    QStringList found;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

#endif // TESTS_INSTALL_ARCHIVES_H
