#ifndef SECRETPROBES_H
#define SECRETPROBES_H

#include <QByteArray>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

// Looks the entry up in the keyring itself, through libsecret's secret-tool,
// rather than through the launcher's own code. True when the entry exists.
inline bool keyringLookup(const QString& service, const QString& key, QString* secret)
{
    QProcess tool;
    tool.start(QStringLiteral("secret-tool"), {QStringLiteral("lookup"), QStringLiteral("server"),
                                               service, QStringLiteral("user"), key});
    if (!tool.waitForFinished(10000) || tool.exitStatus() != QProcess::NormalExit)
        return false;
    *secret = QString::fromUtf8(tool.readAllStandardOutput());
    return tool.exitCode() == 0;
}

// The files below the folder whose bytes hold the text anywhere.
inline QStringList filesContaining(const QString& folder, const QString& text)
{
    const QByteArray needle = text.toUtf8();
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(needle))
            found << it.filePath();
    }
    return found;
}

#endif // SECRETPROBES_H
