#include "fileplacing.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace FilePlacing {

namespace {

bool hardLink(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    return CreateHardLinkW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(to).utf16()),
                           reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(from).utf16()),
                           nullptr) != 0;
#else
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

// Both folders exchanged in one step, or false where the system cannot.
bool exchange(const QString& a, const QString& b)
{
#if defined(Q_OS_LINUX) && defined(RENAME_EXCHANGE)
    return ::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                       QFile::encodeName(b).constData(), RENAME_EXCHANGE) == 0;
#else
    Q_UNUSED(a)
    Q_UNUSED(b)
    return false;
#endif
}

} // namespace

bool linkOrCopy(const QString& from, const QString& to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    return hardLink(from, to) || QFile::copy(from, to);
}

bool swapInto(const QString& staged, const QString& target, QString* error)
{
    if (!QFileInfo::exists(target)) {
        if (QDir().rename(staged, target))
            return true;
        *error = QStringLiteral("cannot move %1 to %2").arg(staged, target);
        return false;
    }
    if (exchange(staged, target))
        return true;
    // Two steps: the old release moves aside first, and comes back should the
    // new one not move in.
    const QString aside = staged + QStringLiteral(".old");
    if (!QDir().rename(target, aside)) {
        *error = QStringLiteral("cannot move the old release %1 aside").arg(target);
        return false;
    }
    if (!QDir().rename(staged, target)) {
        QDir().rename(aside, target);
        *error = QStringLiteral("cannot move the new release to %1").arg(target);
        return false;
    }
    // The staged path now names the old release, which its owner removes.
    return QDir().rename(aside, staged) || QDir(aside).removeRecursively();
}

} // namespace FilePlacing
