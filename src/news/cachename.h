#ifndef CACHENAME_H
#define CACHENAME_H

#include <QString>

// Picture cache files are named after a label or a server from the manifest.
// A name may only ever place its file directly in the working directory.

// False for a name that is empty, "." or "..", holds a slash, a backslash or
// a colon (a drive prefix such as "C:", or an alternate data stream), or is a
// Windows device name (CON, NUL, COM1, ...), which stays one with ".png".
bool isSafeCacheName(const QString& name);

// name + ".png" for a safe name, else an empty string.
QString cacheFileName(const QString& name);

#endif // CACHENAME_H
