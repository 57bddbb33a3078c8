#ifndef SETTINGSLINE_H
#define SETTINGSLINE_H

#include "settings.h"

#include <QString>

// The one line of the settings file: server|client|true or false|access code.
// Fields are not escaped, so a name holding "|" does not survive a write and
// a read. The fourth field only ever holds a code that an older file brought.
class SettingsLine
{
public:
    SettingsLine() = default;
    SettingsLine(const QString& server, const QString& client, bool rememberSettings,
                 const QString& code = QString());

    // A text with fewer than three fields gives an invalid line, which counts
    // as no file at all. Fields past the fourth are ignored.
    static SettingsLine parse(const QString& text);

    // The text of the line, without a line end.
    QString format() const;

    // The settings a start begins with: the line's choice when the line is
    // valid, else the defaults; the stored code, else the line's own code.
    Settings toSettings(const QString& storedCode) const;

    bool valid = false;
    QString server;
    QString client;
    bool rememberSettings = true;
    QString code;
};

#endif // SETTINGSLINE_H
