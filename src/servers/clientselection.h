#ifndef CLIENTSELECTION_H
#define CLIENTSELECTION_H

#include "settings.h"

#include <QString>

// Rules of choosing a client: the text a client button delivers, what the
// settings remember of a choice, and how the top bar shows the version.

// "server|client", the text a client button of the panel delivers.
QString selectionText(const QString& server, const QString& client);

// The server and client named by a selection text. A "|" inside a name
// cannot be told apart from the separator: the text is split at every "|"
// and parts after the second are ignored.
QString selectionServer(const QString& text);
QString selectionClient(const QString& text);

// The settings after choosing `server` and `client`. An unticked box keeps
// the earlier remembered choice and only stops remembering; the access code
// is never touched.
Settings rememberSelection(Settings settings, const QString& server, const QString& client,
                           bool remember);

// "red" when nothing is installed, "green" when the installed version is the
// catalogue one, "orange" when another version is installed.
QString versionColour(const QString& installed, const QString& catalogue);

// The version the top bar shows: the installed one, or the catalogue one
// when nothing is installed.
QString shownVersion(const QString& installed, const QString& catalogue);

// Style sheet of the version label for a colour word.
QString versionLabelStyleSheet(const QString& colour);

// What the version's colours mean, for the version label's tooltip.
QString versionColourToolTip();

// The tooltip of UPDATE: the version it fetches, and the one it replaces.
QString updateToolTip(const QString& installed, const QString& catalogue);

#endif // CLIENTSELECTION_H
