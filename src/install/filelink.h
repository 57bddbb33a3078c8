#ifndef FILELINK_H
#define FILELINK_H

#include <QFileDevice>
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

    // The owner, group and other permissions of a file, without Qt's "user"
    // ones: those say what the running user may do, and setting them back
    // would grant the owner that (root's write access to a read-only file).
    static QFileDevice::Permissions modeOf(const QString& path);

    // A copy with the source's permissions; `target` must not exist.
    static bool copy(const QString& source, const QString& target);

    // A hard link, else a copy. `target` must not exist. The source is never
    // written to.
    static Outcome linkOrCopy(const QString& source, const QString& target);
};

#endif // FILELINK_H
