#ifndef SETTINGSFILE_H
#define SETTINGSFILE_H

#include <QString>

// Whole-file text in the locale's 8-bit encoding, as the settings file has
// always been kept.
namespace SettingsFile {

// The whole file, line ends translated. False when it is missing or cannot be
// opened.
bool read(const QString& path, QString* text);

// Replaces the file with the text, without a byte-order mark. The file is
// replaced whole or not at all: a crash or a full disk during the write
// leaves the previous file as it was. On failure, error says why (it never
// holds the text).
bool write(const QString& path, const QString& text, QString* error = nullptr);

} // namespace SettingsFile

#endif // SETTINGSFILE_H
