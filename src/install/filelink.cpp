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
    return CreateHardLinkW(reinterpret_cast<const wchar_t*>(target.utf16()),
                           reinterpret_cast<const wchar_t*>(source.utf16()), nullptr) != 0;
#else
    return ::link(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) ==
           0;
#endif
}

FileLink::Outcome FileLink::linkOrCopy(const QString& source, const QString& target)
{
    if (hardLink(source, target))
        return Outcome::Linked;
    if (QFile::copy(source, target) && QFile::setPermissions(target, QFile::permissions(source)))
        return Outcome::Copied;
    QFile::remove(target);
    return Outcome::Failed;
}
