#ifndef FILEPLACING_H
#define FILEPLACING_H

#include <QString>

// The few file system steps the release tool needs beyond Qt's: platform glue
// kept this small so the decisions around it stay testable everywhere.
namespace FilePlacing {

// Makes `to` the same file as `from` without copying its bytes (a hard link),
// or a copy where links are not to be had. Creates the folders of `to`.
bool linkOrCopy(const QString& from, const QString& to);

// Puts the folder `staged` in the place of `target`, which may not exist yet.
// Where the system can, the two are exchanged in one step, so that a web
// server never sees a half release; `staged` then holds the old one. False
// with the reason when neither moved.
bool swapInto(const QString& staged, const QString& target, QString* error);

} // namespace FilePlacing

#endif // FILEPLACING_H
