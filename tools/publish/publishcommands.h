#ifndef PUBLISHCOMMANDS_H
#define PUBLISHCOMMANDS_H

#include "publishresult.h"

#include <QStringList>

// The commands of kestrune-publish, one per function, each taking the
// command's own arguments. main() only prints what they say.
namespace PublishCommands {

PublishResult keygen(const QStringList& arguments);
PublishResult sign(const QStringList& arguments);
PublishResult verify(const QStringList& arguments);
PublishResult release(const QStringList& arguments);

// The command named first in arguments (the program's own name left out).
PublishResult run(const QStringList& arguments);

QString usage();

} // namespace PublishCommands

#endif // PUBLISHCOMMANDS_H
