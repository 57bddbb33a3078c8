#include "settingsline.h"

#include <QChar>
#include <QLatin1String>
#include <QStringList>

namespace {

const QChar separator(QLatin1Char('|'));

} // namespace

SettingsLine::SettingsLine(const QString& server, const QString& client, bool rememberSettings,
                           const QString& code)
    : valid(true), server(server), client(client), rememberSettings(rememberSettings), code(code)
{
}

SettingsLine SettingsLine::parse(const QString& text)
{
    const QStringList parts = text.split(separator, Qt::KeepEmptyParts);
    if (parts.size() < 3)
        return SettingsLine();
    // Only the exact word: a hand-edited "True" or a "true" with a line end
    // behind it turns the restore off rather than guessing.
    const bool remember = parts[2] == QLatin1String("true");
    return SettingsLine(parts[0], parts[1], remember, parts.value(3));
}

QString SettingsLine::format() const
{
    const QString flag = rememberSettings ? QStringLiteral("true") : QStringLiteral("false");
    return server + separator + client + separator + flag + separator + code;
}

Settings SettingsLine::toSettings(const QString& storedCode) const
{
    Settings settings;
    if (valid)
        settings = Settings(server, client, rememberSettings, code);
    if (!storedCode.isEmpty())
        settings.auth = storedCode;
    return settings;
}
