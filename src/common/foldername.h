#ifndef FOLDERNAME_H
#define FOLDERNAME_H

#include <QString>

// Names from the manifest (server, client, version) each become exactly one
// folder name. One manifest serves every platform, so a name is judged by the
// strictest one: Windows drops trailing dots and spaces, opens devices for
// reserved names, refuses some characters, and does not tell upper from lower
// case. Two names it would fold into one folder must never be two entries.

// True when `name` can only ever mean one folder of its own inside its parent
// on every platform: not empty, not "." or "..", no "/", "\\", ":", "<", ">",
// '"', "|", "?", "*" or control character, no trailing dot or space (so not
// "..." either), and no device name (CON, NUL, COM1, ... with or without an
// extension).
bool isUsableFolderName(const QString& name);

// True for the names Windows opens as a device instead of a file or folder:
// CON, PRN, AUX, NUL, COM0-9, LPT0-9 (and the superscript 1-3 forms), CONIN$,
// CONOUT$ and CLOCK$, in any case, also with an extension ("nul.txt") and
// with blanks before it.
bool isWindowsDeviceName(const QString& name);

// The key under which names that share one folder on a case-insensitive file
// system are equal: every character in its simple upper-case form.
QString folderNameKey(const QString& name);

// True when a and b name the same folder somewhere the launcher runs.
bool sameFolderName(const QString& a, const QString& b);

#endif // FOLDERNAME_H
