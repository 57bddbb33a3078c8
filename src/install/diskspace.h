#ifndef DISKSPACE_H
#define DISKSPACE_H

#include "transferresult.h"

#include <QString>
#include <QtGlobal>

// Free space on the disk that holds a path, asked before anything big is
// written there, so that a full disk is found out at once and not minutes
// into a download or an unpack.
namespace DiskSpace {

// The bytes the current user may still write on the file system of `path`
// (or of its nearest existing parent folder); -1 when that cannot be told.
qint64 available(const QString& path);

// Ok when `needed` bytes fit there (or when the free space cannot be told);
// otherwise NoSpace with "not enough disk space: 3.2 GB needed, 1.1 GB free".
TransferResult check(const QString& path, qint64 needed);

// What a write that met a full disk reports: the same reason, with what was
// still to come when that is known.
TransferResult ranOut(const QString& path, qint64 stillNeeded);

} // namespace DiskSpace

#endif // DISKSPACE_H
