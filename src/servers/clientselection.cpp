/*
 * Plain functions without shared state: they join and split the "server|client" text, work out the
 * settings after a choice, and word and colour the version display. Each result depends on the
 * arguments alone.
 */
#include "clientselection.h"

#include <QStringList>

QString selectionText(const QString& server, const QString& client)
{
    return server + QLatin1Char('|') + client;
}

QString selectionServer(const QString& text)
{
    return text.split(QLatin1Char('|')).value(0);
}

QString selectionClient(const QString& text)
{
    // A text without a separator has no second part, and value(1) then gives an empty string.
    return text.split(QLatin1Char('|')).value(1);
}

// Works on its own copy of the settings: the caller has to keep the returned one for the choice to
// count.
Settings rememberSelection(Settings settings, const QString& server, const QString& client,
                           bool remember)
{
    if (remember) {
        settings.server = server;
        settings.client = client;
    }
    settings.rememberSettings = remember;
    return settings;
}

QString versionColour(const QString& installed, const QString& catalogue)
{
    // Tested first, so that two empty versions give red, not green.
    if (installed.isEmpty())
        return QStringLiteral("red");
    // Versions are compared as text, not by order: an installed version newer than the catalogue's
    // is orange too.
    return installed == catalogue ? QStringLiteral("green") : QStringLiteral("orange");
}

QString shownVersion(const QString& installed, const QString& catalogue)
{
    return installed.isEmpty() ? catalogue : installed;
}

QString versionLabelStyleSheet(const QString& colour)
{
    return QStringLiteral("color: %1; background-color: rgba(0,0,0,0);").arg(colour);
}

QString versionColourToolTip()
{
    return QStringLiteral("The version's colour: red, not installed yet (DOWNLOAD installs it); "
                          "orange, another version is installed (UPDATE fetches this one); "
                          "green, installed and up to date.");
}

QString updateToolTip(const QString& installed, const QString& catalogue)
{
    return QStringLiteral("Update to version %1 (version %2 is installed)")
        .arg(catalogue, installed);
}
