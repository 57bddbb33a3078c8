/*
 * Runs the publisher program for tests, to make a key pair or to build a release from a temporary
 * copy of the demo source. The copy lets a caller's adjust function change files without touching
 * the original. Failures come back as an empty text or false.
 */
#include "demorelease.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// Copies files, hidden ones included; empty folders are left out. QFile::copy does not overwrite,
// so an existing target makes this fail.
bool copyTree(const QString& from, const QString& to)
{
    const QDir root(from);
    QDirIterator it(from, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString target = to + QLatin1Char('/') + root.relativeFilePath(file);
        if (!QDir().mkpath(QFileInfo(target).absolutePath()) || !QFile::copy(file, target))
            return false;
        QFile::setPermissions(target, QFile::permissions(file));
    }
    return true;
}

} // namespace

QString makePublisherKey(const QString& keyFile)
{
    QProcess keygen;
    // With no input to read, the child cannot wait for an answer.
    keygen.setStandardInputFile(QProcess::nullDevice());
    keygen.start(QStringLiteral(KESTRUNE_PUBLISH_BINARY), {QStringLiteral("keygen"), keyFile});
    if (!keygen.waitForFinished(60000) || keygen.exitStatus() != QProcess::NormalExit ||
        keygen.exitCode() != 0)
        return QString();
    return QString::fromLatin1(keygen.readAllStandardOutput()).trimmed();
}

bool publishDemoRelease(const QString& out, const QUrl& base,
                        const std::function<bool(const QString& source)>& adjust,
                        const QString& keyFile)
{
    QTemporaryDir source;
    // The order matters: adjust works on the finished copy, which is deleted when this function
    // returns.
    if (!source.isValid() || !copyTree(QStringLiteral(KESTRUNE_DEMO_RELEASE_DIR), source.path()) ||
        (adjust && !adjust(source.path())))
        return false;
    QStringList arguments{QStringLiteral("release"), source.path(), out,
                          QStringLiteral("--base-url"), base.toString()};
    if (!keyFile.isEmpty())
        arguments << QStringLiteral("--key") << keyFile;
    QProcess publish;
    // Merged, so the failure message below includes the program's error output.
    publish.setProcessChannelMode(QProcess::MergedChannels);
    publish.setStandardInputFile(QProcess::nullDevice());
    publish.start(QStringLiteral(KESTRUNE_PUBLISH_BINARY), arguments);
    if (!publish.waitForFinished(120000) || publish.exitStatus() != QProcess::NormalExit ||
        publish.exitCode() != 0) {
        std::fprintf(stderr, "kestrune-publish release failed: %s\n",
                     publish.readAll().constData());
        return false;
    }
    return true;
}
