/*
 * Runs the publisher program for the tests and gives them file helpers and a small release source
 * to work on. A test fills a folder with makeSource, starts the program with runPublish, and
 * compares what it left by means of readFile and treeOf. The build has to define
 * KESTRUNE_PUBLISH_BINARY as a string literal. The helpers report trouble through their return
 * value, so callers wrap them in QVERIFY.
 */
#ifndef PUBLISHFIXTURE_H
#define PUBLISHFIXTURE_H

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs the real kestrune-publish.
struct PublishRun
{
    int exitCode = -1;
    QString out;
    QString err;
};

inline PublishRun runPublish(const QStringList& arguments, const QString& workingDirectory = {})
{
    QProcess process;
    if (!workingDirectory.isEmpty())
        process.setWorkingDirectory(workingDirectory);
    // A program that asks for input meets the end of it at once instead of holding up the test.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QStringLiteral(KESTRUNE_PUBLISH_BINARY), arguments);
    process.waitForFinished(60000);
    PublishRun run;
    // An exit code says nothing after a crash, so a crash becomes -1, which differs from the 0, 1
    // and 2 the tests expect.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromLocal8Bit(process.readAllStandardOutput());
    run.err = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}

// Makes the missing folders, replaces an existing file and returns false on a short write. Without
// permissions given, the file keeps those the system gave it.
inline bool writeFile(const QString& path, const QByteArray& content,
                      QFile::Permissions permissions = QFile::Permissions())
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return false;
    file.close();
    return permissions == QFile::Permissions() || file.setPermissions(permissions);
}

// A file that cannot be opened and an empty file give the same empty array.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every file under folder with its content, relative paths as keys.
inline QMap<QString, QByteArray> treeOf(const QString& folder)
{
    // QMap sorts by key, so keys() can be compared with a list written in order.
    QMap<QString, QByteArray> tree;
    const QDir root(folder);
    // Folders wait in this list until their turn, so the depth of the tree needs no recursion. An
    // empty folder leaves no entry.
    QStringList pending{folder};
    while (!pending.isEmpty()) {
        const QDir dir(pending.takeFirst());
        for (const QFileInfo& info :
             dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            if (info.isDir())
                pending << info.filePath();
            else
                tree.insert(root.relativeFilePath(info.filePath()), readFile(info.filePath()));
        }
    }
    return tree;
}

// Mode 0755: the owner may also write, everyone may read and run.
inline const QFile::Permissions Executable = QFile::ReadOwner | QFile::WriteOwner |
                                             QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::ExeOther;

inline const char* const ReleaseJson = R"({
  "baseUrl": "http://127.0.0.1:9/",
  "guarded": [{"server": "Aurora", "client": "Beta", "accessCode": "kestrune-beta"}],
  "slides": [{"title": "Caf\u00e9 opens", "description": "?Come in", "picture": "slide1.png",
              "link": "https://www.kestrune.example/cafe"}],
  "news": [{"title": "Patch", "description": "Notes", "picture": "https://cdn.example/big.png",
            "link": "https://www.kestrune.example/patch"}]
})";

// A small release source: Aurora (Official, and Beta behind kestrune-beta)
// and Ember (Official), their logos, a slide picture and the release file.
inline bool makeSource(const QString& source)
{
    // The && chain stops at the first file that cannot be written and returns false.
    return writeFile(source + "/Aurora/Official/2.1.4/kestrune.exe", "#!/bin/sh\necho aurora\n",
                     Executable) &&
           writeFile(source + "/Aurora/Official/2.1.4/data/maps.pak", QByteArray(5000, 'm')) &&
           writeFile(source + "/Aurora/Beta/2.2.0/kestrune_dx.exe", "dx", Executable) &&
           writeFile(source + "/Aurora/Beta/2.2.0/kestrune_gl.exe", "gl", Executable) &&
           writeFile(source + "/Ember/Official/1.0.3/kestrune.exe", "ember", Executable) &&
           writeFile(source + "/Aurora.png", "aurora logo") &&
           writeFile(source + "/Ember.png", "ember logo") &&
           writeFile(source + "/slide1.png", "slide picture") &&
           writeFile(source + "/release.json", ReleaseJson);
}

#endif // PUBLISHFIXTURE_H
