/*
 * Resolves names against the temporary folder, not the current directory; a short write counts as
 * failure, and a file that cannot be opened reads as empty.
 */
#include "testworkdir.h"

#include <QFile>
#include <QFileInfo>

bool TestWorkDir::write(const QString& name, const QByteArray& content) const
{
    const QString path = m_dir.filePath(name);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

QByteArray TestWorkDir::read(const QString& name) const
{
    QFile file(m_dir.filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
