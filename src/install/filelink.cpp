/*
 * Gives a file a second name by hard link and falls back to a copy with the source's permissions.
 */
#include "filelink.h"

#include <QFile>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <unistd.h>
#endif

bool FileLink::hardLink(const QString& source, const QString& target)
{
#ifdef Q_OS_WIN
    // The new name comes first here, while link() below takes the existing file first.
    return CreateHardLinkW(reinterpret_cast<const wchar_t*>(target.utf16()),
                           reinterpret_cast<const wchar_t*>(source.utf16()), nullptr) != 0;
#else
    return ::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) ==
           0;
#endif
}

QFileDevice::Permissions FileLink::modeOf(const QString& path)
{
    const QFileDevice::Permissions userFlags =
        QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser;
    return QFile::permissions(path) & ~userFlags;
}

bool FileLink::copy(const QString& source, const QString& target)
{
    // QFile::copy would refuse an existing target too, but the clean-up below would then delete a
    // file that was there before the call.
    if (QFile::exists(target))
        return false;
    if (QFile::copy(source, target) && QFile::setPermissions(target, modeOf(source)))
        return true;
    QFile::remove(target);
    return false;
}

FileLink::Outcome FileLink::linkOrCopy(const QString& source, const QString& target)
{
    if (hardLink(source, target))
        return Outcome::Linked;
    return copy(source, target) ? Outcome::Copied : Outcome::Failed;
}
