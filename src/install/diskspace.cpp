/*
 * Turns the free bytes of a disk into transfer results. The path need not exist yet: available()
 * asks about the nearest folder that does. An unknown amount lets check() pass, leaving it to the
 * write to find out, but counts as zero in ranOut().
 */
#include "diskspace.h"

#include "downloadrules.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace DiskSpace {

namespace {

QString nearestExisting(const QString& path)
{
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    // With only D:/games present, D:/games/client/new settles on D:/games. A root ends the climb
    // even when it does not exist.
    while (!info.exists() && !info.isRoot()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            break;
        info.setFile(parent);
    }
    return info.absoluteFilePath();
}

} // namespace

qint64 available(const QString& path)
{
    const QStorageInfo storage(nearestExisting(path));
    if (!storage.isValid() || !storage.isReady())
        return -1;
    return storage.bytesAvailable();
}

TransferResult check(const QString& path, qint64 needed)
{
    const qint64 free = available(path);
    // An exact fit is enough.
    if (needed <= 0 || free < 0 || needed <= free)
        return TransferResult::ok();
    return TransferResult(TransferResult::Kind::NoSpace,
                          DownloadRules::notEnoughSpaceReason(needed, free));
}

TransferResult ranOut(const QString& path, qint64 stillNeeded)
{
    const qint64 free = qMax<qint64>(available(path), 0);
    if (stillNeeded > 0)
        return TransferResult(TransferResult::Kind::NoSpace,
                              DownloadRules::notEnoughSpaceReason(stillNeeded, free));
    return TransferResult(TransferResult::Kind::NoSpace, QStringLiteral("not enough disk space"));
}

} // namespace DiskSpace
