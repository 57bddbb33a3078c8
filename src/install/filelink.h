#ifndef FILELINK_H
#define FILELINK_H

#include <QString>

// A second name for an existing file, where the file system allows it.
// The system's own call sits behind this one function.
class FileLink
{
public:
    enum class Outcome { Linked, Copied, Failed };

    // A hard link at `target` to `source`; false when the file system (or
    // the system) has none, or across volumes.
    static bool hardLink(const QString& source, const QString& target);

    // A hard link, else a copy with the source's permissions. `target` must
    // not exist. The source is never written to.
    static Outcome linkOrCopy(const QString& source, const QString& target);
};

#endif // FILELINK_H
